/*
 * Turns clicks, keys and menu choices on the folder sidebar into calls on the library's services
 * or into request properties a host acts on. Selection runs both ways: a new selection opens its
 * folder, and a folder opened elsewhere comes back through currentFolderURLChanged as a new
 * selection. setListSelection is the meeting point, and its early returns keep the two from
 * chasing each other. Folder paths travel as text and are turned into file system paths where the
 * library is asked about them.
 */
#include "library/views/NavigatorViewModel.hpp"

#include "core/Log.hpp"
#include "library/FolderNode.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/services/FolderOperations.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "platform/FileRevealer.hpp"
#include "platform/PathText.hpp"

namespace zarid {

namespace {
} // namespace

NavigatorViewModel::NavigatorViewModel(PhotoLibrary& library, LibrarySources& sources, FolderOperations& folders,
                                       platform::FileRevealer& revealer, QObject* parent)
    : QObject(parent), library_(library), sources_(sources), folders_(folders), revealer_(revealer),
      tree_(new FolderTreeModel(library, this)) {
    connect(&library_, &PhotoLibrary::sourcesChanged, this, &NavigatorViewModel::hasSourcesChanged);
    // Whatever changes the open folder moves the highlight with it.
    connect(&library_, &PhotoLibrary::currentFolderURLChanged, this,
            [this] { setListSelection(library_.currentFolderPath()); });
    // The connection reports only later changes, so the folder already open is taken over here; as
    // it matches the library's, nothing is opened.
    setListSelection(library_.currentFolderPath());
}

bool NavigatorViewModel::hasSources() const { return !library_.sources().empty(); }

void NavigatorViewModel::setListSelection(const QString& path) {
    if (path == listSelection_) return;
    // Stored before openFolder, because the library's change signal can re-enter this method; the
    // second call then finds the same path and returns.
    listSelection_ = path;
    tree_->setSelection(path.toStdString());
    emit listSelectionChanged();
    if (path.isEmpty()) return;
    // A selection that came from the library, or the same folder spelled differently, moves the
    // highlight but neither reopens the folder nor takes the focus.
    if (FolderTreeModel::samePath(path.toStdString(), library_.currentFolderPath().toStdString())) return;
    sources_.openFolder(qStringToPath(path));
    emit focusRequested();
}

void NavigatorViewModel::setRenamingFolder(const QString& path) {
    if (path == renamingFolder_) return;
    renamingFolder_ = path;
    tree_->setRenaming(path.toStdString());
    emit renamingFolderChanged();
}

void NavigatorViewModel::setFolderPendingDelete(const QString& path) {
    if (path == folderPendingDelete_) return;
    folderPendingDelete_ = path;
    // The four request properties share this signal, so a listener has to read them to learn which
    // one changed.
    emit requestsChanged();
}
void NavigatorViewModel::setNewSubfolderParent(const QString& path) {
    if (path == newSubfolderParent_) return;
    newSubfolderParent_ = path;
    emit requestsChanged();
}
void NavigatorViewModel::setSplitByDateTarget(const QString& path) {
    if (path == splitByDateTarget_) return;
    splitByDateTarget_ = path;
    emit requestsChanged();
}
void NavigatorViewModel::setDownloadFromiCloudTarget(const QString& path) {
    if (path == downloadFromiCloudTarget_) return;
    downloadFromiCloudTarget_ = path;
    emit requestsChanged();
}

// Searches the sources in order and returns the first match. The node belongs to the library's
// tree, so the pointer must not be kept across a change to that tree.
const FolderNode* NavigatorViewModel::findNode(const QString& path) const {
    const auto folder = qStringToPath(path);
    for (const auto& source : library_.sources())
        if (const FolderNode* node = findFolderNode(source, folder)) return node;
    return nullptr;
}

void NavigatorViewModel::rowClicked(const QString& path) {
    // The expansion toggles first; opening the folder then reveals it (an
    // opened folder shows expanded), as the selection change acts after the click.
    const auto folder = qStringToPath(path);
    // This is a copy: the edit takes effect only when the whole set is handed back through
    // setExpandedFolders.
    PathSet expanded = library_.expandedFolders();
    if (expanded.contains(folder)) {
        expanded.erase(folder);
        library_.setExpandedFolders(std::move(expanded));
    } else {
        expanded.insert(folder);
        library_.setExpandedFolders(std::move(expanded));
        sources_.loadChildrenIfNeeded(folder);
    }
    // For the row already selected this returns at once, so a second click only toggles the
    // expansion.
    setListSelection(path);
}

void NavigatorViewModel::rowShown(const QString& path) {
    const FolderNode* node = findNode(path);
    // Rows can come into view repeatedly while scrolling; a node that already has its children is
    // not asked for again.
    if (node && !node->children) sources_.loadChildrenIfNeeded(node->id);
}

// The download target is left out, so a download request does not hold back the keys.
bool NavigatorViewModel::requestPending() const {
    return !folderPendingDelete_.isEmpty() || !newSubfolderParent_.isEmpty() || !splitByDateTarget_.isEmpty();
}

bool NavigatorViewModel::handleKey(int key, int modifiers) {
    // While a folder is being renamed every key is reported as unhandled, which leaves Return and
    // Backspace to the text field.
    if (!renamingFolder_.isEmpty()) return false;
    // Drops the other modifier bits. Keypad Enter arrives with KeypadModifier set and would
    // otherwise fail the `mods == 0` test below.
    const int mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_N && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (requestPending() || listSelection_.isEmpty()) return false;
        setNewSubfolderParent(listSelection_);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == 0) {
        if (requestPending() || listSelection_.isEmpty()) return false;
        const FolderNode* node = findNode(listSelection_);
        // Sources cannot be renamed here, and a selection no longer in the tree has nothing to
        // rename; the key then stays unhandled.
        if (!node || node->isSource) return false;
        setRenamingFolder(listSelection_);
        return true;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && mods == Qt::ControlModifier) {
        if (requestPending() || listSelection_.isEmpty()) return false;
        const FolderNode* node = findNode(listSelection_);
        if (!node) return false;
        // Passes on the path as the tree's node spells it, which may differ from the selection's
        // text.
        setFolderPendingDelete(QString::fromStdString(node->id.string()));
        return true;
    }
    return false;
}

void NavigatorViewModel::addSource() { sources_.chooseFolder(); }

// Unlike the keys, the menu's actions do not check for a pending request: a new path replaces the
// one held.
void NavigatorViewModel::newSubfolder(const QString& path) { setNewSubfolderParent(path); }

void NavigatorViewModel::rename(const QString& path) {
    const FolderNode* node = findNode(path);
    if (node && node->isSource) return; // root folders are renamed in the file manager
    setRenamingFolder(path);
}

void NavigatorViewModel::showInFileManager(const QString& path) { revealer_.reveal({qStringToPath(path)}); }

void NavigatorViewModel::moveToTrash(const QString& path) { setFolderPendingDelete(path); }

void NavigatorViewModel::removeFromLibrary(const QString& path) { sources_.removeSource(qStringToPath(path)); }

void NavigatorViewModel::splitByDate(const QString& path) { setSplitByDateTarget(path); }

void NavigatorViewModel::downloadFromCloud(const QString& path) { setDownloadFromiCloudTarget(path); }

void NavigatorViewModel::commitRename(const QString& path, const QString& newName) {
    // This is called from QML, and Qt does not support exceptions passing through its event and
    // signal handling, so failures end here as log entries.
    try {
        folders_.renameFolder(qStringToPath(path), newName.toStdString());
    } catch (const LibraryFileOps::Failure& failure) {
        log::error("NavigatorView", "renameFolder failed: " + failure.description());
    } catch (const std::exception& e) {
        log::error("NavigatorView", std::string("renameFolder failed: ") + e.what());
    }
    // Reached after success and after a logged failure alike, so the field closes and handleKey
    // responds again; after a failure the typed name is dropped.
    setRenamingFolder({});
}

void NavigatorViewModel::cancelRename() { setRenamingFolder({}); }

} // namespace zarid
