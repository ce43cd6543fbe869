/*
 * Creates, renames and trashes folders on disk, then carries the change into the library through
 * LibrarySources. The disk step comes before the library's paths are touched, so an exception from
 * it leaves tree, sources and open folder as they were. Each method first makes its path
 * canonical, because the steps after it compare paths. The tree is relisted in the background and
 * may show the change after the method has returned.
 */
#include "library/services/FolderOperations.hpp"

#include "core/Log.hpp"
#include "library/FolderCovering.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/services/LibrarySources.hpp"

namespace zarid {

namespace {
constexpr const char* kFolderOperationsLog = "PhotoLibrary";
}

FolderOperations::Path FolderOperations::createSubfolder(std::string_view name, const Path& given, bool open) {
    const Path parent = canonicalFolder(given);
    const Path created = LibraryFileOps::createFolder(name, parent);
    PhotoLibrary& library = sources_.library();
    PathSet expanded = library.expandedFolders();
    expanded.insert(parent);
    library.setExpandedFolders(std::move(expanded));
    sources_.reloadChildren(parent);
    if (open) sources_.openFolder(created);
    log::info(kFolderOperationsLog, "createSubfolder: " + log::priv(created.string()));
    return created;
}

FolderOperations::Path FolderOperations::renameFolder(const Path& given, std::string_view newName) {
    const Path folder = canonicalFolder(given);
    PhotoLibrary& library = sources_.library();
    RatingStore& store = *library.ratingStore();
    const auto& current = library.currentFolderURL();
    const bool affected = current && isCoveredBy(*current, folder);
    // Pending edits are written while the old path still exists, so they move along with the
    // folder and are there for the load after the rename.
    if (affected) store.flush();

    const Path renamed = LibraryFileOps::renameFolder(folder, newName);
    // Must come before the store is loaded again: it moves the library's current folder to the new
    // path, which that load reads.
    sources_.rerootRemembered(folder, renamed);
    sources_.reloadChildren(folder.parent_path());

    if (affected && library.currentFolderURL()) {
        store.load(*library.currentFolderURL());
        // The batch record names its folders by path: they moved too.
        if (auto batch = store.batchInProgress()) {
            bool moved = false;
            if (auto p = rerootPath(batch->sourceFolder, folder, renamed)) batch->sourceFolder = *p, moved = true;
            if (batch->mode.isExport()) {
                if (auto p = rerootPath(batch->mode.targetFolder, folder, renamed)) batch->mode.targetFolder = *p, moved = true;
            }
            // Writes again only when a path in the record moved and the store accepted the change.
            if (moved && store.setBatchInProgress(batch)) store.flush();
        }
    }
    log::info(kFolderOperationsLog, "renameFolder: " + log::priv(folder.string()) + " \xE2\x86\x92 " + log::priv(renamed.string()));
    return renamed;
}

void FolderOperations::deleteFolder(const Path& given) {
    const Path folder = canonicalFolder(given);
    std::string error;
    if (!sources_.trasher()(folder, error)) {
        log::error(kFolderOperationsLog, "deleteFolder: trashItem failed for " + log::priv(folder.string()) + ": " + error);
        throw LibraryFileOps::Failure::underlying(error);
    }
    PhotoLibrary& library = sources_.library();
    // The store's folder went to the Trash: let go of it without writing, so
    // nothing lands in a folder of the same name made later.
    if (const auto& dir = library.ratingStore()->currentDirectory(); dir && isCoveredBy(*dir, folder))
        library.ratingStore()->detach();

    for (const auto& root : library.sources()) {
        // A trashed source goes through removeSource, which also drops its access and bookmark.
        // The return is needed, since that call replaces the list this loop walks.
        if (root.id.native() == folder.native()) {
            sources_.removeSource(folder);
            log::info(kFolderOperationsLog, "deleteFolder: removed root source " + log::priv(folder.string()));
            return;
        }
    }
    // Closes the open folder if it lay inside, before the parent is listed again without the
    // trashed one.
    sources_.forgetBelow(folder);
    sources_.reloadChildren(folder.parent_path());
    log::info(kFolderOperationsLog, "deleteFolder: " + log::priv(folder.string()));
}

} // namespace zarid
