/*
 * Opens, runs and closes the download dialog through one shared value, the dialog state's download
 * target: setting it and notifying opens the dialog, resetting it and notifying closes it. Both
 * closing paths end by resetting the runner, and only the finishing one refreshes the library
 * first.
 */
#include "mainwindow/handlers/DownloadHandlers.hpp"

#include "library/services/DownloadRunner.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "mainwindow/handlers/LibraryActions.hpp"

namespace zarid::mainwindow {

void DownloadHandlers::requestFolderDownload(const Path& folder) {
    dialogs_.state.downloadTarget = DownloadTarget::ofFolder(folder);
    dialogs_.notify();
}

// An empty list still opens the dialog when a folder is open, since only the fallback needs a
// first file.
void DownloadHandlers::requestFilesDownload(const std::vector<Path>& files) {
    std::optional<Path> parent = library_.currentFolderURL();
    if (!parent && !files.empty()) parent = files.front().parent_path();
    if (!parent) return;
    dialogs_.state.downloadTarget = DownloadTarget::ofFiles(*parent, files);
    dialogs_.notify();
}

void DownloadHandlers::cancelDownloadDialog() {
    dialogs_.state.downloadTarget.reset();
    dialogs_.notify();
    runner_.reset();
}

void DownloadHandlers::startDownload(DownloadTarget target) { runner_.start(target); }

void DownloadHandlers::stopDownload() { runner_.cancel(); }

// Takes the target by value because the reset below clears the state's own copy.
void DownloadHandlers::finishDownloadDialog(DownloadTarget target) {
    const Path folder = target.folder;
    const Path parent = folder.parent_path();
    actions_.rebuildFolderTree(parent);
    actions_.refreshMediaCounts(folder);
    if (library_.currentFolderURL() == folder) actions_.openFolder(folder);
    dialogs_.state.downloadTarget.reset();
    dialogs_.notify();
    runner_.reset();
}

} // namespace zarid::mainwindow
