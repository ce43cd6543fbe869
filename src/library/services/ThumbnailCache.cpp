/*
 * Serves thumbnails through loads that hop between pool threads. A request that memory cannot
 * answer joins the load in flight under its key or starts one, which tries the disk store, waits
 * for a decode slot, decodes, and ends in finish. Every path of a load leads to finish, which
 * caches the image, drops the in-flight entry and answers the waiters. A generation number per
 * path, raised by each invalidation, tells a running load that its result is stale. mutex_ guards
 * the maps, the list and the counters, while file reads and decodes happen outside it.
 */
#include "library/services/ThumbnailCache.hpp"

#include "core/Log.hpp"
#include "core/MemoryScaledBudget.hpp"
#include "core/StartupTimeline.hpp"
#include "library/services/ThumbnailDecoder.hpp"
#include "platform/MemoryPressureMonitor.hpp"
#include "platform/ThreadPriority.hpp"

#include <QPromise>

#include <algorithm>
#include <condition_variable>

namespace zarid {

namespace {
constexpr std::string_view kThumbnailCacheCategory = "ThumbnailCache";

std::string toPath(const QString& path) { return path.toStdString(); }
} // namespace

// A negative costBudget asks for one scaled to the machine's memory, while 0 is taken literally.
// costLimit_ is initialised from costBudget_, so costBudget_ must stay declared before it.
ThumbnailCache::ThumbnailCache(Options options, QObject* parent)
    : QObject(parent)
    , diskStore_(options.diskStore ? options.diskStore : &DiskThumbnailStore::shared())
    , decoder_(options.decoder ? std::move(options.decoder) : Decoder(&decodeTier))
    , slots_(options.processors)
    , costBudget_(options.costBudget >= 0 ? options.costBudget : memoryScaledBudget(kBaseCostBudget))
    , costLimit_(costBudget_)
{
    const int processors = options.processors ? options.processors() : DecodeSlots::onlineProcessors();
    // One thread for each decode slot of both tiers, plus two that can still run disk stages while
    // every slot is decoding. Limits of 4 and 2, for example, would give 8 threads.
    pool_.setMaxThreadCount(DecodeSlots::limit(ThumbnailTier::Small, processors)
                            + DecodeSlots::limit(ThumbnailTier::Large, processors) + 2);
    // The prefetch walk's loads and the disk maintenance.
    backgroundPool_.setMaxThreadCount(DecodeSlots::limit(ThumbnailTier::Small, processors) + 1);
    if (options.followMemoryPressure) {
        MemoryPressureMonitor* monitor = options.monitor ? options.monitor : &MemoryPressureMonitor::shared();
        connect(monitor, &MemoryPressureMonitor::levelChanged, this, &ThumbnailCache::onPressureLevel);
    }
}

ThumbnailCache::~ThumbnailCache()
{
    // The queued work holds a raw pointer to this object, so it has to end first. Cancelling comes
    // before the waits to keep them short. A load waiting for a slot sits in neither pool until a
    // release queues it again, which is why the count of running loads is waited for as well.
    stopWork();
    pool_.waitForDone();
    backgroundPool_.waitForDone();
    waitUntilIdle();
}

ThumbnailCache& ThumbnailCache::shared()
{
    // Never deleted, so its destructor does not run while other static objects are being torn
    // down.
    static ThumbnailCache* cache = new ThumbnailCache(Options{});
    return *cache;
}

// The key shared by memory_ and inFlight_. With a pixel size of 256, /a/b.jpg becomes
// 256:/a/b.jpg. The number comes first, so colons inside a path cannot make two keys ambiguous.
std::string ThumbnailCache::flightKey(const std::string& path, ThumbnailTier tier)
{
    return std::to_string(pixelSize(tier)) + ':' + path;
}

// ---- memory level --------------------------------------------------------

std::optional<QImage> ThumbnailCache::memoryLookup(const std::string& path, ThumbnailTier tier, const FileIdentity& identity)
{
    const auto it = memory_.find(flightKey(path, tier));
    if (it == memory_.end()) return std::nullopt;
    if (!(it->second->identity == identity)) {
        // Another file now lives at this path: the old image never shows.
        memoryErase(path, tier);
        return std::nullopt;
    }
    // splice relinks the node without copying it, and the iterator kept in memory_ stays valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->image;
}

void ThumbnailCache::memoryInsert(const std::string& path, ThumbnailTier tier, const FileIdentity& identity, QImage image)
{
    // An entry already under this key goes first; otherwise its cost would stay in the total and
    // its node would be orphaned in the list.
    memoryErase(path, tier);
    // Counted as four bytes per pixel: 256 by 192 costs 196,608. The cast makes the multiplication
    // 64-bit.
    const std::int64_t cost = static_cast<std::int64_t>(image.width()) * image.height() * 4;
    lru_.push_front(MemoryEntry{path, tier, identity, std::move(image), cost});
    memory_[flightKey(path, tier)] = lru_.begin();
    memoryCost_ += cost;
    // The new entry is at the front and so is evicted last, but an image that alone exceeds the
    // limit is evicted too.
    trimTo(costLimit_);
}

void ThumbnailCache::memoryErase(const std::string& path, ThumbnailTier tier)
{
    const auto it = memory_.find(flightKey(path, tier));
    if (it == memory_.end()) return;
    memoryCost_ -= it->second->cost;
    lru_.erase(it->second);
    memory_.erase(it);
}

void ThumbnailCache::trimTo(std::int64_t limit)
{
    // Evicts from the least recently used end until both bounds hold. With a limit of 100 and
    // costs 60, 30 and 20, newest first, the total of 110 drops to 90 by losing the last one.
    while (!lru_.empty() && (memoryCost_ > limit || lru_.size() > kCountLimit)) {
        const MemoryEntry& oldest = lru_.back();
        // oldest refers into the list, so its key and cost are used before pop_back destroys it.
        memory_.erase(flightKey(oldest.path, oldest.tier));
        memoryCost_ -= oldest.cost;
        lru_.pop_back();
    }
}

// More than a query: a hit moves the entry to the front, and an entry with another identity is
// erased.
bool ThumbnailCache::anyTierInMemory(const std::string& path, const std::optional<FileIdentity>& identity)
{
    if (!identity) return false;
    for (ThumbnailTier t : kThumbnailTiersLargestFirst)
        if (memoryLookup(path, t, *identity)) return true;
    return false;
}

std::uint64_t ThumbnailCache::generationOf(const std::string& path) const
{
    // A path that was never invalidated has no entry and counts as generation 0.
    const auto it = generations_.find(path);
    return it == generations_.end() ? 0 : it->second;
}

// ---- requests ------------------------------------------------------------

bool ThumbnailCache::anyInMemory(const std::string& path, ThumbnailTier smallest) const
{
    // Locks the mutex itself, so a caller must not already hold it; std::mutex is not recursive.
    std::lock_guard lock(mutex_);
    for (ThumbnailTier t : kThumbnailTiersLargestFirst)
        if (t >= smallest && memory_.count(flightKey(path, t))) return true;
    return false;
}

QFuture<QImage> ThumbnailCache::thumbnail(const QString& qpath, ThumbnailTier tier)
{
    const std::string path = toPath(qpath);
    // The file's identity is read only to check a picture in memory: a
    // screen of cells asking for the first time costs no file lookups here.
    const auto identity = anyInMemory(path, tier) ? readFileIdentity(path) : std::nullopt;
    // Memory may have changed while the identity was read without the lock, so the lookup is made
    // afresh here.
    std::lock_guard lock(mutex_);
    if (identity) {
        for (ThumbnailTier t : kThumbnailTiersLargestFirst) {
            if (t < tier) continue;
            if (auto image = memoryLookup(path, t, *identity)) return QtFuture::makeReadyFuture(*image);
        }
    }
    const std::string key = flightKey(path, tier);
    std::shared_ptr<Load> load;
    // Looking up and starting a load under one lock keeps two callers from both starting one for
    // the same key.
    if (auto it = inFlight_.find(key); it != inFlight_.end()) {
        load = it->second;
        // Someone now waits for it: what is left of a background load runs
        // at the priority of a request.
        if (load->priority == Background) load->priority = Request;
    } else {
        load = startLoad(path, tier, Request);
    }
    // Each caller gets its own future: cancelling it never cancels the load.
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> future = promise->future();
    ++load->requesters;
    // finish takes this list and removes the in-flight entry under the same lock, so a
    // continuation added here cannot be missed.
    load->continuations.push_back([promise](const QImage& image) {
        promise->addResult(image);
        promise->finish();
    });
    return future;
}

QImage ThumbnailCache::cachedThumbnail(const QString& qpath)
{
    const std::string path = toPath(qpath);
    if (!anyInMemory(path, ThumbnailTier::Small)) return {};
    const auto identity = readFileIdentity(path);
    // Without an identity the decoded image cannot be matched to the file, so it is not shown.
    if (!identity) return {};
    std::lock_guard lock(mutex_);
    for (ThumbnailTier t : kThumbnailTiersLargestFirst)
        if (auto image = memoryLookup(path, t, *identity)) return *image;
    return {};
}

bool ThumbnailCache::answersWithoutDecoding(const QString& qpath, ThumbnailTier tier)
{
    const std::string path = toPath(qpath);
    if (anyInMemory(path, tier)) {
        const auto identity = readFileIdentity(path);
        if (!identity) return false;
        std::lock_guard lock(mutex_);
        for (ThumbnailTier t : kThumbnailTiersLargestFirst)
            if (t >= tier && memoryLookup(path, t, *identity)) return true;
    }
    const auto key = diskStore_->key(path); // none for a file that cannot be read
    std::error_code ec;
    // Unlike the memory check, this looks for the exact tier only. The error_code overload turns a
    // file system error into false instead of an exception.
    return key && std::filesystem::is_regular_file(diskStore_->fileURL(*key, tier), ec);
}

std::shared_ptr<ThumbnailCache::Load> ThumbnailCache::startLoad(const std::string& path, ThumbnailTier tier, Priority priority)
{
    auto load = std::make_shared<Load>();
    load->path = path;
    load->tier = tier;
    load->key = flightKey(path, tier);
    load->id = nextLoadId_++;
    // A snapshot to compare with later: if the path's generation has moved on by then, the result
    // is dropped.
    load->generation = generationOf(path);
    load->priority = priority;
    inFlight_[load->key] = load;
    // Counted from queueing, not from the first work, so waitUntilIdle also waits for loads no
    // thread has picked up. finish takes the count back once per load.
    ++runningLoads_;
    run(priority, [this, load] { runDiskStage(load); });
    return load;
}

void ThumbnailCache::run(Priority priority, std::function<void()> work)
{
    // The enum value doubles as the pool priority, so queued Request work (2) starts ahead of
    // Utility work (1).
    if (priority != Background) {
        pool_.start(std::move(work), priority);
        return;
    }
    backgroundPool_.start([work = std::move(work)] {
        // Once per thread: it never runs anything but background work.
        thread_local const bool lowered = (platform::thread::lowerToBackground(), true);
        (void)lowered;
        work();
    });
}

void ThumbnailCache::cancelAndForget(const std::string& key)
{
    const auto it = inFlight_.find(key);
    if (it == inFlight_.end()) return;
    // The load keeps running until it next looks at the flag and still reaches finish to answer
    // its waiters. With the entry gone, a new request starts a fresh load instead of joining this
    // one.
    it->second->cancelled = true;
    inFlight_.erase(it);
}

// ---- the load ------------------------------------------------------------

void ThumbnailCache::runDiskStage(const std::shared_ptr<Load>& load)
{
    if (load->cancelled) return finish(load, {});
    // The identity and the disk key are taken before anything is decoded, so
    // what the load produces is filed under the file as it was when it began.
    load->identity = readFileIdentity(load->path);
    load->diskKey = diskStore_->key(load->path);
    if (load->diskKey) {
        if (auto stored = diskStore_->readKey(*load->diskKey, load->tier)) {
            startup::mark("first thumbnail read from the store");
            return finish(load, toQImage(std::move(*stored)));
        }
    }
    // Checked again because the disk lookup may have taken a while, and a cancelled load should
    // not queue for a slot.
    if (load->cancelled) return finish(load, {});
    // acquire returns true when a slot is free now; otherwise the callback runs once a slot is
    // handed over.
    if (slots_.acquire(load->tier, [this, load] { onSlotGranted(load); })) onSlotGranted(load);
}

// The priority is read again here, so a load raised from Background while it waited decodes on
// pool_ and not on the background threads.
void ThumbnailCache::onSlotGranted(const std::shared_ptr<Load>& load)
{
    // Runs on the pool, not here: a release hands the slot on by calling
    // this, and a line of cancelled waiters must not recurse.
    run(load->priority, [this, load] {
        if (load->cancelled) {
            // The slot already belongs to this load, so it must be given back even though nothing
            // was decoded.
            slots_.release(load->tier);
            return finish(load, {});
        }
        runDecode(load);
    });
}

void ThumbnailCache::runDecode(const std::shared_ptr<Load>& load)
{
    QImage image;
    try {
        // A std::exception leaves the image null and goes no further, so the slot is still
        // released and the waiters are still answered.
        image = decoder_(load->path, load->tier, load->cancelled);
    } catch (const std::exception& e) {
        log::error(kThumbnailCacheCategory, std::string("Thumbnail decode failed: ") + e.what());
    }
    // Whatever the decoder returned after a cancellation is discarded before it can be stored.
    if (load->cancelled) image = QImage();
    startup::mark(load->priority == Background ? "first prefetch decode done" : "first thumbnail decoded");
    if (!image.isNull() && load->diskKey) {
        std::lock_guard lock(mutex_);
        // An invalidation since the start means the image is stale: it goes
        // nowhere. The check and the queueing happen under the lock, so the
        // invalidation's deletion is always queued after this write.
        if (load->generation == generationOf(load->path))
            diskStore_->writeKey(fromQImage(image), *load->diskKey, load->tier,
                                 std::filesystem::path(load->path).filename().string());
    }
    // Released before finish, so the next decode need not wait for this load's continuations.
    slots_.release(load->tier);
    finish(load, std::move(image));
}

void ThumbnailCache::finish(const std::shared_ptr<Load>& load, QImage image)
{
    std::vector<std::function<void(const QImage&)>> continuations;
    {
        std::lock_guard lock(mutex_);
        // A load begun at generation 0 is outdated once one invalidation has made it 1; its
        // waiters then get a null image.
        const bool current = load->generation == generationOf(load->path);
        if (!current) image = QImage();
        // Without an identity the image still reaches the waiters but is not cached, since later
        // lookups could not check it.
        if (!image.isNull() && load->identity) memoryInsert(load->path, load->tier, *load->identity, image);
        // Only this load's own entry goes; a newer load under the same key stays.
        if (auto it = inFlight_.find(load->key); it != inFlight_.end() && it->second == load) {
            inFlight_.erase(it);
            if (load->tier == ThumbnailTier::Small) boostInFlightURLs_.erase(load->path);
        }
        continuations.swap(load->continuations);
        --runningLoads_;
    }
    // Called without the lock, because completing a future may run code that calls back into this
    // cache.
    for (auto& continuation : continuations) continuation(image);
    std::lock_guard lock(mutex_);
    idle_.notify_all();
}

// ---- invalidation and memory pressure -------------------------------------

void ThumbnailCache::invalidate(const QString& qpath)
{
    const std::string path = toPath(qpath);
    {
        std::lock_guard lock(mutex_);
        for (ThumbnailTier t : kThumbnailTiersLargestFirst) {
            memoryErase(path, t);
            cancelAndForget(flightKey(path, t));
        }
        boostInFlightURLs_.erase(path);
        // Also stops loads that are already past their last check of the cancelled flag.
        ++generations_[path];
    }
    // By now the generation has moved on, so a decode that ends later queues no new write for the
    // old image.
    diskStore_->invalidate(path);
}

// Levels other than Warning and Critical change nothing.
void ThumbnailCache::onPressureLevel(MemoryPressureLevel level)
{
    if (level == MemoryPressureLevel::Warning) handleMemoryPressure(false);
    else if (level == MemoryPressureLevel::Critical) handleMemoryPressure(true);
}

void ThumbnailCache::handleMemoryPressure(bool critical)
{
    std::lock_guard lock(mutex_);
    if (!critical) {
        // A single cut, not a lower ceiling: the limit stays at the full budget and the cache may
        // fill again. A budget of 262,144,000 is trimmed to at most 131,072,000.
        trimTo(costBudget_ / 2);
        costLimit_ = costBudget_;
        log::info(kThumbnailCacheCategory, "ThumbnailCache: warning pressure — LRU-trimmed half the decoded cache, in-flight preserved");
        return;
    }
    if (prefetchTask_) prefetchTask_->cancelled = true;
    prefetchTask_.reset();
    // The loads are only flagged, not waited for. runningLoads_ is left alone because each of them
    // still lowers it in finish.
    for (auto& [key, load] : inFlight_) load->cancelled = true;
    inFlight_.clear();
    boostInFlightURLs_.clear();
    lru_.clear();
    memory_.clear();
    memoryCost_ = 0;
    log::info(kThumbnailCacheCategory, "ThumbnailCache: critical pressure — cleared decoded cache + cancelled in-flight");
}

// ---- diagnostics -----------------------------------------------------------

ThumbnailCache::Diagnostics ThumbnailCache::diagnostics() const
{
    // Taken before mutex_ is locked, so the slot counts and the other numbers may come from
    // slightly different moments.
    const auto counts = slots_.counts();
    std::lock_guard lock(mutex_);
    Diagnostics d;
    d.inFlight = inFlight_.size();
    d.activeCountSmall = counts.activeSmall;
    d.activeCountLarge = counts.activeLarge;
    d.waitersSmall = counts.waitingSmall;
    d.waitersLarge = counts.waitingLarge;
    d.memoryCount = lru_.size();
    d.memoryCost = memoryCost_;
    d.costLimit = costLimit_;
    d.prefetchRunning = prefetchTask_ && prefetchTask_->active > 0;
    return d;
}

// Returns without waiting for the cancelled loads, and unlike critical memory pressure keeps the
// decoded images.
void ThumbnailCache::stopWork()
{
    std::lock_guard lock(mutex_);
    if (prefetchTask_) prefetchTask_->cancelled = true;
    prefetchTask_.reset();
    for (auto& [key, load] : inFlight_) load->cancelled = true;
    inFlight_.clear();
    boostInFlightURLs_.clear();
}

void ThumbnailCache::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    // wait gives up the mutex while sleeping, which lets finish lock it and lower the count.
    idle_.wait(lock, [this] { return runningLoads_ == 0 && (!prefetchTask_ || prefetchTask_->active == 0); });
}

} // namespace zarid
