#pragma once
// A picture from an address another user wrote (an avatar), drawn scaled to
// fill the item and, when `circular`, cut to the inscribed circle.
//
// Only http and https addresses with a host are fetched; anything else is
// refused without a request. Redirects must stay on http/https. The answer
// is read up to kMaxBytes (a larger Content-Length, or a body growing past
// it, aborts the download), then decoded on a worker with the orientation
// applied, refused above kMaxPixels and scaled to at most kMaxSide pixels on
// its longer side before its pixels are decoded. Whatever is refused or
// fails ends in `status` Failed (or None without an address): the caller
// shows its fallback, nothing is logged.
//
// Only the newest address counts: an answer for an earlier one is dropped.
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zarid {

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

    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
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

    // Whether an address may be requested at all: http or https with a host.
    static bool isFetchable(const QUrl& url);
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
    void start(quint64 generation);
    void finished(QNetworkReply* reply, quint64 generation);
    void dropRunning();
    void setState(Status status, QImage picture = {});
    QNetworkAccessManager* network();

    QUrl url_;
    bool circular_ = false;
    Status status_ = Status::None;
    QImage picture_;
    quint64 generation_ = 0;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    QFutureWatcher<std::optional<QImage>>* decoding_ = nullptr;
};

} // namespace zarid
