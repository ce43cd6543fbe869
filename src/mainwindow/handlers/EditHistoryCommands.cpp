/*
 * Records and restores edit states of the open photo through the host, which owns both the current
 * state and the undo history. Each command first clears a committed crop.
 */
#include "mainwindow/handlers/EditHistoryCommands.hpp"

#include "editor/services/UndoHistory.hpp"

namespace zarid::mainwindow {

void EditHistoryCommands::clearCommittedCrop() {
    if (host_.cropCommitted()) host_.setCropCommitted(false);
}

void EditHistoryCommands::record() {
    clearCommittedCrop();
    host_.undoHistory().record(host_.editState());
}

// Hands the current state to the step, undo or redo, and puts back what it returns, if anything.
// The restoring flag stays up until the new state is in place and comes down even when something
// throws.
template <class Step>
bool EditHistoryCommands::restore(Step step) {
    clearCommittedCrop();
    auto& history = host_.undoHistory();
    history.setRestoring(true);
    bool restored = false;
    try {
        if (auto back = step(history, host_.editState())) {
            host_.setEditStateAnimated(*back);
            restored = true;
        }
    } catch (...) {
        history.setRestoring(false);
        throw;
    }
    history.setRestoring(false);
    return restored;
}

bool EditHistoryCommands::performUndo() {
    return restore([](UndoHistory& h, const EditState& s) { return h.undo(s); });
}

bool EditHistoryCommands::performRedo() {
    return restore([](UndoHistory& h, const EditState& s) { return h.redo(s); });
}

void EditHistoryCommands::resetAllEdits() {
    // Must come before the reset, or the edits could not be undone.
    record();
    EditState next = host_.editState();
    next.reset();
    host_.setEditStateAnimated(next);
}

} // namespace zarid::mainwindow
