/*
 * Converts between a working edit and its stored form, and between that form and JSON. Storing
 * keeps crop, levels, heal spots, effects and a date. Going back starts from a default working
 * edit, or from one built for a photo's size, so whatever is not stored takes its initial value.
 */
#include "edit/PendingEdit.hpp"

#include "edit/EditState.hpp"

namespace zarid {

PendingEdit PendingEdit::from(const EditState& s, Date lastModified) {
    // Values are matched to members by position, so this order must follow the declarations.
    return {s.crop, s.levels, s.healState, s.effectsState, lastModified};
}

EditState PendingEdit::toEditState() const {
    EditState e;
    e.crop = crop;
    e.levels = levels;
    e.healState = heal;
    e.effectsState = effects;
    return e;
}

EditState PendingEdit::forPhoto(double width, double height, const PendingEdit* edit) {
    EditState state = EditState::forPhoto(width, height);
    // A null edit means nothing is stored, and the photo stays untouched.
    if (!edit) return state;
    CropState crop = edit->crop;
    // The decoded size replaces the recorded one before the two clamps, so that they work on the
    // photo at hand.
    crop.sourceWidth = width;
    crop.sourceHeight = height;
    crop.clampCropRect(false);
    crop.imagePanOffset = crop.clampPanOffset(crop.imagePanOffset);
    state.crop = crop;
    state.levels = edit->levels;
    state.healState.spots = edit->heal.spots;
    state.effectsState = edit->effects;
    return state;
}

json::Json PendingEdit::toJson() const {
    return json::Json{{"crop", crop.toJson()},
                      {"levels", levels.toJson()},
                      {"heal", heal.toJson()},
                      {"effects", effects.toJson()},
                      {"lastModified", json::encodeDate(lastModified)}};
}

PendingEdit PendingEdit::fromJson(const json::Json& value) {
    if (!value.is_object()) throw json::DecodeError("Expected an object for PendingEdit");
    PendingEdit p;
    // The crop must be read before the spots are clamped below, since it supplies the photo size.
    p.crop = CropState::fromJson(json::requireObject(value, "crop"));
    p.levels = LevelsState::fromJson(json::requireObject(value, "levels"));
    p.heal = HealState::fromJson(json::requireObject(value, "heal"));
    p.effects = EffectsState::fromJson(json::requireObject(value, "effects"));
    const json::Json* date = json::optionalMember(value, "lastModified");
    if (!date) throw json::DecodeError("Missing key \"lastModified\"");
    p.lastModified = json::decodeDate(*date);
    // Spots share the crop's coordinate system before its turns: the photo
    // as decoded with its orientation applied.
    p.heal.clampToPhoto(p.crop.sourceWidth, p.crop.sourceHeight);
    return p;
}

} // namespace zarid
