// EditorSession: loading the working edit from the folder's store and saving
// it back.
#include "editor/services/EditorSession.hpp"

#include <QTimer>

#include <filesystem>

#include "core/Date.hpp"
#include "edit/PendingEdit.hpp"

namespace zarid {
namespace {

// The name the folder's store keys a photo's edit by.
std::string storedName(const QUrl& photo) {
    return std::filesystem::path(photo.toLocalFile().toStdString()).filename().string();
}

} // namespace

void EditorSession::setEditStore(FolderEditStore* store, std::function<bool(const QUrl&)> saveGate, Queue queue) {
    disconnect(storeImageConnection_);
    disconnect(storeEditConnection_);
    editStore_ = store;
    saveGate_ = std::move(saveGate);
    queue_ = std::move(queue);
    // A load still waiting for its end is dropped with the store it came from.
    ++loadGeneration_;
    suppressAutoSave_ = false;
    lastLoadedDocumentURL_ = QUrl();
    if (!store) return;
    lastUndoable_ = UndoableState::snapshot(editState_);
    if (document_)
        storeImageConnection_ =
            connect(document_, &ImageDocument::imageChanged, this, &EditorSession::onDocumentImageLoaded);
    storeEditConnection_ = connect(this, &EditorSession::editStateChanged, this, &EditorSession::onEditStateStored);
    onDocumentImageLoaded();
}

void EditorSession::onDocumentImageLoaded() {
    ImageDocument* document = document_;
    if (!document || !document->hasImage() || document->fileURL().isEmpty()) return;
    if (document->fileURL() == lastLoadedDocumentURL_) return;
    lastLoadedDocumentURL_ = document->fileURL();
    loadEditStateForDocument(lastLoadedDocumentURL_);
}

void EditorSession::loadEditStateForDocument(const QUrl& url) {
    if (!editStore_) return;
    suppressAutoSave_ = true;
    const QSize size = document_ && document_->hasImage() ? document_->imageSize() : QSize();
    const std::optional<PendingEdit> stored = editStore_->pendingEdit(storedName(url));
    startPhoto(PendingEdit::forPhoto(size.width(), size.height(), stored ? &*stored : nullptr));
    undo_.clear();
    // The writes of the load are not the user's: nothing is stored until
    // the queued end of the load.
    const std::uint64_t generation = ++loadGeneration_;
    QPointer<EditorSession> self(this);
    auto end = [self, generation] {
        if (!self || self->loadGeneration_ != generation) return;
        self->suppressAutoSave_ = false;
    };
    if (queue_) queue_(std::move(end));
    else QTimer::singleShot(0, this, std::move(end));
}

void EditorSession::onEditStateStored() {
    const UndoableState now = UndoableState::snapshot(editState_);
    if (now == lastUndoable_) return;
    lastUndoable_ = now;
    storePendingEdit();
}

void EditorSession::storePendingEdit() {
    if (!editStore_ || suppressAutoSave_ || lastLoadedDocumentURL_.isEmpty()) return;
    // Only the edit of the photo it was loaded for, while it is the user's.
    if (saveGate_ && !saveGate_(lastLoadedDocumentURL_)) return;
    std::optional<PendingEdit> edit;
    if (editState_.hasEdits()) edit = PendingEdit::from(editState_, Date::now());
    editStore_->setPendingEdit(storedName(lastLoadedDocumentURL_), edit);
}

} // namespace zarid
