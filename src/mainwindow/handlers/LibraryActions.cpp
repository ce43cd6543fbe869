/*
 * Passes the dialogs' library requests on to the library sources. Folder and photo changes go
 * through an operations object built over the sources for that one call, while the split, hold and
 * open requests go to the sources directly. The variant without a library throws for the two
 * folder operations.
 */
#include "mainwindow/handlers/LibraryActions.hpp"

#include "library/services/FolderOperations.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/PhotoOperations.hpp"

#include <stdexcept>

namespace zarid::mainwindow {

void LibrarySourcesActions::deleteFolder(const Path& folder) { FolderOperations(sources_).deleteFolder(folder); }

LibraryActions::Path LibrarySourcesActions::createSubfolder(std::string_view name, const Path& parent, bool open) {
    return FolderOperations(sources_).createSubfolder(name, parent, open);
}

void LibrarySourcesActions::movePhotos(const std::vector<Path>& files, const Path& destination) {
    PhotoOperations(sources_).movePhotos(files, destination);
}

void LibrarySourcesActions::duplicatePhotos(const std::vector<Path>& files, const Path& destination) {
    PhotoOperations(sources_).duplicatePhotos(files, destination);
}

std::vector<LibraryActions::Path> LibrarySourcesActions::findInterruptedSplit() const {
    return sources_.findInterruptedSplit();
}

void LibrarySourcesActions::splitDidFinish(const Path& folder, const SplitOutcome& outcome) {
    sources_.splitDidFinish(folder, outcome);
}

bool LibrarySourcesActions::refuseWhenHeld(const std::vector<Path>& folders) { return sources_.refuseWhenHeld(folders); }

void LibrarySourcesActions::openFolder(const Path& folder) { sources_.openFolder(folder); }

// Reloads the children before asking for the counts, so the count request follows the new tree.
void LibrarySourcesActions::rebuildFolderTree(const Path& folder) {
    sources_.reloadChildren(folder);
    sources_.library().refreshMediaCounts({folder});
}

// Leaves the folder tree alone and asks for this one folder's counts.
void LibrarySourcesActions::refreshMediaCounts(const Path& folder) { sources_.library().refreshMediaCounts({folder}); }

// A plain runtime_error is not a library failure, so the folder dialogs show their fallback text,
// here "Couldn't move folder to Trash.", instead of this message.
void NoLibraryActions::deleteFolder(const Path&) { throw std::runtime_error("No library is open."); }

LibraryActions::Path NoLibraryActions::createSubfolder(std::string_view, const Path&, bool) {
    throw std::runtime_error("No library is open.");
}

} // namespace zarid::mainwindow
