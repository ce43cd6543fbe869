#pragma once
// Pictures fetched from an address: RemotePictureLoader does the download
// and the decode on a worker for any owner; RemotePicture draws one.
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zarid {

// Downloads a picture and decodes it on a worker thread.
//
// Only http and https addresses with a host are fetched; anything else fails
// without a request. Redirects must stay on http/https. The answer is read
// up to kMaxBytes (a larger Content-Length, or a body growing past it, aborts
// the download). Only the newest load counts: starting another or cancelling
// drops whatever runs, and nothing of it arrives afterwards.
class RemotePictureLoader : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;

    // The decode of a whole answer, on a worker: nothing when it is no picture.
    using Decoder = std::function<std::optional<QImage>(const QByteArray&)>;

    struct Options {
        // The manager the requests go through, asked at each download.
        std::function<QNetworkAccessManager*()> network;
        // Every HTTP answer is decoded (an error page then fails to decode);
        // otherwise an answer other than 2xx fails without a decode.
        bool decodesErrorAnswers = false;
        // A dropped download is aborted; otherwise it is left to end on its
        // own (its answer goes nowhere).
        bool abortsDropped = true;
    };

    explicit RemotePictureLoader(Options options, QObject* parent = nullptr);
    ~RemotePictureLoader() override;

    // Whether an address may be requested at all: http or https with a host.
    static bool isFetchable(const QUrl& url);

    // Drops whatever runs and loads `url` from the event loop, so that
    // several changes in one go start one download. An address that is not
    // fetchable fails from the event loop too, without a request.
    void load(const QUrl& url, Decoder decode);
    // Drops whatever runs.
    void cancel();

signals:
    void loaded(const QImage& picture);
    // `networkError` is the transfer's error text when no usable answer
    // arrived; empty when the answer was refused or did not decode.
    void failed(const QString& networkError);

private:
    void start(quint64 generation);
    void finished(QNetworkReply* reply, quint64 generation);

    Options options_;
    QUrl url_;
    Decoder decode_;
    // Every load starts a new generation; what belongs to an older one is dropped.
    quint64 generation_ = 0;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    QFutureWatcher<std::optional<QImage>>* decoding_ = nullptr;
};

// A picture from an address another user wrote (an avatar), drawn scaled to
// fill the item and, when `circular`, cut to the inscribed circle.
//
// Loaded by RemotePictureLoader; the answer is decoded with the orientation
// applied, refused above kMaxPixels and scaled to at most kMaxSide pixels on
// its longer side before its pixels are decoded. Whatever is refused or
// fails ends in `status` Failed (or None without an address): the caller
// shows its fallback, nothing is logged.
class RemotePicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool circular READ circular WRITE setCircular NOTIFY circularChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY statusChanged)

public:
    enum class Status { None, Loading, Loaded, Failed };
    Q_ENUM(Status)

    static constexpr qint64 kMaxBytes = RemotePictureLoader::kMaxBytes;
    static constexpr qint64 kMaxPixels = 30'000'000;
    static constexpr int kMaxSide = 1024;

    explicit RemotePicture(QQuickItem* parent = nullptr);
    ~RemotePicture() override;

    const QUrl& url() const { return url_; }
    void setUrl(const QUrl& url);
    bool circular() const { return circular_; }
    void setCircular(bool circular);
    Status status() const { return status_; }
    bool hasPicture() const { return status_ == Status::Loaded; }
    const QImage& picture() const { return picture_; }

    static bool isFetchable(const QUrl& url) { return RemotePictureLoader::isFetchable(url); }
    // The bounded decode of a downloaded answer; nothing when it is not a
    // picture or is too large. Safe on any thread.
    static std::optional<QImage> decode(const QByteArray& data);
    // Where a picture of `picture` size lands when it fills `frame`, centred.
    static QRectF fillRect(QSizeF picture, QSizeF frame);

    // The manager used when the item belongs to no QML engine (tests, C++ owners).
    static void setFallbackNetworkManager(QNetworkAccessManager* manager);

    void paint(QPainter* painter) override;

signals:
    void urlChanged();
    void circularChanged();
    void statusChanged();

protected:
    void componentComplete() override;

private:
    void restart();
    void setState(Status status, QImage picture = {});
    QNetworkAccessManager* network();

    QUrl url_;
    bool circular_ = false;
    Status status_ = Status::None;
    QImage picture_;
    RemotePictureLoader loader_;
};

} // namespace zarid
