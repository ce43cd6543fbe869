#pragma once
// The application's library state: the library's services and the three library
// views (sidebar, gallery, preview) with what their requests open: the
// folder choosers and an alert on failure; and the editor (its
// document, session and Rotate commands) with the roads into it: a double
// click or Return in the gallery, a photo on the command line and the
// filmstrip. Only JPEG files open; any other kind raises "Can't edit this
// file". The launch argument (a folder, or a media file in its folder) opens
// here. The main window (MainView) reads these and takes over what they
// ask for.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "editor/services/EditorCommands.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/FolderOperations.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/PhotoOperations.hpp"
#include "library/views/GalleryItemActions.hpp"
#include "library/views/GalleryViewModel.hpp"
#include "library/views/LibraryLayoutSettings.hpp"
#include "library/views/NavigatorViewModel.hpp"
#include "library/views/PreviewPanelViewModel.hpp"
#include "mainwindow/MainView.hpp"
#include "platform/FileClipboard.hpp"
#include "platform/FileRevealer.hpp"
#include "templates/views/TemplateState.hpp"

class QSettings;

namespace zarid {

class TerminationFlush;

class AppViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by main()")
    Q_PROPERTY(zarid::PhotoLibrary* library READ library CONSTANT)
    Q_PROPERTY(zarid::LibraryLayoutSettings* layoutSettings READ layoutSettings CONSTANT)
    Q_PROPERTY(zarid::GalleryViewModel* gallery READ gallery CONSTANT)
    Q_PROPERTY(zarid::NavigatorViewModel* navigator READ navigator CONSTANT)
    Q_PROPERTY(zarid::PreviewPanelViewModel* preview READ preview CONSTANT)
    // A failure to tell the user; empty when none shows.
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY alertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)
    // Sound for the video player (off with ZARID_NO_AUDIO=1, where no sound server runs).
    Q_PROPERTY(bool audioEnabled READ audioEnabled CONSTANT)
    // The editor: shown instead of the library while open.
    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY editorOpenChanged)
    Q_PROPERTY(zarid::EditorSession* session READ session CONSTANT)
    Q_PROPERTY(zarid::EditorCommands* editorCommands READ editorCommands CONSTANT)
    // The frame and template cards of the open photo.
    Q_PROPERTY(zarid::TemplateState* templateState READ templateState CONSTANT)

public:
    struct Options {
        QSettings* settings = nullptr;          // the application's when null
        bool handleTerminationSignals = true;
        bool audioEnabled = true;
    };

    explicit AppViewModel(Options options, QObject* parent = nullptr);
    ~AppViewModel() override;

    PhotoLibrary* library() const { return library_.get(); }
    LibrarySources& sources() const { return *sources_; }
    LibraryLayoutSettings* layoutSettings() const { return layoutSettings_; }
    GalleryViewModel* gallery() const { return gallery_; }
    GalleryItemActions* actions() const { return actions_; }
    NavigatorViewModel* navigator() const { return navigator_; }
    PreviewPanelViewModel* preview() const { return preview_; }
    bool audioEnabled() const { return options_.audioEnabled; }
    bool editorOpen() const {
        return mainView_ && mainView_->viewMode() == MainView::ViewMode::editor;
    }
    EditorSession* session() const { return session_; }
    EditorCommands* editorCommands() const { return commands_; }
    // The signed-in main window's state; null while nobody is signed in.
    MainView* mainView() const { return mainView_; }
    TemplateState* templateState() const { return templateState_; }
    ImageDocument& document() { return document_; }

    QString alertTitle() const { return alertTitle_; }
    QString alertMessage() const { return alertMessage_; }

    // Restores the stored sources, then opens the launch argument (the first
    // argument after the program): a folder becomes a source and opens; a
    // media file opens its folder with the file selected; anything else is
    // ignored.
    void start(const QStringList& arguments);
    void openLaunchArgument(const QString& argument);

    Q_INVOKABLE void chooseFolder(); // Ctrl+O
    Q_INVOKABLE void dismissAlert();

    // The gallery's double click and Return: the window opens the photo
    // (by its index in the unfiltered listing) in the editor, or raises
    // "Can't edit this file" for another kind. Without a window (behind the
    // sign-in) the photo is only selected.
    void openImage(qint64 actualIndex);

    // The signed-in main window's state, owned by `owner` (the signed-in
    // content, gone at sign-out). While it lives it holds the editor: the
    // working edit, the roads into the editor and the pending edits are its;
    // the sidebar's and the grid's requests (delete, new subfolder, split by
    // date, download) open its dialogs.
    Q_INVOKABLE zarid::MainView* createMainView(QObject* owner);
    // The account screens the main window's gate asks about (not owned).
    void setAccount(AccountViewModel* account) { account_ = account; }
    // The application's services the signed-in window's recipes mode uses
    // (the recipe store, the profile, the account, the network state); set
    // once at launch, before any window is made. Not owned.
    struct RecipeServices {
        RecipeStore* store = nullptr;
        CurrentProfileSource* profiles = nullptr;
        AuthService* auth = nullptr;
        NetworkReachability* reachability = nullptr;
    };
    void setRecipeServices(RecipeServices services) { recipeServices_ = services; }

signals:
    void editorOpenChanged();
    void alertChanged();
    // Ask the user for a folder; answer through `folderChosen(purpose, path)`
    // ("source" for the library's chooser, "duplicate" or "move" for a cell's).
    void folderChoiceRequested(const QString& message, const QString& prompt, const QString& startFolder,
                               const QString& purpose);

public slots:
    void folderChosen(const QString& purpose, const QString& path);

private:
    void showAlert(const QString& title, const QString& message);

    Options options_;
    RecipeServices recipeServices_;
    std::unique_ptr<QSettings> ownSettings_;
    QSettings* settings_ = nullptr;
    QPointer<MainView> mainView_;
    QPointer<AccountViewModel> account_;
    std::unique_ptr<PhotoLibrary> library_;
    LibrarySources* sources_ = nullptr;
    std::unique_ptr<FolderOperations> folders_;
    std::unique_ptr<PhotoOperations> photos_;
    platform::SystemFileClipboard clipboard_;
    platform::DesktopFileRevealer revealer_;
    LibraryLayoutSettings* layoutSettings_ = nullptr;
    GalleryItemActions* actions_ = nullptr;
    GalleryViewModel* gallery_ = nullptr;
    NavigatorViewModel* navigator_ = nullptr;
    PreviewPanelViewModel* preview_ = nullptr;
    TerminationFlush* flush_ = nullptr;
    QString alertTitle_;
    QString alertMessage_;

    ImageDocument document_;
    EditorSession* session_ = nullptr;
    EditorCommands* commands_ = nullptr;
    TemplateState* templateState_ = nullptr;
};

} // namespace zarid
