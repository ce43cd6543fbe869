#pragma once
// The main window's state, for as long as a user is signed in: the mode, the
// editor's session it takes over (the working edit, loaded from and saved to
// the open folder's sidecar by the session itself, with the undo history,
// zoom, pan, tools and panel), the library row's layout
// settings, the flags of every alert, dialog, prompt and sheet, the recipe
// browser's navigation and the batch runner; the recipes mode's view model
// (with the ways into the mode from the library and the editor).
// QML binds to it; every key the focused controls leave comes to handleKey.
// Settings live in QSettings under "showNavigator", "thumbnailScale",
// "gridMode", "showLibraryPreview" (through LibraryLayoutSettings),
// "activeInspectorPanel" (through the session), "navigatorFraction",
// "previewFraction", "aspectLocked", "cropGridType" and "lastBrowseTab"; a
// stored value that cannot be read as its type reads as the default.
// GUI thread only.
#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountViewModel.hpp"
#include "apply/BatchApplyRunner.hpp"
#include "apply/SidecarEditStore.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "editor/views/ApplyBarViewModel.hpp"
#include "editor/views/ApplyEditsDialogViewModel.hpp"
#include "editor/views/EditedFolderCollisionDialogViewModel.hpp"
#include "library/services/DelayScheduler.hpp"
#include "library/services/DownloadRunner.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/SplitRunner.hpp"
#include "library/views/DownloadFromiCloudViewModel.hpp"
#include "library/views/LibraryLayoutSettings.hpp"
#include "library/views/SplitByDateViewModel.hpp"
#include "library/views/SplitRecoveryViewModel.hpp"
#include "mainwindow/KeyRouter.hpp"
#include "mainwindow/MainWindowRules.hpp"
#include "mainwindow/TemplateSlotsModel.hpp"
#include "mainwindow/handlers/MainWindowHandlers.hpp"
#include "metadata/ImageMetadata.hpp"
#include "platform/FileClipboard.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/LibraryPhotoPickerModel.hpp"
#include "recipes/views/RecipesModeState.hpp"
#include "recipes/views/RecipesViewModel.hpp"
#include "templates/views/ExportController.hpp"
#include "templates/views/TemplateState.hpp"
// The editor inspector's Recipes panel.
#include "recipes/views/InspectorRecipesPanelModel.hpp"
#include "recipes/views/RecipeValue.hpp"

class QSettings;

namespace zarid {

class GalleryItemActions;
class LibrarySources;
class PhotoOperations;
class ThumbnailCache;

namespace mainwindow {
class HeldKeyFilter;
}

class MainView : public QObject,
                 public mainwindow::NavigationHost,
                 public mainwindow::EditHistoryHost,
                 public mainwindow::SlotOneHost {
    Q_OBJECT
    // MainView.qml lays it out; in QML the state is MainViewModel.
    QML_NAMED_ELEMENT(MainViewModel)
    QML_UNCREATABLE("made by the application while a user is signed in")
    Q_PROPERTY(QString viewMode READ viewModeText NOTIFY viewModeChanged)
    Q_PROPERTY(zarid::PhotoLibrary* library READ library CONSTANT)
    // The library's folder sources (the recipe editor's photo picker lists them); null without.
    Q_PROPERTY(QObject* librarySources READ librarySourcesObject CONSTANT)
    Q_PROPERTY(zarid::ImageDocument* document READ document CONSTANT)
    Q_PROPERTY(zarid::EditorSession* session READ session CONSTANT)
    Q_PROPERTY(zarid::LibraryLayoutSettings* layout READ layout CONSTANT)
    Q_PROPERTY(zarid::TemplateState* templateState READ templateState CONSTANT)
    // The inspector's Export (card or framed photo); null without a template state.
    Q_PROPERTY(zarid::ExportController* exportController READ exportController CONSTANT)
    Q_PROPERTY(zarid::BatchApplyRunner* batchRunner READ batchRunner CONSTANT)
    Q_PROPERTY(zarid::ApplyBarViewModel* applyBar READ applyBar CONSTANT)
    // The window's alert and dialog layers (DialogHostModel): which alert and
    // which dialog row show, their texts and buttons.
    Q_PROPERTY(QObject* dialogHost READ dialogHost CONSTANT)
    // The apply dialog's and the export-folder collision dialog's models
    // while they show; null otherwise.
    Q_PROPERTY(zarid::ApplyEditsDialogViewModel* applyDialog READ applyDialog NOTIFY dialogModelsChanged)
    Q_PROPERTY(zarid::EditedFolderCollisionDialogViewModel* collisionDialog READ collisionDialog NOTIFY dialogModelsChanged)
    Q_PROPERTY(zarid::SplitRecoveryViewModel* recoveryDialog READ recoveryDialog NOTIFY dialogModelsChanged)
    // The split by date and cloud download dialogs' models while they show; null otherwise.
    Q_PROPERTY(zarid::SplitByDateViewModel* splitDialog READ splitDialog NOTIFY dialogModelsChanged)
    Q_PROPERTY(zarid::DownloadFromiCloudViewModel* downloadDialog READ downloadDialog NOTIFY dialogModelsChanged)
    // The folder a new subfolder goes into while its dialog shows; empty otherwise.
    Q_PROPERTY(QString newSubfolderParent READ newSubfolderParent NOTIFY presentationChanged)
    // The recipes mode's values that outlive its browser (path, compare view,
    // workspace, queued prefill, recipe editor session).
    Q_PROPERTY(zarid::RecipesModeState* recipesMode READ recipesMode CONSTANT)
    // The recipes mode's view model: the store and services its screens use, and their models.
    Q_PROPERTY(zarid::RecipesViewModel* recipes READ recipes CONSTANT)
    Q_PROPERTY(double navigatorFraction READ navigatorFraction NOTIFY layoutChanged)
    Q_PROPERTY(double previewFraction READ previewFraction NOTIFY layoutChanged)
    Q_PROPERTY(int galleryColumns READ galleryColumns WRITE setGalleryColumns NOTIFY galleryColumnsChanged)
    Q_PROPERTY(int thumbnailVersion READ thumbnailVersion NOTIFY thumbnailVersionChanged)
    Q_PROPERTY(int pendingEditCount READ pendingEditCount NOTIFY pendingEditCountChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionTextChanged)
    // The gate of the keyboard and the sheet backdrop.
    Q_PROPERTY(bool isModalPresented READ isModalPresented NOTIFY presentationChanged)
    Q_PROPERTY(bool isSheetPresented READ isSheetPresented NOTIFY presentationChanged)
    Q_PROPERTY(bool showShortcutOverlay READ showShortcutOverlay WRITE setShowShortcutOverlay NOTIFY presentationChanged)
    Q_PROPERTY(QString editorSessionID READ editorSessionID NOTIFY presentationChanged)
    Q_PROPERTY(bool showDeleteAlert READ showDeleteAlert WRITE setShowDeleteAlert NOTIFY presentationChanged)
    Q_PROPERTY(bool showResetAlert READ showResetAlert WRITE setShowResetAlert NOTIFY presentationChanged)
    Q_PROPERTY(bool showApplyAlert READ showApplyAlert WRITE setShowApplyAlert NOTIFY presentationChanged)
    Q_PROPERTY(bool showApplyCompleteAlert READ showApplyCompleteAlert WRITE setShowApplyCompleteAlert NOTIFY presentationChanged)
    Q_PROPERTY(QString applyCompleteMessage READ applyCompleteMessage NOTIFY presentationChanged)
    Q_PROPERTY(QString folderPendingDelete READ folderPendingDelete WRITE setFolderPendingDelete NOTIFY presentationChanged)
    Q_PROPERTY(QString renamingFile READ renamingFile WRITE setRenamingFile NOTIFY presentationChanged)
    // The templates panel's slots and their photo picker.
    Q_PROPERTY(zarid::TemplateSlotsModel* templateSlots READ templateSlots CONSTANT)
    // Recipes mode.
    Q_PROPERTY(int recipesNavDepth READ recipesNavDepth NOTIFY recipesNavigationChanged)
    Q_PROPERTY(bool recipesShowCompare READ recipesShowCompare WRITE setRecipesShowCompare NOTIFY recipesNavigationChanged)
    Q_PROPERTY(QString recipeViewID READ recipeViewID NOTIFY recipesNavigationChanged)
    // The held keys (editor only).
    Q_PROPERTY(bool isSpaceHeld READ isSpaceHeld NOTIFY heldKeysChanged)
    Q_PROPERTY(bool isHandToggled READ isHandToggled WRITE setHandToggled NOTIFY heldKeysChanged)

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
        ThumbnailCache* thumbnails = nullptr; // a picked slot photo's thumbnail; the shared cache when null
        // Reads a photo's metadata for the recipes panel and a picked slot
        // photo (ImageMetadata::read when empty); any thread.
        std::function<std::optional<ImageMetadata>(const Path&)> readMetadata;
        // The account screens (their sheets hold the gate); none when null.
        AccountViewModel* account = nullptr;
    };

    // An operation of the dialogs-and-handlers layer, as asked for.
    struct Request {
        std::string name; // "selectMode", "openImage", "navigateEditor", "performUndo", "performRedo", "record",
                          // "deleteSelectedPhotos", "selectAll", "zoomThumbnails", "stepSelection", "setActivePanel"
        std::string argument;
        bool operator==(const Request&) const = default;
    };

    explicit MainView(Services services, QObject* parent = nullptr);
    ~MainView() override;

    // ---- Services ----
    PhotoLibrary* library() const { return services_.library; }
    QObject* librarySourcesObject() const;
    ImageDocument* document() const { return services_.document; }
    EditorSession* session() const { return services_.session; }
    LibraryLayoutSettings* layout() const { return services_.layout; }
    TemplateState* templateState() const { return services_.templateState; }
    ExportController* exportController() const { return exportController_; }
    BatchApplyRunner* batchRunner() const { return batchRunner_.get(); }
    ApplyBarViewModel* applyBar() const { return applyBar_; }
    mainwindow::MainWindowHandlers& handlers() const { return *handlers_; }
    QObject* dialogHost() const { return &handlers_->dialogs(); }
    ApplyEditsDialogViewModel* applyDialog() const { return applyDialog_; }
    EditedFolderCollisionDialogViewModel* collisionDialog() const { return collisionDialog_; }
    SplitRecoveryViewModel* recoveryDialog() const { return recoveryDialog_; }
    SplitByDateViewModel* splitDialog() const { return splitDialog_; }
    DownloadFromiCloudViewModel* downloadDialog() const { return downloadDialog_; }
    RecipesModeState* recipesMode() const { return recipesMode_; }
    RecipesViewModel* recipes() const { return recipes_; }

    // ---- Mode ----
    static ViewMode initialViewMode(QSettings& settings);
    ViewMode viewMode() const override { return viewMode_; }
    QString viewModeText() const;
    // The mode picker: the recipes tab first empties the browser's path
    // and closes its comparison; then selectMode.
    Q_INVOKABLE void setModeFromToolbar(const QString& mode);
    // Switches the mode after writing the open folder's sidecar; choosing
    // the recipes mode again rebuilds the browser from its root.
    void selectMode(ViewMode mode);
    // Sets the mode directly (tests, and the handlers that switch by themselves).
    void setViewMode(ViewMode mode) override;

    // ---- Operations of the dialogs-and-handlers layer, which carries them
    // out; each is also recorded as asked for (tests read the record) ----
    const std::vector<Request>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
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
    bool isSheetPresented() const {
        return accountSheetPresented() || recipesMode_->hasEditorSession() || templateSlots_->slotPicker() != nullptr;
    }
    mainwindow::TopSheet topSheet() const;

    bool showShortcutOverlay() const { return showShortcutOverlay_; }
    void setShowShortcutOverlay(bool on);
    Q_INVOKABLE void dismissShortcutOverlay() { setShowShortcutOverlay(false); }
    // The account sheets (settings, camera picker) are the account view model's.
    bool accountSheetPresented() const { return services_.account && services_.account->isSheetPresented(); }
    // The recipe editor's session id ("new", a recipe id, "fromPhoto-…"); empty without one.
    QString editorSessionID() const { return recipesMode_->editorSessionID(); }
    Q_INVOKABLE void closeRecipeEditor() { recipesMode_->closeEditor(); }
    // The alerts and dialogs of the window's layers (held in the handlers' DialogState).
    const mainwindow::DialogState& dialogState() const { return handlers_->dialogs().state(); }
    bool showDeleteAlert() const { return dialogState().showDeleteAlert; }
    void setShowDeleteAlert(bool on);
    bool showNonEditableAlert() const { return dialogState().showNonEditableAlert; }
    bool showResetAlert() const { return dialogState().showResetAlert; }
    void setShowResetAlert(bool on);
    bool showApplyAlert() const { return dialogState().showApplyAlert; }
    void setShowApplyAlert(bool on);
    bool showApplyCompleteAlert() const { return dialogState().showApplyCompleteAlert; }
    void setShowApplyCompleteAlert(bool on);
    const std::optional<mainwindow::ApplyCompletionSummary>& applyCompleteSummary() const {
        return dialogState().applyCompleteSummary;
    }
    QString applyCompleteMessage() const;
    QString folderPendingDelete() const;
    // The delete-folder dialog's texts and buttons.
    Q_INVOKABLE QString folderPendingDeleteName() const;
    Q_INVOKABLE int folderPendingDeletePhotoCount() const;
    Q_INVOKABLE void confirmFolderDelete();
    Q_INVOKABLE void cancelFolderDelete();
    void setFolderPendingDelete(const QString& folder);
    // The sidebar's and the grid's folder requests: each raises its dialog
    // in the window's dialog layer.
    Q_INVOKABLE void requestNewSubfolder(const QString& parent);
    // followUp: "move" or "duplicate" (anything else duplicates).
    Q_INVOKABLE void requestSubfolderForPhotos(const QString& parent, const QStringList& files, const QString& followUp);
    Q_INVOKABLE void requestSplitByDate(const QString& folder);
    Q_INVOKABLE void requestFolderDownload(const QString& folder);
    Q_INVOKABLE void requestFilesDownload(const QStringList& files);
    // The new-subfolder dialog showing (the sidebar's before the grid's).
    QString newSubfolderParent() const;
    Q_INVOKABLE void createNewSubfolder(const QString& name);
    Q_INVOKABLE void cancelNewSubfolder();
    QString renamingFile() const { return renamingFile_; }
    void setRenamingFile(const QString& file);
    // The other dialog states of the handlers layer: each holds the gate
    // while set (apply collision and error, interrupted apply, new
    // subfolder, split and its recovery, download).
    enum class Dialog { collision, applyError, resume, newSubfolder, subfolderAction, split, splitRecovery, download, deleteFolder,
                        exportPrompt };
    void setDialogShown(Dialog dialog, bool shown);
    bool dialogShown(Dialog dialog) const;

    // ---- Toolbar routines ----
    Q_INVOKABLE void confirmDeleteSelection();
    Q_INVOKABLE void requestApply();
    Q_INVOKABLE void stopApply();
    int pendingEditCount() const;
    QString positionText() const;

    // ---- Recipes navigation ----
    bool recipesShowCompare() const { return recipesMode_->showCompareView(); }
    void setRecipesShowCompare(bool on);
    int recipesNavDepth() const;
    Q_INVOKABLE void popRecipesNavigation();
    QString recipeViewID() const { return recipeViewID_; }

    // ---- Library row ----
    double navigatorFraction() const { return navigatorFraction_; }
    double previewFraction() const { return previewFraction_; }
    mainwindow::LibraryColumns libraryColumns(double width) const;
    // For QML: {navigator, gallery, preview, showsNavigator, showsPreview}.
    Q_INVOKABLE QVariantMap libraryColumnWidths(double width) const;
    Q_INVOKABLE void dragNavigatorDivider(double translation, double width);
    Q_INVOKABLE void dragPreviewDivider(double translation, double width);
    int galleryColumns() const { return galleryColumns_; }
    void setGalleryColumns(int columns);
    int thumbnailVersion() const { return thumbnailVersion_; }
    Q_INVOKABLE void beginRenamingFile(const QString& file) { setRenamingFile(file); }

    // ---- Template slots ----
    TemplateSlotsModel* templateSlots() const { return templateSlots_; }

    // ---- Export toast ----
    // "Show in Library": the library shows the file's folder with the file
    // selected, and the toast goes.
    Q_INVOKABLE void revealExportInLibrary(const QUrl& file);
    // The toast's time is up.
    Q_INVOKABLE void dismissExportToast();

    // ---- Window reactions ----
    void handleAppear();
    void handleViewModeChange(ViewMode from, ViewMode to);
    void handleBatchPhaseChange(BatchApplyRunner::Phase from, BatchApplyRunner::Phase to);

    // ---- Keys ----
    // A key the focused controls left; true when it was taken.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat, bool textEditing);
    mainwindow::KeyContext keyContext(bool textEditing) const;
    bool perform(const mainwindow::KeyDecision& decision);
    // The held-key filter on the window while the editor canvas shows.
    Q_INVOKABLE void attachHeldKeys(QQuickWindow* window);
    Q_INVOKABLE void detachHeldKeys();
    mainwindow::HeldKeyFilter* heldKeyFilter() const { return heldKeys_.get(); }
    bool isSpaceHeld() const { return isSpaceHeld_; }
    void setSpaceHeld(bool held);
    bool isHandToggled() const { return isHandToggled_; }
    void setHandToggled(bool on);

signals:
    void viewModeChanged();
    void layoutChanged();
    void galleryColumnsChanged();
    void thumbnailVersionChanged();
    void pendingEditCountChanged();
    void positionTextChanged();
    void presentationChanged();
    void recipesNavigationChanged();
    void heldKeysChanged();
    void dialogModelsChanged();

public:
    // ---- Hosts of the window's operations ----
    void renewRecipeView() override;
    void clearUndoHistory() override;
    void loadDocument(const Path& file) override;
    void resetEditState() override;
    void thumbnailsChanged(const std::vector<Path>& trashed) override;
    double thumbnailScale() const override;
    void setThumbnailScale(double scale) override;
    const EditState& editState() const override;
    void setEditStateAnimated(const EditState& state) override;
    bool cropCommitted() const override;
    void setCropCommitted(bool committed) override;
    UndoHistory& undoHistory() override;
    InspectorPanel activePanel() const override;
    std::shared_ptr<const Rgba8Image> documentImage() const override;
    QUrl documentFileURL() const override;

private:
    QSettings& settings() const;
    void onDialogStateChanged();
    void record(const char* name, std::string argument = {});
    void onEditStateChanged();
    void setFlag(bool& flag, bool on);
    void bumpThumbnailVersion();
    void pasteFiles(bool move);
    void connectSlotOneRender();
    void connectExports();

    Services services_;
    std::unique_ptr<QSettings> ownSettings_;
    std::shared_ptr<DelayScheduler> scheduler_;
    std::unique_ptr<BatchApplyRunner> batchRunner_;
    ApplyBarViewModel* applyBar_ = nullptr;
    BatchApplyRunner::Phase lastPhase_ = BatchApplyRunner::Phase::idle;
    std::unique_ptr<mainwindow::HeldKeyFilter> heldKeys_;
    std::unique_ptr<SplitRunner> splitRunner_;
    std::unique_ptr<DownloadRunner> downloadRunner_;
    std::unique_ptr<mainwindow::LibraryActions> libraryActions_;
    mainwindow::MainWindowHandlers* handlers_ = nullptr;
    ApplyEditsDialogViewModel* applyDialog_ = nullptr;
    EditedFolderCollisionDialogViewModel* collisionDialog_ = nullptr;
    SplitRecoveryViewModel* recoveryDialog_ = nullptr;
    SplitByDateViewModel* splitDialog_ = nullptr;
    DownloadFromiCloudViewModel* downloadDialog_ = nullptr;
    std::optional<Path> lastFolder_;
    std::vector<Request> requests_;

    ViewMode viewMode_ = ViewMode::recipes;
    bool isSpaceHeld_ = false;
    bool isHandToggled_ = false;

    double navigatorFraction_ = mainwindow::LibraryColumns::kNavigatorDefaultShare;
    double previewFraction_ = mainwindow::LibraryColumns::kPreviewDefaultShare;
    int galleryColumns_ = 1;
    int thumbnailVersion_ = 0;

    bool showShortcutOverlay_ = false;
    QString renamingFile_;
    std::uint32_t dialogs_ = 0; // bits of Dialog

    RecipesModeState* recipesMode_ = nullptr;
    RecipesViewModel* recipes_ = nullptr;
    QString recipeViewID_;

    // The session's store of pending edits (the open folder's sidecar).
    std::unique_ptr<SidecarEditStore> editStore_;
    QPointer<EditorSession> editSession_;
    bool lastAspectLocked_ = true;
    GridType lastGridType_ = GridType::thirds;

    TemplateSlotsModel* templateSlots_ = nullptr;

    ExportController* exportController_ = nullptr;
};

} // namespace zarid
