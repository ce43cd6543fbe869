/*
 * Keeps snapshots on an undo and a redo stack, and moves between them through one shared step. The
 * caller passes in its current state and applies the state it gets back, with the restoring flag
 * set so that this is not recorded as a new edit.
 */
#include "editor/services/UndoHistory.hpp"

namespace zarid {

UndoHistory::UndoHistory(QObject* parent) : QObject(parent) {}

void UndoHistory::setRestoring(bool restoring) {
    if (restoring_ == restoring) return;
    restoring_ = restoring;
    emit isRestoringChanged();
}

void UndoHistory::record(const EditState& current) {
    if (restoring_) return;
    undoStack_.push_back(UndoableState::snapshot(current));
    emit undoStackChanged();
    if (!redoStack_.empty()) {
        redoStack_.clear();
        emit redoStackChanged();
    }
}

std::optional<EditState> UndoHistory::undo(const EditState& current) { return step(undoStack_, redoStack_, current); }

std::optional<EditState> UndoHistory::redo(const EditState& current) { return step(redoStack_, undoStack_, current); }

// With undo holding A, B and current C, an undo leaves A there, puts C on redo and returns C
// restored to B. Both signals wait until both stacks are final.
std::optional<EditState> UndoHistory::step(std::vector<UndoableState>& from, std::vector<UndoableState>& to,
                                           const EditState& current) {
    if (from.empty()) return std::nullopt;
    const UndoableState target = std::move(from.back());
    from.pop_back();
    to.push_back(UndoableState::snapshot(current));
    emit undoStackChanged();
    emit redoStackChanged();
    return current.restored(target);
}

void UndoHistory::clear() {
    if (!undoStack_.empty()) {
        undoStack_.clear();
        emit undoStackChanged();
    }
    if (!redoStack_.empty()) {
        redoStack_.clear();
        emit redoStackChanged();
    }
}

} // namespace zarid
