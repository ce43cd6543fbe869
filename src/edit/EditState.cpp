/*
 * Builds, resets and restores the working edit; the crop geometry is left to CropState, and
 * hasEdits asks each part in turn.
 */
#include "edit/EditState.hpp"

#include "edit/UndoableState.hpp"

namespace zarid {

EditState EditState::forPhoto(double width, double height) {
    EditState e;
    e.crop = CropState::forPhoto(width, height);
    return e;
}

void EditState::reset() {
    // The two view values are copied first because the assignment below replaces the whole object.
    const GridType grid = gridType;
    const bool dragging = isStraightenDragging;
    *this = forPhoto(crop.sourceWidth, crop.sourceHeight);
    gridType = grid;
    isStraightenDragging = dragging;
}

// Brush radius, heal opacity and the view choices do not count as edits.
bool EditState::hasEdits() const {
    return levels.isModified() || crop.hasGeometryChanges() || !healState.spots.empty() ||
           effectsState.hasActiveAmount();
}

EditState EditState::restored(const UndoableState& snapshot) const {
    EditState out = *this;
    const CropState& s = snapshot.crop;
    out.crop.rotation90 = s.rotation90;
    out.crop.angle = s.angle;
    out.crop.flipH = s.flipH;
    out.crop.flipV = s.flipV;
    out.crop.aspect = s.aspect;
    out.crop.aspectLocked = s.aspectLocked;
    out.crop.cropPixels = s.cropPixels;
    // The snapshot's photo size is not copied, so its crop is clamped to the current photo's
    // bound. That needs the turns, angle and aspect set above, and the pan limits below need the
    // clamped crop.
    out.crop.clampCropRect(false);
    out.crop.imagePanOffset = out.crop.clampPanOffset(s.imagePanOffset);
    out.levels = snapshot.levels;
    out.healState = snapshot.healState;
    out.healBrushRadius = snapshot.healBrushRadius;
    out.healOpacity = snapshot.healOpacity;
    out.effectsState = snapshot.effectsState;
    return out;
}

} // namespace zarid
