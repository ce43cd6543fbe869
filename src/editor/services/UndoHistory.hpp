#pragma once
// Unlimited undo and redo of the editor's edit changes: two stacks of
// snapshots of the edited part of EditState. Main thread only.
#include <QObject>

#include <optional>
#include <vector>

#include "edit/EditState.hpp"
#include "edit/UndoableState.hpp"

namespace zarid {

class UndoHistory : public QObject {
    Q_OBJECT
    Q_PROPERTY(int undoCount READ undoCount NOTIFY undoStackChanged)
    Q_PROPERTY(int redoCount READ redoCount NOTIFY redoStackChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoStackChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY redoStackChanged)
    Q_PROPERTY(bool isRestoring READ isRestoring WRITE setRestoring NOTIFY isRestoringChanged)

public:
    explicit UndoHistory(QObject* parent = nullptr);

    // Oldest first.
    const std::vector<UndoableState>& undoStack() const { return undoStack_; }
    const std::vector<UndoableState>& redoStack() const { return redoStack_; }
    int undoCount() const { return static_cast<int>(undoStack_.size()); }
    int redoCount() const { return static_cast<int>(redoStack_.size()); }
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }

    // Set by the owner while it applies a restored state; record() ignores
    // calls meanwhile.
    bool isRestoring() const { return restoring_; }
    void setRestoring(bool restoring);

    // Called just before an edit: keeps the state before it and cuts off
    // the redo branch. Ignored while restoring.
    void record(const EditState& current);
    // The state before the last recorded edit, or nothing when there is none.
    std::optional<EditState> undo(const EditState& current);
    // The mirror of undo.
    std::optional<EditState> redo(const EditState& current);
    // Empties both stacks (a photo was opened).
    void clear();

signals:
    void undoStackChanged();
    void redoStackChanged();
    void isRestoringChanged();

private:
    // Takes the last snapshot of `from`, pushes the current state onto `to`.
    std::optional<EditState> step(std::vector<UndoableState>& from, std::vector<UndoableState>& to,
                                  const EditState& current);

    std::vector<UndoableState> undoStack_;
    std::vector<UndoableState> redoStack_;
    bool restoring_ = false;
};

} // namespace zarid
