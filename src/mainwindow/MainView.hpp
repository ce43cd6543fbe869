#pragma once
// The main window's state, for as long as a user is signed in: the mode, and
// the owners it builds and wires — the window's dialogs (WindowDialogs), the
// folder requests (FolderRequests), the library row's layout
// (LibraryRowLayout), the batch apply (WindowApply), the exports
// (WindowExports), the recipes mode's navigation (RecipesNavigation) and view
// model (RecipesViewModel), the template slots (TemplateSlotsModel) and the
// editor's held keys (EditorHeldKeys); the editor's session loads and saves
// its working edit through the open folder's sidecar. QML binds to the owners
// through it; every key the focused controls leave comes to handleKey, which
// routes it to its owner. The mode is kept in QSettings under "lastBrowseTab"
// (unreadable: the default). GUI thread only.
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountViewModel.hpp"
#include "apply/SidecarEditStore.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/DelayScheduler.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/SplitRunner.hpp"
#include "library/views/LibraryLayoutSettings.hpp"
#include "mainwindow/EditorHeldKeys.hpp"
#include "mainwindow/FolderRequests.hpp"
#include "mainwindow/KeyRouter.hpp"
#include "mainwindow/LibraryRowLayout.hpp"
#include "mainwindow/RecipesNavigation.hpp"
#include "mainwindow/TemplateSlotsModel.hpp"
#include "mainwindow/WindowApply.hpp"
#include "mainwindow/WindowDialogs.hpp"
#include "mainwindow/WindowExports.hpp"
#include "metadata/ImageMetadata.hpp"
#include "platform/FileClipboard.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipesModeState.hpp"
#include "recipes/views/RecipesViewModel.hpp"
#include "templates/views/TemplateState.hpp"

class QSettings;

namespace zarid {

class CropPreferences;
class DownloadRunner;
class GalleryItemActions;
class LibrarySources;
class PhotoKeyCommands;
class PhotoOperations;
class ThumbnailCache;
class WindowOperationHosts;

class MainView : public QObject {
    Q_OBJECT
    // MainView.qml lays it out; in QML the state is MainViewModel.
    QML_NAMED_ELEMENT(MainViewModel)
    QML_UNCREATABLE("made by the application while a user is signed in")
    Q_PROPERTY(QString viewMode READ viewModeText NOTIFY viewModeChanged)
    Q_PROPERTY(zarid::PhotoLibrary* library READ library CONSTANT)
    Q_PROPERTY(zarid::ImageDocument* document READ document CONSTANT)
    Q_PROPERTY(zarid::EditorSession* session READ session CONSTANT)
    Q_PROPERTY(zarid::TemplateState* templateState READ templateState CONSTANT)
    // The owners of the window's parts.
    Q_PROPERTY(zarid::WindowDialogs* dialogs READ dialogs CONSTANT)
    Q_PROPERTY(zarid::FolderRequests* folders READ folders CONSTANT)
    Q_PROPERTY(zarid::LibraryRowLayout* libraryRow READ libraryRow CONSTANT)
    Q_PROPERTY(zarid::WindowApply* batchApply READ batchApply CONSTANT)
    Q_PROPERTY(zarid::WindowExports* exports READ exports CONSTANT)
    Q_PROPERTY(zarid::EditorHeldKeys* heldKeys READ heldKeys CONSTANT)
    Q_PROPERTY(zarid::TemplateSlotsModel* templateSlots READ templateSlots CONSTANT)
    // The recipes mode's values that outlive its browser (path, compare view,
    // workspace, queued prefill, recipe editor session), its navigation as
    // the toolbar sees it, and its view model (the store and services its
    // screens use, and their models).
    Q_PROPERTY(zarid::RecipesModeState* recipesMode READ recipesMode CONSTANT)
    Q_PROPERTY(zarid::RecipesNavigation* recipesNavigation READ recipesNavigation CONSTANT)
    Q_PROPERTY(zarid::RecipesViewModel* recipes READ recipes CONSTANT)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionTextChanged)
    // The gate of the keyboard and the sheet backdrop.
    Q_PROPERTY(bool isModalPresented READ isModalPresented NOTIFY presentationChanged)
    Q_PROPERTY(bool isSheetPresented READ isSheetPresented NOTIFY presentationChanged)

public:
    using ViewMode = mainwindow::ViewMode;
    using Path = std::filesystem::path;
    using UploadPhotos = LibraryPhotosToRecipe::UploadPhotos;
    using Analytics = std::function<void(const QString& event, const QJsonObject& properties)>;

    struct Services {
        PhotoLibrary* library = nullptr;    // required
        ImageDocument* document = nullptr;  // required
        EditorSession* session = nullptr;   // required: the working edit, its history and the editor's view
        LibraryLayoutSettings* layout = nullptr; // required
        QSettings* settings = nullptr;      // the application's when null
        TemplateState* templateState = nullptr;
        RecipeStore* recipeStore = nullptr;
        // The recipes mode's profile (cameras, own recipes), account (author
        // pages) and network state (offline states); none when null.
        CurrentProfileSource* profiles = nullptr;
        AuthService* auth = nullptr;
        NetworkReachability* reachability = nullptr;
        platform::FileClipboard* clipboard = nullptr;
        PhotoOperations* photos = nullptr;  // paste and duplicate
        LibrarySources* sources = nullptr;  // the folder, split and download actions; none when null
        // The gallery cells' actions: their "Add to Recipe…" lists the store's
        // own recipes and its choice comes here. Not owned; it outlives the window.
        GalleryItemActions* galleryActions = nullptr;
        std::shared_ptr<DelayScheduler> scheduler; // the queued end of a load, the toast's delay; Qt timers when null
        Analytics analytics;                // AnalyticsClient::shared() when empty
        UploadPhotos uploadPhotos;          // recipeStore->uploadPhotos when empty
        BatchApplyRunner::Options batchOptions;
        // The split runner's clock and where its disk work runs (Qt timers
        // and a worker thread by default).
        SplitRunner::Options splitOptions;
        ThumbnailCache* thumbnails = nullptr; // a picked slot photo's thumbnail; the shared cache when null
        // Reads a photo's metadata for the recipes panel and a picked slot
        // photo (ImageMetadata::read when empty); any thread.
        std::function<std::optional<ImageMetadata>(const Path&)> readMetadata;
        // The account screens (their sheets hold the gate); none when null.
        AccountViewModel* account = nullptr;
    };

    explicit MainView(Services services, QObject* parent = nullptr);
    ~MainView() override;

    PhotoLibrary* library() const { return services_.library; }
    ImageDocument* document() const { return services_.document; }
    EditorSession* session() const { return services_.session; }
    TemplateState* templateState() const { return services_.templateState; }
    mainwindow::MainWindowHandlers& handlers() const { return *handlers_; }
    WindowDialogs* dialogs() const { return dialogs_; }
    FolderRequests* folders() const { return folders_; }
    LibraryRowLayout* libraryRow() const { return libraryRow_; }
    WindowApply* batchApply() const { return batchApply_; }
    WindowExports* exports() const { return exports_; }
    EditorHeldKeys* heldKeys() const { return heldKeys_; }
    TemplateSlotsModel* templateSlots() const { return templateSlots_; }
    RecipesModeState* recipesMode() const { return recipesMode_; }
    RecipesNavigation* recipesNavigation() const { return recipesNavigation_; }
    RecipesViewModel* recipes() const { return recipes_; }

    // ---- Mode ----
    static ViewMode initialViewMode(QSettings& settings);
    ViewMode viewMode() const { return viewMode_; }
    QString viewModeText() const;
    // The mode picker: the recipes tab first empties the browser's path
    // and closes its comparison; then selectMode.
    Q_INVOKABLE void setModeFromToolbar(const QString& mode);
    // Switches the mode after writing the open folder's sidecar; choosing
    // the recipes mode again rebuilds the browser from its root.
    void selectMode(ViewMode mode);
    // Sets the mode directly (tests, and the handlers that switch by themselves).
    void setViewMode(ViewMode mode);
    // "3 / 12": the selected photo's place among the shown ones, in the editor.
    QString positionText() const;

    // ---- Operations of the dialogs-and-handlers layer, which carries them out ----
    Q_INVOKABLE void openImage(qint64 actualIndex);
    Q_INVOKABLE void navigateEditor(qint64 actualIndex);
    Q_INVOKABLE void performUndo();
    Q_INVOKABLE void performRedo();
    Q_INVOKABLE void deleteSelectedPhotos();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void zoomThumbnails(double step);
    void stepSelection(int direction);
    void setActivePanel(InspectorPanel panel);

    // ---- Gate ----
    bool isModalPresented() const;
    bool isSheetPresented() const;
    mainwindow::TopSheet topSheet() const;

    // ---- Keys ----
    // A key the focused controls left; true when it was taken.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat, bool textEditing);
    mainwindow::KeyContext keyContext(bool textEditing) const;
    bool perform(const mainwindow::KeyDecision& decision);

signals:
    void viewModeChanged();
    void positionTextChanged();
    void presentationChanged();

private:
    QSettings& settings() const;
    // The open folder's context ends: the editor lets go of its photo and
    // the folder's prompts go (they come back when the folder opens again).
    void folderClosing(const Path& folder);
    void handleViewModeChange(ViewMode from, ViewMode to);
    void connectSlotOneRender();

    Services services_;
    std::unique_ptr<QSettings> ownSettings_;
    std::shared_ptr<DelayScheduler> scheduler_;
    std::unique_ptr<SplitRunner> splitRunner_;
    std::unique_ptr<DownloadRunner> downloadRunner_;
    std::unique_ptr<mainwindow::LibraryActions> libraryActions_;
    std::unique_ptr<WindowOperationHosts> hosts_;
    std::unique_ptr<PhotoKeyCommands> photoKeys_;
    mainwindow::MainWindowHandlers* handlers_ = nullptr;
    WindowDialogs* dialogs_ = nullptr;
    FolderRequests* folders_ = nullptr;
    LibraryRowLayout* libraryRow_ = nullptr;
    WindowApply* batchApply_ = nullptr;
    WindowExports* exports_ = nullptr;
    EditorHeldKeys* heldKeys_ = nullptr;
    CropPreferences* cropPreferences_ = nullptr;
    TemplateSlotsModel* templateSlots_ = nullptr;
    RecipesModeState* recipesMode_ = nullptr;
    RecipesNavigation* recipesNavigation_ = nullptr;
    RecipesViewModel* recipes_ = nullptr;
    ViewMode viewMode_ = ViewMode::recipes;
    // The session's store of pending edits (the open folder's sidecar).
    std::unique_ptr<SidecarEditStore> editStore_;
    QPointer<EditorSession> editSession_;
};

} // namespace zarid
