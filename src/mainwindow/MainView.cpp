#include "mainwindow/MainView.hpp"

#include <QSettings>

#include "backend/services/AnalyticsClient.hpp"
#include "core/Log.hpp"
#include "edit/GridType.hpp"
#include "library/services/DownloadRunner.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/SplitRunner.hpp"
#include "mainwindow/CropPreferences.hpp"
#include "mainwindow/MainWindowRules.hpp"
#include "mainwindow/PhotoKeyCommands.hpp"
#include "mainwindow/WindowOperationHosts.hpp"

namespace zarid {

using mainwindow::KeyCommand;
using mainwindow::KeyDecision;
using mainwindow::TopSheet;

namespace {
constexpr const char* kMainViewLog = "MainView";
} // namespace

MainView::MainView(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    if (!services_.settings) ownSettings_ = std::make_unique<QSettings>();
    scheduler_ = services_.scheduler ? services_.scheduler : std::make_shared<QtDelayScheduler>();
    PhotoLibrary* library = services_.library;
    EditorSession* session = services_.session;
    viewMode_ = initialViewMode(settings());
    const auto editorShown = [this] { return viewMode_ == ViewMode::editor; };

    // The parts the window's operations work on, then the operations.
    libraryRow_ = new LibraryRowLayout(*services_.layout, settings(), this);
    recipesMode_ = new RecipesModeState(this);
    recipesNavigation_ = new RecipesNavigation(*recipesMode_, this);
    recipesNavigation_->setModeShown(viewMode_ == ViewMode::recipes);
    connect(recipesMode_, &RecipesModeState::editorSessionChanged, this, &MainView::presentationChanged);
    batchApply_ = new WindowApply({library, services_.document, session, services_.batchOptions, editorShown,
                                   [this] { libraryRow_->bumpThumbnailVersion(); }},
                                  this);
    splitRunner_ = std::make_unique<SplitRunner>(services_.splitOptions);
    downloadRunner_ = std::make_unique<DownloadRunner>();
    if (services_.sources) libraryActions_ = std::make_unique<mainwindow::LibrarySourcesActions>(*services_.sources);
    else libraryActions_ = std::make_unique<mainwindow::NoLibraryActions>();
    hosts_ = std::make_unique<WindowOperationHosts>(WindowOperationHosts::Services{
        *session, *services_.document, *libraryRow_, *recipesNavigation_, [this] { return viewMode_; },
        [this](ViewMode mode) { setViewMode(mode); }});
    handlers_ = new mainwindow::MainWindowHandlers({*library, *libraryActions_, *batchApply_->runner(), *splitRunner_,
                                                    *downloadRunner_, *hosts_, *hosts_, *hosts_},
                                                   this);
    dialogs_ = new WindowDialogs(*handlers_, *splitRunner_, *downloadRunner_, this);
    connect(dialogs_, &WindowDialogs::changed, this, &MainView::presentationChanged);
    folders_ = new FolderRequests(*handlers_, *library, this);
    batchApply_->attach(handlers_->apply(), *dialogs_, *libraryActions_);
    connectSlotOneRender();
    photoKeys_ = std::make_unique<PhotoKeyCommands>(*library, services_.clipboard, services_.photos);
    heldKeys_ = new EditorHeldKeys(*session, [this] { return isModalPresented(); }, this);
    if (services_.account) connect(services_.account, &AccountViewModel::sheetsChanged, this, &MainView::presentationChanged);

    // The recipes mode's view model, with the ways into the mode from the
    // library ("Add to Recipe…") and from the editor (the Recipes panel).
    recipes_ = new RecipesViewModel({recipesMode_, services_.recipeStore, services_.profiles, services_.auth,
                                     services_.reachability, library, services_.sources, session,
                                     services_.uploadPhotos, scheduler_, services_.galleryActions,
                                     services_.readMetadata},
                                    this);
    connect(recipes_, &RecipesViewModel::showRequested, this, [this] { selectMode(ViewMode::recipes); });
    connect(recipes_->libraryPhotos(), &LibraryPhotosToRecipe::presentationChanged, this,
            &MainView::presentationChanged);
    connect(this, &MainView::viewModeChanged, this, [this] { recipes_->setEditorShown(viewMode_ == ViewMode::editor); });

    // The templates panel's slots, their picks and their photo picker.
    TemplateSlotsModel::Services slotServices;
    slotServices.library = library;
    slotServices.document = services_.document;
    slotServices.templateState = services_.templateState;
    slotServices.sources = services_.sources;
    slotServices.thumbnails = services_.thumbnails;
    slotServices.readMetadata = services_.readMetadata;
    slotServices.editorShown = editorShown;
    templateSlots_ = new TemplateSlotsModel(std::move(slotServices), this);
    connect(templateSlots_, &TemplateSlotsModel::editingSlotIndexChanged, this, &MainView::presentationChanged);
    // The card and frame choices belong to this window: a new sign-in starts them over.
    if (TemplateState* t = services_.templateState) t->startOver();
    exports_ = new WindowExports({services_.templateState, services_.recipeStore, services_.document, library,
                                  services_.sources, session, dialogs_, [this] { selectMode(ViewMode::library); }},
                                 this);

    connect(library, &PhotoLibrary::selectedImageChanged, this, &MainView::positionTextChanged);
    // The editor shows the selected photo whoever selects it: a hand-over, a
    // folder switch (which let go of the editor's photo), arrivals.
    connect(library, &PhotoLibrary::selectedImageChanged, this, [this] {
        if (handlers_) handlers_->navigation().followSelection();
    });
    connect(library, &PhotoLibrary::filteredImageURLsChanged, this, &MainView::positionTextChanged);
    // The open folder's switch: what belongs to the folder left ends first;
    // each folder opened, once its sidecar is loaded, is checked for an
    // interrupted apply, then an interrupted split.
    if (LibrarySources* sources = services_.sources) {
        connect(sources, &LibrarySources::folderClosing, this,
                [this](const QString& folder) { folderClosing(Path(folder.toStdString())); });
        connect(sources, &LibrarySources::folderOpened, this,
                [this](const QString& folder) { handlers_->folderOpened(Path(folder.toStdString())); });
        // Photos of a folder whose apply runs or waits are not moved, copied or split.
        sources->setHoldCheck([this](const Path& folder,
                                     LibrarySources::HoldSide side) -> std::optional<LibrarySources::Hold> {
            const auto held = handlers_->apply().hold(folder, side == LibrarySources::HoldSide::from
                                                                  ? FolderApply::HoldSide::from
                                                                  : FolderApply::HoldSide::into);
            if (!held) {
                if (side == LibrarySources::HoldSide::from) handlers_->apply().photosMayLeave(folder);
                return std::nullopt;
            }
            return LibrarySources::Hold{held->title, held->message};
        });
        // Photos that leave or arrive in a folder inside an interrupted split
        // find that split's entries carried first.
        sources->setSplitCarry([this](const std::vector<Path>& folders) { handlers_->split().carryEntriesAround(folders); });
        connect(sources, &LibrarySources::operationRefused, this,
                [this](const QString& title, const QString& message, const QString& folder) {
                    handlers_->apply().refusedWhileHeld(Path(folder.toStdString()), title.toStdString(),
                                                        message.toStdString());
                });
    }
    // A folder the library opened before this window existed (at launch,
    // behind the sign-in) is checked as well: an interrupted apply or split
    // left there is offered at once.
    if (const auto& folder = library->currentFolderURL()) handlers_->folderOpened(*folder);

    cropPreferences_ = new CropPreferences(*session, settings(), this);
    // The session loads and saves its edit through the open folder's sidecar;
    // an edit is the user's only in the editor, for the selected photo.
    // The will-terminate flush of the sidecar is the application's
    // TerminationFlush, installed once for the library.
    editStore_ = std::make_unique<SidecarEditStore>(*library);
    editSession_ = session;
    session->setEditStore(
        editStore_.get(),
        [this](const QUrl& photo) {
            if (viewMode_ != ViewMode::editor) return false;
            const auto selected = services_.library->selectedImageURL();
            return selected && QUrl::fromLocalFile(QString::fromStdString(selected->string())) == photo;
        },
        [scheduler = scheduler_](std::function<void()> end) {
            scheduler->schedule(std::chrono::milliseconds(0), std::move(end));
        });
    recipes_->setEditorShown(viewMode_ == ViewMode::editor);
    // An edit of the open photo written by someone else (Paste Edits, an
    // apply) becomes the session's edit.
    connect(library->ratingStore(), &RatingStore::pendingEditsChanged, session, &EditorSession::storedEditChanged);
}

void MainView::folderClosing(const Path& folder) {
    services_.session->closePhoto();
    handlers_->folderClosing(folder);
}

MainView::~MainView() {
    // The library outlives this window: its folders no longer hold still for it.
    if (services_.sources) {
        services_.sources->setHoldCheck({});
        services_.sources->setSplitCarry({});
    }
    // The operations go before the runners and the library actions they use.
    delete handlers_;
    handlers_ = nullptr;
    // The held keys' gate asks this window.
    delete heldKeys_;
    heldKeys_ = nullptr;
    // The session outlives this window; it stops saving into the sidecar.
    if (editSession_) editSession_->setEditStore(nullptr);
}

QSettings& MainView::settings() const { return services_.settings ? *services_.settings : *ownSettings_; }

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
    handlers_->navigation().selectMode(mode);
}

void MainView::setViewMode(ViewMode mode) {
    if (mode == viewMode_) return;
    const ViewMode from = viewMode_;
    viewMode_ = mode;
    handleViewModeChange(from, mode);
    emit viewModeChanged();
    recipesNavigation_->setModeShown(mode == ViewMode::recipes);
}

QString MainView::positionText() const {
    if (viewMode_ != ViewMode::editor) return {};
    const auto selected = services_.library->selectedImageURL();
    if (!selected) return {};
    const auto position = services_.library->filteredIndex(*selected);
    if (!position) return {};
    return QStringLiteral("%1 / %2").arg(*position + 1).arg(services_.library->filteredImageURLs().size());
}

void MainView::handleViewModeChange(ViewMode from, ViewMode to) {
    const std::string fromText(mainwindow::viewModeText(from));
    const std::string toText(mainwindow::viewModeText(to));
    log::info(kMainViewLog, "viewMode change " + fromText + " -> " + toText);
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
    // The editor's photo ends with the editor: coming back loads the
    // selected photo afresh, with its stored edit.
    if (from == ViewMode::editor) services_.session->closePhoto();
    templateSlots_->editorLeft();
    if (to == ViewMode::recipes && services_.recipeStore) services_.recipeStore->refreshIfStale(5.0);
}

// ---- Requests ----

void MainView::openImage(qint64 actualIndex) {
    handlers_->navigation().openImage(actualIndex);
}

void MainView::navigateEditor(qint64 actualIndex) {
    handlers_->navigation().navigateEditor(actualIndex);
}

void MainView::stepSelection(int direction) {
    handlers_->navigation().stepSelection(direction);
}

void MainView::performUndo() {
    handlers_->history().performUndo();
}

void MainView::performRedo() {
    handlers_->history().performRedo();
}

void MainView::deleteSelectedPhotos() {
    handlers_->navigation().deleteSelectedPhotos();
}

void MainView::selectAll() {
    if (viewMode_ != ViewMode::library) return;
    handlers_->navigation().selectAll();
}

void MainView::zoomThumbnails(double step) {
    if (viewMode_ != ViewMode::library) return;
    handlers_->navigation().zoomThumbnails(step);
}

void MainView::setActivePanel(InspectorPanel panel) {
    services_.session->setActivePanel(panel);
}

// ---- Gate ----

bool MainView::isModalPresented() const {
    // The window's alerts, dialogs and the shortcut overlay; the
    // add-to-recipe prompt and the account sheets; the recipe editor and the
    // slot picker, whose fields and controls take the keys.
    if (dialogs_->isPresented() || recipes_->libraryPhotos()->isPresented()) return true;
    const bool accountSheet = services_.account && services_.account->isSheetPresented();
    return accountSheet || recipesMode_->hasEditorSession() || templateSlots_->isEditingSlot();
}

bool MainView::isSheetPresented() const {
    const bool accountSheet = services_.account && services_.account->isSheetPresented();
    return accountSheet || recipesMode_->hasEditorSession() || templateSlots_->slotPicker() != nullptr;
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

// ---- Keys ----

mainwindow::KeyContext MainView::keyContext(bool textEditing) const {
    mainwindow::KeyContext c;
    c.mode = viewMode_;
    c.panel = services_.session->activePanel();
    c.modal = isModalPresented();
    c.overlayShown = dialogs_->showShortcutOverlay();
    c.textEditing = textEditing;
    c.cropCommitted = services_.session->cropCommitted();
    c.topSheet = topSheet();
    c.topSheetBusy = services_.account && services_.account->isDeletingAccount();
    PhotoLibrary* library = services_.library;
    c.hasSelectedPhoto = library->selectedImageURL().has_value();
    c.hasTargets = !library->selectionTargets().empty();
    c.hasOpenFolder = library->currentFolderURL().has_value();
    c.hasEditClipboard = library->editClipboard()->payload().has_value();
    c.galleryColumns = libraryRow_->galleryColumns();
    return c;
}

bool MainView::handleKey(int key, int modifiers, bool autoRepeat, bool textEditing) {
    const mainwindow::KeyPress press{key, Qt::KeyboardModifiers(modifiers), autoRepeat};
    return perform(mainwindow::KeyRouter::route(press, keyContext(textEditing)));
}

bool MainView::perform(const KeyDecision& d) {
    if (!d.handled) return false;
    EditorSession* session = services_.session;
    switch (d.command) {
    case KeyCommand::none: return false;
    case KeyCommand::closeTopSheet:
        switch (topSheet()) {
        case TopSheet::recipeEditor: recipesMode_->closeEditor(); break;
        case TopSheet::slotPicker: templateSlots_->setEditingSlotIndex(-1); break;
        case TopSheet::cameraPicker: services_.account->setShowCameraPicker(false); break;
        case TopSheet::profile: services_.account->setShowProfile(false); break;
        case TopSheet::none: return false;
        }
        return true;
    case KeyCommand::hideOverlay: dialogs_->setShowShortcutOverlay(false); return true;
    case KeyCommand::showOverlay: dialogs_->setShowShortcutOverlay(true); return true;
    case KeyCommand::leaveEditor: selectMode(ViewMode::library); return true;
    case KeyCommand::setPanel: setActivePanel(d.panel); return true;
    case KeyCommand::toggleFlipH: session->toggleFlipH(); return true;
    case KeyCommand::toggleFlipV: session->toggleFlipV(); return true;
    case KeyCommand::cycleGrid: session->setGridType(nextGridType(session->editState().gridType)); return true;
    case KeyCommand::toggleAspectLock: session->toggleAspectLock(); return true;
    case KeyCommand::toggleNavigator: services_.layout->setShowNavigator(!services_.layout->showNavigator()); return true;
    case KeyCommand::showResetAlert: dialogs_->setShowResetAlert(true); return true;
    case KeyCommand::commitCrop: session->setCropCommitted(true); return true;
    case KeyCommand::stepSelection: stepSelection(d.intValue); return true;
    case KeyCommand::openSelected: openImage(services_.library->selectedIndexOrNone()); return true;
    case KeyCommand::undo: performUndo(); return true;
    case KeyCommand::redo: performRedo(); return true;
    case KeyCommand::zoomThumbnails: zoomThumbnails(d.doubleValue); return true;
    case KeyCommand::confirmDelete: folders_->confirmDeleteSelection(); return true;
    case KeyCommand::deleteNow: deleteSelectedPhotos(); return true;
    case KeyCommand::selectAll: selectAll(); return true;
    default: return photoKeys_->perform(d);
    }
}

} // namespace zarid
