/*
 * Answers a photo request by trying the layers in order: decoded images, bytes in memory, the disk
 * file, then the network. `request` checks the address and the decoded layer on the caller's
 * thread, then posts `loadImage` to the cache thread. There `data` joins or creates an `Inflight`
 * entry, `fetch` reads the file or asks for a permit, `download` gets and checks the body, and
 * `complete` hands the bytes to the waiters, whereupon `loadImage` decodes, stores and delivers.
 * `invalidate` cuts across this path with a generation count and the entry's cancelled flag, both
 * changed under `mutex_`.
 */
#include "recipes/services/RecipePhotoCache.hpp"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "backend/StoragePaths.hpp"
#include "backend/services/BackendClient.hpp"
#include "core/FileOps.hpp"
#include "core/Log.hpp"
#include "core/MemoryScaledBudget.hpp"
#include "library/ThumbnailDecoding.hpp"
#include "library/services/ThumbnailDecoder.hpp"
#include "platform/MemoryPressureMonitor.hpp"

namespace zarid {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecipePhotoCacheCategory = "RecipePhotoCache";

// This one text form of an address keys the maps and both memory layers and is hashed for the file
// name, so a change here must hold for all of them.
std::string urlText(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }
std::string lastComponent(const QUrl& url) { return log::priv(url.fileName().toStdString()); }

bool isJpeg(const QByteArray& bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// The stored pixel size from the image's header, without decoding pixels.
std::optional<QSize> headerSize(const QByteArray& bytes) {
    if (isJpeg(bytes)) {
        const auto info = readJpegInfo(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!info || info->width <= 0 || info->height <= 0) return std::nullopt;
        return QSize(info->width, info->height);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return size;
}

// Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds.
// Exactly 100,000,000 pixels still passes.
bool tooManyPixels(QSize size) {
    return static_cast<std::int64_t>(size.width()) * size.height() > RecipePhotoCache::kMaxPixels;
}

// Returns a null image for whatever cannot be read or has too many pixels; the header is checked
// first, so no pixel memory is spent on a refused image. JPEGs go through the thumbnail decoder,
// other formats through QImageReader.
QImage decodePhoto(const QByteArray& bytes, int maxPixel) {
    const auto size = headerSize(bytes);
    if (!size || tooManyPixels(*size)) return {};
    if (isJpeg(bytes)) {
        auto image = decodeJpegThumbnail(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), maxPixel);
        return image ? toQImage(std::move(*image)) : QImage();
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Only shrinks, never enlarges. A 6000 x 4000 image at `maxPixel` 300 is read as 300 x 200.
    // The bounding box is square, so a rotation applied after scaling still fits it.
    if (std::max(size->width(), size->height()) > maxPixel) {
        QSize scaled = size->scaled(maxPixel, maxPixel, Qt::KeepAspectRatio);
        // Integer scaling can round the short side to nothing: 10000 x 10 at 300 gives 300 x 0,
        // raised here to 300 x 1.
        reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

} // namespace

// A negative cost limit selects the memory-scaled default, while zero is taken literally and keeps
// out every entry with a positive cost.
RecipePhotoCache::RecipePhotoCache(Options options, QObject* parent)
    : QObject(parent)
    , baseURL_(options.baseURL)
    , cacheDir_(options.cacheDir.empty() ? defaultDirectory() : options.cacheDir)
    , diskCapBytes_(options.diskCapBytes)
    , transferTimeoutMs_(options.transferTimeoutMs)
    , semaphore_(options.maxConcurrentDownloads)
    , decoded_(options.decodedCountLimit,
               options.decodedCostLimit >= 0 ? options.decodedCostLimit : memoryScaledBudget(kDecodedCostLimit))
    , memory_(options.memoryCountLimit,
              options.memoryCostLimit >= 0 ? options.memoryCostLimit : memoryScaledBudget(kMemoryCostLimit)) {
    // A decoded image the layer drops by itself also leaves the URL's sizes.
    decoded_.onDrop = [this](const std::string& key) {
        // Runs inside `decoded_.insert` while `mutex_` is held, so it must not lock again. The key
        // is the address, '#' and the size; the last '#' is sought because the address may contain
        // one itself. A key ending in "#400" removes 400 from that address's set, and an emptied
        // set leaves the map.
        const std::size_t hash = key.rfind('#');
        if (hash == std::string::npos) return;
        const auto it = decodedVariants_.find(key.substr(0, hash));
        if (it == decodedVariants_.end()) return;
        it->second.erase(std::atoi(key.c_str() + hash + 1));
        if (it->second.empty()) decodedVariants_.erase(it);
    };

    std::error_code ec;
    fs::create_directories(cacheDir_, ec);
    // The photos others uploaded are nobody else's business on this machine.
    fs::permissions(cacheDir_, fs::perms::owner_all, fs::perm_options::replace, ec);

    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("RecipePhotoCache"));
    // Has no parent, because Qt does not move an object with a parent to another thread. Jobs
    // posted to it run on `thread_` in the order they were queued.
    worker_ = new QObject;
    worker_->moveToThread(thread_);
    thread_->start();

    if (options.trimAtStart) startTrim();
    if (options.followMemoryPressure) {
        MemoryPressureMonitor* monitor = options.monitor ? options.monitor : &MemoryPressureMonitor::shared();
        connect(monitor, &MemoryPressureMonitor::levelChanged, this, &RecipePhotoCache::onPressureLevel);
    }
}

// Must not run on the cache thread: the blocking call below would wait for itself.
RecipePhotoCache::~RecipePhotoCache() {
    {
        std::lock_guard lock(mutex_);
        for (auto& [url, entry] : inflight_) entry->cancelled = true;
    }
    // The network manager is deleted on the thread that made it. The blocking call also waits
    // until the jobs queued before it have run.
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            delete network_;
            network_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete worker_;
    delete thread_;
    // Trim jobs use `this`, so they must end before the members go. Waiting comes after the thread
    // has stopped, when no further write can start another trim.
    waitForTrims();
}

RecipePhotoCache& RecipePhotoCache::shared() {
    static RecipePhotoCache* cache = [] {
        Options options;
        options.baseURL = BackendClient::shared().config().baseText();
        // Lives as long as the process, like the other shared caches.
        return new RecipePhotoCache(options);
    }();
    return *cache;
}

fs::path RecipePhotoCache::defaultDirectory() {
    fs::path base;
    // The XDG rules hold relative paths invalid, so an unset, empty or relative value falls
    // through to HOME, and without that to the temporary directory.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".cache";
    else base = fs::temp_directory_path();
    return base / "app.zarid" / "recipe-photos";
}

std::string RecipePhotoCache::fileName(const QUrl& url) {
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(urlText(url)), QCryptographicHash::Sha256);
    const auto hex = sha256HexBytes(std::span(reinterpret_cast<const std::uint8_t*>(digest.constData()), 8));
    std::string name;
    for (const auto& pair : hex) name += pair;
    return name + ".bin";
}

fs::path RecipePhotoCache::diskFile(const QUrl& url) const { return cacheDir_ / fileName(url); }

std::string RecipePhotoCache::decodedKey(const QUrl& url, int maxPixel) {
    return urlText(url) + "#" + std::to_string(maxPixel);
}

// Every load passes this check in `request`; the later steps, down to `download`, rely on it and
// do not ask again.
bool RecipePhotoCache::allowed(const QUrl& url) const {
    return url.isValid() && isPublicStorageURL(baseURL_.toStdString(), urlText(url));
}

// An address never invalidated has no entry and counts as 0. The count only grows, so a generation
// noted before an invalidation does not match afterwards.
std::uint64_t RecipePhotoCache::generationOf(const std::string& url) const {
    const auto it = invalidationGeneration_.find(url);
    return it == invalidationGeneration_.end() ? 0 : it->second;
}

void RecipePhotoCache::post(std::function<void()> job) {
    QMetaObject::invokeMethod(worker_, std::move(job), Qt::QueuedConnection);
}

// Queued even when called on the GUI thread, so the handler runs from the event loop and not
// inside the caller. Without an application object it runs directly, on the calling thread.
void RecipePhotoCache::deliver(const ImageHandler& done, const QImage& image) {
    QObject* gui = QCoreApplication::instance();
    if (!gui) return done(image);
    QMetaObject::invokeMethod(gui, [done, image] { done(image); }, Qt::QueuedConnection);
}

// ---- requests -------------------------------------------------------------

QFuture<QImage> RecipePhotoCache::image(const QUrl& url, int maxPixel) {
    // Shared because `std::function` needs a copyable callable and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> future = promise->future();
    request(url, maxPixel, [promise](const QImage& image) {
        promise->addResult(image);
        promise->finish();
    });
    return future;
}

void RecipePhotoCache::request(const QUrl& url, int maxPixel, ImageHandler done) {
    if (maxPixel <= 0 || !allowed(url)) return deliver(done, {});
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (auto image = decoded_.get(decodedKey(url, maxPixel))) return deliver(done, *image);
        // Noted under the same lock as the miss. If `invalidate` raises it from 0 to 1 while the
        // photo loads, `loadImage` sees the difference and answers with a null image instead of
        // storing old content.
        generation = generationOf(urlText(url));
    }
    post([this, url, maxPixel, generation, done = std::move(done)] { loadImage(url, maxPixel, generation, done); });
}

// A hit also makes the entry the most recently used, so peeking protects an image from being
// dropped.
QImage RecipePhotoCache::cachedImage(const QUrl& url, int maxPixel) {
    const std::string key = decodedKey(url, maxPixel);
    std::lock_guard lock(mutex_);
    return decoded_.get(key).value_or(QImage());
}

QFuture<void> RecipePhotoCache::prefetch(const QList<QUrl>& urls, int maxPixel) {
    QList<QUrl> missing;
    {
        std::lock_guard lock(mutex_);
        // `contains` leaves the order of use alone. An address listed twice is kept twice; each
        // copy gets its own answer, so the count below still reaches zero.
        for (const QUrl& url : urls)
            if (!decoded_.contains(decodedKey(url, maxPixel))) missing.push_back(url);
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // With nothing to request no answer would ever come, so the promise has to be finished here.
    if (missing.isEmpty()) {
        promise->finish();
        return future;
    }
    auto remaining = std::make_shared<int>(static_cast<int>(missing.size()));
    // Every answer arrives on the GUI thread, so the count needs no lock.
    for (const QUrl& url : missing)
        request(url, maxPixel, [remaining, promise](const QImage&) {
            if (--*remaining == 0) promise->finish();
        });
    return future;
}

// ---- on the cache thread --------------------------------------------------

void RecipePhotoCache::loadImage(const QUrl& url, int maxPixel, std::uint64_t generation, const ImageHandler& done) {
    data(url, [this, url, maxPixel, generation, done](const Bytes& bytes) {
        if (!bytes) return deliver(done, {});
        const std::string key = decodedKey(url, maxPixel);
        {
            // A call for the same size may have stored it while this one waited.
            std::lock_guard lock(mutex_);
            if (auto image = decoded_.get(key)) return deliver(done, *image);
        }
        // Decoded without the lock, so `cachedImage` and new requests on other threads do not wait
        // for it.
        QImage image = decodePhoto(*bytes, maxPixel);
        bool drop = false;
        {
            std::lock_guard lock(mutex_);
            const std::string text = urlText(url);
            // Checked in the same locked section as the insert, so an invalidation either comes
            // first and is noticed here, or comes later and removes what was stored.
            if (generationOf(text) != generation) return deliver(done, {});
            if (image.isNull()) {
                // Bytes that do not decode are not kept: the next request downloads again.
                memory_.remove(text);
                drop = true;
            } else {
                // Costed at four bytes per pixel: a 300 x 200 image counts as 240,000.
                decoded_.insert(key, image, static_cast<std::int64_t>(image.width()) * image.height() * 4);
                // The cache may refuse an image costing more than the whole budget. Recording only
                // what it holds keeps `decodedVariants_` in step with `decoded_`.
                if (decoded_.contains(key)) decodedVariants_[text].insert(maxPixel);
            }
        }
        if (drop) {
            log::debug(kRecipePhotoCacheCategory, "Undecodable photo dropped: " + lastComponent(url));
            std::error_code ec;
            fs::remove(diskFile(url), ec);
        }
        deliver(done, image);
    });
}

// Yields the bytes from memory or from a load shared per address. The memory lookup, the search
// for a running load and the creation of a new entry happen under one lock, so two callers cannot
// both start a load for the same address.
void RecipePhotoCache::data(const QUrl& url, BytesHandler handler) {
    const std::string text = urlText(url);
    std::shared_ptr<Inflight> entry;
    Bytes held;
    {
        std::lock_guard lock(mutex_);
        held = memory_.get(text);
        if (!held) {
            if (auto it = inflight_.find(text); it != inflight_.end()) {
                it->second->waiters.push_back(std::move(handler));
                return;
            }
            entry = std::make_shared<Inflight>();
            entry->id = nextInflightId_++;
            entry->waiters.push_back(std::move(handler));
            inflight_[text] = entry;
        }
    }
    // Called outside the lock, because the handler from `loadImage` locks `mutex_` itself.
    if (held) return handler(held);
    fetch(url, entry);
}

// Tries the disk file first. A missing, unreadable or empty file counts as a miss and leads to a
// download.
void RecipePhotoCache::fetch(const QUrl& url, const std::shared_ptr<Inflight>& entry) {
    QFile file(QString::fromStdString(diskFile(url).string()));
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError && !bytes.isEmpty()) {
            // A disk hit neither waits for a download permit nor rewrites the file.
            if (entry->cancelled) return complete(url, entry, std::nullopt);
            {
                std::lock_guard lock(mutex_);
                // `invalidate` sets the flag and clears the memory layer under this lock, so the
                // bytes are either stored before that removal or not stored at all.
                if (!entry->cancelled) memory_.insert(urlText(url), bytes, bytes.size());
            }
            return complete(url, entry, std::move(bytes));
        }
    }
    // The permit may be granted at once or later inside another download's release. Posting makes
    // `download` start from the cache thread's event loop in both cases, not nested in the code
    // that released.
    semaphore_.acquire([this, url, entry] { post([this, url, entry] { download(url, entry); }); });
}

// Made on first use so that it belongs to the cache thread, where its requests must run. Redirects
// are left to the caller: a 3xx answer then ends as a non-200 in `download` and is not followed to
// an address `allowed` never saw.
QNetworkAccessManager& RecipePhotoCache::network() {
    if (!network_) {
        network_ = new QNetworkAccessManager(worker_);
        network_->setCache(nullptr);
        network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *network_;
}

// Entered holding one permit, which must go back exactly once: here when the entry was cancelled
// while queued, otherwise in the finished handler.
void RecipePhotoCache::download(const QUrl& url, const std::shared_ptr<Inflight>& entry) {
    if (entry->cancelled) {
        semaphore_.release();
        return complete(url, entry, std::nullopt);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The body as sent, so its length can be held against Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(transferTimeoutMs_);
    QNetworkReply* reply = network().get(request);
    entry->reply = reply;
    {
        std::lock_guard lock(mutex_);
        ++downloadsStarted_;
    }
    auto tooLarge = std::make_shared<bool>(false);
    // `total` stops a body as soon as its declared length is too big; `received` catches one
    // without a declared length, where Qt reports a total of -1.
    connect(reply, &QNetworkReply::downloadProgress, worker_, [reply, tooLarge](qint64 received, qint64 total) {
        if (*tooLarge || (received <= kMaxBodyBytes && total <= kMaxBodyBytes)) return;
        *tooLarge = true;
        // `abort` emits `finished`, so the flag must be set before it for the handler below to
        // tell this case from a failed transfer.
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, worker_, [this, url, entry, reply, tooLarge] {
        reply->deleteLater();
        // Cleared so that a later `invalidate` job does not abort a reply already due for
        // deletion.
        entry->reply = nullptr;
        // Released before the checks, so every early return below has given the permit back.
        semaphore_.release();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*tooLarge) {
            log::debug(kRecipePhotoCacheCategory, "Body over 32 MiB aborted for " + lastComponent(url));
            return complete(url, entry, std::nullopt);
        }
        // Tested before `error()`, since Qt also reports statuses such as 404 as errors; this
        // order puts the status in the log.
        if (status.isValid() && status.toInt() != 200) {
            log::debug(kRecipePhotoCacheCategory, "Non-200 (" + std::to_string(status.toInt()) + ") for " + lastComponent(url));
            return complete(url, entry, std::nullopt);
        }
        if (reply->error() != QNetworkReply::NoError) {
            log::debug(kRecipePhotoCacheCategory, "Fetch failed for " + lastComponent(url) + ": " + log::priv(reply->errorString().toStdString()));
            return complete(url, entry, std::nullopt);
        }
        if (entry->cancelled) return complete(url, entry, std::nullopt);
        QByteArray body = reply->readAll();
        // Only whole images are kept.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An absent Content-Length is accepted. With one, the sizes must match: 800 bytes received
        // of 1000 declared are refused.
        if (body.size() > kMaxBodyBytes || (length.isValid() && length.toLongLong() != body.size())) {
            log::debug(kRecipePhotoCacheCategory, "Incomplete body for " + lastComponent(url));
            return complete(url, entry, std::nullopt);
        }
        // A 200 answer may still carry something other than an image; reading the header keeps
        // that out of memory and disk.
        const auto size = headerSize(body);
        if (!size) {
            log::debug(kRecipePhotoCacheCategory, "Not an image: " + lastComponent(url));
            return complete(url, entry, std::nullopt);
        }
        if (tooManyPixels(*size)) {
            log::debug(kRecipePhotoCacheCategory, "Image over 100 megapixels refused: " + lastComponent(url));
            return complete(url, entry, std::nullopt);
        }
        {
            std::unique_lock lock(mutex_);
            if (entry->cancelled) {
                // `complete` takes `mutex_` itself, so the lock has to be dropped first.
                lock.unlock();
                return complete(url, entry, std::nullopt);
            }
            memory_.insert(urlText(url), body, body.size());
        }
        // An invalidation after this point queues its deletion behind this write.
        if (!fileops::atomicWrite(diskFile(url), std::string_view(body.constData(), static_cast<std::size_t>(body.size()))))
            noteWritten(body.size());
        complete(url, entry, std::move(body));
    });
}

// Ends a load, successful or not. Taking the waiters and removing the map entry under one lock
// means nobody can join an entry that has already been answered.
void RecipePhotoCache::complete(const QUrl& url, const std::shared_ptr<Inflight>& entry, Bytes bytes) {
    std::vector<BytesHandler> waiters;
    {
        std::lock_guard lock(mutex_);
        waiters.swap(entry->waiters);
        // Only this download's own entry goes: a newer one under the URL stays.
        if (auto it = inflight_.find(urlText(url)); it != inflight_.end() && it->second == entry) inflight_.erase(it);
    }
    // A load cancelled at the last moment still answers its waiters, but with nothing.
    if (entry->cancelled) bytes.reset();
    // Run without the lock, one after another on the cache thread; the handlers lock `mutex_` and
    // may decode.
    for (const auto& waiter : waiters) waiter(bytes);
}

// ---- forgetting -----------------------------------------------------------

void RecipePhotoCache::invalidate(const QUrl& url) {
    const std::string text = urlText(url);
    std::shared_ptr<Inflight> entry;
    {
        std::lock_guard lock(mutex_);
        ++invalidationGeneration_[text];
        memory_.remove(text);
        if (auto it = decodedVariants_.find(text); it != decodedVariants_.end()) {
            for (int size : it->second) decoded_.remove(text + "#" + std::to_string(size));
            decodedVariants_.erase(it);
        }
        if (auto it = inflight_.find(text); it != inflight_.end()) {
            entry = it->second;
            entry->cancelled = true;
            inflight_.erase(it);
        }
    }
    // Reply and file are touched only on the cache thread. The queue order puts this deletion
    // after a write in progress and before the load of a request made after this call, which
    // therefore does not read the old file.
    post([entry, file = diskFile(url)] {
        if (entry && entry->reply) entry->reply->abort();
        std::error_code ec;
        fs::remove(file, ec);
    });
}

// Each address is locked and forgotten separately, so another thread may briefly find some
// variants gone and others still present.
void RecipePhotoCache::invalidatePhoto(const RecipePhoto& photo) {
    for (const std::string& url : photo.photoVariants(baseURL_.toStdString()))
        invalidate(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void RecipePhotoCache::onPressureLevel(MemoryPressureLevel level) {
    if (level == MemoryPressureLevel::Warning || level == MemoryPressureLevel::Critical) handleMemoryPressure();
}

void RecipePhotoCache::handleMemoryPressure() {
    {
        std::lock_guard lock(mutex_);
        memory_.clear();
        decoded_.clear();
        // `clear` does not call `onDrop`, so the sizes must be cleared along with the images.
        // Generations stay, so loads under way may still store their results afterwards.
        decodedVariants_.clear();
    }
    log::info(kRecipePhotoCacheCategory, "RecipePhotoCache: cleared memory + decoded + decodedVariants on memory pressure");
}

// ---- the disk trim ----------------------------------------------------------

void RecipePhotoCache::noteWritten(std::int64_t bytes) {
    const std::int64_t quarter = std::max<std::int64_t>(1, diskCapBytes_ / 4);
    if (writtenSinceTrim_.fetch_add(bytes) + bytes < quarter) return;
    writtenSinceTrim_ = 0;
    startTrim();
}

void RecipePhotoCache::startTrim() {
    {
        std::lock_guard lock(trimMutex_);
        if (trimsRunning_ > 0) return; // the running trim will do
        ++trimsRunning_;
    }
    QThreadPool::globalInstance()->start([this] {
        // A negative cap becomes 0 here; converted directly to unsigned it would turn into an
        // enormous budget.
        evict(cacheDir_, static_cast<std::uint64_t>(std::max<std::int64_t>(0, diskCapBytes_)));
        std::lock_guard lock(trimMutex_);
        --trimsRunning_;
        ++trimsRun_;
        // Notified with the lock held, so a waiting destructor cannot go on to destroy the
        // condition variable during this call.
        trimsDone_.notify_all();
    });
}

void RecipePhotoCache::waitForTrims() {
    std::unique_lock lock(trimMutex_);
    trimsDone_.wait(lock, [this] { return trimsRunning_ == 0; });
}

RecipePhotoCache::EvictionResult RecipePhotoCache::evict(const fs::path& folder, std::uint64_t budget) {
    struct Entry {
        fs::path path;
        std::uint64_t size = 0;
        std::int64_t accessedNs = 0;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        const fs::path path = it->path();
        const std::string extension = path.extension().string();
        // These files go whatever the budget, and neither they nor their sizes appear in the
        // result.
        if (extension == ".jpg") {
            std::error_code ignored;
            fs::remove(path, ignored);
            continue;
        }
        if (extension != ".bin") continue;
        Entry entry{path};
        struct stat st {};
        // A file whose `stat` fails keeps size 0 and access time 0: it adds nothing to the total
        // and sorts among the first to be removed.
        if (::stat(path.c_str(), &st) == 0) {
            entry.size = static_cast<std::uint64_t>(st.st_size);
            entry.accessedNs = static_cast<std::int64_t>(st.st_atim.tv_sec) * 1'000'000'000 + st.st_atim.tv_nsec;
        }
        total += entry.size;
        entries.push_back(std::move(entry));
    }
    if (total <= budget) return {};
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.accessedNs < b.accessedNs; });
    EvictionResult result;
    std::uint64_t running = total;
    // Goes from the least recently accessed file and stops once the total fits. With a total of
    // 250, a budget of 200 and oldest files of 30 and 40, the total falls to 220 and then 180,
    // giving 2 removed and 70 freed.
    for (const Entry& entry : entries) {
        if (running <= budget) break;
        std::error_code ignored;
        fs::remove(entry.path, ignored);
        running -= entry.size; // counted as freed even when the deletion failed
        ++result.removed;
    }
    result.freedBytes = total - running;
    if (result.removed > 0) {
        char line[96];
        std::snprintf(line, sizeof line, "Evicted %d recipe photo(s), freed %llu MB", result.removed,
                      static_cast<unsigned long long>(result.freedBytes / 1'048'576));
        log::info(kRecipePhotoCacheCategory, line);
    }
    return result;
}

// ---- diagnostics ------------------------------------------------------------

RecipePhotoCache::Diagnostics RecipePhotoCache::diagnostics() const {
    Diagnostics d;
    {
        std::lock_guard lock(mutex_);
        d.memoryCount = memory_.count();
        d.memoryCost = memory_.cost();
        d.memoryCostLimit = memory_.costLimit();
        d.decodedCount = decoded_.count();
        d.decodedCost = decoded_.cost();
        d.decodedCostLimit = decoded_.costLimit();
        d.inflight = inflight_.size();
        for (const auto& [url, entry] : inflight_) d.inflightWaiters += entry->waiters.size();
        d.downloadsStarted = downloadsStarted_;
    }
    d.downloadPermitsFree = semaphore_.available();
    d.downloadsWaiting = semaphore_.waiting();
    {
        std::lock_guard lock(trimMutex_);
        d.trimsRun = trimsRun_;
    }
    return d;
}

// Returns a copy, which stays valid after the lock is released but may already be out of date.
std::set<int> RecipePhotoCache::decodedVariants(const QUrl& url) const {
    std::lock_guard lock(mutex_);
    const auto it = decodedVariants_.find(urlText(url));
    return it == decodedVariants_.end() ? std::set<int>() : it->second;
}

// Uses `contains`, so asking does not change which bytes are dropped next.
bool RecipePhotoCache::holdsBytes(const QUrl& url) const {
    std::lock_guard lock(mutex_);
    return memory_.contains(urlText(url));
}

} // namespace zarid
