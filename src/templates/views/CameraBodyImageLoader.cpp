/*
 * Fetches camera-body pictures by slug and colour, keeps the decoded ones in memory and answers
 * callers through callbacks. A request runs from image() to start(), finishReply(), a decode on a
 * worker thread and complete(), which hands the result to everyone waiting for that key. The mutex
 * guards the cache, the waiting lists and the base URL, so image() may be called from other
 * threads, while the network work stays on the loader's own thread. Each path that ends a download
 * must go through complete(), or its waiters would never be answered and later requests for the
 * key would join a dead entry.
 */
#include "templates/views/CameraBodyImageLoader.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "backend/StoragePaths.hpp"
#include "backend/services/BackendConfig.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr char kCategory[] = "CameraBodyImageLoader";

void logError(const QString& message) { log::error(kCategory, message.toStdString()); }

// The first image of `data`, within QImageReader's allocation limit (a
// picture that would need more counts as undecodable).
QImage decode(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Pixels are taken as stored; orientation data in the file is not applied.
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

} // namespace

QUrl CameraBodyImageLoader::defaultBaseUrl() { return QUrl(QString::fromLatin1(BackendConfig::kDefaultBaseURL)); }

CameraBodyImageLoader& CameraBodyImageLoader::shared() {
    // Made on the GUI thread and kept until the process ends.
    static CameraBodyImageLoader* loader = [] {
        auto* l = new CameraBodyImageLoader();
        // The first call may come from a worker, whose thread the new object would belong to.
        // Moving it to the application's thread gives its network replies an event loop that
        // lasts. Only the owning thread may push an object away, so this happens right after
        // construction.
        if (auto* app = QCoreApplication::instance(); app && l->thread() != app->thread())
            l->moveToThread(app->thread());
        return l;
    }();
    return *loader;
}

CameraBodyImageLoader::CameraBodyImageLoader(QUrl baseUrl, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)) {}

CameraBodyImageLoader::~CameraBodyImageLoader() = default;

// A download reads the base URL when it starts, so a change affects later downloads; pictures
// already cached stay under their keys.
void CameraBodyImageLoader::setBaseUrl(const QUrl& baseUrl) {
    std::lock_guard lock(mutex_);
    baseUrl_ = baseUrl;
}

QUrl CameraBodyImageLoader::baseUrl() const {
    std::lock_guard lock(mutex_);
    return baseUrl_;
}

QString CameraBodyImageLoader::key(const QString& bodySlug, const QString& color) {
    return bodySlug + QLatin1Char('/') + color;
}

std::optional<QUrl> CameraBodyImageLoader::imageUrl(const QUrl& baseUrl, const QString& bodySlug,
                                                     const QString& color) {
    if (!baseUrl.isValid() || baseUrl.isRelative() || baseUrl.host().isEmpty()) return std::nullopt;
    const auto text = CameraBodyPath::url(baseUrl.toString(QUrl::FullyEncoded).toStdString(), bodySlug.toStdString(),
                                          color.toStdString(), CameraBodyPath::Size::lg);
    if (!text) return std::nullopt;
    // The text is already percent-encoded. Strict mode turns malformed encoding into an invalid
    // URL instead of repairing it, and the check below then rejects it.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
    return url;
}

// An empty result means that no download has succeeded yet, since complete() stores no null
// pictures.
std::optional<QImage> CameraBodyImageLoader::cachedImage(const QString& bodySlug, const QString& color) const {
    std::lock_guard lock(mutex_);
    const auto it = cache_.constFind(key(bodySlug, color));
    if (it == cache_.constEnd()) return std::nullopt;
    return *it;
}

int CameraBodyImageLoader::cachedCount() const {
    std::lock_guard lock(mutex_);
    return int(cache_.size());
}

int CameraBodyImageLoader::inFlightCount() const {
    std::lock_guard lock(mutex_);
    return int(inFlight_.size());
}

// The callback is queued to the context's thread, so it never runs inside the call that delivers
// it, even for a cached picture. If the context is gone, the callback is dropped.
void CameraBodyImageLoader::deliver(const Waiter& waiter, const QImage& image) {
    QObject* context = waiter.context.data();
    if (!context) return;
    QMetaObject::invokeMethod(
        context,
        [context = waiter.context, done = waiter.done, image] {
            if (context) done(image);
        },
        Qt::QueuedConnection);
}

void CameraBodyImageLoader::image(const QString& bodySlug, const QString& color, QObject* context, Callback done) {
    const QString k = key(bodySlug, color);
    Waiter waiter{context, std::move(done)};
    {
        std::lock_guard lock(mutex_);
        if (const auto it = cache_.constFind(k); it != cache_.constEnd()) {
            // Delivery only posts an event, so no callback runs while the mutex is held.
            deliver(waiter, *it);
            return;
        }
        if (const auto it = inFlight_.find(k); it != inFlight_.end()) {
            it->push_back(std::move(waiter)); // joins the running download
            return;
        }
        // Looking up and registering under one lock makes the first caller the only one that
        // starts a download. Three requests for one key before it completes give one fetch and
        // three waiters.
        inFlight_[k].push_back(std::move(waiter));
    }
    // On the loader's thread this calls start() at once, otherwise it is posted there. The lock is
    // already released because start() takes it again through baseUrl() and complete().
    QMetaObject::invokeMethod(this, [this, bodySlug, color, k] { start(bodySlug, color, k); }, Qt::AutoConnection);
}

void CameraBodyImageLoader::start(const QString& bodySlug, const QString& color, const QString& k) {
    const std::optional<QUrl> url = imageUrl(baseUrl(), bodySlug, color);
    if (!url) {
        logError(QStringLiteral("No camera-body URL for %1").arg(k));
        complete(k, {});
        return;
    }
    // Created on first use so that it belongs to the loader's thread, as a child of this object
    // must.
    if (!network_) network_ = new QNetworkAccessManager(this);
    QNetworkReply* reply = network_->get(QNetworkRequest(*url));
    connect(reply, &QNetworkReply::finished, this, [this, reply, k] { finishReply(reply, k); });
}

void CameraBodyImageLoader::finishReply(QNetworkReply* reply, const QString& k) {
    // Deletion is deferred because this runs inside the reply's own finished signal and the reply
    // is still read below.
    reply->deleteLater();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status the server never answered, so the transport error is logged. A 404 also
    // sets an error but has a status, and is reported by the branch below.
    if (!statusAttribute.isValid() && reply->error() != QNetworkReply::NoError) {
        logError(QStringLiteral("Camera-body fetch %1 failed: %2").arg(k, reply->errorString()));
        complete(k, {});
        return;
    }
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : -1;
    if (status != 200) {
        logError(QStringLiteral("Camera-body fetch %1 HTTP %2").arg(k).arg(status));
        complete(k, {});
        return;
    }
    const QByteArray data = reply->readAll();
    // Decoding runs off the GUI thread; the result comes back to it.
    auto future = QtConcurrent::run([data] { return decode(data); });
    // Passing this as context brings the continuation back to the loader's thread.
    future.then(this, [this, k](const QImage& image) {
        if (image.isNull()) logError(QStringLiteral("Camera-body decode failed for %1").arg(k));
        complete(k, image);
    });
}

// A null picture means failure: waiters still get their answer, but nothing is cached, so the next
// request tries again.
void CameraBodyImageLoader::complete(const QString& k, const QImage& image) {
    std::vector<Waiter> waiters;
    {
        std::lock_guard lock(mutex_);
        // Removing the waiting list and filling the cache happen under one lock. Otherwise a
        // request arriving in between would find neither and start a second download.
        if (auto it = inFlight_.find(k); it != inFlight_.end()) {
            waiters = std::move(*it);
            inFlight_.erase(it);
        }
        if (!image.isNull()) cache_.insert(k, image);
    }
    for (const auto& w : waiters) deliver(w, image);
}

} // namespace zarid
