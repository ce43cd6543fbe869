#pragma once
// The persistent level of the thumbnail cache: small JPEG files in the user's
// cache folder ("app.zarid/thumbnails"), one per photo and tier, named by the
// photo's key (location, modification time, size). Writes, deletions and
// maintenance run one at a time, in order, on the store's own write thread;
// reads run on the caller's thread.
#include "library/ThumbnailImage.hpp"
#include "library/ThumbnailKey.hpp"
#include "library/ThumbnailTier.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zarid {

class DiskThumbnailStore {
public:
    using Path = std::filesystem::path;

    // One thumbnail file seen by maintenance.
    struct CacheEntry {
        Path url;
        std::uint64_t size = 0;
        std::chrono::system_clock::time_point accessed;
    };

    struct Counters {
        std::int64_t hits = 0;
        std::int64_t misses = 0;
    };

    // JPEG quality of the stored files (0.82 on the 0 to 1 scale).
    static constexpr int kJpegQuality = 82;
    // The byte limit every folder prefetch trims the store to (500 MiB).
    static constexpr std::uint64_t kMaintenanceLimit = 524'288'000;

    // Creates the folder and its parents (a failure is ignored).
    explicit DiskThumbnailStore(Path cacheDir = defaultDirectory());
    // Runs the work still queued, then stops the write thread.
    ~DiskThumbnailStore();
    DiskThumbnailStore(const DiskThumbnailStore&) = delete;
    DiskThumbnailStore& operator=(const DiskThumbnailStore&) = delete;

    // The process-wide store in the default folder, created on first use.
    static DiskThumbnailStore& shared();
    // $XDG_CACHE_HOME (or ~/.cache) plus "app.zarid/thumbnails".
    static Path defaultDirectory();

    const Path& cacheDir() const { return cacheDir_; }

    // The photo's key, or none when its modification time or size cannot be
    // read. The attributes are read at every call; the memo saves the hashing.
    std::optional<std::string> key(const Path& photo);
    Path fileURL(const std::string& key, ThumbnailTier tier) const;

    // The stored thumbnail, or none. A file that does not decode cleanly
    // (truncated, damaged) is a miss, and it is deleted so that the next write
    // replaces it.
    std::optional<ThumbnailImage> read(const Path& photo, ThumbnailTier tier);
    std::optional<ThumbnailImage> readKey(const std::string& key, ThumbnailTier tier);

    // Queues the encoding and writing of the thumbnail; returns at once. An
    // existing file is never overwritten. Files are written to a temporary
    // name and renamed into place.
    void write(const ThumbnailImage& image, const Path& photo, ThumbnailTier tier);
    // The same with a key taken earlier (before the photo was decoded).
    void writeKey(ThumbnailImage image, const std::string& key, ThumbnailTier tier, std::string photoName);

    // Deletes the files of the photo's previous and current keys (queued).
    void invalidate(const Path& photo);

    // Queues orphan removal (every file of the store not named by a live key)
    // and eviction of the least recently accessed files above `limit` bytes.
    void runMaintenance(std::set<std::string> liveKeys, std::uint64_t limit);

    // The two maintenance steps themselves; they run on the write thread.
    // Only files whose names are the store's own (64 hex digits, optional
    // "-300"/"-600", ".jpg") directly in the folder are ever looked at.
    std::vector<CacheEntry> removeOrphans(const std::set<std::string>& liveKeys);
    void evictToLimit(std::vector<CacheEntry> entries, std::uint64_t limit);

    // Blocks until every job queued before the call has run.
    void waitForPendingWork();

    Counters counters() const;

private:
    struct KeyCacheEntry {
        std::string key;
        double modDate = 0;
        std::uint64_t fileSize = 0;
    };

    void enqueue(std::function<void()> job);
    void runQueue();
    void writeNow(const ThumbnailImage& image, const Path& target, const std::string& photoName);
    void removeTierFiles(const std::string& key);

    Path cacheDir_;

    mutable std::mutex keyMutex_;
    std::unordered_map<std::string, KeyCacheEntry> keyCache_;
    Counters counters_;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<std::function<void()>> queue_;
    std::uint64_t submitted_ = 0;
    std::uint64_t completed_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace zarid
