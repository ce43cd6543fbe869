// EditorSession: loading the working edit from the folder's store and saving
// it back.
#include "editor/services/EditorSession.hpp"

#include <QTimer>

#include <filesystem>

#include "core/Date.hpp"
#include "edit/PendingEdit.hpp"

namespace zarid {
namespace {

std::filesystem::path photoPath(const QUrl& photo) { return std::filesystem::path(photo.toLocalFile().toStdString()); }

std::optional<std::string> textOf(const std::optional<PendingEdit>& edit) {
    if (!edit) return std::nullopt;
    return edit->toJson().dump();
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
    const std::optional<PendingEdit> stored = editStore_->pendingEdit(photoPath(url));
    lastStored_ = stored;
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
    // The store tells of its change at once; that one is this session's own.
    storingEdit_ = true;
    const bool stored = editStore_->setPendingEdit(photoPath(lastLoadedDocumentURL_), edit);
    storingEdit_ = false;
    if (stored) lastStored_ = std::move(edit);
}

void EditorSession::storedEditChanged() {
    if (storingEdit_ || !editStore_ || lastLoadedDocumentURL_.isEmpty() || !document_ || !document_->hasImage()) return;
    if (document_->fileURL() != lastLoadedDocumentURL_) return;
    const auto photo = photoPath(lastLoadedDocumentURL_);
    if (!editStore_->holds(photo)) return; // the store is on its way to another folder
    const auto stored = editStore_->pendingEdit(photo);
    if (textOf(stored) == textOf(lastStored_)) return;
    // Written by someone else: the stored edit is the photo's edit now, and
    // snapshots of the one before it would bring that back.
    stopAnimations();
    loadEditStateForDocument(lastLoadedDocumentURL_);
}

void EditorSession::releasePhotoEdit() {
    // Every change of the user's was stored as it was made; nothing is
    // stored from here on. A load still waiting for its end belongs to the
    // photo let go of.
    ++loadGeneration_;
    suppressAutoSave_ = false;
    lastLoadedDocumentURL_ = QUrl();
    lastStored_.reset();
    stopAnimations();
    undo_.clear();
    setEditState(EditState{});
    lastUndoable_ = UndoableState::snapshot(editState_);
    renderer_.reset();
    setHealPreview(nullptr);
}

void EditorSession::closePhoto() {
    releasePhotoEdit();
    if (document_) document_->unload();
}

void EditorSession::onDocumentLoadFailed() {
    // The photo could not be decoded: the panels stop showing the edit of
    // the photo before it, whose changes could be stored for no photo.
    if (document_ && document_->loadFailed()) releasePhotoEdit();
}

} // namespace zarid
