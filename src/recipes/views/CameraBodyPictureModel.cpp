/*
 * Turns slug, colour, size and base address into one picture address and keeps status and picture
 * in step with it. Each setter stores its value and calls inputsChanged(), which starts a load
 * only when the resulting address differs from address_. The loader's loaded and failed signals
 * come back into setState(), the one place where status_ and picture_ change. The default base
 * address is shared by the whole process and guarded by its own mutex.
 */
#include "recipes/views/CameraBodyPictureModel.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>

#include <mutex>

#include "backend/StoragePaths.hpp"
#include "backend/services/BackendConfig.hpp"
#include "backend/services/CameraBodyTrimmer.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr const char* kCameraBodyPictureModelCategory = "CameraDisplayPill";

std::mutex defaultBaseMutex;
// Empty until it is first read or set; touch it only with defaultBaseMutex held.
std::optional<QUrl> defaultBase;

// One network access manager for every picture, on the GUI thread.
QNetworkAccessManager& network() {
    // The manager belongs to the application object and is deleted with it. The QPointer then
    // turns null, so a later call makes a new one and does not return a dangling reference.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

} // namespace

CameraBodyPictureModel::CameraBodyPictureModel(QObject* parent)
    // Any HTTP answer is read as a picture (an error page fails to decode).
    // A dropped download is left to finish on its own: aborting a reply whose
    // answer is already on its way trips Qt's network code.
    : QObject(parent),
      loader_({.network = [] { return &network(); }, .decodesErrorAnswers = true, .abortsDropped = false}) {
    connect(&loader_, &RemotePictureLoader::loaded, this,
            [this](const QImage& picture) { setState(Status::Loaded, picture); });
    connect(&loader_, &RemotePictureLoader::failed, this, [this](const QString& networkError) {
        // Data that arrived but is not a picture is logged by decode(), so only network errors
        // need a line here.
        if (!networkError.isEmpty())
            log::error(kCameraBodyPictureModelCategory,
                       "load failed for " + address_.fileName().toStdString() + ": " + networkError.toStdString());
        setState(Status::Failed);
    });
}

CameraBodyPictureModel::~CameraBodyPictureModel() = default;

// The configuration is read on the first call only, and the result is kept; when it cannot be
// loaded, the built-in address is used. A setDefaultBaseURL() made earlier means the configuration
// is not read here at all.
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

// Gives nothing for an unknown size, an empty slug, an invalid base address (an empty QUrl counts
// as invalid), or a result that fails strict parsing. The colour is not checked here but left to
// CameraBodyPath::url().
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
        log::error(kCameraBodyPictureModelCategory, "decode failed for " + fileName.toStdString());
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
        // inputsChanged() returns early for an unchanged address, so the stored one is cleared to
        // force the reload. addressChanged is therefore emitted although the address ends up the
        // same.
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

// QML calls this before it sets the properties and componentComplete() after, so the setters in
// between only store their values and one load starts at the end. A model made in C++ skips both
// calls, and its setters act at once.
void CameraBodyPictureModel::classBegin() { constructing_ = true; }

void CameraBodyPictureModel::componentComplete() {
    constructing_ = false;
    inputsChanged();
}

void CameraBodyPictureModel::inputsChanged() {
    if (constructing_) return;
    const auto address = addressFor(baseURL_.isEmpty() ? defaultBaseURL() : baseURL_, bodySlug_, color_, size_);
    // No address is kept as an empty QUrl, which equals the initial address_, so incomplete inputs
    // on a new model emit nothing.
    const QUrl next = address.value_or(QUrl());
    if (next == address_) return;

    // A new address: whatever runs for the old one no longer counts.
    loader_.cancel();
    // Set before the load starts, because the failure log line takes its file name from address_.
    address_ = next;
    emit addressChanged();
    if (next.isEmpty()) {
        setState(Status::None);
        return;
    }
    // Also clears the old picture, so the former colour is not shown while the new one loads.
    setState(Status::Loading);
    // Several inputs set in one go (slug and colour) start one download.
    loader_.load(next, [trims = trims_, fileName = next.fileName()](const QByteArray& data) {
        // Works on copies of trims and the file name, since it runs on a worker thread where the
        // members must not be read.
        return decode(data, trims, fileName);
    });
}

// Both members are set before the signal, because status, picture and showsFallback all notify
// through statusChanged.
void CameraBodyPictureModel::setState(Status status, QImage picture) {
    // Pictures are not compared: with a picture on either side the signal is emitted even if the
    // status stays the same.
    if (status == status_ && picture.isNull() && picture_.isNull()) return;
    status_ = status;
    picture_ = std::move(picture);
    emit statusChanged();
}

} // namespace zarid
