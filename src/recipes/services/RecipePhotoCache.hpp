#pragma once
// The one process-wide cache of recipe photos: the photo bytes in memory,
// the bytes in files under $XDG_CACHE_HOME/app.zarid/recipe-photos, and
// decoded images at the pixel sizes the views ask for. Photos come only from
// the backend's public storage addresses, at most six downloads at once and
// one download per address shared by every caller. Forgets an address on
// request, trims its folder to a byte budget at start and whenever a quarter
// of the budget has been written, and empties its memory layers under memory
// pressure.
//
// All state sits behind one mutex. Reads, downloads and decodes run on the
// cache's own thread (decodes therefore one at a time), which also owns its
// QNetworkAccessManager. `cachedImage` is a peek callable from any thread.
#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/RecipePhoto.hpp"
#include "recipes/services/AsyncSemaphore.hpp"
#include "recipes/services/CostLruCache.hpp"

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

namespace zarid {

class MemoryPressureMonitor;
enum class MemoryPressureLevel;

class RecipePhotoCache : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kDiskCapBytes = 209'715'200;   // 200 MiB, not scaled
    static constexpr std::size_t kMemoryCountLimit = 1000;
    static constexpr std::int64_t kMemoryCostLimit = 83'886'080;   // 80 MiB before scaling
    static constexpr std::size_t kDecodedCountLimit = 400;
    static constexpr std::int64_t kDecodedCostLimit = 209'715'200; // 200 MiB before scaling
    static constexpr int kMaxConcurrentDownloads = 6;
    static constexpr std::int64_t kMaxBodyBytes = 32 * 1024 * 1024;
    static constexpr std::int64_t kMaxPixels = 100'000'000;

    struct Options {
        QString baseURL;                 // the backend's base address; only its public storage paths are fetched
        std::filesystem::path cacheDir;  // default: defaultDirectory()
        std::int64_t diskCapBytes = kDiskCapBytes;
        std::size_t memoryCountLimit = kMemoryCountLimit;
        std::int64_t memoryCostLimit = -1;  // default: memoryScaledBudget(kMemoryCostLimit)
        std::size_t decodedCountLimit = kDecodedCountLimit;
        std::int64_t decodedCostLimit = -1; // default: memoryScaledBudget(kDecodedCostLimit)
        int maxConcurrentDownloads = kMaxConcurrentDownloads; // below 1 stops the program
        MemoryPressureMonitor* monitor = nullptr; // default: the shared monitor
        bool followMemoryPressure = true;
        bool trimAtStart = true;
        int transferTimeoutMs = 60'000;
    };

    explicit RecipePhotoCache(Options options, QObject* parent = nullptr);
    ~RecipePhotoCache() override;

    // The process's cache over BackendClient::shared(), made on first use
    // (ask first on the GUI thread).
    static RecipePhotoCache& shared();
    // $XDG_CACHE_HOME (or ~/.cache) plus "app.zarid/recipe-photos".
    static std::filesystem::path defaultDirectory();
    // The disk file of an address: the first 16 hexadecimal digits of the
    // SHA-256 of its text, then ".bin".
    static std::string fileName(const QUrl& url);

    // The photo decoded with its longer side at most `maxPixel`; a null image
    // when it cannot be had. The future finishes on the GUI thread.
    QFuture<QImage> image(const QUrl& url, int maxPixel);
    // What is decoded already under this address and size; a null image when
    // nothing. Never starts work or waits beyond the mutex.
    QImage cachedImage(const QUrl& url, int maxPixel);
    // Loads and decodes the photos not decoded yet at `maxPixel`; finishes
    // when all have ended. Nothing starts when all are decoded.
    QFuture<void> prefetch(const QList<QUrl>& urls, int maxPixel);
    // Forgets everything of the address: memory, decoded sizes, the running
    // download (which then stores and yields nothing) and the disk file.
    void invalidate(const QUrl& url);
    // invalidate for each of the photo's six addresses.
    void invalidatePhoto(const RecipePhoto& photo);
    // Empties both memory layers; disk files and downloads stay.
    void handleMemoryPressure();

    // The trim of a folder to a byte budget: removes the files of the older
    // layout (extension exactly "jpg"), then the least recently accessed
    // ".bin" files while the ".bin" total is over the budget. Other files stay
    // and are not counted. Runs off the GUI thread.
    struct EvictionResult {
        int removed = 0;
        std::uint64_t freedBytes = 0;
    };
    static EvictionResult evict(const std::filesystem::path& folder, std::uint64_t budget);

    // For tests and diagnostics.
    struct Diagnostics {
        std::size_t memoryCount = 0;
        std::int64_t memoryCost = 0;
        std::int64_t memoryCostLimit = 0;
        std::size_t decodedCount = 0;
        std::int64_t decodedCost = 0;
        std::int64_t decodedCostLimit = 0;
        std::size_t inflight = 0;
        std::size_t inflightWaiters = 0; // requests waiting on those downloads
        int downloadPermitsFree = 0;
        std::size_t downloadsWaiting = 0;
        int downloadsStarted = 0;
        int trimsRun = 0;
    };
    Diagnostics diagnostics() const;
    std::set<int> decodedVariants(const QUrl& url) const;
    bool holdsBytes(const QUrl& url) const;
    std::filesystem::path diskFile(const QUrl& url) const;
    const std::filesystem::path& cacheDir() const { return cacheDir_; }
    // The backend base address the photo addresses are built on.
    const QString& baseURL() const { return baseURL_; }
    // Blocks until every trim started so far has ended.
    void waitForTrims();

private:
    using Bytes = std::optional<QByteArray>;
    using BytesHandler = std::function<void(const Bytes&)>;
    using ImageHandler = std::function<void(const QImage&)>;
    struct Inflight {
        std::uint64_t id = 0;
        std::atomic<bool> cancelled{false};
        std::vector<BytesHandler> waiters; // under mutex_
        QNetworkReply* reply = nullptr; // the cache thread only
    };

    static std::string decodedKey(const QUrl& url, int maxPixel);
    bool allowed(const QUrl& url) const;
    void post(std::function<void()> job);
    // Answers on the GUI thread.
    static void deliver(const ImageHandler& done, const QImage& image);
    void request(const QUrl& url, int maxPixel, ImageHandler done);

    // On the cache thread.
    void loadImage(const QUrl& url, int maxPixel, std::uint64_t generation, const ImageHandler& done);
    void data(const QUrl& url, BytesHandler handler);
    void fetch(const QUrl& url, const std::shared_ptr<Inflight>& entry);
    void download(const QUrl& url, const std::shared_ptr<Inflight>& entry);
    void complete(const QUrl& url, const std::shared_ptr<Inflight>& entry, Bytes bytes);
    void noteWritten(std::int64_t bytes);
    QNetworkAccessManager& network();

    void startTrim();
    void onPressureLevel(MemoryPressureLevel level);
    std::uint64_t generationOf(const std::string& url) const; // mutex_ held

    QString baseURL_;
    std::filesystem::path cacheDir_;
    std::int64_t diskCapBytes_;
    int transferTimeoutMs_;
    AsyncSemaphore semaphore_;

    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr;            // lives on thread_
    QNetworkAccessManager* network_ = nullptr; // made on thread_

    mutable std::mutex mutex_;
    CostLruCache<QImage> decoded_;
    CostLruCache<QByteArray> memory_;
    std::unordered_map<std::string, std::set<int>> decodedVariants_;
    std::unordered_map<std::string, std::uint64_t> invalidationGeneration_;
    std::unordered_map<std::string, std::shared_ptr<Inflight>> inflight_;
    std::uint64_t nextInflightId_ = 1;
    int downloadsStarted_ = 0;

    std::atomic<std::int64_t> writtenSinceTrim_{0};
    mutable std::mutex trimMutex_;
    std::condition_variable trimsDone_;
    int trimsRunning_ = 0;
    int trimsRun_ = 0;
};

} // namespace zarid
