#pragma once
// The recipes mode's presenter of the recipe editor: while the mode holds
// an editor session it keeps one RecipeEditorModel for it (a new session id
// gets a new model; the old one is dropped, which discards its draft unless
// it was saved or cancelled), and on the sheet's "add photos" it keeps the
// library photo picker whose picks are uploaded by the editor and whose
// folder is remembered through it. The editor's long-lived work goes to the
// store's RecipeEditorBackground.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "backend/services/CurrentProfileSource.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "platform/NetworkReachability.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/LibraryPhotoPickerModel.hpp"
#include "recipes/views/RecipeEditorModel.hpp"
#include "recipes/views/RecipesModeState.hpp"

class QSettings;

namespace zarid {

class RecipeEditorHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recipes view model for each recipes view")
    Q_PROPERTY(zarid::RecipesModeState* modeState READ modeState WRITE setModeState NOTIFY inputsChanged)
    Q_PROPERTY(zarid::RecipeStore* store READ store WRITE setStore NOTIFY inputsChanged)
    Q_PROPERTY(zarid::CurrentProfileSource* profileSource READ profileSource WRITE setProfileSource NOTIFY inputsChanged)
    // Any object; used only when it is a NetworkReachability (else reachable).
    Q_PROPERTY(QObject* reachability READ reachability WRITE setReachability NOTIFY inputsChanged)
    // The PhotoLibrary and its LibrarySources the picker shows (other objects count as none).
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY inputsChanged)
    Q_PROPERTY(QObject* librarySources READ librarySourcesObject WRITE setLibrarySourcesObject NOTIFY inputsChanged)
    // The open session's editor, null without one.
    Q_PROPERTY(zarid::RecipeEditorModel* editor READ editor NOTIFY editorChanged)
    // The session id the editor was made for; the sheet is keyed by it.
    Q_PROPERTY(QString sessionID READ sessionID NOTIFY editorChanged)
    // The photo picker over the sheet, null while none shows.
    Q_PROPERTY(zarid::LibraryPhotoPickerModel* picker READ picker NOTIFY pickerChanged)

public:
    explicit RecipeEditorHost(QObject* parent = nullptr);
    ~RecipeEditorHost() override;

    RecipesModeState* modeState() const { return modeState_; }
    void setModeState(RecipesModeState* state);
    RecipeStore* store() const { return store_; }
    void setStore(RecipeStore* store);
    CurrentProfileSource* profileSource() const { return profiles_; }
    void setProfileSource(CurrentProfileSource* source);
    QObject* reachability() const { return reachability_; }
    void setReachability(QObject* reachability);
    PhotoLibrary* library() const { return library_; }
    void setLibrary(PhotoLibrary* library);
    LibrarySources* librarySources() const { return sources_; }
    void setLibrarySources(LibrarySources* sources);
    QObject* libraryObject() const { return library_; }
    void setLibraryObject(QObject* library) { setLibrary(qobject_cast<PhotoLibrary*>(library)); }
    QObject* librarySourcesObject() const { return sources_; }
    void setLibrarySourcesObject(QObject* sources) { setLibrarySources(qobject_cast<LibrarySources*>(sources)); }
    // Settings for the editors made from now on (tests); none: the application's.
    void setSettings(QSettings* settings) { settings_ = settings; }

    RecipeEditorModel* editor() const { return editor_; }
    QString sessionID() const { return sessionID_; }
    LibraryPhotoPickerModel* picker() const { return picker_; }

    // The sheet finished (saved or cancelled): the session ends.
    Q_INVOKABLE void finish();
    // The sheet's "add photos": the picker for the photos still allowed.
    Q_INVOKABLE void openPicker();
    // The picker finished.
    Q_INVOKABLE void closePicker();

signals:
    void inputsChanged();
    void editorChanged();
    void pickerChanged();

private:
    // Follows the mode's session: a model per session id.
    void sync();
    void dropEditor();

    QPointer<RecipesModeState> modeState_;
    QPointer<RecipeStore> store_;
    QPointer<CurrentProfileSource> profiles_;
    QPointer<QObject> reachability_;
    QPointer<PhotoLibrary> library_;
    QPointer<LibrarySources> sources_;
    QSettings* settings_ = nullptr;
    QMetaObject::Connection sessionConnection_;
    QPointer<RecipeEditorModel> editor_;
    QString sessionID_;
    QPointer<LibraryPhotoPickerModel> picker_;
};

} // namespace zarid
