#include "app/AppViewModel.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "core/Log.hpp"
#include "core/StartupTimeline.hpp"
#include "editor/EditedFileWriter.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/MediaKind.hpp"
#include "library/services/TerminationFlush.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "platform/PathText.hpp"
#include "ui/Theme.hpp"

namespace zarid {

namespace {
constexpr const char* kAppViewModelLog = "MainView";
namespace fs = std::filesystem;

// A hook for the journeys that drive this program: with
// ZARID_APPLY_RENDER_GATE naming a folder, each render of a batch apply first
// leaves "<photo>.rendering" there, then waits until a file "open" is put
// there (two minutes at most), and a run renders at most two photos at once.
// So a journey knows which photos are being rendered and keeps the others in
// the queue while it acts. Without it the runner keeps its defaults.
BatchApplyRunner::Options batchOptionsFromEnvironment() {
    BatchApplyRunner::Options options;
    const char* given = std::getenv("ZARID_APPLY_RENDER_GATE");
    if (!given || !*given) return options;
    const fs::path gate(given);
    options.processors = 1;
    options.installedMemory = std::uint64_t(8) << 30;
    options.renderer = [gate](const fs::path& source, const fs::path& destination, const PendingEdit& edit) {
        std::ofstream(gate / (source.filename().string() + ".rendering")).put('\n');
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!fs::exists(gate / "open") && std::chrono::steady_clock::now() < until) QThread::msleep(10);
        return EditedFileWriter::renderToOutput(source, destination, edit);
    };
    return options;
}

} // namespace

AppViewModel::AppViewModel(Options options, QObject* parent) : QObject(parent), options_(options) {
    QSettings* settings = options_.settings;
    if (!settings) {
        ownSettings_ = std::make_unique<QSettings>();
        settings = ownSettings_.get();
    }
    settings_ = settings;
    library_ = std::make_unique<PhotoLibrary>();
    LibrarySources::Options sourceOptions;
    sourceOptions.settings = settings;
    sourceOptions.prefetch = [](const std::vector<std::filesystem::path>& files) {
        QStringList paths;
        paths.reserve(static_cast<qsizetype>(files.size()));
        for (const auto& f : files) paths << pathToQString(f);
        ThumbnailCache::shared().prefetch(paths);
    };
    sources_ = new LibrarySources(*library_, sourceOptions);
    sources_->setParent(this);
    folders_ = std::make_unique<FolderOperations>(*sources_);
    photos_ = std::make_unique<PhotoOperations>(*sources_);
    layoutSettings_ = new LibraryLayoutSettings(settings, this);

    GalleryItemActions::Options actionOptions;
    actionOptions.clipboard = &clipboard_;
    actionOptions.revealer = &revealer_;
    actions_ = new GalleryItemActions(*library_, *sources_, *photos_, actionOptions, this);
    gallery_ = new GalleryViewModel(*library_, *layoutSettings_, *actions_, this);
    navigator_ = new NavigatorViewModel(*library_, *sources_, *folders_, revealer_, this);
    preview_ = new PreviewPanelViewModel(*library_, *photos_, {}, this);
    flush_ = new TerminationFlush(library_->ratingStore(), options_.handleTerminationSignals, this);

    // The library's folder chooser and a cell's "Other Folder…" both ask the view.
    connect(sources_, &LibrarySources::folderChooserRequested, this, [this](const QString& message) {
        const auto& current = library_->currentFolderURL();
        emit folderChoiceRequested(message, QStringLiteral("Open"), current ? pathToQString(*current) : QDir::homePath(),
                                   QStringLiteral("source"));
    });
    connect(actions_, &GalleryItemActions::folderChoiceRequested, this, &AppViewModel::folderChoiceRequested);

    // The gallery's requests.
    connect(actions_, &GalleryItemActions::selectRequested, this, [this](qint64 index) { openImage(index); });
    connect(actions_, &GalleryItemActions::renameFileRequested, this,
            [this](const QString& path) { preview_->setRenamingFile(path); });

    // The editor: one session over the document, one set of Rotate commands
    // shared by the crop panel and the window's shortcuts.
    session_ = new EditorSession(this);
    commands_ = new EditorCommands(this);
    session_->setDocument(&document_);
    session_->setCommands(commands_);
    // Reset and the tone curve's reset glide on the panel spring.
    session_->setResetSpring(Theme::panelSpring().duration, Theme::panelSpring().easing);
    // The inspector's active panel survives a relaunch.
    session_->setSettings(settings);
    TemplateState::Options templateOptions;
    templateOptions.document = &document_;
    templateOptions.library = library_.get();
    templateState_ = new TemplateState(templateOptions, this);
}

AppViewModel::~AppViewModel() {
    // The editor goes before its document (a member, gone before the children).
    delete templateState_;
    delete session_;
    // The views go before the services they hold references to.
    delete preview_;
    delete navigator_;
    delete gallery_;
    delete actions_;
    delete flush_;
    delete sources_;
}

void AppViewModel::start(const QStringList& arguments) {
    sources_->restoreBookmarks();
    if (arguments.size() >= 2) openLaunchArgument(arguments.at(1));
}

void AppViewModel::openLaunchArgument(const QString& argument) {
    const QFileInfo info(argument);
    const auto path = qStringToPath(QDir::cleanPath(info.absoluteFilePath()));
    if (info.isDir()) {
        sources_->addSource(path, true);
        sources_->openFolder(path);
        return;
    }
    if (!mediaKindOf(path)) {
        log::info(kAppViewModelLog, "launch argument ignored: " + log::priv(path.string()));
        return;
    }
    sources_->addSource(path.parent_path(), true);
    sources_->openFolder(path.parent_path(), path);
}

void AppViewModel::openImage(qint64 actualIndex) {
    if (mainView_) {
        mainView_->openImage(actualIndex);
        return;
    }
    // No window yet (behind the sign-in): the photo is only selected.
    library_->clearSelection();
    library_->selectImage(actualIndex);
}

MainView* AppViewModel::createMainView(QObject* owner) {
    startup::mark("signed-in content created");
    MainView::Services s;
    s.library = library_.get();
    s.document = &document_;
    s.session = session_;
    s.layout = layoutSettings_;
    s.settings = settings_;
    s.templateState = templateState_;
    s.recipeStore = recipeServices_.store;
    s.profiles = recipeServices_.profiles;
    s.auth = recipeServices_.auth;
    s.reachability = recipeServices_.reachability;
    s.clipboard = &clipboard_;
    s.photos = photos_.get();
    s.sources = sources_;
    s.galleryActions = actions_;
    s.account = account_;
    s.batchOptions = batchOptionsFromEnvironment();
    auto* view = new MainView(std::move(s), owner);
    mainView_ = view;
    connect(view, &MainView::viewModeChanged, this, &AppViewModel::editorOpenChanged);
    // The sidebar's and the grid's requests open the window's own dialogs
    // and alerts (a delete from the grid or the preview asks first).
    view->folders()->followNavigator(*navigator_);
    connect(actions_, &GalleryItemActions::newSubfolderRequested, view->folders(), &FolderRequests::requestSubfolderForPhotos);
    connect(actions_, &GalleryItemActions::downloadRequested, view->folders(), &FolderRequests::requestFilesDownload);
    connect(actions_, &GalleryItemActions::deleteRequested, view, [view] { view->dialogs()->setShowDeleteAlert(true); });
    connect(preview_, &PreviewPanelViewModel::deleteRequested, view, [view] { view->dialogs()->setShowDeleteAlert(true); });
    // This window's alert holds the main window's keys while it is up.
    auto syncAlert = [this, view] {
        WindowDialogs* dialogs = view->dialogs();
        dialogs->setDialogShown(WindowDialogs::Dialog::applyError, !alertTitle_.isEmpty() && !dialogs->showNonEditableAlert());
    };
    connect(this, &AppViewModel::alertChanged, view, syncAlert);
    syncAlert();
    return view;
}

void AppViewModel::chooseFolder() { sources_->chooseFolder(); }

void AppViewModel::folderChosen(const QString& purpose, const QString& path) {
    if (purpose == QLatin1String("source")) sources_->folderChosen(path);
    else actions_->folderChosen(purpose, path);
}

void AppViewModel::showAlert(const QString& title, const QString& message) {
    alertTitle_ = title;
    alertMessage_ = message;
    emit alertChanged();
}

void AppViewModel::dismissAlert() {
    showAlert({}, {});
}

} // namespace zarid
