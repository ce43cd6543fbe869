#pragma once
// The library operations the main window's dialogs start: folder creation
// and trashing, moving and duplicating photos, the split journal lookup and
// report, and the refreshes after a download. An interface so the dialog
// actions can be tested with a scripted library; LibrarySourcesActions is
// the application's.
#include <filesystem>
#include <string_view>
#include <vector>

#include "library/maintenance/SplitExecution.hpp"

namespace zarid {
class LibrarySources;
}

namespace zarid::mainwindow {

class LibraryActions {
public:
    using Path = std::filesystem::path;
    virtual ~LibraryActions() = default;

    // Both throw LibraryFileOps::Failure (or another error).
    virtual void deleteFolder(const Path& folder) = 0;
    virtual Path createSubfolder(std::string_view name, const Path& parent, bool open) = 0;
    // Best effort; failures are the library's to log.
    virtual void movePhotos(const std::vector<Path>& files, const Path& destination) = 0;
    virtual void duplicatePhotos(const std::vector<Path>& files, const Path& destination) = 0;

    // Folders holding a split journal, in the order of the library's sources.
    virtual std::vector<Path> findInterruptedSplit() const = 0;
    virtual void splitDidFinish(const Path& folder, const SplitOutcome& outcome) = 0;
    // True, with the alert, when the photos of one of the folders hold still
    // (an apply runs or waits there: LibrarySources::refuseWhenHeld).
    virtual bool refuseWhenHeld(const std::vector<Path>& folders) = 0;

    virtual void openFolder(const Path& folder) = 0;
    // Walks the folder's subtree again and brings its counts up to date.
    virtual void rebuildFolderTree(const Path& folder) = 0;
    virtual void refreshMediaCounts(const Path& folder) = 0;
};

class LibrarySourcesActions final : public LibraryActions {
public:
    explicit LibrarySourcesActions(LibrarySources& sources) : sources_(sources) {}

    void deleteFolder(const Path& folder) override;
    Path createSubfolder(std::string_view name, const Path& parent, bool open) override;
    void movePhotos(const std::vector<Path>& files, const Path& destination) override;
    void duplicatePhotos(const std::vector<Path>& files, const Path& destination) override;
    std::vector<Path> findInterruptedSplit() const override;
    void splitDidFinish(const Path& folder, const SplitOutcome& outcome) override;
    bool refuseWhenHeld(const std::vector<Path>& folders) override;
    void openFolder(const Path& folder) override;
    void rebuildFolderTree(const Path& folder) override;
    void refreshMediaCounts(const Path& folder) override;

private:
    LibrarySources& sources_;
};

// The library actions of a window without library sources (tests): the
// folder dialogs fail, nothing else happens.
class NoLibraryActions final : public LibraryActions {
public:
    void deleteFolder(const Path& folder) override;
    Path createSubfolder(std::string_view name, const Path& parent, bool open) override;
    void movePhotos(const std::vector<Path>&, const Path&) override {}
    void duplicatePhotos(const std::vector<Path>&, const Path&) override {}
    std::vector<Path> findInterruptedSplit() const override { return {}; }
    void splitDidFinish(const Path&, const SplitOutcome&) override {}
    bool refuseWhenHeld(const std::vector<Path>&) override { return false; }
    void openFolder(const Path&) override {}
    void rebuildFolderTree(const Path&) override {}
    void refreshMediaCounts(const Path&) override {}
};

} // namespace zarid::mainwindow
