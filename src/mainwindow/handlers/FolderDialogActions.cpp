/*
 * Carries out what the folder dialogs were asked to do. Each action resets its own dialog state
 * and notifies, so the dialog closes before the library starts work; a failure then raises the
 * error alert with a second notify. The library's own failures keep their text, and other
 * exceptions get a fixed sentence.
 */
#include "mainwindow/handlers/FolderDialogActions.hpp"

#include <algorithm>

#include "library/LibraryFileOps.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "mainwindow/handlers/LibraryActions.hpp"

namespace zarid::mainwindow {

// Rethrows the stored exception so the catch clauses can sort it by type; the pointer must not be
// null.
std::string FolderDialogActions::failureText(const std::exception_ptr& error, const std::string& fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const LibraryFileOps::Failure& failure) {
        return failure.description();
    } catch (...) {
        return fallback;
    }
}

std::int64_t FolderDialogActions::photoCount(const PhotoLibrary& library, const FolderNode& node) {
    const auto& counts = library.mediaCounts();
    // The counts are keyed by the path's native string, so the lookup must use the same form.
    const auto it = counts.find(node.id.native());
    return it == counts.end() ? 0 : it->second.total;
}

void FolderDialogActions::cancelFolderDelete() {
    dialogs_.state.folderPendingDelete.reset();
    dialogs_.notify();
}

void FolderDialogActions::confirmFolderDelete(FolderNode node) {
    dialogs_.state.folderPendingDelete.reset();
    dialogs_.notify();
    try {
        library_.deleteFolder(node.id);
    } catch (...) {
        dialogs_.state.raiseError(kTrashFolderErrorTitle,
                                  failureText(std::current_exception(), "Couldn't move folder to Trash."));
        dialogs_.notify();
    }
}

void FolderDialogActions::cancelNewSubfolder() {
    dialogs_.state.newSubfolderParent.reset();
    dialogs_.notify();
}

void FolderDialogActions::createNewSubfolder(std::string name, Path parent) {
    dialogs_.state.newSubfolderParent.reset();
    dialogs_.notify();
    try {
        // Passes true for open, while the subfolder made for chosen photos below passes false.
        library_.createSubfolder(name, parent, true);
    } catch (...) {
        dialogs_.state.raiseError(kCreateFolderErrorTitle, failureText(std::current_exception(), "Couldn't create folder."));
        dialogs_.notify();
    }
}

void FolderDialogActions::cancelSubfolderRequest() {
    dialogs_.state.pendingSubfolderAction.reset();
    dialogs_.notify();
}

// Works in a fixed order: close the dialog, check a move for held folders, create the folder, then
// move or duplicate the photos into it. A refusal or a failed creation ends it before any photo is
// touched.
void FolderDialogActions::createSubfolderForRequest(std::string name, NewSubfolderRequest request) {
    dialogs_.state.pendingSubfolderAction.reset();
    dialogs_.notify();
    // Photos that may not leave their folder now (its apply runs or waits)
    // leave no empty folder behind: the move is refused before the folder
    // is made. Copies leave their photos where they are.
    if (request.followUp == NewSubfolderRequest::FollowUp::move) {
        // Lists each source folder once: /a/1.jpg, /a/2.jpg and /b/3.jpg give /a and /b.
        std::vector<Path> from;
        for (const auto& url : request.urls)
            if (std::find(from.begin(), from.end(), url.parent_path()) == from.end()) from.push_back(url.parent_path());
        if (library_.refuseWhenHeld(from)) return;
    }
    Path created;
    try {
        created = library_.createSubfolder(name, request.parent, false);
    } catch (...) {
        dialogs_.state.raiseError(kCreateFolderErrorTitle, failureText(std::current_exception(), "Couldn't create folder."));
        dialogs_.notify();
        return;
    }
    if (request.followUp == NewSubfolderRequest::FollowUp::move)
        library_.movePhotos(request.urls, created);
    else
        library_.duplicatePhotos(request.urls, created);
}

// Only a library failure becomes text for the dialog; any other exception passes on to the caller.
std::optional<std::string> FolderDialogActions::validateNewSubfolderName(const std::string& name, const Path& parent) {
    try {
        LibraryFileOps::validateFolderName(name, parent);
        return std::nullopt;
    } catch (const LibraryFileOps::Failure& failure) {
        return failure.description();
    }
}

} // namespace zarid::mainwindow
