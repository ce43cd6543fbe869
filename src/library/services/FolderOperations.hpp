#pragma once
// New, renamed and trashed folders of the library: the change on disk, then
// the library brought in step (tree expansion and counts, the open folder
// with its listing and selection, the open folder's sidecar store, sources
// and their bookmarks). Main thread; failures are LibraryFileOps::Failure.
#include <filesystem>
#include <string_view>

namespace zarid {

class LibrarySources;

class FolderOperations {
public:
    using Path = std::filesystem::path;

    explicit FolderOperations(LibrarySources& sources) : sources_(sources) {}

    // Creates `name` in `parent`, shows the parent expanded and, with `open`,
    // opens the new folder.
    Path createSubfolder(std::string_view name, const Path& parent, bool open);
    // Renames the folder; everything that remembers paths below it follows.
    Path renameFolder(const Path& folder, std::string_view newName);
    // Moves the folder to the Trash; a trashed source leaves the library.
    void deleteFolder(const Path& folder);

private:
    LibrarySources& sources_;
};

} // namespace zarid
