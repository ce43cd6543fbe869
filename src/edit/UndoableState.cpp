/*
 * Copies a working edit's undoable members, matched by position.
 */
#include "edit/UndoableState.hpp"

namespace zarid {

UndoableState UndoableState::snapshot(const EditState& s) {
    return {s.crop, s.levels, s.healState, s.healBrushRadius, s.healOpacity, s.effectsState};
}

} // namespace zarid
