/*
 * Turns folder and photo requests into entries of the window's shared dialog state, and the
 * dialogs' answers into calls on the folder handlers. A request method fills in one entry and then
 * calls stateChanged(); the getters read the same entries back, and confirm, create and cancel
 * work on whatever is pending there. No request is kept in the object itself. Downloads skip the
 * state and go straight to their handler. followNavigator() ties the sidebar to that state in both
 * directions, with mirroring_ keeping its own writes from coming back as new requests.
 */
#include "mainwindow/FolderRequests.hpp"

#include "library/services/PhotoLibrary.hpp"
#include "library/views/NavigatorViewModel.hpp"

namespace zarid {

namespace {

using Path = std::filesystem::path;

QString qs(const Path& p) { return QString::fromStdString(p.string()); }
Path fp(const QString& s) { return Path(s.toStdString()); }

} // namespace

FolderRequests::FolderRequests(mainwindow::MainWindowHandlers& handlers, PhotoLibrary& library, QObject* parent)
    : QObject(parent), handlers_(handlers), library_(library) {
    // Passing the dialog host's signal on makes the properties re-read the state and, after
    // followNavigator(), also runs the mirror into the sidebar.
    connect(&handlers_.dialogs(), &mainwindow::DialogHostModel::changed, this, &FolderRequests::changed);
}

void FolderRequests::requestNewSubfolder(const QString& parent) {
    if (parent.isEmpty()) return;
    mainwindow::DialogHostModel& host = handlers_.dialogs();
    host.state().newSubfolderParent = fp(parent);
    host.stateChanged();
}

// Keeps the parent, the photos and the follow-up together in one request, so that
// createNewSubfolder() can hand all of it over once the name is known.
void FolderRequests::requestSubfolderForPhotos(const QString& parent, const QStringList& files, const QString& followUp) {
    if (parent.isEmpty()) return;
    mainwindow::NewSubfolderRequest request;
    request.parent = fp(parent);
    for (const QString& f : files) request.urls.push_back(fp(f));
    request.followUp = followUp == QLatin1String("move") ? mainwindow::NewSubfolderRequest::FollowUp::move
                                                         : mainwindow::NewSubfolderRequest::FollowUp::duplicate;
    mainwindow::DialogHostModel& host = handlers_.dialogs();
    host.state().pendingSubfolderAction = std::move(request);
    host.stateChanged();
}

void FolderRequests::requestSplitByDate(const QString& folder) {
    if (folder.isEmpty()) return;
    // A split would carry pending edits of photos an apply wrote already.
    if (handlers_.apply().refuseWhenHeld(fp(folder))) return;
    mainwindow::DialogHostModel& host = handlers_.dialogs();
    host.state().splitByDateTarget = fp(folder);
    host.stateChanged();
}

void FolderRequests::requestFolderDownload(const QString& folder) {
    if (!folder.isEmpty()) handlers_.download().requestFolderDownload(fp(folder));
}

void FolderRequests::requestFilesDownload(const QStringList& files) {
    std::vector<Path> paths;
    for (const QString& f : files) paths.push_back(fp(f));
    // An empty list ends here without reaching the download handler.
    if (!paths.empty()) handlers_.download().requestFilesDownload(paths);
}

// The plain request wins when both kinds are pending. createNewSubfolder() and
// cancelNewSubfolder() test in the same order, so the folder shown is the one acted on; change all
// three together.
QString FolderRequests::newSubfolderParent() const {
    const auto& s = state();
    if (s.newSubfolderParent) return qs(*s.newSubfolderParent);
    if (s.pendingSubfolderAction) return qs(s.pendingSubfolderAction->parent);
    return {};
}

void FolderRequests::createNewSubfolder(const QString& name) {
    const auto& s = state();
    if (s.newSubfolderParent) handlers_.folders().createNewSubfolder(name.toStdString(), *s.newSubfolderParent);
    else if (s.pendingSubfolderAction)
        handlers_.folders().createSubfolderForRequest(name.toStdString(), *s.pendingSubfolderAction);
}

void FolderRequests::cancelNewSubfolder() {
    const auto& s = state();
    if (s.newSubfolderParent) handlers_.folders().cancelNewSubfolder();
    else if (s.pendingSubfolderAction) handlers_.folders().cancelSubfolderRequest();
}

QString FolderRequests::folderPendingDelete() const {
    const auto& node = state().folderPendingDelete;
    return node ? qs(node->id) : QString();
}

// An empty folder clears the request. Otherwise a stand-alone node is built from the path, so
// "/photos/2023/Trip" gets the name "Trip", and is replaced by the library's own node if one of
// the sources contains the folder.
void FolderRequests::setFolderPendingDelete(const QString& folder) {
    std::optional<FolderNode> node;
    if (!folder.isEmpty()) {
        node = FolderNode{fp(folder), fp(folder).filename().string(), std::nullopt, false};
        // The found node is copied, so the pending request does not point into the library's tree.
        // The loop has no early exit: if several sources hold the folder, the last match stays.
        for (const FolderNode& source : library_.sources())
            if (const FolderNode* found = findFolderNode(source, fp(folder))) node = *found;
    }
    mainwindow::DialogHostModel& host = handlers_.dialogs();
    // Setting an equal node again, or clearing when nothing is pending, notifies nobody.
    if (host.state().folderPendingDelete == node) return;
    host.state().folderPendingDelete = std::move(node);
    host.stateChanged();
}

QString FolderRequests::folderPendingDeleteName() const {
    const auto& node = state().folderPendingDelete;
    return node ? QString::fromStdString(node->name) : QString();
}

// Looks the folder up by its path string. A folder without an entry in the counts shows 0, as does
// having no pending folder.
int FolderRequests::folderPendingDeletePhotoCount() const {
    const auto& node = state().folderPendingDelete;
    if (!node) return 0;
    const auto& counts = library_.mediaCounts();
    auto it = counts.find(node->id.string());
    return it == counts.end() ? 0 : static_cast<int>(it->second.total);
}

void FolderRequests::confirmFolderDelete() {
    const auto& node = state().folderPendingDelete;
    if (node) handlers_.folders().confirmFolderDelete(*node);
}

void FolderRequests::cancelFolderDelete() { handlers_.folders().cancelFolderDelete(); }

void FolderRequests::confirmDeleteSelection() {
    // Selected photos take precedence over the open folder. The return at the end of this branch
    // keeps the folder dialog from being raised as well.
    if (!library_.selectionTargets().empty()) {
        mainwindow::DialogHostModel& host = handlers_.dialogs();
        if (host.state().showDeleteAlert) return;
        host.state().showDeleteAlert = true;
        host.stateChanged();
        return;
    }
    const auto& folder = library_.currentFolderURL();
    if (!folder) return;
    // Only a folder found under one of the library's sources may be asked about; for any other
    // open folder nothing happens.
    for (const FolderNode& source : library_.sources())
        if (findFolderNode(source, *folder)) {
            setFolderPendingDelete(qs(*folder));
            return;
        }
}

// Leaves out the subfolder request made for photos, which newSubfolderParent() would also report.
// The sidebar is thus compared with, and written from, its own kind of request only.
QString FolderRequests::sidebarSubfolderParent() const {
    const auto& parent = state().newSubfolderParent;
    return parent ? qs(*parent) : QString();
}

QString FolderRequests::splitByDateTarget() const {
    const auto& target = state().splitByDateTarget;
    return target ? qs(*target) : QString();
}

// Sets up two closures: forward carries sidebar requests into the dialog state, mirror writes the
// state back into the sidebar. The navigator is captured by reference.
void FolderRequests::followNavigator(NavigatorViewModel& navigator) {
    auto forward = [this, &navigator] {
        if (mirroring_) return;
        // A request counts as new only if it is not empty and differs from what is already pending
        // here, so an unchanged value does not raise its dialog again.
        if (const QString folder = navigator.folderPendingDelete(); !folder.isEmpty() && folder != folderPendingDelete())
            setFolderPendingDelete(folder);
        if (const QString parent = navigator.newSubfolderParent(); !parent.isEmpty() && parent != sidebarSubfolderParent())
            requestNewSubfolder(parent);
        if (const QString folder = navigator.splitByDateTarget(); !folder.isEmpty() && folder != splitByDateTarget())
            requestSplitByDate(folder);
        if (const QString folder = navigator.downloadFromiCloudTarget(); !folder.isEmpty()) {
            // The target is cleared before the download starts. Should clearing it raise
            // requestsChanged, forward runs again, finds it empty and does not request the same
            // download twice.
            navigator.setDownloadFromiCloudTarget({});
            requestFolderDownload(folder);
        }
    };
    auto mirror = [this, &navigator] {
        // All three values are read before the first write, so the sidebar gets one consistent
        // picture of the state.
        const QString folder = folderPendingDelete();
        const QString parent = sidebarSubfolderParent();
        const QString target = splitByDateTarget();
        // Keeps forward quiet while the sidebar is half written. Say the dialog for parent "/a"
        // has just closed: the first setter may signal while the sidebar still holds "/a", and
        // forward would take that for a new request and open the dialog again.
        mirroring_ = true;
        navigator.setFolderPendingDelete(folder);
        navigator.setNewSubfolderParent(parent);
        navigator.setSplitByDateTarget(target);
        mirroring_ = false;
    };
    connect(&navigator, &NavigatorViewModel::requestsChanged, this, forward);
    connect(this, &FolderRequests::changed, &navigator, mirror);
    // The sidebar outlives this window (a sign-out): nothing stays pending.
    connect(this, &QObject::destroyed, &navigator, [&navigator] {
        navigator.setFolderPendingDelete({});
        navigator.setNewSubfolderParent({});
        navigator.setSplitByDateTarget({});
    });
    // Requests already waiting in the sidebar are taken up first. In the reverse order, mirror
    // would overwrite them with this window's empty values and they would be lost.
    forward();
    mirror();
}

} // namespace zarid
