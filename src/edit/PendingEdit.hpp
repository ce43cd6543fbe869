#pragma once
// One photo's edit as stored in its folder's sidecar until it is applied.
#include "core/Date.hpp"
#include "core/Json.hpp"
#include "edit/CropState.hpp"
#include "edit/EffectsState.hpp"
#include "edit/HealState.hpp"
#include "edit/LevelsState.hpp"

namespace zarid {

struct EditState;

struct PendingEdit {
    CropState crop;
    LevelsState levels;
    HealState heal;
    EffectsState effects;
    Date lastModified;

    // The stored part of a working edit.
    static PendingEdit from(const EditState& state, Date lastModified);
    // A working edit holding this one, with the default heal brush and
    // editor state.
    EditState toEditState() const;
    // The working edit of a freshly decoded photo of width x height pixels:
    // the untouched photo with this edit on top, its crop fitted inside the
    // photo and its pan clamped.
    static EditState forPhoto(double width, double height, const PendingEdit* edit);

    json::Json toJson() const;
    // "crop", "levels", "heal", "effects", "lastModified" all required.
    // Heal spots are clamped to the photo size the crop records.
    static PendingEdit fromJson(const json::Json& value);
};

} // namespace zarid
