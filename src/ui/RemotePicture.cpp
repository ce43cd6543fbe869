/*
 * Downloads a picture over HTTP or HTTPS, decodes it on a worker thread and paints it so that it
 * fills the item. In RemotePictureLoader, load() queues start(), the reply's bytes gather in
 * body_, and finished() hands them to the decoder, after which loaded or failed is emitted.
 * RemotePicture turns address changes into loads and those signals into a status and an image. The
 * steps run asynchronously and carry a generation number; cancel() raises generation_, so steps of
 * an earlier load drop out.
 */
#include "ui/RemotePicture.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QtConcurrent/QtConcurrentRun>

namespace zarid {

namespace {

constexpr int kMaxRedirects = 5;
// Megabytes a single decode may allocate (the reader refuses more).
constexpr int kAllocationLimitMB = 128;

// A QPointer becomes null when the manager is destroyed, which lets network() create another
// instead of using a dangling pointer.
QPointer<QNetworkAccessManager> fallbackManager;

} // namespace

RemotePictureLoader::RemotePictureLoader(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

RemotePictureLoader::~RemotePictureLoader() { cancel(); }

// Schemes such as file, data and qrc are refused along with relative addresses. The loader applies
// this to the first address and again to each redirect target.
bool RemotePictureLoader::isFetchable(const QUrl& url) {
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

void RemotePictureLoader::load(const QUrl& url, Decoder decode) {
    cancel();
    url_ = url;
    decode_ = std::move(decode);
    const quint64 generation = generation_;
    // Queued, so that failed cannot be emitted while the caller is still inside load(). Of several
    // loads in one go, just the last gets past the generation check in start().
    QMetaObject::invokeMethod(this, [this, generation] { start(generation); }, Qt::QueuedConnection);
}

void RemotePictureLoader::start(quint64 generation) {
    if (generation != generation_) return;
    if (!isFetchable(url_)) {
        emit failed({});
        return;
    }
    QNetworkRequest request(url_);
    // With this policy Qt waits at each redirect until redirectAllowed is emitted, which gives the
    // handler below its say before the next request goes out.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkReply* reply = options_.network()->get(request);
    reply_ = reply;
    body_.clear();
    connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl& target) {
        // Only to http(s), and never from https down to plain http.
        const bool downgrade = reply->url().scheme().toLower() == u"https" && target.scheme().toLower() == u"http";
        if (isFetchable(target) && !downgrade)
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    // Ends an announced oversize download before its body arrives. The header can be absent or
    // wrong, so readyRead counts the bytes as well.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != reply_) return;
        // Reads at most one byte beyond the limit, enough to tell a body that is too long from one
        // that fits exactly. With a limit of 10 and 8 bytes held, up to 3 more are read.
        body_ += reply->read(kMaxBytes + 1 - body_.size());
        if (body_.size() > kMaxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] { finished(reply, generation); });
}

void RemotePictureLoader::finished(QNetworkReply* reply, quint64 generation) {
    // Comes before the generation check so that an outdated reply is deleted too.
    reply->deleteLater();
    if (generation != generation_ || reply != reply_) return;
    reply_ = nullptr;
    // Fetches what arrived after the last readyRead, under the same one-byte-over limit.
    if (reply->isReadable() && body_.size() <= kMaxBytes) body_ += reply->read(kMaxBytes + 1 - body_.size());
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.toInt();
    QByteArray data = std::move(body_);
    body_.clear();
    if (data.size() > kMaxBytes) {
        emit failed(reply->errorString());
        return;
    }
    // With this option a 404 answer that carries an image is still decoded; without it the status
    // must be 200 to 299 and the reply free of errors.
    if (options_.decodesErrorAnswers) {
        // Any HTTP answer is read as a picture; only a missing answer fails here.
        if (!statusAttribute.isValid() && reply->error() != QNetworkReply::NoError) {
            emit failed(reply->errorString());
            return;
        }
    } else if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        emit failed(reply->error() != QNetworkReply::NoError ? reply->errorString() : QString());
        return;
    }
    decoding_ = new QFutureWatcher<std::optional<QImage>>(this);
    auto* watcher = decoding_;
    // Connected before setFuture() so that a quick decode cannot finish unnoticed. The lambda
    // holds its own watcher pointer, because decoding_ may belong to a later load by the time it
    // runs.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (watcher == decoding_) decoding_ = nullptr;
        if (generation != generation_) return;
        std::optional<QImage> picture = watcher->future().result();
        if (picture)
            emit loaded(*picture);
        else
            emit failed({});
    });
    // The task gets copies of the decoder and the data, so a later load() can replace decode_
    // while it runs. The decoder runs on a pool thread and must not touch items.
    watcher->setFuture(QtConcurrent::run(decode_, data));
}

void RemotePictureLoader::cancel() {
    ++generation_; // whatever is queued or decoding for earlier loads no longer counts
    if (reply_) {
        QNetworkReply* reply = reply_;
        // Cleared before abort(), which can emit finished while this function is still running.
        reply_ = nullptr;
        // The answer goes nowhere; the reply deletes itself when it ends.
        disconnect(reply, nullptr, this, nullptr);
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        // A reply that has already finished will not emit the signal again, so the connection
        // above would not delete it.
        if (reply->isFinished()) reply->deleteLater();
        else if (options_.abortsDropped) reply->abort();
    }
    body_.clear();
    if (decoding_) {
        // The decode finishes on its worker; its result goes nowhere.
        disconnect(decoding_, nullptr, this, nullptr);
        decoding_->deleteLater();
        decoding_ = nullptr;
    }
}

// The network manager is reached through a callback that start() calls for each load, because
// qmlEngine() does not know the item yet during construction.
RemotePicture::RemotePicture(QQuickItem* parent)
    : QQuickPaintedItem(parent),
      loader_({.network = [this] { return network(); }, .decodesErrorAnswers = false, .abortsDropped = true}) {
    setAntialiasing(true);
    connect(&loader_, &RemotePictureLoader::loaded, this,
            [this](const QImage& picture) { setState(Status::Loaded, picture); });
    connect(&loader_, &RemotePictureLoader::failed, this, [this] { setState(Status::Failed); });
}

RemotePicture::~RemotePicture() = default;

// Runs on a worker thread, hence static and working on its argument alone. Pictures above the
// limits are refused or scaled down before they reach the item.
std::optional<QImage> RemotePicture::decode(const QByteArray& data) {
    if (data.isEmpty() || data.size() > kMaxBytes) return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file. The size read below is the unrotated one, which
    // does no harm since both sides share one limit.
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    const QSize size = reader.size();
    if (size.isValid()) {
        // The size comes from the header, so a huge picture is refused before its pixels are
        // decoded. The 64-bit product matters: 50000 × 50000 does not fit in 32 bits.
        if (size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels) return std::nullopt;
        // Scaling while reading saves the full-size image. If the limit were 100, a 1000 × 2
        // picture would shrink to 100 × 0, so each side is held at one pixel or more.
        if (size.width() > kMaxSide || size.height() > kMaxSide)
            reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // A format that could not report its size up front is scaled afterwards.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Covers the frame and centres the overhang: a 200 × 100 picture in a 100 × 100 frame keeps its
// size and starts at x = -50. paint() clips what sticks out.
QRectF RemotePicture::fillRect(QSizeF picture, QSizeF frame) {
    if (picture.isEmpty() || frame.isEmpty()) return {};
    const QSizeF scaled = picture.scaled(frame, Qt::KeepAspectRatioByExpanding);
    return {(frame.width() - scaled.width()) / 2, (frame.height() - scaled.height()) / 2, scaled.width(),
            scaled.height()};
}

void RemotePicture::setFallbackNetworkManager(QNetworkAccessManager* manager) { fallbackManager = manager; }

// The QML engine's manager comes first. The shared fallback is created on demand and belongs to
// the application object.
QNetworkAccessManager* RemotePicture::network() {
    if (QQmlEngine* engine = qmlEngine(this)) {
        if (QNetworkAccessManager* manager = engine->networkAccessManager()) return manager;
    }
    if (!fallbackManager) fallbackManager = new QNetworkAccessManager(QCoreApplication::instance());
    return fallbackManager;
}

void RemotePicture::setUrl(const QUrl& url) {
    if (url == url_) return;
    url_ = url;
    emit urlChanged();
    restart();
}

void RemotePicture::setCircular(bool circular) {
    if (circular == circular_) return;
    circular_ = circular;
    emit circularChanged();
    update();
}

void RemotePicture::componentComplete() {
    // The base call marks the item as complete, which restart() tests, so it has to come first.
    QQuickPaintedItem::componentComplete();
    restart();
}

void RemotePicture::restart() {
    // Addresses set while QML is still creating the item wait for componentComplete(), which
    // starts one load for the final value.
    if (!isComponentComplete()) return;
    // Cancelled even when the new address is not fetchable; otherwise the previous picture could
    // still arrive and replace the new status.
    loader_.cancel();
    if (!isFetchable(url_)) {
        // Nothing to load, or an address that is never requested.
        setState(url_.isEmpty() ? Status::None : Status::Failed);
        return;
    }
    setState(Status::Loading);
    loader_.load(url_, &RemotePicture::decode);
}

void RemotePicture::setState(Status status, QImage picture) {
    // Repeating a status without a picture on either side stays silent, while a new picture under
    // the same status is still announced.
    if (status == status_ && picture.isNull() && picture_.isNull()) return;
    status_ = status;
    // Status and picture are both in place before the signal, so its handlers see a matching pair.
    picture_ = std::move(picture);
    emit statusChanged();
    update();
}

void RemotePicture::paint(QPainter* painter) {
    if (picture_.isNull()) return;
    const QRectF frame(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (circular_) {
        QPainterPath circle;
        // Follows the item's bounds, so an item that is not square gets an ellipse.
        circle.addEllipse(frame);
        painter->setClipPath(circle);
    } else {
        painter->setClipRect(frame);
    }
    painter->drawImage(fillRect(picture_.size(), frame.size()), picture_);
}

} // namespace zarid
