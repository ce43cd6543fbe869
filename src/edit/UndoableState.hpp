#pragma once
// The part of an EditState that undo and redo restore: everything the user
// edits, without the view choices (grid type, straighten drag).
#include "edit/EditState.hpp"

namespace zarid {

struct UndoableState {
    CropState crop;
    LevelsState levels;
    HealState healState;
    double healBrushRadius = 15;
    double healOpacity = 1;
    EffectsState effectsState;

    static UndoableState snapshot(const EditState& state);

    bool operator==(const UndoableState&) const = default;
};

} // namespace zarid
