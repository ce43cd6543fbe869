/*
 * Keeps thumbnails as JPEG files and orders every change to them through one job queue. Lookups
 * run on the caller's thread: a photo becomes a key through a memo guarded by keyMutex_, and the
 * key plus tier names the file. Writes, removals and maintenance become closures in queue_, which
 * the single writer_ thread runs first in, first out. That order lets an invalidation remove what
 * an earlier queued write produced. The queue, its two job counts and the stop flag are all
 * guarded by queueMutex_.
 */
#include "library/DiskThumbnailStore.hpp"

#include "core/FileOps.hpp"
#include "core/Log.hpp"
#include "library/ThumbnailDecoding.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarid {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDiskThumbnailStoreCategory = "DiskThumbnailStore";

std::string fileNameOf(const fs::path& p) { return p.filename().string(); }

} // namespace

DiskThumbnailStore::DiskThumbnailStore(Path cacheDir)
    : cacheDir_(std::move(cacheDir))
{
    // The error is swallowed: without the folder, reads simply miss and writes are logged as
    // failures.
    std::error_code ec;
    fs::create_directories(cacheDir_, ec);
    // Started last, since the thread uses the queue members at once.
    writer_ = std::thread([this] { runQueue(); });
}

DiskThumbnailStore::~DiskThumbnailStore()
{
    {
        std::lock_guard lock(queueMutex_);
        // Set under the mutex so the writer cannot check its wait condition, miss the change and
        // then sleep through the notification.
        stopping_ = true;
    }
    queueChanged_.notify_all();
    if (writer_.joinable()) writer_.join();
}

DiskThumbnailStore& DiskThumbnailStore::shared()
{
    // Built once even when several threads call first; its destructor runs at process exit and
    // drains the queue.
    static DiskThumbnailStore store;
    return store;
}

DiskThumbnailStore::Path DiskThumbnailStore::defaultDirectory()
{
    Path base;
    // An unset, empty or relative value falls through to HOME, so the cache never lands relative
    // to the working directory.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && Path(xdg).is_absolute()) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = Path(home) / ".cache";
    } else {
        base = fs::temp_directory_path();
    }
    return base / "app.zarid" / "thumbnails";
}

std::optional<std::string> DiskThumbnailStore::key(const Path& photo)
{
    // The file is examined before keyMutex_ is taken, so slow storage does not hold up other
    // threads' look-ups.
    const auto identity = readFileIdentity(photo);
    if (!identity) return std::nullopt;
    const std::string url = thumbnailUrlText(photo);
    {
        std::lock_guard lock(keyMutex_);
        // Both attributes have to match exactly; a photo edited in place keeps its URL but counts
        // as a miss, and its entry is replaced below.
        if (auto it = keyCache_.find(url); it != keyCache_.end() && it->second.modDate == identity->modificationTime
            && it->second.fileSize == identity->size) {
            ++counters_.hits;
            return it->second.key;
        }
        ++counters_.misses;
    }
    // Hashing happens with the lock released. Two threads may compute the same key at once, and
    // the later one just stores its entry over the first.
    std::string k = thumbnailKey(url, identity->modificationTime, identity->size);
    std::lock_guard lock(keyMutex_);
    keyCache_[url] = KeyCacheEntry{k, identity->modificationTime, identity->size};
    return k;
}

DiskThumbnailStore::Path DiskThumbnailStore::fileURL(const std::string& key, ThumbnailTier tier) const
{
    // parseThumbnailFileName has to accept every name formed here, or removeOrphans would skip the
    // file and it would never be counted or evicted.
    return cacheDir_ / (key + std::string(tierFileSuffix(tier)) + ".jpg");
}

std::optional<ThumbnailImage> DiskThumbnailStore::read(const Path& photo, ThumbnailTier tier)
{
    const auto k = key(photo);
    if (!k) return std::nullopt;
    return readKey(*k, tier);
}

std::optional<ThumbnailImage> DiskThumbnailStore::readKey(const std::string& key, ThumbnailTier tier)
{
    const Path file = fileURL(key, tier);
    const auto bytes = readWholeFile(file);
    if (!bytes) return std::nullopt;
    auto image = decodeStoredThumbnail(*bytes);
    if (!image) {
        // A damaged or truncated file: a miss, removed so the next write can
        // put a good one in its place. Queued, so it is ordered with writes.
        log::warning(kDiskThumbnailStoreCategory, "Damaged thumbnail " + log::priv(fileNameOf(file)) + " removed");
        enqueue([file, expected = *bytes] {
            // Only the damaged bytes are removed, never a file written since.
            if (auto now = readWholeFile(file); now && *now == expected) {
                std::error_code ec;
                fs::remove(file, ec);
            }
        });
    }
    return image;
}

void DiskThumbnailStore::write(const ThumbnailImage& image, const Path& photo, ThumbnailTier tier)
{
    const auto k = key(photo);
    if (!k) return;
    writeKey(image, *k, tier, fileNameOf(photo));
}

void DiskThumbnailStore::writeKey(ThumbnailImage image, const std::string& key, ThumbnailTier tier, std::string photoName)
{
    // An empty image queues nothing, so no file appears for it.
    if (image.empty()) return;
    // The closure owns the image and the names, because it runs after the caller has returned; the
    // target path is fixed now, from the key given.
    enqueue([this, image = std::move(image), target = fileURL(key, tier), photoName = std::move(photoName)] {
        writeNow(image, target, photoName);
    });
}

void DiskThumbnailStore::writeNow(const ThumbnailImage& image, const Path& target, const std::string& photoName)
{
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as existing and is left
    // in place. The check also saves encoding a JPEG that would be discarded.
    if (fs::exists(fs::symlink_status(target, ec))) return; // never overwritten
    const std::string jpeg = encodeThumbnailJpeg(image, kJpegQuality);
    if (jpeg.empty()) {
        log::error(kDiskThumbnailStoreCategory, "Failed to write thumbnail JPEG for " + log::priv(photoName));
        return;
    }
    // A file another writer put there meanwhile stays as it is.
    if (const auto failed = fileops::writeNewUnsynced(target, jpeg, 0644); failed && failed != std::errc::file_exists)
        log::error(kDiskThumbnailStoreCategory, "Failed to write thumbnail JPEG for " + log::priv(photoName));
}

void DiskThumbnailStore::invalidate(const Path& photo)
{
    const std::string url = thumbnailUrlText(photo);
    // Taken before key() runs, because key() overwrites the memo entry when the photo has changed,
    // and the old key would then be lost along with the way to its files.
    std::optional<std::string> previous;
    {
        std::lock_guard lock(keyMutex_);
        if (auto it = keyCache_.find(url); it != keyCache_.end()) previous = it->second.key;
    }
    // None when the photo can no longer be read, for example after deletion; the remembered key
    // alone then still gets its files removed.
    const auto current = key(photo);
    {
        std::lock_guard lock(keyMutex_);
        keyCache_.erase(url);
    }
    std::vector<std::string> keys;
    if (previous) keys.push_back(*previous);
    // An unchanged photo yields the same key twice, which is queued once.
    if (current && current != previous) keys.push_back(*current);
    if (keys.empty()) return;
    enqueue([this, keys] {
        for (const auto& k : keys) removeTierFiles(k);
    });
}

void DiskThumbnailStore::removeTierFiles(const std::string& key)
{
    for (ThumbnailTier tier : kThumbnailTiersLargestFirst) {
        // A tier that was never stored is no error here, so the result is ignored.
        std::error_code ec;
        fs::remove(fileURL(key, tier), ec);
    }
}

void DiskThumbnailStore::runMaintenance(std::set<std::string> liveKeys, std::uint64_t limit)
{
    // Both steps share one job, so no queued write can run between listing the live files and
    // trimming them.
    enqueue([this, liveKeys = std::move(liveKeys), limit] { evictToLimit(removeOrphans(liveKeys), limit); });
}

std::vector<DiskThumbnailStore::CacheEntry> DiskThumbnailStore::removeOrphans(const std::set<std::string>& liveKeys)
{
    std::vector<CacheEntry> live;
    std::error_code ec;
    fs::directory_iterator it(cacheDir_, ec);
    // An unreadable folder gives an empty list, so the eviction that follows does nothing.
    if (ec) return live;
    long removed = 0;
    // Advanced with its error-code form: a read error ends the sweep with
    // what it found instead of throwing out of the store's queue.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::string k;
        // Only the store's own files are ever touched; anything else in the
        // folder (foreign files, temporary files, links, folders) is left alone.
        if (!parseThumbnailFileName(name, &k)) continue;
        // lstat describes the entry itself, so a link with a matching name is not mistaken for a
        // regular file.
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (liveKeys.count(k)) {
            CacheEntry e;
            e.url = entry.path();
            e.size = static_cast<std::uint64_t>(st.st_size);
            // Seconds and nanoseconds are added first and then cut to the system clock's own
            // resolution, which keeps the sub-second order of accesses where the clock can express
            // it.
            e.accessed = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_atim.tv_sec) + std::chrono::nanoseconds(st.st_atim.tv_nsec)));
            live.push_back(std::move(e));
            continue;
        }
        if (::unlink(entry.path().c_str()) == 0) {
            ++removed;
        } else {
            log::error(kDiskThumbnailStoreCategory, "Failed to remove orphan " + log::priv(name) + ": " + std::strerror(errno));
        }
    }
    if (removed > 0) log::info(kDiskThumbnailStoreCategory, "Cleaned up " + std::to_string(removed) + " orphaned thumbnail(s)");
    return live;
}

void DiskThumbnailStore::evictToLimit(std::vector<CacheEntry> entries, std::uint64_t limit)
{
    std::uint64_t total = 0;
    for (const auto& e : entries) total += e.size;
    if (total <= limit) return;
    // Oldest access first; files with equal times keep the order in which they were listed.
    std::stable_sort(entries.begin(), entries.end(), [](const CacheEntry& a, const CacheEntry& b) { return a.accessed < b.accessed; });
    std::uint64_t running = total;
    long removed = 0;
    for (const auto& e : entries) {
        // Stops as soon as the rest fits. With sizes 300, 200 and 100 in access order and a limit
        // of 350, the total of 600 drops to 300 after the first file and the other two stay.
        if (running <= limit) break;
        if (::unlink(e.url.c_str()) == 0) {
            // Lowered only on success, so a file that cannot be removed is made up for by evicting
            // the next oldest.
            running -= e.size;
            ++removed;
        } else {
            log::error(kDiskThumbnailStoreCategory, "Failed to evict " + log::priv(e.url.filename().string()) + ": " + std::strerror(errno));
        }
    }
    // The shift by 20 rounds down to whole MiB, so freeing less than one is logged as 0 MB.
    if (removed > 0)
        log::info(kDiskThumbnailStoreCategory, "Evicted " + std::to_string(removed) + " thumbnail(s), freed "
                                 + std::to_string((total - running) >> 20) + " MB");
}

void DiskThumbnailStore::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(job));
        // Counted under the same lock as the push, so submitted_ matches the jobs placed in the
        // queue.
        ++submitted_;
    }
    // The writer and the threads in waitForPendingWork share this condition variable, so waking
    // just one could wake the wrong one.
    queueChanged_.notify_all();
}

void DiskThumbnailStore::runQueue()
{
    std::unique_lock lock(queueMutex_);
    for (;;) {
        queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return; // stopping, and everything queued has run
        auto job = std::move(queue_.front());
        queue_.pop_front();
        // Released while the job runs, so callers can keep queueing during slow disk work and a
        // job may itself enqueue.
        lock.unlock();
        try {
            // An exception leaving the thread function would end the process; caught here, it
            // costs only this job.
            job();
        } catch (const std::exception& e) {
            log::error(kDiskThumbnailStoreCategory, std::string("Thumbnail store job failed: ") + e.what());
        }
        lock.lock();
        // Counted for failed jobs too, otherwise waitForPendingWork would block forever after a
        // failure.
        ++completed_;
        queueChanged_.notify_all();
    }
}

void DiskThumbnailStore::waitForPendingWork()
{
    std::unique_lock lock(queueMutex_);
    // A snapshot, so jobs queued later do not prolong the wait. Comparing counts is enough because
    // jobs finish in queue order. Never call this from a job: its own completion is counted only
    // after it returns, so it would wait for itself.
    const std::uint64_t target = submitted_;
    queueChanged_.wait(lock, [&] { return completed_ >= target; });
}

DiskThumbnailStore::Counters DiskThumbnailStore::counters() const
{
    // The counters change under keyMutex_ in key(), so the copy holds a matching pair.
    std::lock_guard lock(keyMutex_);
    return counters_;
}

} // namespace zarid
