#include "recipes/views/CameraBodyPictureModel.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

#include "backend/StoragePaths.hpp"
#include "backend/services/BackendConfig.hpp"
#include "backend/services/CameraBodyTrimmer.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr const char* kCategory = "CameraDisplayPill";

std::mutex defaultBaseMutex;
std::optional<QUrl> defaultBase;

// One network access manager for every picture, on the GUI thread.
QNetworkAccessManager& network() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

} // namespace

CameraBodyPictureModel::CameraBodyPictureModel(QObject* parent) : QObject(parent) {}

CameraBodyPictureModel::~CameraBodyPictureModel() { cancelRunning(); }

QUrl CameraBodyPictureModel::defaultBaseURL() {
    std::lock_guard lock(defaultBaseMutex);
    if (!defaultBase) {
        QSettings settings;
        QString error;
        const auto config = BackendConfig::load(settings, &error);
        defaultBase = config ? config->baseURL : QUrl(QString::fromLatin1(BackendConfig::kDefaultBaseURL));
    }
    return *defaultBase;
}

void CameraBodyPictureModel::setDefaultBaseURL(const QUrl& url) {
    std::lock_guard lock(defaultBaseMutex);
    defaultBase = url;
}

std::optional<QUrl> CameraBodyPictureModel::addressFor(const QUrl& baseURL, const QString& slug, const QString& color,
                                                       const QString& size) {
    const auto rawSize = CameraBodyPath::sizeFromRaw(size.toStdString());
    if (!rawSize || slug.isEmpty() || !baseURL.isValid()) return std::nullopt;
    const auto text = CameraBodyPath::url(baseURL.toString(QUrl::FullyEncoded).toStdString(), slug.toStdString(),
                                          color.toStdString(), *rawSize);
    if (!text) return std::nullopt;
    const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<QImage> CameraBodyPictureModel::decode(const QByteArray& data, bool trims, const QString& fileName) {
    QImage image;
    if (data.isEmpty() || !image.loadFromData(data) || image.isNull()) {
        log::error(kCategory, "decode failed for " + fileName.toStdString());
        return std::nullopt;
    }
    // The trimmer logs its own line when it finds nothing to show.
    if (trims) return CameraBodyTrimmer::trim(image);
    return image;
}

void CameraBodyPictureModel::setBodySlug(const QString& slug) {
    if (slug == bodySlug_) return;
    bodySlug_ = slug;
    emit bodySlugChanged();
    inputsChanged();
}

void CameraBodyPictureModel::setColor(const QString& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged();
    inputsChanged();
}

void CameraBodyPictureModel::setSize(const QString& size) {
    if (size == size_) return;
    size_ = size;
    emit sizeChanged();
    inputsChanged();
}

void CameraBodyPictureModel::setTrims(bool trims) {
    if (trims == trims_) return;
    trims_ = trims;
    emit trimsChanged();
    // The same address drawn differently: load it again.
    if (!constructing_ && !address_.isEmpty()) {
        address_ = QUrl();
        inputsChanged();
    }
}

void CameraBodyPictureModel::setBaseURL(const QUrl& url) {
    if (url == baseURL_) return;
    baseURL_ = url;
    emit baseURLChanged();
    inputsChanged();
}

void CameraBodyPictureModel::classBegin() { constructing_ = true; }

void CameraBodyPictureModel::componentComplete() {
    constructing_ = false;
    inputsChanged();
}

void CameraBodyPictureModel::inputsChanged() {
    if (constructing_) return;
    const auto address = addressFor(baseURL_.isEmpty() ? defaultBaseURL() : baseURL_, bodySlug_, color_, size_);
    const QUrl next = address.value_or(QUrl());
    if (next == address_) return;

    // A new address: whatever runs for the old one no longer counts.
    ++generation_;
    cancelRunning();
    address_ = next;
    emit addressChanged();
    if (next.isEmpty()) {
        setState(Status::None);
        return;
    }
    setState(Status::Loading);
    // Several inputs set in one go (slug and colour) start one download.
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this, [this, generation] { start(generation); }, Qt::QueuedConnection);
}

void CameraBodyPictureModel::start(quint64 generation) {
    if (generation != generation_ || address_.isEmpty()) return;
    QNetworkRequest request(address_);
    QNetworkReply* reply = network().get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] { replyFinished(reply, generation); });
}

void CameraBodyPictureModel::replyFinished(QNetworkReply* reply, quint64 generation) {
    reply->deleteLater();
    if (generation != generation_) return;
    reply_ = nullptr;
    const QString fileName = address_.fileName();
    // Any HTTP answer is read as a picture (an error page fails to decode);
    // only a missing answer is a load failure.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!answered && reply->error() != QNetworkReply::NoError) {
        log::error(kCategory, "load failed for " + fileName.toStdString() + ": " + reply->errorString().toStdString());
        setState(Status::Failed);
        return;
    }
    const QByteArray data = reply->readAll();
    decoding_ = new QFutureWatcher<std::optional<QImage>>(this);
    auto* watcher = decoding_;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (watcher == decoding_) decoding_ = nullptr;
        if (generation != generation_) return;
        decoded(generation, watcher->future().result());
    });
    watcher->setFuture(QtConcurrent::run(&CameraBodyPictureModel::decode, data, trims_, fileName));
}

void CameraBodyPictureModel::decoded(quint64 generation, std::optional<QImage> picture) {
    if (generation != generation_) return;
    if (picture)
        setState(Status::Loaded, std::move(*picture));
    else
        setState(Status::Failed);
}

void CameraBodyPictureModel::cancelRunning() {
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        // Left to finish on its own (aborting a reply whose answer is already
        // on its way trips Qt's network code); it deletes itself and its
        // answer goes nowhere.
        disconnect(reply, nullptr, this, nullptr);
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        if (reply->isFinished()) reply->deleteLater();
    }
    if (decoding_) {
        // The decode finishes on its worker; its result goes nowhere.
        disconnect(decoding_, nullptr, this, nullptr);
        decoding_->deleteLater();
        decoding_ = nullptr;
    }
}

void CameraBodyPictureModel::setState(Status status, QImage picture) {
    if (status == status_ && picture.isNull() && picture_.isNull()) return;
    status_ = status;
    picture_ = std::move(picture);
    emit statusChanged();
}

} // namespace zarid
