#include "mainwindow/MainView.hpp"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QQuickWindow>
#include <QSettings>
#include <QVariantMap>

#include <cmath>

#include "backend/services/AnalyticsClient.hpp"
#include "core/Date.hpp"
#include "core/Log.hpp"
#include "core/Uuid.hpp"
#include "editor/GridType.hpp"
#include "editor/PendingEdit.hpp"
#include "library/ImageFlag.hpp"
#include "library/MediaKind.hpp"
#include "library/services/PhotoOperations.hpp"
#include "library/views/GalleryRules.hpp"
#include "mainwindow/HeldKeyFilter.hpp"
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

} // namespace

MainView::MainView(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    if (!services_.settings) ownSettings_ = std::make_unique<QSettings>();
    scheduler_ = services_.scheduler ? services_.scheduler : std::make_shared<QtDelayScheduler>();
    batchRunner_ = std::make_unique<BatchApplyRunner>(services_.batchOptions);
    applyBar_ = new ApplyBarViewModel(batchRunner_.get(), this);
    connect(applyBar_, &ApplyBarViewModel::applyTapped, this, &MainView::requestApply);
    connect(applyBar_, &ApplyBarViewModel::stopTapped, this, &MainView::stopApply);
    applyDialog_ = new ApplyEditsDialogViewModel(this);
    connect(applyDialog_, &TwoOptionDialogModel::applied, this, [this] {
        setShowApplyAlert(false);
        startApply(applyDialog_->chosenMode());
    });
    connect(applyDialog_, &TwoOptionDialogModel::cancelled, this, [this] { setShowApplyAlert(false); });
    heldKeys_ = std::make_unique<mainwindow::HeldKeyFilter>();
    heldKeys_->setGate([this] { return isModalPresented(); });
    heldKeys_->setOnSpaceHeld([this](bool held) { setSpaceHeld(held); });
    heldKeys_->setOnShowOriginal([this](bool show) { services_.session->setShowOriginal(show); });

    QSettings& s = settings();
    navigatorFraction_ = readFinite(s, QStringLiteral("navigatorFraction"), navigatorFraction_);
    previewFraction_ = readFinite(s, QStringLiteral("previewFraction"), previewFraction_);
    viewMode_ = initialViewMode(s);
    recipeViewID_ = newRecipeViewID();

    EditorSession* session = services_.session;
    lastUndoable_ = UndoableState::snapshot(session->editState());
    lastAspectLocked_ = session->editState().crop.aspectLocked;
    lastGridType_ = session->editState().gridType;
    connect(services_.document, &ImageDocument::imageChanged, this, &MainView::documentImageChanged);
    connect(session, &EditorSession::editStateChanged, this, &MainView::onEditStateChanged);
    connect(batchRunner_.get(), &BatchApplyRunner::phaseChanged, this, [this] {
        const auto from = lastPhase_;
        lastPhase_ = batchRunner_->phase();
        if (from != lastPhase_) handleBatchPhaseChange(from, lastPhase_);
    });
    PhotoLibrary* library = services_.library;
    connect(library, &PhotoLibrary::selectedImageChanged, this, &MainView::positionTextChanged);
    connect(library, &PhotoLibrary::filteredImageURLsChanged, this, &MainView::positionTextChanged);
    connect(library->ratingStore(), &RatingStore::pendingEditsChanged, this, [this] {
        applyBar_->setPendingCount(pendingEditCount());
        emit pendingEditCountChanged();
    });
    applyBar_->setPendingCount(pendingEditCount());

    handleAppear();
    documentImageChanged();
}

MainView::~MainView() {
    heldKeys_->setOnSpaceHeld({});
    heldKeys_->setOnShowOriginal({});
    heldKeys_->setGate({});
    heldKeys_->detach();
    if (suppressToken_) scheduler_->cancel(suppressToken_);
    if (successDismissToken_) scheduler_->cancel(successDismissToken_);
    // A running add-to-recipe request reports to nobody.
    ++addToRecipeGeneration_;
}

QUrl MainView::recipesViewURL() {
    static const QString kPath = QStringLiteral(":/Zarid/Recipes/RecipesView.qml");
    return QFile::exists(kPath) ? QUrl(QStringLiteral("qrc") + kPath) : QUrl();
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
    if (*mode == ViewMode::recipes) {
        setRecipesNavPath({});
        setRecipesShowCompare(false);
    }
    selectMode(*mode);
}

void MainView::selectMode(ViewMode mode) {
    record("selectMode", std::string(mainwindow::viewModeText(mode)));
    if (mode == viewMode_) {
        if (mode == ViewMode::recipes) {
            recipeViewID_ = newRecipeViewID();
            emit recipesNavigationChanged();
        }
        return;
    }
    flushSidecar();
    setViewMode(mode);
    if (mode == ViewMode::editor) loadSelectedImage();
}

void MainView::setViewMode(ViewMode mode) {
    if (mode == viewMode_) return;
    const ViewMode from = viewMode_;
    viewMode_ = mode;
    handleViewModeChange(from, mode);
    emit viewModeChanged();
    emit recipesNavigationChanged();
}

void MainView::flushSidecar() { services_.library->ratingStore()->flush(); }

void MainView::loadSelectedImage() {
    const auto selected = services_.library->selectedImageURL();
    if (!selected) return;
    const QUrl url = QUrl::fromLocalFile(qs(*selected));
    if (url == services_.document->fileURL() && services_.document->hasImage()) return;
    services_.document->load(url);
}

// ---- Requests ----

void MainView::openImage(qint64 actualIndex) {
    record("openImage", std::to_string(actualIndex));
    PhotoLibrary* library = services_.library;
    library->clearSelection();
    library->selectImage(actualIndex);
    const auto selected = library->selectedImageURL();
    if (!selected) return;
    if (!isEditable(mediaKindOf(*selected))) {
        nonEditableFile_ = *selected;
        setShowNonEditableAlert(true);
        return;
    }
    services_.session->undoHistory()->clear();
    loadSelectedImage();
    if (viewMode_ != ViewMode::editor) {
        flushSidecar();
        setViewMode(ViewMode::editor);
    }
}

void MainView::navigateEditor(qint64 actualIndex) {
    record("navigateEditor", std::to_string(actualIndex));
    const auto& urls = services_.library->imageURLs();
    if (actualIndex < 0 || actualIndex >= static_cast<qint64>(urls.size())) return;
    if (!isEditable(mediaKindOf(urls[static_cast<std::size_t>(actualIndex)]))) {
        nonEditableFile_ = urls[static_cast<std::size_t>(actualIndex)];
        setShowNonEditableAlert(true);
        return;
    }
    flushSidecar();
    services_.library->selectImage(actualIndex);
    loadSelectedImage();
}

void MainView::stepSelection(int direction) {
    record("stepSelection", std::to_string(direction));
    const auto selected = services_.library->selectedImageURL();
    if (!selected) return;
    // The next JPEG of the filtered listing in that direction, if any.
    auto at = services_.library->neighbourIndex(*selected, direction);
    while (at) {
        const auto& file = services_.library->imageURLs()[static_cast<std::size_t>(*at)];
        if (isEditable(mediaKindOf(file))) {
            navigateEditor(*at);
            return;
        }
        at = services_.library->neighbourIndex(file, direction);
    }
}

void MainView::performUndo() {
    record("performUndo");
    services_.session->undo();
}

void MainView::performRedo() {
    record("performRedo");
    services_.session->redo();
}

void MainView::deleteSelectedPhotos() {
    record("deleteSelectedPhotos");
    if (services_.library->deleteSelection().empty()) return;
    bumpThumbnailVersion();
}

void MainView::selectAll() {
    record("selectAll");
    if (viewMode_ != ViewMode::library) return;
    PhotoLibrary* library = services_.library;
    for (const auto& url : library->filteredImageURLs())
        if (!library->isSelected(url)) library->toggleSelection(url);
}

void MainView::zoomThumbnails(double step) {
    record("zoomThumbnails", std::to_string(step));
    if (viewMode_ != ViewMode::library) return;
    services_.layout->setThumbnailScale(services_.layout->thumbnailScale() + step);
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
    if (showDeleteAlert_ || showNonEditableAlert_ || showResetAlert_) return true;
    if (showApplyAlert_ || showApplyCompleteAlert_ || dialogs_ != 0) return true;
    if (!folderPendingDelete_.isEmpty()) return true;
    if (!libraryPhotoRejections_.empty() || !libraryUploadError_.isEmpty()) return true;
    if (showProfile_ || showCameraPicker_) return true;
    // Also while a file is renamed, the recipe editor or the slot picker is up:
    // their fields and controls take the keys.
    if (!renamingFile_.isEmpty() || !editorSessionID_.isEmpty() || editingSlotIndex_) return true;
    return showShortcutOverlay_;
}

TopSheet MainView::topSheet() const {
    if (!editorSessionID_.isEmpty()) return TopSheet::recipeEditor;
    if (editingSlotIndex_ && viewMode_ == ViewMode::editor) return TopSheet::slotPicker;
    if (showCameraPicker_) return TopSheet::cameraPicker;
    if (showProfile_) return TopSheet::profile;
    return TopSheet::none;
}

void MainView::setShowShortcutOverlay(bool on) { setFlag(showShortcutOverlay_, on); }
void MainView::setShowProfile(bool on) { setFlag(showProfile_, on); }
void MainView::setShowCameraPicker(bool on) { setFlag(showCameraPicker_, on); }
void MainView::setShowDeleteAlert(bool on) { setFlag(showDeleteAlert_, on); }
void MainView::setShowNonEditableAlert(bool on) { setFlag(showNonEditableAlert_, on); }
void MainView::setShowResetAlert(bool on) { setFlag(showResetAlert_, on); }
void MainView::setShowApplyAlert(bool on) { setFlag(showApplyAlert_, on); }
void MainView::setShowApplyCompleteAlert(bool on) { setFlag(showApplyCompleteAlert_, on); }

void MainView::setEditorSessionID(const QString& id) {
    if (id == editorSessionID_) return;
    editorSessionID_ = id;
    emit presentationChanged();
}

QString MainView::applyCompleteMessage() const {
    return applyCompleteSummary_ ? QString::fromStdString(applyCompleteSummary_->message()) : QString();
}

void MainView::setFolderPendingDelete(const QString& folder) {
    if (folder == folderPendingDelete_) return;
    folderPendingDelete_ = folder;
    emit presentationChanged();
}

void MainView::setRenamingFile(const QString& file) {
    if (file == renamingFile_) return;
    renamingFile_ = file;
    emit presentationChanged();
}

void MainView::setEditingSlotIndex(int index) {
    const std::optional<int> next = index >= 0 ? std::optional<int>(index) : std::nullopt;
    if (next == editingSlotIndex_) return;
    editingSlotIndex_ = next;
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

void MainView::requestApply() {
    const auto& folder = services_.library->currentFolderURL();
    const Path edited = (folder ? *folder : Path(QDir::homePath().toStdString())) / "edited";
    applyDialog_->setPendingCount(pendingEditCount());
    applyDialog_->setExportFolderName(QStringLiteral("edited"));
    applyDialog_->setExportTargetFolder(qs(edited));
    setShowApplyAlert(true);
}

// Until the apply flow of the dialog layer lands: an existing export
// folder is written into (the collision dialog's preselected choice).
void MainView::startApply(const ApplyMode& mode) {
    const auto& folder = services_.library->currentFolderURL();
    if (!folder) return;
    const PendingEditMap edits = services_.library->ratingStore()->pendingEdits();
    if (edits.empty()) return;
    try {
        batchRunner_->run(*folder, mode, edits, *services_.library->ratingStore());
    } catch (const std::exception& e) {
        log::error(kLog, std::string("Couldn't start Apply: ") + e.what());
    }
}

void MainView::confirmDeleteAlert() {
    setShowDeleteAlert(false);
    deleteSelectedPhotos();
}

void MainView::confirmResetAlert() {
    setShowResetAlert(false);
    services_.session->recordUndoSnapshot();
    EditState state = services_.session->editState();
    state.reset();
    services_.session->setEditState(state);
}

void MainView::dismissApplyResult() {
    applyCompleteSummary_.reset();
    setShowApplyCompleteAlert(false);
}

QString MainView::deleteAlertMessage() const {
    const auto n = services_.library->selectionTargets().size();
    return QStringLiteral("Move %1 %2 to the Trash?").arg(n).arg(n == 1 ? QStringLiteral("image") : QStringLiteral("images"));
}

QString MainView::applyCompleteTitle() const {
    if (!applyCompleteSummary_ || applyCompleteSummary_->failed.empty()) return QStringLiteral("Apply complete");
    const auto n = applyCompleteSummary_->failed.size();
    return QStringLiteral("Apply finished with %1 failure%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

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

void MainView::setRecipesNavPath(const QStringList& path) {
    if (path == recipesNavPath_) return;
    recipesNavPath_ = path;
    emit recipesNavigationChanged();
}

void MainView::setRecipesShowCompare(bool on) {
    if (on == recipesShowCompare_) return;
    recipesShowCompare_ = on;
    emit recipesNavigationChanged();
}

int MainView::recipesNavDepth() const {
    if (viewMode_ != ViewMode::recipes) return 0;
    return static_cast<int>(recipesNavPath_.size()) + (recipesShowCompare_ ? 1 : 0);
}

void MainView::popRecipesNavigation() {
    if (recipesShowCompare_) {
        setRecipesShowCompare(false);
        return;
    }
    if (recipesNavPath_.isEmpty()) return;
    QStringList path = recipesNavPath_;
    path.removeLast();
    setRecipesNavPath(path);
}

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

// ---- Working edit ----

void MainView::documentImageChanged() {
    ImageDocument* document = services_.document;
    if (!document->hasImage() || document->fileURL().isEmpty()) return;
    if (document->fileURL() == lastLoadedDocumentURL_) return;
    lastLoadedDocumentURL_ = document->fileURL();
    loadEditStateForDocument(lastLoadedDocumentURL_);
}

void MainView::loadEditStateForDocument(const QUrl& url) {
    suppressAutoSave_ = true;
    const QSize size = services_.document->hasImage() ? services_.document->imageSize() : QSize();
    const auto name = fp(url.toLocalFile()).filename().string();
    const auto& edits = services_.library->ratingStore()->pendingEdits();
    const auto found = edits.find(name);
    services_.session->startPhoto(
        PendingEdit::forPhoto(size.width(), size.height(), found != edits.end() ? &found->second : nullptr));
    services_.session->undoHistory()->clear();
    // The writes of the load are not the user's: nothing is stored until
    // the queued end of the load.
    if (suppressToken_) scheduler_->cancel(suppressToken_);
    suppressToken_ = scheduler_->schedule(std::chrono::milliseconds(0), [this] {
        suppressToken_ = 0;
        suppressAutoSave_ = false;
    });
}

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
    const UndoableState now = UndoableState::snapshot(state);
    if (now == lastUndoable_) return;
    lastUndoable_ = now;
    storePendingEdit();
}

void MainView::storePendingEdit() {
    if (suppressAutoSave_ || viewMode_ != ViewMode::editor) return;
    const auto selected = services_.library->selectedImageURL();
    if (!selected) return;
    // Only the edit of the photo it was loaded for.
    if (QUrl::fromLocalFile(qs(*selected)) != lastLoadedDocumentURL_) return;
    const EditState& state = services_.session->editState();
    std::optional<PendingEdit> edit;
    if (state.hasEdits()) edit = PendingEdit::from(state, Date::now());
    services_.library->ratingStore()->setPendingEdit(edit, selected->filename().string(), false);
}

// ---- Template slots ----

std::vector<MainView::Path> MainView::followingPhotoURLs(const Path& open, std::size_t count) const {
    return mainwindow::followingPhotoURLs(services_.library->filteredImageURLs(), open, count);
}

std::optional<MainView::Path> MainView::templateSlotSourceURL(int index) const {
    if (index < 0 || index > 3) return std::nullopt;
    if (slotOverrideURLs_[static_cast<std::size_t>(index)]) return slotOverrideURLs_[static_cast<std::size_t>(index)];
    const QUrl open = services_.document->fileURL();
    if (open.isEmpty()) return std::nullopt;
    const Path openPath = fp(open.toLocalFile());
    if (index == 0) return openPath;
    const auto following = followingPhotoURLs(openPath, 3);
    if (static_cast<std::size_t>(index - 1) < following.size()) return following[static_cast<std::size_t>(index - 1)];
    return std::nullopt;
}

void MainView::setTemplateSlotOverrideURL(int index, const std::optional<Path>& url) {
    if (index < 0 || index > 3) return;
    slotOverrideURLs_[static_cast<std::size_t>(index)] = url;
}

void MainView::clearTemplateSlotOverrides() {
    slotOverrideURLs_ = {};
    if (TemplateState* t = services_.templateState)
        for (int i = 0; i < 4; ++i) t->setSlotOverride(i, {});
}

// ---- Adding library photos to a recipe ----

void MainView::addLibraryPhotosToRecipe(const QStringList& files, const QString& recipeID) {
    if (!services_.recipeStore) return;
    const auto id = Uuid::parse(recipeID.toStdString());
    if (!id) return;
    std::optional<Recipe> recipe;
    for (const auto* list : {&services_.recipeStore->customRecipes(), &services_.recipeStore->publishedRecipes()})
        for (const Recipe& r : *list)
            if (!recipe && r.id == *id) recipe = r;
    if (!recipe) return;
    std::vector<QUrl> urls;
    for (const QString& f : files) urls.push_back(QUrl::fromLocalFile(f));
    addLibraryPhotosToRecipe(urls, *recipe);
}

void MainView::addLibraryPhotosToRecipe(const std::vector<QUrl>& urls, const Recipe& recipe) {
    UploadPhotos upload = services_.uploadPhotos;
    if (!upload && services_.recipeStore)
        upload = [store = services_.recipeStore](std::vector<QUrl> files, Recipe r) {
            return store->uploadPhotos(std::move(files), std::move(r));
        };
    if (!upload) return;
    // A newer request, or a mode change, overtakes this one: only its
    // success toast is dropped; what was refused or failed is still told.
    const std::uint64_t generation = ++addToRecipeGeneration_;
    auto* watcher = new QFutureWatcher<RecipeStore::PhotoUploadResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, recipe] {
        watcher->deleteLater();
        if (watcher->future().isCanceled() || watcher->future().resultCount() == 0) return;
        const auto result = watcher->future().result();
        const bool current = generation == addToRecipeGeneration_;
        if (current && !result.storedNames.empty())
            showLibrarySuccess(mainwindow::addToRecipeSuccessPrefix(result.storedNames.size()), recipe);
        if (!result.refusals.empty()) {
            libraryPhotoRejections_ = result.refusals;
            emit libraryFeedbackChanged();
            emit presentationChanged();
        }
        if (!result.failures.empty()) {
            std::vector<std::pair<std::string, std::string>> entries;
            for (const auto& f : result.failures)
                entries.emplace_back(fp(QUrl(QString::fromStdString(f.url)).toLocalFile()).filename().string(),
                                     f.error);
            libraryUploadError_ = QString::fromStdString(mainwindow::addToRecipeFailureMessage(entries));
            emit libraryFeedbackChanged();
            emit presentationChanged();
        }
    });
    watcher->setFuture(upload(urls, recipe));
}

void MainView::showLibrarySuccess(const std::string& prefix, const Recipe& recipe) {
    librarySuccessMessage_ = QString::fromStdString(prefix + " " + recipe.name);
    emit libraryFeedbackChanged();
    if (successDismissToken_) scheduler_->cancel(successDismissToken_);
    successDismissToken_ = scheduler_->schedule(kSuccessToastDelay, [this] {
        successDismissToken_ = 0;
        clearLibrarySuccessMessage();
    });
}

void MainView::clearLibrarySuccessMessage() {
    if (librarySuccessMessage_.isEmpty()) return;
    librarySuccessMessage_.clear();
    emit libraryFeedbackChanged();
}

void MainView::clearLibraryPhotoRejections() {
    if (libraryPhotoRejections_.empty()) return;
    libraryPhotoRejections_.clear();
    emit libraryFeedbackChanged();
    emit presentationChanged();
}

void MainView::clearLibraryUploadError() {
    if (libraryUploadError_.isEmpty()) return;
    libraryUploadError_.clear();
    emit libraryFeedbackChanged();
    emit presentationChanged();
}

// ---- Window reactions ----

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
    ++addToRecipeGeneration_;
    if (successDismissToken_) {
        scheduler_->cancel(successDismissToken_);
        successDismissToken_ = 0;
    }
    clearLibrarySuccessMessage();
    emit positionTextChanged();
    if (to == ViewMode::editor) {
        // The editor column loads the template slots of the open photo anew.
        if (TemplateState* t = services_.templateState) t->reloadSlots();
        return;
    }
    if (TemplateState* t = services_.templateState) {
        t->setMetadata(std::nullopt);
        t->setSlotImages({}, std::nullopt, {}, {});
    }
    clearTemplateSlotOverrides();
    setEditingSlotIndex(-1);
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
        applyCompleteSummary_ = summary;
        setShowApplyCompleteAlert(true);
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
    lastLoadedDocumentURL_ = QUrl();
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
        case TopSheet::slotPicker: setEditingSlotIndex(-1); break;
        case TopSheet::cameraPicker: setShowCameraPicker(false); break;
        case TopSheet::profile: setShowProfile(false); break;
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

} // namespace zarid
