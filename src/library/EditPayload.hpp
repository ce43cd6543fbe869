#pragma once
// The light and effect values copied from one photo's pending edit and
// pasted onto others. Crop geometry and heal spots are never copied.
#include <optional>

#include "core/Date.hpp"
#include "core/Geometry.hpp"
#include "edit/EffectsState.hpp"
#include "edit/LevelsState.hpp"
#include "edit/PendingEdit.hpp"

namespace zarid {

struct EditPayload {
    LevelsState levels;
    EffectsState effects;

    bool operator==(const EditPayload&) const = default;

    // The payload of an edit that changes light or effects (a modified
    // light value or curve, or one of the six effect amounts above 0.001);
    // none for an edit that only crops or heals.
    static std::optional<EditPayload> from(const PendingEdit& edit);

    // `existing` with this light and effects, or, without one, a new edit of
    // the photo's untouched full frame (`displaySize`, orientation applied)
    // and no heal spots; lastModified is `now`.
    PendingEdit pastedOnto(const std::optional<PendingEdit>& existing, Size displaySize, Date now) const;
};

} // namespace zarid
