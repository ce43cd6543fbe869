#pragma once
// Undo, redo and the snapshot taken before every edit of the open photo,
// plus the "Reset" of the "Reset All Edits?" alert (one snapshot, then every
// adjustment back to its default, so Ctrl+Z brings the edits back). Undo
// never crosses photos: loading a photo empties both stacks. Main thread.
#include "edit/EditState.hpp"

namespace zarid {
class UndoHistory;
}

namespace zarid::mainwindow {

class EditHistoryHost {
public:
    virtual ~EditHistoryHost() = default;
    virtual const EditState& editState() const = 0;
    // A restored or reset state, put in place with the panels' animation.
    virtual void setEditStateAnimated(const EditState& state) = 0;
    virtual bool cropCommitted() const = 0;
    // Cleared with the panels' animation.
    virtual void setCropCommitted(bool committed) = 0;
    virtual UndoHistory& undoHistory() = 0;
};

class EditHistoryCommands {
public:
    explicit EditHistoryCommands(EditHistoryHost& host) : host_(host) {}

    void record();
    // True when a state came back.
    bool performUndo();
    bool performRedo();
    // The reset alert's "Reset".
    void resetAllEdits();

private:
    void clearCommittedCrop();
    template <class Step>
    bool restore(Step step);

    EditHistoryHost& host_;
};

} // namespace zarid::mainwindow
