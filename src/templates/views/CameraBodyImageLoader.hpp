#pragma once
// Camera-body pictures for the camera collage, downloaded from the backend's
// public storage ("camera-bodies/<slug>/<colour>/lg.png"), decoded once and
// kept for the rest of the run.
//
// One loader per process (`shared()`), living on the GUI thread: its
// QNetworkAccessManager sends the GETs there; decoding runs on the global
// thread pool. The cache and the table of running downloads sit behind one
// mutex, so requests for a key that arrive while its download runs share
// that download and its result. Failures are logged once per download
// (category com.zarid.CameraBodyImageLoader) and not cached: the next
// request tries again. A picture larger than QImageReader's allocation
// limit counts as undecodable.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace zarid {

class CameraBodyImageLoader : public QObject {
    Q_OBJECT
public:
    // Called on `context`'s thread with the picture, or a null image when it
    // cannot be had; never called when `context` is gone by then.
    using Callback = std::function<void(const QImage&)>;

    // The local zarid-backend that ./run.sh starts (BackendConfig's default).
    static QUrl defaultBaseUrl();

    // The process-wide loader (created on first use, on the GUI thread). It
    // starts at the default address; the application sets BackendClient's
    // address on it when the backend services start.
    static CameraBodyImageLoader& shared();

    // A loader of its own against `baseUrl` (tests). Create it on the GUI thread.
    explicit CameraBodyImageLoader(QUrl baseUrl = defaultBaseUrl(), QObject* parent = nullptr);
    ~CameraBodyImageLoader() override;

    // Where later downloads go (the backend's address without a trailing slash).
    void setBaseUrl(const QUrl& baseUrl);
    QUrl baseUrl() const;

    // Asks for the picture of `bodySlug` in `color`. Any thread; the answer
    // always comes later, through the event loop of `context`'s thread.
    void image(const QString& bodySlug, const QString& color, QObject* context, Callback done);

    // The picture when it is already cached (no download).
    std::optional<QImage> cachedImage(const QString& bodySlug, const QString& color) const;
    int cachedCount() const;
    int inFlightCount() const;

    // "<slug>/<colour>".
    static QString key(const QString& bodySlug, const QString& color);
    // <base>/storage/v1/object/public/camera-bodies/<slug>/<colour>/lg.png,
    // slug and colour percent-encoded as path text (their slashes kept);
    // nothing for an empty slug or an address that is not valid.
    static std::optional<QUrl> imageUrl(const QUrl& baseUrl, const QString& bodySlug, const QString& color);

private:
    struct Waiter {
        QPointer<QObject> context;
        Callback done;
    };

    void start(const QString& bodySlug, const QString& color, const QString& key);
    void finishReply(QNetworkReply* reply, const QString& key);
    void complete(const QString& key, const QImage& image);
    static void deliver(const Waiter& waiter, const QImage& image);

    mutable std::mutex mutex_;
    QUrl baseUrl_;
    QHash<QString, QImage> cache_;
    QHash<QString, std::vector<Waiter>> inFlight_;
    QNetworkAccessManager* network_ = nullptr;
};

} // namespace zarid
