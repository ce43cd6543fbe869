/*
 * Extracts the light and effect values of one edit and lays them over another photo's edit,
 * leaving that photo's crop and heal spots as they were.
 */
#include "library/EditPayload.hpp"

#include "edit/CropState.hpp"

namespace zarid {

std::optional<EditPayload> EditPayload::from(const PendingEdit& edit) {
    if (!edit.levels.isModified() && !edit.effects.hasActiveAmount()) return std::nullopt;
    return EditPayload{edit.levels, edit.effects};
}

PendingEdit EditPayload::pastedOnto(const std::optional<PendingEdit>& existing, Size displaySize, Date now) const {
    PendingEdit edit;
    if (existing) {
        edit = *existing;
    } else {
        // A default crop would not know the photo's dimensions.
        edit.crop = CropState::forPhoto(displaySize.width, displaySize.height);
        edit.heal = HealState{};
    }
    edit.levels = levels;
    edit.effects = effects;
    edit.lastModified = now;
    return edit;
}

} // namespace zarid
