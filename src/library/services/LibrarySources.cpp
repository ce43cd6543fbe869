/*
 * Keeps the library's folder tree, open folder and photo listing in step with the disk. Slow reads
 * run on worker threads through runInBackground, and their results are applied later on this
 * object's thread. Source builds and expansions carry a token, and scans a cancel flag and a
 * generation, so that a result overtaken by a later change is dropped. Opening a folder closes the
 * old one, loads the new sidecar, reveals the folder in the tree and starts the scan, in that
 * order. A source's node, counts, access and bookmark are kept together when it is added, renamed
 * or removed.
 */
#include "library/services/LibrarySources.hpp"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QSettings>
#include <QtConcurrent>

#include "core/Log.hpp"
#include "core/StartupTimeline.hpp"
#include "library/FolderCovering.hpp"
#include "library/FolderTree.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/maintenance/InterruptedSplitLookup.hpp"

namespace zarid {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLibrarySourcesLog = "PhotoLibrary";

// Drops the entries at or below root unless a remaining source still holds them. With sources /a
// and /a/b, removing /a drops /a/x but keeps /a/b/y.
template <class Map>
void eraseCovered(Map& map, const fs::path& root, const std::vector<FolderNode>& remaining) {
    for (auto it = map.begin(); it != map.end();) {
        const fs::path p(it->first);
        if (isCoveredBy(p, root) && !isWithinSources(p, remaining)) {
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

// Moves the keys at or below the old folder and copies the rest: renaming /a to /b turns /a/x into
// /b/x. If a moved key meets one that exists already, the one visited later wins.
template <class Map>
Map rerootKeys(const Map& map, const fs::path& oldFolder, const fs::path& newFolder) {
    Map out;
    for (const auto& [key, value] : map) {
        auto moved = rerootPath(fs::path(key), oldFolder, newFolder);
        out.insert_or_assign(moved ? moved->native() : key, value);
    }
    return out;
}

// With includeFolder the folder's own path moves too, as expanded folders need; without it just
// the paths strictly below move, which suits photos. The dereference relies on rerootPath giving a
// value for every path under the folder.
PathSet rerootSet(const PathSet& set, const fs::path& oldFolder, const fs::path& newFolder, bool includeFolder) {
    PathSet out;
    for (const auto& p : set.members()) {
        const bool under = includeFolder ? isCoveredBy(p, oldFolder) : isStrictlyBelow(p, oldFolder);
        out.insert(under ? *rerootPath(p, oldFolder, newFolder) : p);
    }
    return out;
}

} // namespace

LibrarySources::LibrarySources(PhotoLibrary& library) : LibrarySources(library, Options{}) {}

// The library becomes the QObject parent and so deletes this object. Missing options get defaults
// here; ownSettings_ holds the settings only when they were created here, and settings passed in
// stay the caller's.
LibrarySources::LibrarySources(PhotoLibrary& library, Options options)
    : QObject(&library), library_(library), options_(std::move(options)) {
    if (!options_.settings) {
        ownSettings_ = std::make_unique<QSettings>();
        options_.settings = ownSettings_.get();
    }
    if (!options_.scope) options_.scope = std::make_shared<SecurityScope>();
    if (!options_.trash) options_.trash = PhotoLibrary::moveToSystemTrash;
    // Comes last because it needs the settings, which are certain to be set only now.
    bookmarks_ = std::make_unique<SourceBookmarks>(*options_.settings);
}

// The cancel flag is shared with the worker, so a scan still running can read it after this object
// is gone. Each recorded access is stopped once, matching its successful start.
LibrarySources::~LibrarySources() {
    if (scanCancel_) scanCancel_->store(true);
    for (const auto& folder : activeScopes_.members()) options_.scope->stop(folder);
}

// Runs work on a pool thread and hands its result to apply on this object's thread. work must not
// touch members, as it may run while they change or after this object is gone; the callers capture
// copies instead. pending_ counts the tasks whose result has not been applied yet.
template <class Result>
void LibrarySources::runInBackground(std::function<Result()> work, std::function<void(Result)> apply) {
    auto* watcher = new QFutureWatcher<Result>(this);
    ++pending_;
    QPointer<LibrarySources> self(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [self, watcher, apply = std::move(apply)] {
        // Deletion waits for the event loop, so the watcher can still give its result below.
        watcher->deleteLater();
        if (!self) return;
        --self->pending_;
        apply(watcher->result());
    });
    // Set after the connection is made, so that work finishing at once cannot have its signal
    // missed.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// ---- Bookmarks ----

void LibrarySources::restoreBookmarks() {
    bookmarks_->migrateLegacy();
    // The stale mark is passed as persist: a stale bookmark is saved anew, the others are left as
    // stored.
    for (const auto& resolved : bookmarks_->restore()) addSource(resolved.folder, resolved.stale);
}

// ---- Sources ----

void LibrarySources::chooseFolder() {
    // Without a chooser the request goes out as a signal and nothing is opened here. With one, an
    // empty answer changes nothing.
    if (!options_.chooser) {
        emit folderChooserRequested(QString::fromUtf8(kChooserMessage));
        return;
    }
    if (auto folder = options_.chooser()) folderChosen(QString::fromStdString(folder->string()));
}

void LibrarySources::folderChosen(const QString& path) {
    if (path.isEmpty()) return;
    const Path folder = canonicalFolder(Path(path.toStdString()));
    for (const auto& root : library_.sources()) {
        if (root.id.native() == folder.native()) {
            openFolder(folder);
            return;
        }
    }
    // The tree of the new source is still being built when openFolder runs, so its reveal may find
    // no source to expand; the end of addSource reveals the folder again.
    addSource(folder, true);
    openFolder(folder);
}

void LibrarySources::addSource(const Path& given, bool persist) {
    const Path folder = canonicalFolder(given);
    // Relative paths and the file system root are refused before anything is recorded or saved.
    if (!folder.is_absolute() || folder == folder.root_path()) {
        log::error(kLibrarySourcesLog, "addSource: refused " + log::priv(folder.string()) + ": not a folder that can be a source");
        return;
    }
    for (const auto& root : library_.sources())
        if (root.id.native() == folder.native()) return;
    // A folder whose tree is still being built is not in the sources yet, so the check above
    // misses it and this one stops a second build.
    if (sourceAddTokens_.count(folder.native())) return;
    const auto token = newToken();
    // Marks this build as the wanted one. If the source is removed and added again meanwhile, the
    // first build finds another token than its own and is dropped.
    sourceAddTokens_[folder.native()] = token;
    // Only a successful start is recorded, so that a stop is never sent without one. The source is
    // added either way.
    if (options_.scope->start(folder)) activeScopes_.insert(folder);
    if (persist) bookmarks_->save(folder);

    runInBackground<FolderTreeBuild>([folder] { return buildFolderTree(folder, true, true); },
                                     [this, folder, token](FolderTreeBuild build) {
                                         auto it = sourceAddTokens_.find(folder.native());
                                         if (it == sourceAddTokens_.end() || it->second != token) return;
                                         sourceAddTokens_.erase(it);
                                         // Sources may have changed while the build ran, so the
                                         // duplicate check is made again before the node goes in.
                                         for (const auto& root : library_.sources())
                                             if (root.id.native() == folder.native()) return;
                                         // The counts go in before the node, so whoever reacts to
                                         // the new sources finds them ready.
                                         for (const auto& [path, counts] : build.counts) library_.setMediaCounts(path, counts);
                                         auto sources = library_.sources();
                                         sources.push_back(std::move(build.node));
                                         library_.setSources(std::move(sources));
                                         // A folder opened while its source was being added
                                         // is revealed now that the tree holds it.
                                         if (const auto& current = library_.currentFolderURL();
                                             current && isCoveredBy(*current, folder))
                                             revealFolder(*current);
                                     });
}

// Announces the close while the folder is still current and its listing still in place. The
// closing phase is set before the signal, so a handler that ends up here again does not send it
// twice.
void LibrarySources::closeOpenFolderContext() {
    const auto& current = library_.currentFolderURL();
    if (!current || phase_ == FolderPhase::closing) return;
    phase_ = FolderPhase::closing;
    emit folderClosing(QString::fromStdString(current->string()));
}

// Switches the library to another folder. The listing is emptied and the scan refills it later, so
// folderOpened comes before the photos do; scanPublished tells when they are there. select names
// the photo to pick once the listing has arrived.
void LibrarySources::openFolder(const Path& given, const std::optional<Path>& select) {
    const Path folder = canonicalFolder(given);
    closeOpenFolderContext();
    phase_ = FolderPhase::loading;
    // The folder left's listing goes first, so the store's load below does
    // not rebuild it with the next folder's entries.
    library_.setSelectedIndex(std::nullopt);
    library_.setSelectedURLs({});
    library_.setImageURLs({});
    // The store writes what it holds for the folder left, then reads this
    // folder's sidecar, before anything can see the folder as current.
    library_.ratingStore()->load(folder);
    library_.setCurrentFolderURL(folder);
    // The filters go back to showing everything, so one chosen for the folder left does not hide
    // photos of this one.
    library_.setFilterFlags(FlagFilter{});
    library_.setFilterMinRating(0);
    library_.setFilterRatingComparison(RatingComparison::greaterOrEqual);
    library_.setFilterPendingEdits(false);
    revealFolder(folder);
    scanFolder(folder, select);
    phase_ = FolderPhase::open;
    emit folderOpened(QString::fromStdString(folder.string()));
}

// Takes a source out with everything remembered below it, except what another source still covers.
// Removing /a while /a/b stays a source keeps the tokens, loading marks and counts of /a/b.
void LibrarySources::removeSource(const Path& given) {
    const Path root = canonicalFolder(given);
    std::vector<FolderNode> remaining;
    for (const auto& node : library_.sources())
        if (node.id.native() != root.native()) remaining.push_back(node);
    library_.setSources(remaining);
    // A build of this source still in flight finds its token gone and drops its result.
    sourceAddTokens_.erase(root.native());

    eraseCovered(expansionTokens_, root, remaining);
    PathSet loading;
    for (const auto& p : library_.loadingFolders().members())
        if (!isCoveredBy(p, root) || isWithinSources(p, remaining)) loading.insert(p);
    library_.setLoadingFolders(std::move(loading));
    auto counts = library_.mediaCounts();
    eraseCovered(counts, root, remaining);
    library_.setAllMediaCounts(std::move(counts));

    if (activeScopes_.contains(root)) {
        options_.scope->stop(root);
        activeScopes_.erase(root);
    }
    bookmarks_->remove(root);

    const auto& current = library_.currentFolderURL();
    // A folder that another source still holds stays open, and so does one that was never below
    // this source.
    if (!current || isWithinSources(*current, remaining)) return;
    if (isCoveredBy(*current, root)) closeCurrentFolder();
}

// ---- Scan ----

void LibrarySources::scanFolder(const Path& folder, const std::optional<Path>& select) {
    // Stops the worker of an earlier scan early; its result would be dropped anyway by the checks
    // at the end.
    if (scanCancel_) scanCancel_->store(true);
    library_.setImageURLs({});
    library_.setCloudOnlyCount(0);
    library_.setIsScanning(true);
    // The generation lives in the library and rises with each scan and each close, so a result can
    // be told from a newer one even when its own cancel flag was never set.
    const std::uint64_t generation = ++library_.scanGeneration();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    scanCancel_ = cancel;
    startup::mark("folder scan started");

    struct Result {
        MediaListing listing;
        std::unordered_map<std::string, double> ratios;
    };
    // The worker gets copies of the folder and readers and a share in the cancel flag, but not
    // this object, so it may outlast it.
    runInBackground<Result>(
        [folder, cancel, readers = options_.readers] {
            Result r;
            r.listing = listMediaFiles(folder);
            startup::mark("folder listed");
            r.ratios = loadAspectRatios(r.listing.files, *cancel, readers);
            startup::mark("aspect ratios read");
            return r;
        },
        [this, cancel, generation, select](Result r) {
            // An overtaken scan leaves without clearing the scanning mark, which by then belongs
            // to the newer scan or was cleared by the close.
            if (cancel->load() || library_.scanGeneration() != generation) return;
            // The ratios go in before the listing, so the first layout of the photos can already
            // use them.
            library_.arCache() = std::move(r.ratios);
            library_.setImageURLs(r.listing.files);
            library_.setCloudOnlyCount(r.listing.cloudOnly);
            library_.setIsScanning(false);
            if (select) {
                // The photo is looked up by its exact path. If it is not in the listing, the index
                // stays empty and the selection is cleared; without select the selection is not
                // touched.
                std::optional<std::int64_t> index;
                const auto& urls = library_.imageURLs();
                for (std::size_t i = 0; i < urls.size(); ++i) {
                    if (urls[i].native() == select->native()) {
                        index = static_cast<std::int64_t>(i);
                        break;
                    }
                }
                library_.setSelectedIndex(index);
            }
            startup::mark("folder scan published");
            emit scanPublished();
            if (options_.prefetch) options_.prefetch(library_.imageURLs());
        });
}

// Leaves the library with no folder open. Listeners hear of it first, while the folder is still
// current. The running scan is cancelled and outdated by the higher generation, and since its
// result will be dropped, the scanning mark has to be cleared here.
void LibrarySources::closeCurrentFolder() {
    closeOpenFolderContext();
    phase_ = FolderPhase::none;
    if (scanCancel_) scanCancel_->store(true);
    scanCancel_.reset();
    ++library_.scanGeneration();
    library_.setIsScanning(false);
    library_.setCurrentFolderURL(std::nullopt);
    library_.setImageURLs({});
    library_.setSelectedIndex(std::nullopt);
    library_.setSelectedURLs({});
}

// ---- Tree ----

bool LibrarySources::loadChildrenIfNeeded(const Path& folder, std::function<void()> then) {
    // Returns true only when a listing was started, and then runs the callback once it is done.
    // With false, for children already loaded or a listing in flight, the callback is dropped and
    // the caller must go on by itself.
    for (const auto& root : library_.sources())
        if (hasLoadedChildren(root, folder)) return false;
    if (expansionTokens_.count(folder.native())) return false;
    const auto token = newToken();
    expansionTokens_[folder.native()] = token;
    PathSet loading = library_.loadingFolders();
    loading.insert(folder);
    library_.setLoadingFolders(std::move(loading));

    runInBackground<std::vector<FolderTreeBuild>>(
        [folder] { return buildChildNodes(folder); },
        [this, folder, token, then = std::move(then)](std::vector<FolderTreeBuild> builds) {
            // Runs on every way out, also when the result is dropped: otherwise the folder would
            // keep its loading mark and a reveal waiting for it would stop halfway.
            auto finish = [&] {
                PathSet loading = library_.loadingFolders();
                loading.erase(folder);
                library_.setLoadingFolders(std::move(loading));
                if (then) then();
            };
            auto it = expansionTokens_.find(folder.native());
            // The token is gone or different when the folder was removed, renamed or listed again
            // meanwhile; this older listing must not go into the tree.
            if (it == expansionTokens_.end() || it->second != token) return finish();
            expansionTokens_.erase(it);
            for (const auto& root : library_.sources())
                if (hasLoadedChildren(root, folder)) return finish();
            std::vector<FolderNode> children;
            for (auto& build : builds) {
                for (const auto& [path, counts] : build.counts) library_.setMediaCounts(path, counts);
                children.push_back(std::move(build.node));
            }
            auto sources = library_.sources();
            for (auto& root : sources)
                if (fillChildrenIfMissing(root, folder, children)) break;
            library_.setSources(std::move(sources));
            finish();
        });
    return true;
}

// Expands the tree down to the folder, starting from the deepest source that holds it: with
// sources /p and /p/2020, the folder /p/2020/may is shown below /p/2020. A folder outside the
// sources is ignored.
void LibrarySources::revealFolder(const Path& given) {
    const Path folder = canonicalFolder(given);
    const FolderNode* chosen = nullptr;
    for (const auto& root : library_.sources()) {
        if (!isCoveredBy(folder, root.id)) continue;
        if (!chosen || root.id.native().size() > chosen->id.native().size()) chosen = &root;
    }
    if (!chosen) return;
    // A copy, because the steps below run after the source list, which chosen points into, may
    // have been replaced.
    const Path root = chosen->id;
    std::vector<std::string> pieces;
    // What follows the source's path is split at the slashes and empty pieces are skipped: for
    // source /a and folder /a/b/c, the rest /b/c gives b and c.
    const std::string rest = folder.native().substr(root.native().size());
    std::size_t start = 0;
    while (start <= rest.size()) {
        const auto end = rest.find('/', start);
        const auto piece = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    PathSet expanded = library_.expandedFolders();
    expanded.insert(root);
    library_.setExpandedFolders(std::move(expanded));
    QPointer<LibrarySources> self(this);
    auto next = [self, folder, root, pieces] {
        if (self) self->revealStep(folder, root, pieces, 0, root);
    };
    // When no listing was started nothing will call the continuation, so it is called here.
    if (!loadChildrenIfNeeded(root, next)) next();
}

// Walks one piece at a time and waits wherever children must be listed first. For source /a and
// folder /a/b/c it expands /a/b, then reaches the folder and stops, so the revealed folder itself
// is not expanded.
void LibrarySources::revealStep(Path folder, Path root, std::vector<std::string> pieces, std::size_t index, Path current) {
    for (; index < pieces.size(); ++index) {
        current /= pieces[index];
        if (current.native() == folder.native()) return;
        PathSet expanded = library_.expandedFolders();
        expanded.insert(current);
        library_.setExpandedFolders(std::move(expanded));
        QPointer<LibrarySources> self(this);
        auto next = [self, folder, root, pieces, index, current] {
            if (self) self->revealStep(folder, root, pieces, index + 1, current);
        };
        // The walk ends here for now; the continuation takes it up at the next piece when the
        // listing is in.
        if (loadChildrenIfNeeded(current, next)) return;
    }
}

// Lists the folder's children from the disk even when they are loaded already, and replaces what
// the tree holds. Used after folders were made, renamed, trashed or split.
void LibrarySources::reloadChildren(const Path& folder) {
    runInBackground<std::vector<FolderTreeBuild>>([folder] { return buildChildNodes(folder); },
                                                  [this, folder](std::vector<FolderTreeBuild> builds) {
                                                      // An expansion of the same folder still in flight
                                                      // loses its token, so its older listing cannot
                                                      // follow this one into the tree; it still clears its
                                                      // loading mark.
                                                      expansionTokens_.erase(folder.native());
                                                      std::vector<FolderNode> children;
                                                      for (auto& build : builds) {
                                                          for (const auto& [path, counts] : build.counts)
                                                              library_.setMediaCounts(path, counts);
                                                          children.push_back(std::move(build.node));
                                                      }
                                                      auto sources = library_.sources();
                                                      for (auto& root : sources)
                                                          if (replaceChildren(root, folder, children)) break;
                                                      library_.setSources(std::move(sources));
                                                  });
}

// ---- Split by date ----

std::vector<LibrarySources::Path> LibrarySources::findInterruptedSplit() const {
    std::vector<Path> roots;
    for (const auto& root : library_.sources()) roots.push_back(root.id);
    // Without sources the search is skipped, even when a folder is open.
    if (roots.empty()) return {};
    return findInterruptedSplitFolders(roots, library_.currentFolderURL());
}

// Brings the library up to date after a split changed the disk. The source is expanded and its
// children listed again, so its new folders show. If the source or a folder below it is open, the
// store takes in the changed entries before the scan starts.
void LibrarySources::splitDidFinish(const Path& source, const SplitOutcome& outcome) {
    const auto& current = library_.currentFolderURL();
    const bool isOpen = current && current->native() == source.native();
    if (isOpen) {
        // The split wrote the folder's sidecar on disk: read it, without
        // first saving what the store held from before the split over it.
        library_.ratingStore()->detach();
        library_.ratingStore()->load(source);
    }
    PathSet expanded = library_.expandedFolders();
    expanded.insert(source);
    library_.setExpandedFolders(std::move(expanded));
    reloadChildren(source);
    library_.refreshMediaCounts({source});
    if (isOpen) scanFolder(source, std::nullopt);
    // A date folder of the split that is open took photos and their entries
    // on disk: the store takes the carried entries in, and the listing is
    // read again.
    if (current && !isOpen && isCoveredBy(*current, source)) {
        library_.ratingStore()->reconcile();
        scanFolder(*current, std::nullopt);
    }
    log::info("PhotoLibrary+SplitByDate",
              "split done: source=" + log::priv(source.filename().string()) + " movedGroups=" +
                  std::to_string(outcome.movedGroups) + "/" + std::to_string(outcome.totalGroups) +
                  " movedFiles=" + std::to_string(outcome.movedFiles) + "/" + std::to_string(outcome.totalFiles) +
                  " cancelled=" + (outcome.cancelled ? "true" : "false"));
}

// ---- Re-rooting and forgetting (folder operations) ----

void LibrarySources::rerootRemembered(const Path& oldFolder, const Path& newFolder) {
    // The folder itself may be expanded, so its own path moves too, not just those below it.
    library_.setExpandedFolders(rerootSet(library_.expandedFolders(), oldFolder, newFolder, true));
    // A listing in flight under the old path drops its result (and clears its
    // loading mark); the parent's rebuild lists the renamed folder afresh. A
    // token carried to the new path would match no task and block it forever.
    for (auto it = expansionTokens_.begin(); it != expansionTokens_.end();)
        it = isCoveredBy(Path(it->first), oldFolder) ? expansionTokens_.erase(it) : std::next(it);
    // A source still being built is built again at its new place.
    std::vector<Path> rebuilding;
    // Erasing the token makes the build under the old path drop its result. The paths are kept and
    // added again at the end, once the sources have their new places.
    for (auto it = sourceAddTokens_.begin(); it != sourceAddTokens_.end();) {
        if (isCoveredBy(Path(it->first), oldFolder)) {
            rebuilding.emplace_back(it->first);
            it = sourceAddTokens_.erase(it);
        } else {
            ++it;
        }
    }
    library_.setAllMediaCounts(rerootKeys(library_.mediaCounts(), oldFolder, newFolder));
    if (const auto& current = library_.currentFolderURL()) {
        if (auto moved = rerootPath(*current, oldFolder, newFolder)) library_.setCurrentFolderURL(*moved);
    }
    // The ratio cache follows the files, so the re-rooted listing keeps its layout.
    library_.arCache() = rerootKeys(library_.arCache(), oldFolder, newFolder);
    std::vector<Path> urls = library_.imageURLs();
    bool changed = false;
    for (auto& url : urls) {
        if (!isStrictlyBelow(url, oldFolder)) continue;
        url = *rerootPath(url, oldFolder, newFolder);
        changed = true;
    }
    // The listing is set only when a photo moved, so a rename elsewhere does not rebuild it.
    if (changed) library_.setImageURLs(std::move(urls));
    library_.setSelectedURLs(rerootSet(library_.selectedURLs(), oldFolder, newFolder, false));

    // A renamed source stays a source: its node, access and bookmark follow.
    auto sources = library_.sources();
    // Sources below the renamed folder follow as well: with /a renamed to /b, a source /a/x
    // becomes /b/x.
    for (auto& root : sources) {
        if (!isCoveredBy(root.id, oldFolder)) continue;
        // Kept because rerootTree changes the id, and access and bookmark are still filed under
        // the old path.
        const Path before = root.id;
        rerootTree(root, oldFolder, newFolder);
        // Access is moved only if it was active. If it cannot be started at the new path, the
        // source stays in the tree without a recorded access.
        if (activeScopes_.erase(before)) {
            options_.scope->stop(before);
            if (options_.scope->start(root.id)) activeScopes_.insert(root.id);
        }
        const auto stored = bookmarks_->load();
        // A source that had no bookmark does not gain one by being renamed.
        if (stored.count(before.native())) {
            bookmarks_->remove(before);
            bookmarks_->save(root.id);
        }
    }
    library_.setSources(std::move(sources));

    for (const auto& before : rebuilding) {
        const Path after = *rerootPath(before, oldFolder, newFolder);
        // Read before the old bookmark is removed, so that addSource saves a new one only where
        // there was one. The old access is stopped here too, and addSource starts its own.
        const bool bookmarked = bookmarks_->load().count(before.native()) > 0;
        if (bookmarked) bookmarks_->remove(before);
        if (activeScopes_.erase(before)) options_.scope->stop(before);
        addSource(after, bookmarked);
    }
}

// Forgets the folder and all below it: expansion, listings in flight and counts. Unlike
// removeSource it does not spare what another source covers, and it leaves the sources themselves
// alone. An open folder in there is closed last.
void LibrarySources::forgetBelow(const Path& folder) {
    PathSet expanded;
    for (const auto& p : library_.expandedFolders().members())
        if (!isCoveredBy(p, folder)) expanded.insert(p);
    library_.setExpandedFolders(std::move(expanded));
    for (auto it = expansionTokens_.begin(); it != expansionTokens_.end();)
        it = isCoveredBy(Path(it->first), folder) ? expansionTokens_.erase(it) : std::next(it);
    auto counts = library_.mediaCounts();
    for (auto it = counts.begin(); it != counts.end();) it = isCoveredBy(Path(it->first), folder) ? counts.erase(it) : std::next(it);
    library_.setAllMediaCounts(std::move(counts));
    if (const auto& current = library_.currentFolderURL(); current && isCoveredBy(*current, folder)) closeCurrentFolder();
}

// With no check installed, no folder counts as held.
std::optional<LibrarySources::Hold> LibrarySources::holdOf(const Path& folder, HoldSide side) const {
    return holdCheck_ ? holdCheck_(folder, side) : std::nullopt;
}

// Tests the folders taken from first, then those written into, and stops at the first hold. The
// user thus gets one refusal even when several folders are held. True means the operation was
// refused; two empty lists give false.
bool LibrarySources::refuseWhenHeld(const std::vector<Path>& from, const std::vector<Path>& into) {
    for (const auto side : {HoldSide::from, HoldSide::into}) {
        for (const auto& folder : side == HoldSide::from ? from : into) {
            if (const auto hold = holdOf(folder, side)) {
                emit operationRefused(QString::fromStdString(hold->title), QString::fromStdString(hold->message),
                                      QString::fromStdString(folder.string()));
                return true;
            }
        }
    }
    return false;
}

} // namespace zarid
