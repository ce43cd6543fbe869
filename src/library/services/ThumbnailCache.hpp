#pragma once
// The one process-wide thumbnail service. Answers a file and a tier from
// three levels, cheapest first: decoded images in memory (bounded by count and
// bytes), the JPEG store on disk, and a fresh decode in bounded decode slots
// whose result goes back to both. Concurrent requests for the same file and
// tier share one load. All state sits behind one mutex (the service's serial
// executor); reads and decodes run on the service's own thread pool.
#include "library/DecodeSlots.hpp"
#include "library/DiskThumbnailStore.hpp"
#include "library/ThumbnailKey.hpp"
#include "library/ThumbnailTier.hpp"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zarid {

class MemoryPressureMonitor;
enum class MemoryPressureLevel;

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    using Decoder = std::function<QImage(const std::filesystem::path&, ThumbnailTier, const std::atomic<bool>& cancelled)>;

    static constexpr std::int64_t kBaseCostBudget = 262'144'000; // 250 MiB before scaling by installed memory
    static constexpr std::size_t kCountLimit = 10000;

    struct Options {
        DiskThumbnailStore* diskStore = nullptr;  // default: the shared store
        Decoder decoder;                          // default: decodeTier
        DecodeSlots::ProcessorCount processors;   // default: online processors
        std::int64_t costBudget = -1;             // default: memoryScaledBudget(250 MiB)
        MemoryPressureMonitor* monitor = nullptr; // default: the shared monitor
        bool followMemoryPressure = true;
    };

    explicit ThumbnailCache(Options options, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The process-wide cache, created on first use (from the GUI thread).
    static ThumbnailCache& shared();

    // The file's thumbnail for a request at `tier`: possibly of a larger tier,
    // never scaled down; a null image when nothing could be made.
    QFuture<QImage> thumbnail(const QString& path, ThumbnailTier tier);
    // What is decoded already, largest tier first; a null image when nothing.
    // Never starts work or waits.
    QImage cachedThumbnail(const QString& path);
    // Whether a request at `tier` would be answered without a decode: a
    // picture of the tier or larger in memory, or the tier's file in the disk
    // store. Reads file metadata only; for callers that pace decodes.
    bool answersWithoutDecoding(const QString& path, ThumbnailTier tier);

    // Replaces the folder's background work: walks `paths` decoding small
    // thumbnails a few at a time, and trims the disk store to these files.
    // Loads that a request is waiting for are kept.
    void prefetch(const QStringList& paths);
    // Small-tier loads for the files around the visible cells, at a higher
    // priority than the walk; cancels boosted loads of files not given.
    void boost(const QStringList& paths);
    // Forgets the file in memory and on disk and cancels its loads; loads
    // already running store nothing.
    void invalidate(const QString& path);
    void handleMemoryPressure(bool critical);

    struct Diagnostics {
        std::size_t inFlight = 0;
        int activeCountSmall = 0;
        int activeCountLarge = 0;
        std::size_t waitersSmall = 0;
        std::size_t waitersLarge = 0;
        std::size_t memoryCount = 0;
        std::int64_t memoryCost = 0;
        std::int64_t costLimit = 0;
        bool prefetchRunning = false;
    };
    Diagnostics diagnostics() const;
    // Blocks until no load runs and the prefetch walk (if any) has ended.
    void waitUntilIdle();
    // Cancels the prefetch walk and every load in flight (their requests get
    // a null image), so that no decode keeps the processors busy while the
    // application quits. Later requests are served as usual.
    void stopWork();

private:
    enum Priority { Background = 0, Utility = 1, Request = 2 };
    // One running load of a file at a tier.
    struct Load {
        std::string path;
        ThumbnailTier tier = ThumbnailTier::Small;
        std::string key; // flight key
        std::uint64_t id = 0;
        std::uint64_t generation = 0; // the file's generation when the load began
        // Background until someone waits for it (a request joining raises it).
        std::atomic<Priority> priority{Utility};
        std::atomic<bool> cancelled{false};
        int requesters = 0; // callers of thumbnail() waiting for it
        std::vector<std::function<void(const QImage&)>> continuations;
        // Taken when the load starts, before anything is decoded.
        std::optional<FileIdentity> identity;
        std::optional<std::string> diskKey;
    };
    // The folder prefetch walk.
    struct Walk {
        std::vector<std::string> paths;
        std::size_t next = 0;
        int width = 4;
        int active = 0;
        bool cancelled = false;
    };
    struct MemoryEntry {
        std::string path;
        ThumbnailTier tier;
        FileIdentity identity;
        QImage image;
        std::int64_t cost = 0;
    };
    using MemoryList = std::list<MemoryEntry>;

    static std::string flightKey(const std::string& path, ThumbnailTier tier);
    // Whether memory holds the file at `smallest` or a larger tier, whatever
    // its identity; takes the mutex.
    bool anyInMemory(const std::string& path, ThumbnailTier smallest) const;

    // Everything below runs with mutex_ held unless noted.
    std::optional<QImage> memoryLookup(const std::string& path, ThumbnailTier tier, const FileIdentity& identity);
    void memoryInsert(const std::string& path, ThumbnailTier tier, const FileIdentity& identity, QImage image);
    void memoryErase(const std::string& path, ThumbnailTier tier);
    void trimTo(std::int64_t limit);
    bool anyTierInMemory(const std::string& path, const std::optional<FileIdentity>& identity);
    std::shared_ptr<Load> startLoad(const std::string& path, ThumbnailTier tier, Priority priority);
    void cancelAndForget(const std::string& key);
    std::uint64_t generationOf(const std::string& path) const;
    void fillWalk(const std::shared_ptr<Walk>& walk);

    // Run on the pool, without the mutex.
    void runDiskStage(const std::shared_ptr<Load>& load);
    void onSlotGranted(const std::shared_ptr<Load>& load);
    void runDecode(const std::shared_ptr<Load>& load);
    void finish(const std::shared_ptr<Load>& load, QImage image);
    void onPressureLevel(MemoryPressureLevel level);
    // Runs `work` on the pool of its priority: background work on threads of
    // the lowest scheduling priority, the rest on pool_ in priority order.
    void run(Priority priority, std::function<void()> work);

    DiskThumbnailStore* diskStore_;
    Decoder decoder_;
    DecodeSlots slots_;
    std::int64_t costBudget_;
    QThreadPool pool_;
    QThreadPool backgroundPool_; // threads lowered to background priority

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    MemoryList lru_; // most recently used first
    std::unordered_map<std::string, MemoryList::iterator> memory_;
    std::int64_t memoryCost_ = 0;
    std::int64_t costLimit_;
    std::unordered_map<std::string, std::shared_ptr<Load>> inFlight_;
    std::unordered_set<std::string> boostInFlightURLs_;
    std::unordered_map<std::string, std::uint64_t> generations_;
    std::shared_ptr<Walk> prefetchTask_;
    std::size_t runningLoads_ = 0;
    std::uint64_t nextLoadId_ = 1;
};

} // namespace zarid
