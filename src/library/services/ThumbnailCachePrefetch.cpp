// The folder prefetch walk and the boost of the cells around the visible area.
#include "library/services/ThumbnailCache.hpp"

#include "core/Log.hpp"

#include <set>

namespace zarid {

// Replaces the current folder walk with one over the given paths. The old walk is only flagged,
// since load continuations still hold it; the flag makes its next fillWalk return without starting
// more.
void ThumbnailCache::prefetch(const QStringList& qpaths)
{
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(qpaths.size()));
    for (const QString& p : qpaths) paths.push_back(p.toStdString());
    {
        std::lock_guard lock(mutex_);
        if (prefetchTask_) prefetchTask_->cancelled = true;
        // Earlier background work is dropped, but never a load that a request
        // (a visible cell) is waiting for.
        for (auto it = inFlight_.begin(); it != inFlight_.end();) {
            if (it->second->requesters > 0) {
                ++it;
                continue;
            }
            it->second->cancelled = true;
            // The boosted set tracks Small loads in flight, so an entry must leave together with
            // its load.
            if (it->second->tier == ThumbnailTier::Small) boostInFlightURLs_.erase(it->second->path);
            it = inFlight_.erase(it);
        }
        auto walk = std::make_shared<Walk>();
        // A copy, because the maintenance job below takes the original vector by move.
        walk->paths = paths;
        walk->width = DecodeSlots::limit(ThumbnailTier::Small, slots_.processorCount());
        prefetchTask_ = walk;
        fillWalk(walk);
    }
    // Disk maintenance at background priority, never cancelled: keeps only the
    // thumbnails of this folder's files.
    run(Background, [this, paths = std::move(paths)] {
        std::set<std::string> live;
        for (const auto& p : paths)
            if (auto k = diskStore_->key(p)) live.insert(std::move(*k));
        diskStore_->runMaintenance(std::move(live), DiskThumbnailStore::kMaintenanceLimit);
    });
}

// Runs with mutex_ held by the caller. Tops the walk up to its width and returns; each finished
// load calls it again. With width 4 and ten uncached paths, the first call starts four loads and
// leaves next at 4, then each completion starts one more. Paths already in memory advance next
// without taking a slot.
void ThumbnailCache::fillWalk(const std::shared_ptr<Walk>& walk)
{
    while (!walk->cancelled && walk->active < walk->width && walk->next < walk->paths.size()) {
        const std::string& path = walk->paths[walk->next++];
        const auto identity = readFileIdentity(path);
        if (identity && memoryLookup(path, ThumbnailTier::Small, *identity)) continue; // skipped when filling
        // A child whose file has a bigger tier decoded is done at once.
        if (anyTierInMemory(path, identity)) continue;
        const std::string key = flightKey(path, ThumbnailTier::Small);
        std::shared_ptr<Load> load;
        // Joins a load that is already running instead of decoding the file twice; it still counts
        // against this walk's width.
        if (auto it = inFlight_.find(key); it != inFlight_.end()) load = it->second;
        else load = startLoad(path, ThumbnailTier::Small, Background);
        ++walk->active;
        // The image is ignored, so a null result frees the slot too. Capturing the shared pointer
        // keeps a replaced walk alive until its last load reports.
        load->continuations.push_back([this, walk](const QImage&) {
            std::lock_guard lock(mutex_);
            --walk->active;
            fillWalk(walk);
        });
    }
}

// Makes the boosted loads match the given cells. If a and b are in flight from the last boost and
// b and c are given, a is cancelled, b is left running and c is started.
void ThumbnailCache::boost(const QStringList& qpaths)
{
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(qpaths.size()));
    for (const QString& p : qpaths) paths.push_back(p.toStdString());
    std::vector<std::optional<FileIdentity>> identities;
    identities.reserve(paths.size());
    for (const auto& p : paths) identities.push_back(readFileIdentity(p));

    std::lock_guard lock(mutex_);
    const std::unordered_set<std::string> given(paths.begin(), paths.end());
    // Collected first, because erasing from the set while looping over it would invalidate the
    // iterator.
    std::vector<std::string> stale;
    for (const auto& p : boostInFlightURLs_)
        if (!given.count(p)) stale.push_back(p);
    for (const auto& p : stale) {
        cancelAndForget(flightKey(p, ThumbnailTier::Small));
        boostInFlightURLs_.erase(p);
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& p = paths[i];
        if (identities[i] && memoryLookup(p, ThumbnailTier::Small, *identities[i])) continue;
        // A load begun elsewhere keeps its priority and is not recorded as boosted, so a later
        // boost will not cancel it as stale.
        if (inFlight_.count(flightKey(p, ThumbnailTier::Small))) continue;
        startLoad(p, ThumbnailTier::Small, Utility);
        boostInFlightURLs_.insert(p);
    }
}

} // namespace zarid
