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

std::optional<EditState> UndoHistory::undo(const EditState& current) {
    if (undoStack_.empty()) return std::nullopt;
    const UndoableState previous = std::move(undoStack_.back());
    undoStack_.pop_back();
    emit undoStackChanged();
    redoStack_.push_back(UndoableState::snapshot(current));
    emit redoStackChanged();
    return current.restored(previous);
}

std::optional<EditState> UndoHistory::redo(const EditState& current) {
    if (redoStack_.empty()) return std::nullopt;
    const UndoableState next = std::move(redoStack_.back());
    redoStack_.pop_back();
    emit redoStackChanged();
    undoStack_.push_back(UndoableState::snapshot(current));
    emit undoStackChanged();
    return current.restored(next);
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
