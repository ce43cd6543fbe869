#include "mainwindow/MainView.hpp"

#include <QFile>
#include <QFutureWatcher>
#include <QQuickWindow>
#include <QSettings>
#include <QVariantMap>

#include <cmath>
#include <stdexcept>

#include "backend/services/AnalyticsClient.hpp"
#include "core/Date.hpp"
#include "core/Log.hpp"
#include "core/Uuid.hpp"
#include "edit/GridType.hpp"
#include "edit/PendingEdit.hpp"
#include "library/ImageFlag.hpp"
#include "library/MediaKind.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoOperations.hpp"
#include "library/views/GalleryItemActions.hpp"
#include "library/views/GalleryRules.hpp"
#include "mainwindow/HeldKeyFilter.hpp"
#include "mainwindow/RecipeStoreCaptionSource.hpp"
#include "recipes/views/PhotoMismatchTexts.hpp"
#include "templates/views/TemplateState.hpp"

namespace zarid {

using mainwindow::KeyCommand;
using mainwindow::KeyDecision;
using mainwindow::TopSheet;

namespace {

constexpr const char* kLog = "MainView";

QString qs(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
std::filesystem::path fp(const QString& s) { return std::filesystem::path(s.toStdString()); }

bool readBool(const QSettings& s, const QString& key, bool fallback) {
    const QVariant v = s.value(key);
    if (!v.isValid()) return fallback;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return fallback;
}

double readFinite(const QSettings& s, const QString& key, double fallback) {
    bool ok = false;
    const double v = s.value(key).toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

QString newRecipeViewID() { return QString::fromStdString(Uuid::random().toString()); }

// The library actions of a window without library sources (tests): the
// folder dialogs fail, nothing else happens.
class NoLibraryActions final : public mainwindow::LibraryActions {
public:
    void deleteFolder(const Path&) override { throw std::runtime_error("No library is open."); }
    Path createSubfolder(std::string_view, const Path&, bool) override {
        throw std::runtime_error("No library is open.");
    }
    void movePhotos(const std::vector<Path>&, const Path&) override {}
    void duplicatePhotos(const std::vector<Path>&, const Path&) override {}
    std::vector<Path> findInterruptedSplit() const override { return {}; }
    void splitDidFinish(const Path&, const SplitOutcome&) override {}
    void openFolder(const Path&) override {}
    void rebuildFolderTree(const Path&) override {}
    void refreshMediaCounts(const Path&) override {}
};

} // namespace

MainView::MainView(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    if (!services_.settings) ownSettings_ = std::make_unique<QSettings>();
    scheduler_ = services_.scheduler ? services_.scheduler : std::make_shared<QtDelayScheduler>();
    batchRunner_ = std::make_unique<BatchApplyRunner>(services_.batchOptions);
    applyBar_ = new ApplyBarViewModel(batchRunner_.get(), this);
    connect(applyBar_, &ApplyBarViewModel::applyTapped, this, &MainView::requestApply);
    connect(applyBar_, &ApplyBarViewModel::stopTapped, this, &MainView::stopApply);
    splitRunner_ = std::make_unique<SplitRunner>();
    downloadRunner_ = std::make_unique<DownloadRunner>();
    if (services_.account) connect(services_.account, &AccountViewModel::sheetsChanged, this, &MainView::presentationChanged);
    if (services_.sources) libraryActions_ = std::make_unique<mainwindow::LibrarySourcesActions>(*services_.sources);
    else libraryActions_ = std::make_unique<NoLibraryActions>();
    handlers_ = new mainwindow::MainWindowHandlers(
        {*services_.library, *libraryActions_, *batchRunner_, *splitRunner_, *downloadRunner_, *this, *this, *this},
        this);
    connect(&handlers_->dialogs(), &mainwindow::DialogHostModel::changed, this, &MainView::onDialogStateChanged);
    connectSlotOneRender();
    heldKeys_ = std::make_unique<mainwindow::HeldKeyFilter>();
    heldKeys_->setGate([this] { return isModalPresented(); });
    heldKeys_->setOnSpaceHeld([this](bool held) { setSpaceHeld(held); });
    heldKeys_->setOnShowOriginal([this](bool show) { services_.session->setShowOriginal(show); });

    QSettings& s = settings();
    navigatorFraction_ = readFinite(s, QStringLiteral("navigatorFraction"), navigatorFraction_);
    previewFraction_ = readFinite(s, QStringLiteral("previewFraction"), previewFraction_);
    viewMode_ = initialViewMode(s);
    recipeViewID_ = newRecipeViewID();
    recipesMode_ = new RecipesModeState(this);
    connect(recipesMode_, &RecipesModeState::backCountChanged, this, &MainView::recipesNavigationChanged);
    connect(recipesMode_, &RecipesModeState::editorSessionChanged, this, &MainView::presentationChanged);
    // The recipes mode's view model, with the ways into the mode from the
    // library ("Add to Recipe…") and from the editor (the Recipes panel).
    recipes_ = new RecipesViewModel({recipesMode_, services_.recipeStore, services_.profiles, services_.auth,
                                     services_.reachability, services_.library, services_.sources, services_.session,
                                     services_.uploadPhotos, scheduler_, services_.galleryActions,
                                     services_.readMetadata},
                                    this);
    connect(recipes_, &RecipesViewModel::showRequested, this, [this] { selectMode(ViewMode::recipes); });
    connect(recipes_->libraryPhotos(), &LibraryPhotosToRecipe::presentationChanged, this,
            &MainView::presentationChanged);
    connect(this, &MainView::viewModeChanged, this, [this] { recipes_->setEditorShown(viewMode_ == ViewMode::editor); });

    EditorSession* session = services_.session;
    lastAspectLocked_ = session->editState().crop.aspectLocked;
    lastGridType_ = session->editState().gridType;
    // The templates panel's slots, their picks and their photo picker.
    TemplateSlotsModel::Services slotServices;
    slotServices.library = services_.library;
    slotServices.document = services_.document;
    slotServices.templateState = services_.templateState;
    slotServices.sources = services_.sources;
    slotServices.thumbnails = services_.thumbnails;
    slotServices.readMetadata = services_.readMetadata;
    slotServices.editorShown = [this] { return viewMode_ == ViewMode::editor; };
    templateSlots_ = new TemplateSlotsModel(std::move(slotServices), this);
    connect(templateSlots_, &TemplateSlotsModel::editingSlotIndexChanged, this, &MainView::presentationChanged);
    // The card and frame choices belong to this window: a new sign-in starts them over.
    if (TemplateState* t = services_.templateState) t->startOver();
    connectExports();
    connect(session, &EditorSession::editStateChanged, this, &MainView::onEditStateChanged);
    connect(batchRunner_.get(), &BatchApplyRunner::phaseChanged, this, [this] {
        const auto from = lastPhase_;
        lastPhase_ = batchRunner_->phase();
        if (from != lastPhase_) handleBatchPhaseChange(from, lastPhase_);
    });
    PhotoLibrary* library = services_.library;
    connect(library, &PhotoLibrary::selectedImageChanged, this, &MainView::positionTextChanged);
    // Each later open folder is checked for an interrupted apply, then an interrupted split.
    lastFolder_ = library->currentFolderURL();
    connect(library, &PhotoLibrary::currentFolderURLChanged, this, [this] {
        const auto folder = services_.library->currentFolderURL();
        if (folder == lastFolder_) return;
        lastFolder_ = folder;
        handlers_->currentFolderChanged();
    });
    // A folder the library opened before this window existed (at launch,
    // behind the sign-in) is checked as well: an interrupted apply or split
    // left there is offered at once.
    if (lastFolder_) handlers_->currentFolderChanged();
    connect(library, &PhotoLibrary::filteredImageURLsChanged, this, &MainView::positionTextChanged);
    connect(library->ratingStore(), &RatingStore::pendingEditsChanged, this, [this] {
        applyBar_->setPendingCount(pendingEditCount());
        emit pendingEditCountChanged();
    });
    applyBar_->setPendingCount(pendingEditCount());

    handleAppear();
    // The session loads and saves its edit through the open folder's sidecar;
    // an edit is the user's only in the editor, for the selected photo.
    editStore_ = std::make_unique<SidecarEditStore>(*services_.library);
    editSession_ = session;
    session->setEditStore(
        editStore_.get(),
        [this](const QUrl& photo) {
            if (viewMode_ != ViewMode::editor) return false;
            const auto selected = services_.library->selectedImageURL();
            return selected && QUrl::fromLocalFile(qs(*selected)) == photo;
        },
        [scheduler = scheduler_](std::function<void()> end) {
            scheduler->schedule(std::chrono::milliseconds(0), std::move(end));
        });
    recipes_->setEditorShown(viewMode_ == ViewMode::editor);
}

MainView::~MainView() {
    // The operations go before the runners and the library actions they use.
    delete handlers_;
    handlers_ = nullptr;
    heldKeys_->setOnSpaceHeld({});
    heldKeys_->setOnShowOriginal({});
    heldKeys_->setGate({});
    heldKeys_->detach();
    // The session outlives this window; it stops saving into the sidecar.
    if (editSession_) editSession_->setEditStore(nullptr);
}

QSettings& MainView::settings() const { return services_.settings ? *services_.settings : *ownSettings_; }

void MainView::record(const char* name, std::string argument) { requests_.push_back({name, std::move(argument)}); }

// ---- Mode ----

MainView::ViewMode MainView::initialViewMode(QSettings& settings) {
    const QVariant v = settings.value(QStringLiteral("lastBrowseTab"));
    std::optional<std::string> text;
    if (v.isValid()) text = v.toString().toStdString();
    return mainwindow::initialViewMode(text);
}

QString MainView::viewModeText() const { return QString::fromUtf8(mainwindow::viewModeText(viewMode_).data()); }

void MainView::setModeFromToolbar(const QString& text) {
    const auto mode = mainwindow::viewModeFromText(text.toStdString());
    if (!mode) return;
    if (*mode == ViewMode::recipes) recipesMode_->enterMode();
    selectMode(*mode);
}

void MainView::selectMode(ViewMode mode) {
    record("selectMode", std::string(mainwindow::viewModeText(mode)));
    handlers_->navigation().selectMode(mode);
}

void MainView::setViewMode(ViewMode mode) {
    if (mode == viewMode_) return;
    const ViewMode from = viewMode_;
    viewMode_ = mode;
    handleViewModeChange(from, mode);
    emit viewModeChanged();
    emit recipesNavigationChanged();
}

// ---- Requests ----

void MainView::openImage(qint64 actualIndex) {
    record("openImage", std::to_string(actualIndex));
    handlers_->navigation().openImage(actualIndex);
}

void MainView::navigateEditor(qint64 actualIndex) {
    record("navigateEditor", std::to_string(actualIndex));
    handlers_->navigation().navigateEditor(actualIndex);
}

void MainView::stepSelection(int direction) {
    record("stepSelection", std::to_string(direction));
    handlers_->navigation().stepSelection(direction);
}

void MainView::performUndo() {
    record("performUndo");
    handlers_->history().performUndo();
}

void MainView::performRedo() {
    record("performRedo");
    handlers_->history().performRedo();
}

void MainView::deleteSelectedPhotos() {
    record("deleteSelectedPhotos");
    handlers_->navigation().deleteSelectedPhotos();
}

void MainView::selectAll() {
    record("selectAll");
    if (viewMode_ != ViewMode::library) return;
    handlers_->navigation().selectAll();
}

void MainView::zoomThumbnails(double step) {
    record("zoomThumbnails", std::to_string(step));
    if (viewMode_ != ViewMode::library) return;
    handlers_->navigation().zoomThumbnails(step);
}

void MainView::setActivePanel(InspectorPanel panel) {
    record("setActivePanel", std::string(InspectorPanels::rawValue(panel)));
    services_.session->setActivePanel(panel);
}

// ---- Gate ----

void MainView::setFlag(bool& flag, bool on) {
    if (flag == on) return;
    flag = on;
    emit presentationChanged();
}

bool MainView::isModalPresented() const {
    if (handlers_->dialogs().isPresented() || dialogs_ != 0) return true;
    if (recipes_->libraryPhotos()->isPresented()) return true;
    if (accountSheetPresented()) return true;
    // Also while a file is renamed, the recipe editor or the slot picker is up:
    // their fields and controls take the keys.
    if (!renamingFile_.isEmpty() || recipesMode_->hasEditorSession() || templateSlots_->isEditingSlot()) return true;
    return showShortcutOverlay_;
}

TopSheet MainView::topSheet() const {
    // The sheet drawn on top, in the window's layer order.
    const AccountViewModel* account = services_.account;
    const auto top = mainwindow::topmostSheet({account && account->showProfile(), account && account->showCameraPicker(),
                                               templateSlots_->isEditingSlot() && viewMode_ == ViewMode::editor,
                                               recipesMode_->hasEditorSession()});
    switch (top.value_or(mainwindow::WindowLayer::content)) {
    case mainwindow::WindowLayer::recipeEditor: return TopSheet::recipeEditor;
    case mainwindow::WindowLayer::slotPicker: return TopSheet::slotPicker;
    case mainwindow::WindowLayer::cameraPicker: return TopSheet::cameraPicker;
    case mainwindow::WindowLayer::accountSheet: return TopSheet::profile;
    default: return TopSheet::none;
    }
}

void MainView::setShowShortcutOverlay(bool on) { setFlag(showShortcutOverlay_, on); }
namespace {
void setDialogFlag(mainwindow::DialogHostModel& host, bool mainwindow::DialogState::*flag, bool on) {
    if (host.state().*flag == on) return;
    host.state().*flag = on;
    host.stateChanged();
}
} // namespace

void MainView::setShowDeleteAlert(bool on) { setDialogFlag(handlers_->dialogs(), &mainwindow::DialogState::showDeleteAlert, on); }
void MainView::setShowResetAlert(bool on) { setDialogFlag(handlers_->dialogs(), &mainwindow::DialogState::showResetAlert, on); }
void MainView::setShowApplyAlert(bool on) { setDialogFlag(handlers_->dialogs(), &mainwindow::DialogState::showApplyAlert, on); }
void MainView::setShowApplyCompleteAlert(bool on) {
    setDialogFlag(handlers_->dialogs(), &mainwindow::DialogState::showApplyCompleteAlert, on);
}

void MainView::requestApply() { handlers_->apply().showApplyDialog(); }

// The layers changed: the gate follows, and the apply and collision dialogs
// get a model while their row shows.
void MainView::onDialogStateChanged() {
    const QString row = handlers_->dialogs().dialogRow();
    bool changed = false;
    if (row == QLatin1String("applyEdits") && !applyDialog_) {
        const auto content = handlers_->apply().applyDialogContent();
        applyDialog_ = new ApplyEditsDialogViewModel(this);
        applyDialog_->setPendingCount(static_cast<int>(content.pendingCount));
        applyDialog_->setExportFolderName(QString::fromStdString(content.exportFolderName));
        applyDialog_->setExportTargetFolder(qs(content.exportTargetFolder));
        ApplyEditsDialogViewModel* dialog = applyDialog_;
        connect(dialog, &ApplyEditsDialogViewModel::applied, this,
                [this, dialog] { handlers_->apply().applyDialogChose(dialog->chosenMode()); });
        connect(dialog, &ApplyEditsDialogViewModel::cancelled, this, [this] { handlers_->apply().cancelApplyDialog(); });
        changed = true;
    } else if (row != QLatin1String("applyEdits") && applyDialog_) {
        applyDialog_->deleteLater();
        applyDialog_ = nullptr;
        changed = true;
    }
    if (row == QLatin1String("folderCollision") && !collisionDialog_) {
        collisionDialog_ = new EditedFolderCollisionDialogViewModel(this);
        if (const auto content = handlers_->apply().collisionDialogContent()) {
            collisionDialog_->setExistingFolder(qs(content->existingFolder));
            collisionDialog_->setNextNumberedFolder(qs(content->nextNumberedFolder));
        }
        EditedFolderCollisionDialogViewModel* dialog = collisionDialog_;
        connect(dialog, &EditedFolderCollisionDialogViewModel::applied, this,
                [this, dialog] { handlers_->apply().collisionChose(fp(dialog->chosenFolder())); });
        connect(dialog, &EditedFolderCollisionDialogViewModel::cancelled, this,
                [this] { handlers_->apply().cancelCollision(); });
        changed = true;
    } else if (row != QLatin1String("folderCollision") && collisionDialog_) {
        collisionDialog_->deleteLater();
        collisionDialog_ = nullptr;
        changed = true;
    }
    const auto& recovery = dialogState().splitRecovery;
    if (row == QLatin1String("splitRecovery") && !recoveryDialog_ && recovery) {
        const mainwindow::SplitRecoveryPrompt prompt = *recovery;
        recoveryDialog_ = new SplitRecoveryViewModel(prompt.folder, prompt.header, prompt.alreadyMovedCount, this);
        mainwindow::SplitHandlers* split = &handlers_->split();
        connect(recoveryDialog_, &SplitRecoveryViewModel::resumeRequested, this,
                [split, prompt] { split->resumeInterruptedSplit(prompt); });
        connect(recoveryDialog_, &SplitRecoveryViewModel::rollBackRequested, this,
                [split, prompt] { split->rollBackInterruptedSplit(prompt); });
        connect(recoveryDialog_, &SplitRecoveryViewModel::keepAsIsRequested, this,
                [split, prompt] { split->keepInterruptedSplit(prompt); });
        changed = true;
    } else if (row != QLatin1String("splitRecovery") && recoveryDialog_) {
        recoveryDialog_->deleteLater();
        recoveryDialog_ = nullptr;
        changed = true;
    }
    const auto& splitTarget = dialogState().splitByDateTarget;
    if (row == QLatin1String("splitByDate") && !splitDialog_ && splitTarget) {
        const Path folder = *splitTarget;
        splitDialog_ = new SplitByDateViewModel(folder, *splitRunner_, this);
        SplitByDateViewModel* dialog = splitDialog_;
        mainwindow::SplitHandlers* split = &handlers_->split();
        connect(dialog, &SplitByDateViewModel::cancelRequested, this, [split] { split->cancelSplitDialog(); });
        connect(dialog, &SplitByDateViewModel::startRequested, this, [split, dialog, folder] {
            if (dialog->loadedPlan()) split->startSplit(*dialog->loadedPlan(), folder);
        });
        connect(dialog, &SplitByDateViewModel::stopRequested, this, [split] { split->stopSplit(); });
        connect(dialog, &SplitByDateViewModel::doneRequested, this, [split, folder] { split->finishSplitDialog(folder); });
        changed = true;
    } else if (row != QLatin1String("splitByDate") && splitDialog_) {
        splitDialog_->deleteLater();
        splitDialog_ = nullptr;
        changed = true;
    }
    const auto& downloadTarget = dialogState().downloadTarget;
    if (row == QLatin1String("download") && !downloadDialog_ && downloadTarget) {
        const DownloadTarget target = *downloadTarget;
        downloadDialog_ = new DownloadFromiCloudViewModel(target, *downloadRunner_, this);
        DownloadFromiCloudViewModel* dialog = downloadDialog_;
        mainwindow::DownloadHandlers* download = &handlers_->download();
        connect(dialog, &DownloadFromiCloudViewModel::cancelRequested, this, [download] { download->cancelDownloadDialog(); });
        connect(dialog, &DownloadFromiCloudViewModel::startRequested, this, [download, target] { download->startDownload(target); });
        connect(dialog, &DownloadFromiCloudViewModel::stopRequested, this, [download] { download->stopDownload(); });
        connect(dialog, &DownloadFromiCloudViewModel::doneRequested, this,
                [download, target] { download->finishDownloadDialog(target); });
        changed = true;
    } else if (row != QLatin1String("download") && downloadDialog_) {
        downloadDialog_->deleteLater();
        downloadDialog_ = nullptr;
        changed = true;
    }
    if (changed) emit dialogModelsChanged();
    emit presentationChanged();
}

// ---- Folder requests ----

void MainView::requestNewSubfolder(const QString& parent) {
    if (parent.isEmpty()) return;
    mainwindow::DialogHostModel& host = handlers_->dialogs();
    host.state().newSubfolderParent = fp(parent);
    host.stateChanged();
}

void MainView::requestSubfolderForPhotos(const QString& parent, const QStringList& files, const QString& followUp) {
    if (parent.isEmpty()) return;
    mainwindow::NewSubfolderRequest request;
    request.parent = fp(parent);
    for (const QString& f : files) request.urls.push_back(fp(f));
    request.followUp = followUp == QLatin1String("move") ? mainwindow::NewSubfolderRequest::FollowUp::move
                                                         : mainwindow::NewSubfolderRequest::FollowUp::duplicate;
    mainwindow::DialogHostModel& host = handlers_->dialogs();
    host.state().pendingSubfolderAction = std::move(request);
    host.stateChanged();
}

void MainView::requestSplitByDate(const QString& folder) {
    if (folder.isEmpty()) return;
    mainwindow::DialogHostModel& host = handlers_->dialogs();
    host.state().splitByDateTarget = fp(folder);
    host.stateChanged();
}

void MainView::requestFolderDownload(const QString& folder) {
    if (!folder.isEmpty()) handlers_->download().requestFolderDownload(fp(folder));
}

void MainView::requestFilesDownload(const QStringList& files) {
    std::vector<Path> paths;
    for (const QString& f : files) paths.push_back(fp(f));
    if (!paths.empty()) handlers_->download().requestFilesDownload(paths);
}

QString MainView::newSubfolderParent() const {
    const auto& state = dialogState();
    if (state.newSubfolderParent) return qs(*state.newSubfolderParent);
    if (state.pendingSubfolderAction) return qs(state.pendingSubfolderAction->parent);
    return {};
}

void MainView::createNewSubfolder(const QString& name) {
    const auto& state = dialogState();
    if (state.newSubfolderParent)
        handlers_->folders().createNewSubfolder(name.toStdString(), *state.newSubfolderParent);
    else if (state.pendingSubfolderAction)
        handlers_->folders().createSubfolderForRequest(name.toStdString(), *state.pendingSubfolderAction);
}

void MainView::cancelNewSubfolder() {
    const auto& state = dialogState();
    if (state.newSubfolderParent) handlers_->folders().cancelNewSubfolder();
    else if (state.pendingSubfolderAction) handlers_->folders().cancelSubfolderRequest();
}

// ---- Hosts of the window's operations ----

void MainView::renewRecipeView() {
    recipeViewID_ = newRecipeViewID();
    emit recipesNavigationChanged();
}

void MainView::clearUndoHistory() { services_.session->undoHistory()->clear(); }

void MainView::loadDocument(const Path& file) {
    const QUrl url = QUrl::fromLocalFile(qs(file));
    if (url == services_.document->fileURL() && services_.document->hasImage()) return;
    services_.document->load(url);
}

void MainView::resetEditState() {
    EditState next = services_.session->editState();
    next.reset();
    services_.session->setEditState(next);
}

void MainView::thumbnailsChanged(const std::vector<Path>&) { bumpThumbnailVersion(); }
double MainView::thumbnailScale() const { return services_.layout->thumbnailScale(); }
void MainView::setThumbnailScale(double scale) { services_.layout->setThumbnailScale(scale); }
const EditState& MainView::editState() const { return services_.session->editState(); }
void MainView::setEditStateAnimated(const EditState& state) { services_.session->setEditState(state); }
bool MainView::cropCommitted() const { return services_.session->cropCommitted(); }
void MainView::setCropCommitted(bool committed) { services_.session->setCropCommitted(committed); }
UndoHistory& MainView::undoHistory() { return *services_.session->undoHistory(); }
InspectorPanel MainView::activePanel() const { return services_.session->activePanel(); }
std::shared_ptr<const Rgba8Image> MainView::documentImage() const { return services_.document->image(); }
QUrl MainView::documentFileURL() const { return services_.document->fileURL(); }

QString MainView::applyCompleteMessage() const {
    const auto& summary = applyCompleteSummary();
    return summary ? QString::fromStdString(summary->message()) : QString();
}

QString MainView::folderPendingDelete() const {
    const auto& node = dialogState().folderPendingDelete;
    return node ? qs(node->id) : QString();
}

void MainView::setFolderPendingDelete(const QString& folder) {
    std::optional<FolderNode> node;
    if (!folder.isEmpty()) {
        node = FolderNode{fp(folder), fp(folder).filename().string(), std::nullopt, false};
        for (const FolderNode& source : services_.library->sources())
            if (const FolderNode* found = findFolderNode(source, fp(folder))) node = *found;
    }
    mainwindow::DialogHostModel& host = handlers_->dialogs();
    if (host.state().folderPendingDelete == node) return;
    host.state().folderPendingDelete = std::move(node);
    host.stateChanged();
}

QString MainView::folderPendingDeleteName() const {
    const auto& node = dialogState().folderPendingDelete;
    return node ? QString::fromStdString(node->name) : QString();
}

int MainView::folderPendingDeletePhotoCount() const {
    const auto& node = dialogState().folderPendingDelete;
    if (!node) return 0;
    const auto& counts = services_.library->mediaCounts();
    auto it = counts.find(node->id.string());
    return it == counts.end() ? 0 : static_cast<int>(it->second.total);
}

void MainView::confirmFolderDelete() {
    const auto& node = dialogState().folderPendingDelete;
    if (node) handlers_->folders().confirmFolderDelete(*node);
}

void MainView::cancelFolderDelete() { handlers_->folders().cancelFolderDelete(); }

void MainView::setRenamingFile(const QString& file) {
    if (file == renamingFile_) return;
    renamingFile_ = file;
    emit presentationChanged();
}

void MainView::setDialogShown(Dialog dialog, bool shown) {
    const std::uint32_t bit = 1u << static_cast<int>(dialog);
    const std::uint32_t next = shown ? (dialogs_ | bit) : (dialogs_ & ~bit);
    if (next == dialogs_) return;
    dialogs_ = next;
    emit presentationChanged();
}

bool MainView::dialogShown(Dialog dialog) const { return dialogs_ & (1u << static_cast<int>(dialog)); }

// ---- Toolbar routines ----

void MainView::confirmDeleteSelection() {
    PhotoLibrary* library = services_.library;
    if (!library->selectionTargets().empty()) {
        setShowDeleteAlert(true);
        return;
    }
    const auto& folder = library->currentFolderURL();
    if (!folder) return;
    for (const FolderNode& source : library->sources())
        if (findFolderNode(source, *folder)) {
            setFolderPendingDelete(qs(*folder));
            return;
        }
}

void MainView::stopApply() { batchRunner_->cancel(); }

int MainView::pendingEditCount() const {
    return static_cast<int>(services_.library->ratingStore()->pendingEdits().size());
}

QString MainView::positionText() const {
    if (viewMode_ != ViewMode::editor) return {};
    const auto selected = services_.library->selectedImageURL();
    if (!selected) return {};
    const auto position = services_.library->filteredIndex(*selected);
    if (!position) return {};
    return QStringLiteral("%1 / %2").arg(*position + 1).arg(services_.library->filteredImageURLs().size());
}

// ---- Recipes navigation ----

void MainView::setRecipesShowCompare(bool on) { recipesMode_->setShowCompareView(on); }

int MainView::recipesNavDepth() const { return viewMode_ == ViewMode::recipes ? recipesMode_->backCount() : 0; }

void MainView::popRecipesNavigation() { recipesMode_->back(); }

// ---- Library row ----

mainwindow::LibraryColumns MainView::libraryColumns(double width) const {
    return mainwindow::LibraryColumns::compute(width, services_.layout->showNavigator(),
                                               services_.layout->showLibraryPreview(), navigatorFraction_,
                                               previewFraction_);
}

QVariantMap MainView::libraryColumnWidths(double width) const {
    const auto c = libraryColumns(width);
    return {{QStringLiteral("navigator"), c.navigator},
            {QStringLiteral("gallery"), c.gallery},
            {QStringLiteral("preview"), c.preview},
            {QStringLiteral("showsNavigator"), c.showsNavigator},
            {QStringLiteral("showsPreview"), c.showsPreview}};
}

void MainView::dragNavigatorDivider(double translation, double width) {
    if (!std::isfinite(translation)) return;
    const double share = libraryColumns(width).navigatorFractionAfterDrag(translation);
    if (share == navigatorFraction_) return;
    navigatorFraction_ = share;
    settings().setValue(QStringLiteral("navigatorFraction"), share);
    emit layoutChanged();
}

void MainView::dragPreviewDivider(double translation, double width) {
    if (!std::isfinite(translation)) return;
    const double share = libraryColumns(width).previewFractionAfterDrag(translation);
    if (share == previewFraction_) return;
    previewFraction_ = share;
    settings().setValue(QStringLiteral("previewFraction"), share);
    emit layoutChanged();
}

void MainView::setGalleryColumns(int columns) {
    columns = std::max(columns, 1);
    if (columns == galleryColumns_) return;
    galleryColumns_ = columns;
    emit galleryColumnsChanged();
}

void MainView::bumpThumbnailVersion() {
    ++thumbnailVersion_;
    emit thumbnailVersionChanged();
}

// ---- Template slots ----

// Slot 1 of the template card shows the open photo with its edit while the
// templates panel is up: the render follows the mode, the panel, the
// document's file and photo and the edit (none of them runs at first).
void MainView::connectSlotOneRender() {
    mainwindow::SlotOneRender* render = &handlers_->slotOne();
    using Render = mainwindow::SlotOneRender;
    connect(this, &MainView::viewModeChanged, render, &Render::viewModeChanged);
    connect(services_.session, &EditorSession::activePanelChanged, render, &Render::activePanelChanged);
    connect(services_.document, &ImageDocument::fileURLChanged, render, &Render::documentFileChanged);
    connect(services_.document, &ImageDocument::imageChanged, render, &Render::documentImageChanged);
    connect(services_.session, &EditorSession::editStateChanged, render, &Render::editStateChanged);
    if (TemplateState* t = services_.templateState) {
        connect(render, &Render::imageChanged, t, [t, render] {
            t->setEditedSlot1(render->image() ? CardImage::fromQImage(*render->image()) : CardImage());
        });
    }
}

// ---- Window reactions ----

// The crop's aspect lock and grid are remembered for the next launch.
void MainView::onEditStateChanged() {
    const EditState& state = services_.session->editState();
    if (state.crop.aspectLocked != lastAspectLocked_) {
        lastAspectLocked_ = state.crop.aspectLocked;
        settings().setValue(QStringLiteral("aspectLocked"), lastAspectLocked_);
    }
    if (state.gridType != lastGridType_) {
        lastGridType_ = state.gridType;
        settings().setValue(QStringLiteral("cropGridType"), QString::fromStdString(gridTypeDisplayName(lastGridType_)));
    }
}

void MainView::handleAppear() {
    QSettings& s = settings();
    EditState state = services_.session->editState();
    state.crop.aspectLocked = readBool(s, QStringLiteral("aspectLocked"), true);
    if (const auto grid = gridTypeFromDisplayName(s.value(QStringLiteral("cropGridType")).toString().toStdString()))
        state.gridType = *grid;
    services_.session->setEditState(state);
    // The will-terminate flush of the open folder's sidecar is the
    // application's TerminationFlush, installed once for the library.
}

void MainView::handleViewModeChange(ViewMode from, ViewMode to) {
    const std::string fromText(mainwindow::viewModeText(from));
    const std::string toText(mainwindow::viewModeText(to));
    log::info(kLog, "viewMode change " + fromText + " -> " + toText);
    const QJsonObject properties{{QStringLiteral("from"), QString::fromStdString(fromText)},
                                 {QStringLiteral("to"), QString::fromStdString(toText)}};
    if (services_.analytics) services_.analytics(QStringLiteral("mode_switched"), properties);
    else if (AnalyticsClient* client = AnalyticsClient::shared()) client->capture(QStringLiteral("mode_switched"), properties);
    if (to != ViewMode::editor) settings().setValue(QStringLiteral("lastBrowseTab"), QString::fromStdString(toText));
    // The add-to-recipe request and the toast end with the mode.
    recipes_->libraryPhotos()->modeChanged();
    emit positionTextChanged();
    if (to == ViewMode::editor) {
        templateSlots_->editorEntered();
        return;
    }
    templateSlots_->editorLeft();
    if (to == ViewMode::recipes && services_.recipeStore) services_.recipeStore->refreshIfStale(5.0);
}

void MainView::handleBatchPhaseChange(BatchApplyRunner::Phase from, BatchApplyRunner::Phase to) {
    using Phase = BatchApplyRunner::Phase;
    if (to != Phase::finished) return;
    if (from != Phase::running && from != Phase::cancelling) return;
    BatchApplyRunner& runner = *batchRunner_;
    if (from == Phase::running) {
        mainwindow::ApplyCompletionSummary summary;
        summary.total = runner.total();
        summary.succeeded = runner.completed() - static_cast<int>(runner.errors().size());
        for (const QString& e : runner.errors()) summary.failed.push_back(e.toStdString());
        mainwindow::DialogHostModel& host = handlers_->dialogs();
        host.state().applyCompleteSummary = summary;
        host.state().showApplyCompleteAlert = true;
        host.stateChanged();
        if (const auto& folder = services_.library->currentFolderURL())
            services_.library->refreshMediaCounts({*folder});
    }
    // A stopped run rewrote files too: thumbnails and aspect ratios follow
    // either end, without an alert for a stopped one.
    bumpThumbnailVersion();
    const bool overwrite = runner.lastMode() && runner.lastMode()->kind == ApplyMode::Kind::overwrite;
    if (!overwrite || runner.lastSourceFolder().isEmpty()) return;
    const Path folder = fp(runner.lastSourceFolder());
    std::vector<Path> rewritten;
    for (const QString& name : runner.successFilenames()) rewritten.push_back(folder / name.toStdString());
    services_.library->refreshAspectRatios(rewritten);
    const QUrl open = services_.document->fileURL();
    if (open.isEmpty()) return;
    const Path openPath = fp(open.toLocalFile());
    if (std::find(rewritten.begin(), rewritten.end(), openPath) == rewritten.end()) return;
    // The open photo's file now holds its edit and its pending edit is gone:
    // the edit is rebuilt from the file in every mode, so it is never
    // applied twice. The editor reloads at once; elsewhere the next entry
    // to the editor does.
    services_.session->forgetLoadedDocument();
    if (viewMode_ == ViewMode::editor) services_.document->load(open);
    else services_.document->unload();
}

// ---- Keys ----

mainwindow::KeyContext MainView::keyContext(bool textEditing) const {
    mainwindow::KeyContext c;
    c.mode = viewMode_;
    c.panel = services_.session->activePanel();
    c.modal = isModalPresented();
    c.overlayShown = showShortcutOverlay_;
    c.textEditing = textEditing;
    c.cropCommitted = services_.session->cropCommitted();
    c.topSheet = topSheet();
    PhotoLibrary* library = services_.library;
    c.hasSelectedPhoto = library->selectedImageURL().has_value();
    c.hasTargets = !library->selectionTargets().empty();
    c.hasOpenFolder = library->currentFolderURL().has_value();
    c.hasEditClipboard = library->editClipboard()->payload().has_value();
    c.galleryColumns = galleryColumns_;
    return c;
}

bool MainView::handleKey(int key, int modifiers, bool autoRepeat, bool textEditing) {
    const mainwindow::KeyPress press{key, Qt::KeyboardModifiers(modifiers), autoRepeat};
    return perform(mainwindow::KeyRouter::route(press, keyContext(textEditing)));
}

bool MainView::perform(const KeyDecision& d) {
    if (!d.handled) return false;
    PhotoLibrary* library = services_.library;
    EditorSession* session = services_.session;
    const auto selectedName = [library] {
        const auto s = library->selectedImageURL();
        return s ? s->filename().string() : std::string();
    };
    switch (d.command) {
    case KeyCommand::none: return false;
    case KeyCommand::closeTopSheet:
        switch (topSheet()) {
        case TopSheet::recipeEditor: closeRecipeEditor(); break;
        case TopSheet::slotPicker: templateSlots_->setEditingSlotIndex(-1); break;
        case TopSheet::cameraPicker: services_.account->setShowCameraPicker(false); break;
        case TopSheet::profile: services_.account->setShowProfile(false); break;
        case TopSheet::none: return false;
        }
        return true;
    case KeyCommand::hideOverlay: setShowShortcutOverlay(false); return true;
    case KeyCommand::showOverlay: setShowShortcutOverlay(true); return true;
    case KeyCommand::leaveEditor: selectMode(ViewMode::library); return true;
    case KeyCommand::setPanel: setActivePanel(d.panel); return true;
    case KeyCommand::toggleFlipH: session->toggleFlipH(); return true;
    case KeyCommand::toggleFlipV: session->toggleFlipV(); return true;
    case KeyCommand::toggleFlag:
        library->ratingStore()->toggleFlag(d.boolValue ? ImageFlag::reject : ImageFlag::pick, selectedName());
        return true;
    case KeyCommand::clearFlag: library->ratingStore()->clearFlag(selectedName()); return true;
    case KeyCommand::setRating: library->ratingStore()->setRating(std::int64_t(d.intValue), selectedName()); return true;
    case KeyCommand::cycleGrid: session->setGridType(nextGridType(session->editState().gridType)); return true;
    case KeyCommand::toggleAspectLock: session->toggleAspectLock(); return true;
    case KeyCommand::toggleNavigator: services_.layout->setShowNavigator(!services_.layout->showNavigator()); return true;
    case KeyCommand::showResetAlert: setShowResetAlert(true); return true;
    case KeyCommand::commitCrop: session->setCropCommitted(true); return true;
    case KeyCommand::selectPrevious: library->selectPrevious(); return true;
    case KeyCommand::selectNext:
        if (!library->selectedIndex() && !library->filteredImageURLs().empty()) {
            if (const auto at = library->unfilteredIndex(library->filteredImageURLs().front())) library->selectImage(*at);
        } else {
            library->selectNext();
        }
        return true;
    case KeyCommand::moveSelection: library->moveSelection(d.intValue); return true;
    case KeyCommand::stepSelection: stepSelection(d.intValue); return true;
    case KeyCommand::openSelected: openImage(library->selectedIndexOrNone()); return true;
    case KeyCommand::copyFiles:
        if (!services_.clipboard) return false;
        services_.clipboard->writeFiles(library->selectionTargets());
        return true;
    case KeyCommand::copyEdits: {
        auto source = library->selectedImageURL();
        if (!source) {
            const auto targets = library->selectionTargets();
            if (targets.empty()) return false;
            source = targets.front();
        }
        library->copyEdits(qs(*source));
        return true;
    }
    case KeyCommand::pasteFiles: {
        if (!services_.clipboard || !services_.photos || !library->currentFolderURL()) return false;
        const auto files = gallery::clipboardPhotos(services_.clipboard->readFiles());
        if (files.empty()) return false;
        if (d.boolValue) services_.photos->movePhotos(files, *library->currentFolderURL());
        else services_.photos->copyPhotos(files, *library->currentFolderURL());
        return true;
    }
    case KeyCommand::pasteEdits: library->pasteEdits(); return true;
    case KeyCommand::duplicate:
        if (!services_.photos) return false;
        services_.photos->duplicateInPlace(library->selectionTargets());
        return true;
    case KeyCommand::undo: performUndo(); return true;
    case KeyCommand::redo: performRedo(); return true;
    case KeyCommand::zoomThumbnails: zoomThumbnails(d.doubleValue); return true;
    case KeyCommand::confirmDelete: confirmDeleteSelection(); return true;
    case KeyCommand::deleteNow: deleteSelectedPhotos(); return true;
    case KeyCommand::selectAll: selectAll(); return true;
    }
    return false;
}

void MainView::attachHeldKeys(QQuickWindow* window) { heldKeys_->attach(window); }

void MainView::detachHeldKeys() {
    if (heldKeys_) heldKeys_->detach();
}

void MainView::setSpaceHeld(bool held) {
    if (held == isSpaceHeld_) return;
    isSpaceHeld_ = held;
    services_.session->setHandActive(isSpaceHeld_ || isHandToggled_);
    emit heldKeysChanged();
}

void MainView::setHandToggled(bool on) {
    if (on == isHandToggled_) return;
    isHandToggled_ = on;
    services_.session->setHandActive(isSpaceHeld_ || isHandToggled_);
    emit heldKeysChanged();
}

QObject* MainView::librarySourcesObject() const { return services_.sources; }

// ---- Exports ----

void MainView::connectExports() {
    TemplateState* t = services_.templateState;
    if (!t) return;
    // The cards' captions match the store's recipes (published, then own)
    // for as long as this window lives.
    if (services_.recipeStore) t->setRecipeSource(new RecipeStoreCaptionSource(*services_.recipeStore, this));
    ExportController::Options o;
    o.document = services_.document;
    o.state = t;
    o.library = services_.library;
    o.sources = services_.sources;
    EditorSession* session = services_.session;
    o.editState = [session] { return session->editState(); };
    exportController_ = new ExportController(std::move(o), this);
    // The save dialog, the replace question and the failure alert hold the window's keys.
    ExportController* c = exportController_;
    const auto gate = [this, c] {
        setDialogShown(Dialog::exportPrompt, c->dialogOpen() || c->replaceConfirmationOpen() || c->alertOpen());
    };
    connect(c, &ExportController::dialogChanged, this, gate);
    connect(c, &ExportController::replaceConfirmationChanged, this, gate);
    connect(c, &ExportController::alertChanged, this, gate);
}

void MainView::revealExportInLibrary(const QUrl& file) {
    if (file.isLocalFile()) {
        const Path path = file.toLocalFile().toStdString();
        selectMode(ViewMode::library);
        if (services_.sources) services_.sources->openFolder(path.parent_path(), path);
    }
    if (TemplateState* t = services_.templateState) t->clearLastSavedExport();
}

void MainView::dismissExportToast() {
    if (TemplateState* t = services_.templateState) t->clearLastSavedExport();
}

} // namespace zarid
