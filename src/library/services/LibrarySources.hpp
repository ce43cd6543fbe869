#pragma once
// The library's sources and open folder: adding, removing and restoring
// source folders, opening a folder and scanning it, and the folder tree's
// lazy listing, reveal and rebuilds. Works on one PhotoLibrary (its parent)
// on the main thread; file-system work runs on the shared thread pool and is
// applied only while its token or scan generation is still current.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "library/FolderScan.hpp"
#include "library/maintenance/SplitExecution.hpp"
#include "library/PathSet.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/SourceBookmarks.hpp"

class QSettings;

namespace zarid {

// Access to a user-chosen folder outside the sandbox. Linux has no sandbox:
// the default starts and stops nothing.
class SecurityScope {
public:
    virtual ~SecurityScope() = default;
    virtual bool start(const std::filesystem::path&) { return true; }
    virtual void stop(const std::filesystem::path&) {}
};

class LibrarySources : public QObject {
    Q_OBJECT

public:
    using Path = std::filesystem::path;
    static constexpr const char* kChooserMessage = "Choose a folder containing photos";

    struct Options {
        QSettings* settings = nullptr;          // the application's settings when null
        std::shared_ptr<SecurityScope> scope;   // no-op scopes when null
        // The folder dialog; when empty, chooseFolder asks the view through
        // folderChooserRequested and the view answers with folderChosen.
        std::function<std::optional<Path>()> chooser;
        AspectRatioReaders readers;             // the scan's ratio readers
        PhotoLibrary::Trasher trash;            // QFile::moveToTrash when null
        // Handed the whole listing after every published scan (thumbnail prefetch).
        std::function<void(const std::vector<Path>&)> prefetch;
    };

    explicit LibrarySources(PhotoLibrary& library);
    LibrarySources(PhotoLibrary& library, Options options);
    // Stops every security scope it started.
    ~LibrarySources() override;

    PhotoLibrary& library() const { return library_; }
    SourceBookmarks& bookmarks() { return *bookmarks_; }
    SecurityScope& scope() const { return *options_.scope; }
    const PhotoLibrary::Trasher& trasher() const { return options_.trash; }

    // Launch: carries the legacy bookmark over, then adds every stored source.
    void restoreBookmarks();

    void chooseFolder();
    Q_INVOKABLE void folderChosen(const QString& path);
    // The file-system root is refused (it would make every folder a source).
    void addSource(const Path& folder, bool persist);
    // Switching the open folder is one ordered step: the folder that was open
    // ends (folderClosing, while the store still holds it), the new folder's
    // sidecar is loaded (the store writes the old one first), the folder
    // becomes current with its listing reset and scanned, and then
    // folderOpened announces it. Listeners of folderOpened find the store
    // holding that folder's sidecar.
    void openFolder(const Path& folder, const std::optional<Path>& select = std::nullopt);
    void removeSource(const Path& folder);

    // ---- Scan ----
    void scanFolder(const Path& folder, const std::optional<Path>& select = std::nullopt);
    // Stops the scan, raises the generation and empties the open folder's
    // listing and selection (the folder left the library); folderClosing
    // runs first.
    void closeCurrentFolder();

    // Where the open folder is in its switch.
    enum class FolderPhase { none, closing, loading, open };
    FolderPhase folderPhase() const { return phase_; }

    // ---- Tree ----
    // Starts listing the folder's children unless they are listed or being
    // listed; `then` runs on the main thread once the listing was applied or
    // dropped. False (and `then` not called) when nothing was started.
    bool loadChildrenIfNeeded(const Path& folder, std::function<void()> then = {});
    void revealFolder(const Path& folder);
    void reloadChildren(const Path& folder);

    // ---- Split by date ----
    // Folders holding a split journal: each source and its direct subfolders,
    // then the open folder (wherever it lies). Blocking: a listing per source.
    std::vector<Path> findInterruptedSplit() const;
    // Brings the library up to date after a split of `source` ended in any
    // way: the folder shown expanded, its subtree and counts reloaded, and,
    // when it is the open folder, its sidecar read again and its listing
    // rescanned. The outcome is only logged.
    void splitDidFinish(const Path& source, const SplitOutcome& outcome);

    // ---- Bookkeeping (not observed) ----
    bool isAddingSource(const Path& folder) const { return sourceAddTokens_.count(folder.native()) > 0; }
    bool isListing(const Path& folder) const { return expansionTokens_.count(folder.native()) > 0; }
    const PathSet& activeSecurityScopes() const { return activeScopes_; }
    // Background tasks whose results have not been applied or dropped yet.
    int pendingTasks() const { return pending_; }

    // ---- Folders that hold still ----
    // While a folder's apply runs or waits for an answer, its photos are not
    // moved out or split, and no photo is moved or copied into it: that
    // would carry a pending edit of a photo the apply wrote already to
    // another file, or give the folder a file the apply did not plan.
    // Copies out carry no entries and are allowed. The alert that says so.
    struct Hold {
        std::string title;
        std::string message;
    };
    // Whether photos would leave the folder or arrive in it.
    enum class HoldSide { from, into };
    // Answers for one folder; the main window sets it (none: nothing holds).
    using HoldCheck = std::function<std::optional<Hold>(const Path& folder, HoldSide side)>;
    void setHoldCheck(HoldCheck check) { holdCheck_ = std::move(check); }
    std::optional<Hold> holdOf(const Path& folder, HoldSide side = HoldSide::from) const;
    // True, with operationRefused, when one of the folders photos leave
    // (`from`) or arrive in (`into`) holds still.
    bool refuseWhenHeld(const std::vector<Path>& from, const std::vector<Path>& into = {});

    // ---- Folders inside an interrupted split ----
    // The entries of the photos an interrupted split moved wait in its
    // folder's sidecar under their old names until they are carried into its
    // date folders. Before photos leave or arrive in folders through the
    // library, every interrupted split one of those folders lies in (its
    // folder, a date folder or below) has its entries carried, so an arrival
    // neither takes nor clears them under a name it comes to, and a departure
    // leaves none behind. The main window sets it (none: nothing is carried).
    using SplitCarry = std::function<void(const std::vector<Path>& folders)>;
    void setSplitCarry(SplitCarry carry) { splitCarry_ = std::move(carry); }
    void carryInterruptedSplits(const std::vector<Path>& folders) {
        if (splitCarry_) splitCarry_(folders);
    }

    // Used by the folder operations.
    void rerootRemembered(const Path& oldFolder, const Path& newFolder);
    void forgetBelow(const Path& folder);

signals:
    void folderChooserRequested(const QString& message);
    // The open folder is about to end: whatever belongs to it (the editor's
    // photo and edit, a rename, a prompt) is finished or dropped now. The
    // library and its store still hold the folder.
    void folderClosing(const QString& folder);
    // The folder is open and the store holds its sidecar.
    void folderOpened(const QString& folder);
    void scanPublished();
    // An operation was refused; the alert to show, and the folder that holds
    // still.
    void operationRefused(const QString& title, const QString& message, const QString& folder);

private:
    template <class Result>
    void runInBackground(std::function<Result()> work, std::function<void(Result)> apply);
    void revealStep(Path folder, Path root, std::vector<std::string> pieces, std::size_t index, Path current);
    std::uint64_t newToken() { return ++lastToken_; }
    void closeOpenFolderContext();

    PhotoLibrary& library_;
    Options options_;
    std::unique_ptr<QSettings> ownSettings_;
    std::unique_ptr<SourceBookmarks> bookmarks_;
    std::map<std::string, std::uint64_t> sourceAddTokens_;
    std::map<std::string, std::uint64_t> expansionTokens_;
    PathSet activeScopes_;
    std::shared_ptr<std::atomic<bool>> scanCancel_;
    std::uint64_t lastToken_ = 0;
    int pending_ = 0;
    FolderPhase phase_ = FolderPhase::none;
    HoldCheck holdCheck_;
    SplitCarry splitCarry_;
};

} // namespace zarid
