#pragma once
// The editor's working edit of the open photo. Not stored as a whole: the
// sidecar keeps a PendingEdit, the undo history an UndoableState.
#include "edit/CropState.hpp"
#include "edit/EffectsState.hpp"
#include "edit/GridType.hpp"
#include "edit/HealState.hpp"
#include "edit/LevelsState.hpp"

namespace zarid {

struct UndoableState;

struct EditState {
    CropState crop;
    LevelsState levels;
    HealState healState;
    double healBrushRadius = 15;
    double healOpacity = 1;
    EffectsState effectsState;
    GridType gridType = GridType::thirds; // editor state only
    bool isStraightenDragging = false;    // editor state only

    // The untouched edit of a photo of width x height pixels (orientation applied).
    static EditState forPhoto(double width, double height);

    // Back to the defaults, keeping the photo size, the grid type and the
    // straighten flag.
    void reset();

    // Light, geometry, heal spots or an effect amount differ from untouched.
    bool hasEdits() const;

    // The state to show after undo or redo: the snapshot's edit on the
    // current photo size, the crop re-fitted, the view choices kept.
    EditState restored(const UndoableState& snapshot) const;

    bool operator==(const EditState&) const = default;
};

} // namespace zarid
