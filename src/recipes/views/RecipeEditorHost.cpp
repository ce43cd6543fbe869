/*
 * Keeps one editor model, and at most one photo picker, in step with the mode's editor session.
 * Setting the mode state or the store ends in sync(), which compares session ids and makes, keeps
 * or drops the editor; the other inputs are read later, when an editor or picker is built or a
 * save finishes. Inputs are held in QPointers, so one destroyed elsewhere reads as null. When a
 * model is dropped, its pointer is cleared and the change signal sent before deleteLater, so
 * bindings let go first.
 */
#include "recipes/views/RecipeEditorHost.hpp"

#include "backend/services/FutureSupport.hpp"
#include "recipes/views/LibraryPhotoPicking.hpp"
#include "recipes/views/RecipeEditorBackground.hpp"
#include "recipes/views/RecipeEditorRules.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "recipes/services/RecipePhotoCache.hpp"

namespace zarid {

namespace {

// A newFromPhoto session has to carry a prefill and an edit session a recipe, as both are
// dereferenced directly. A blank one gives a default Session.
RecipeEditorModel::Session editorSession(const RecipeEditorSession& session) {
    using Kind = RecipeEditorModel::Session::Kind;
    switch (session.kind()) {
    case RecipeEditorSession::Kind::newFromPhoto:
        return {Kind::fromPhoto, *session.prefill(), std::nullopt};
    case RecipeEditorSession::Kind::edit:
        return {Kind::edit, std::nullopt, *session.recipe()};
    case RecipeEditorSession::Kind::blank:
        break;
    }
    return {};
}

} // namespace

RecipeEditorHost::RecipeEditorHost(QObject* parent) : QObject(parent) {}

RecipeEditorHost::~RecipeEditorHost() {
    // The view went away with the sheet: its editor discards an unsaved draft.
    delete picker_.data();
    // Deleted here and not left to QObject's child cleanup, which runs only after this class's
    // members are gone.
    delete editor_.data();
}

void RecipeEditorHost::setModeState(RecipesModeState* state) {
    if (modeState_ == state) return;
    // Without this the previous mode state would go on triggering sync().
    disconnect(sessionConnection_);
    modeState_ = state;
    if (state)
        sessionConnection_ = connect(state, &RecipesModeState::editorSessionChanged, this, &RecipeEditorHost::sync);
    emit inputsChanged();
    sync();
}

// A session that opened before the store was set gets its editor here. An editor already open
// keeps the store it was made with.
void RecipeEditorHost::setStore(RecipeStore* store) {
    if (store_ == store) return;
    store_ = store;
    emit inputsChanged();
    sync();
}

void RecipeEditorHost::setProfileSource(CurrentProfileSource* source) {
    if (profiles_ == source) return;
    profiles_ = source;
    emit inputsChanged();
}

void RecipeEditorHost::setReachability(QObject* reachability) {
    if (reachability_ == reachability) return;
    reachability_ = reachability;
    emit inputsChanged();
}

void RecipeEditorHost::setLibrary(PhotoLibrary* library) {
    if (library_ == library) return;
    library_ = library;
    emit inputsChanged();
}

void RecipeEditorHost::setLibrarySources(LibrarySources* sources) {
    if (sources_ == sources) return;
    sources_ = sources;
    emit inputsChanged();
}

void RecipeEditorHost::sync() {
    const auto& session = modeState_ ? modeState_->editorSession() : std::nullopt;
    const QString id = session ? QString::fromStdString(session->id()) : QString();
    // The same id keeps the editor and all that was typed. With no session the id is empty, so an
    // open editor falls through and is dropped.
    if (editor_ && id == sessionID_) return;
    if (editor_) dropEditor();
    if (!session || !store_) return;

    RecipeEditorModel::Options options;
    options.store = store_.data();
    options.background = &RecipeEditorBackground::of(*store_);
    options.profiles = profiles_.data();
    options.reachability = qobject_cast<NetworkReachability*>(reachability_.data());
    options.settings = settings_;
    options.backendBaseURL = viewPhotoCache().baseURL();
    // The model does nothing yet: loading or draft creation waits for its bootstrap().
    editor_ = new RecipeEditorModel(editorSession(*session), std::move(options), this);
    // After a save the browser keeps the saved recipe in view.
    RecipeEditorModel* editor = editor_.data();
    connect(editor, &RecipeEditorModel::saved, this, [this, editor] {
        if (!modeState_ || !editor->savedRecipe()) return;
        const auto profile = profiles_ ? profiles_->currentProfile() : std::nullopt;
        modeState_->recipeEditorDidSave(*editor->savedRecipe(), profile ? &*profile : nullptr);
    });
    sessionID_ = id;
    emit editorChanged();
}

// Needs an existing editor, which both callers check. The picker closes first because its picks
// and folder go to this editor.
void RecipeEditorHost::dropEditor() {
    closePicker();
    RecipeEditorModel* old = editor_.data();
    editor_ = nullptr;
    sessionID_.clear();
    // The sheet lets go first; the model goes after it (discarding a draft
    // that was neither saved nor cancelled).
    emit editorChanged();
    old->deleteLater();
}

void RecipeEditorHost::finish() {
    if (modeState_ && modeState_->hasEditorSession())
        modeState_->closeEditor(); // drops the editor through sync()
    else if (editor_)
        dropEditor();
}

void RecipeEditorHost::openPicker() {
    if (!editor_ || picker_) return;
    QPointer<RecipeEditorModel> editor = editor_;
    LibraryPhotoPickerModel::Config config;
    config.title = QStringLiteral("Add photos from Library");
    config.confirmLabel = [](int picked) { return QString::fromStdString(RecipeEditor::addPhotosConfirmLabel(picked)); };
    // The limit is worked out once, from the photos in the form at opening.
    config.mode = LibraryPhotoPicking::SelectionMode::multiNumbered(
        RecipeEditor::pickerMaxSelection(editor->form().photoFilenames.size()));
    // The picks may arrive after the editor is gone; the QPointer then reads null and a finished
    // future is returned.
    auto submit = [editor](std::vector<QUrl> files) {
        return editor ? editor->uploadPhotos(std::move(files)) : readyFuture();
    };
    picker_ = new LibraryPhotoPickerModel(std::move(config), editor->rememberedPickerFolder(), std::move(submit), this);
    if (library_) picker_->setLibrary(library_.data(), sources_.data());
    LibraryPhotoPickerModel* picker = picker_.data();
    // The editor is the connection's context, so the link ends with it and the raw pointer is not
    // used afterwards.
    connect(picker, &LibraryPhotoPickerModel::selectedFolderChanged, editor, [editor, picker] {
        editor->rememberPickerFolder(picker->selectedFolder());
    });
    connect(picker, &LibraryPhotoPickerModel::closeRequested, this, &RecipeEditorHost::closePicker);
    emit pickerChanged();
}

// Also runs from the picker's own closeRequested, so the picker must outlive the call: deleting it
// at once would destroy the sender in mid-signal.
void RecipeEditorHost::closePicker() {
    if (!picker_) return;
    LibraryPhotoPickerModel* old = picker_.data();
    picker_ = nullptr;
    emit pickerChanged();
    old->deleteLater();
}

} // namespace zarid
