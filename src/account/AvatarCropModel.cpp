/*
 * Decodes a picked image on a worker thread, tracks its zoom and offset under the circle, and cuts
 * out the square that the circle covers. A new source resets the geometry and starts a decode,
 * whose result comes back through the event loop into finishLoad. Gestures then change the live
 * values, clamped by the static arithmetic, and their ends commit them. The cut maps those values
 * back to pixels of the decoded image. A generation counter ties each decode to the source that
 * started it. The second class paints the decoded picture and repaints when it changes.
 */
#include "AvatarCropModel.hpp"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "core/Log.hpp"
#include "library/ThumbnailDecoding.hpp"
#include "library/services/ThumbnailDecoder.hpp"

namespace zarid {

namespace {

constexpr char kCategory[] = "AvatarCropView";
// Rounding noise of the point-to-pixel arithmetic must not widen a cut by a pixel.
constexpr qreal kEpsilon = 1e-6;

} // namespace

const QString AvatarCropModel::kUnreadableMessage =
    QStringLiteral("Can't read this image — it may be corrupted or in an unsupported format.");
const QString AvatarCropModel::kDecodeFailedMessage = QStringLiteral("Can't decode this image for cropping.");
const QString AvatarCropModel::kCropFailedMessage = QStringLiteral("Couldn't crop the image — please try again.");

// A 2048 by 1536 picture gives 360 / 1536 = 0.234375 points per pixel. The floor of 1 avoids a
// division by zero for an empty size.
qreal AvatarCropModel::fitFactor(QSize image) {
    return kDiameter / std::max(1, std::min(image.width(), image.height()));
}

// Half of what sticks out beyond the circle on each axis. A 2048 by 1536 picture is shown 480 by
// 360 points at zoom 1, so it may move 60 points sideways and none vertically; at zoom 2 the
// bounds are 300 and 180.
QSizeF AvatarCropModel::offsetBound(QSize image, qreal scale) {
    const qreal f = fitFactor(image);
    return {std::max<qreal>(0, (image.width() * f * scale - kDiameter) / 2),
            std::max<qreal>(0, (image.height() * f * scale - kDiameter) / 2)};
}

QPointF AvatarCropModel::clampOffset(QSize image, QPointF offset, qreal scale) {
    const QSizeF b = offsetBound(image, scale);
    return {std::min(b.width(), std::max(offset.x(), -b.width())), std::min(b.height(), std::max(offset.y(), -b.height()))};
}

// k is image pixels per point at zoom 1. The offset is subtracted because moving the picture right
// brings its left part under the circle. For 2048 by 1536 at zoom 2, centred, the square starts at
// (640, 384) with side 768; at zoom 1 with offset (60, 0) it starts at (0, 0) with side 1536. The
// image must not be empty, since its width is a divisor.
QRectF AvatarCropModel::circleSquare(QSize image, QPointF offset, qreal scale) {
    const qreal w = image.width();
    const qreal h = image.height();
    const qreal f = fitFactor(image);
    const qreal k = w / (f * w);
    const qreal r = kDiameter / 2;
    return {k * (w * f / 2 - offset.x() / scale - r / scale), k * (h * f / 2 - offset.y() / scale - r / scale),
            k * kDiameter / scale, k * kDiameter / scale};
}

QRect AvatarCropModel::integralCut(QRectF square, QSize image) {
    const int left = int(std::floor(square.left() + kEpsilon));
    const int top = int(std::floor(square.top() + kEpsilon));
    const int right = int(std::ceil(square.left() + square.width() - kEpsilon));
    const int bottom = int(std::ceil(square.top() + square.height() - kEpsilon));
    return QRect(left, top, right - left, bottom - top).intersected(QRect(QPoint(0, 0), image));
}

// Runs on a pool thread, so it is static and works only from the path. The string alternative of
// the result is the failure message.
std::variant<QImage, QString> AvatarCropModel::decodeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return kUnreadableMessage;
    // JPEG, what cameras write, decodes at the largest DCT scale (an eighth
    // step) within kMaxSide, with no resampling pass, oriented and in sRGB; a
    // header whose reduced decode would pass the allocation limit is refused
    // before any pixel.
    if (file.size() <= kMaxJpegBytes && file.peek(2) == QByteArray("\xff\xd8", 2)) {
        const QByteArray all = file.readAll();
        const std::string_view view(all.constData(), std::size_t(all.size()));
        if (const auto info = readJpegInfo(view)) {
            const int num = jpegEighthsWithin(std::max(info->width, info->height), kMaxSide);
            // Four bytes per pixel at the reduced size: 4000 by 3000 with num = 4 needs 2000 *
            // 1500 * 4 = 12,000,000 bytes. The product is taken in floating point, so large
            // dimensions cannot overflow an int.
            const qreal bytesNeeded = std::ceil(info->width * num / 8.0) * std::ceil(info->height * num / 8.0) * 4;
            if (bytesNeeded > qreal(kAllocationLimitMB) * 1024 * 1024) return kDecodeFailedMessage;
            if (auto decoded = decodeJpegWithinLongSide(view, kMaxSide)) return toQImage(std::move(*decoded));
            return kDecodeFailedMessage;
        }
        // The header could not be used, and reading the whole file left the position at its end;
        // the generic reader has to start from the first byte.
        file.seek(0);
    }
    // Every other type through Qt's readers, scaled before its pixels are read where the format allows.
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    const QSize size = reader.size();
    // The size reported here is the one before rotation, but the limit is the same for both sides,
    // so orientation does not affect it. A 10000 by 2 picture would scale to a height of 0, hence
    // the minimum of one pixel.
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
        reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) return kDecodeFailedMessage;
    // A format that could not tell its size up front is scaled afterwards.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QStringList AvatarCropModel::nameFilters() {
    QStringList patterns;
    // Some choosers match case-sensitively, and cameras write upper-case names.
    for (const QByteArray& suffix : QImageReader::supportedImageFormats()) {
        const QString s = QString::fromLatin1(suffix);
        patterns << QStringLiteral("*.") + s.toLower() << QStringLiteral("*.") + s.toUpper();
    }
    patterns.removeDuplicates();
    return {QStringLiteral("Images (%1)").arg(patterns.join(u' '))};
}

AvatarCropModel::AvatarCropModel(QObject* parent) : QObject(parent) {}

AvatarCropModel::~AvatarCropModel() = default;

void AvatarCropModel::setSourceURL(const QUrl& url) {
    // Setting the same URL again starts no new decode, even after a failed one.
    if (url == sourceURL_) return;
    sourceURL_ = url;
    emit sourceURLChanged();
    startLoad();
}

void AvatarCropModel::startLoad() {
    // Makes results of earlier decodes stale. They are not cancelled; they run to their end and
    // are dropped when the generations are compared.
    const quint64 generation = ++generation_;
    image_ = {};
    loadError_.clear();
    status_ = Loading;
    setGeometry(1, {}, 1, {});
    emit statusChanged();
    emit imageChanged();
    // A URL that is not a local file gives an empty path, which cannot be opened, so it ends with
    // the unreadable message.
    const QString path = sourceURL_.isLocalFile() ? sourceURL_.toLocalFile() : QString();
    QPointer<AvatarCropModel> self(this);
    // The decode's result reaches the model only while it lives and still shows this source,
    // and always from the event loop: a decode that ends before its continuation is attached
    // (a missing file) would otherwise finish inside this call.
    QtConcurrent::run([path] { return decodeFile(path); })
        .then(this, [self, generation](const std::variant<QImage, QString>& result) {
            if (!self) return;
            QMetaObject::invokeMethod(
                self,
                [self, generation, result] {
                    // Checked in the queued call, since the source may change while that call
                    // waits. If a second pick raises the counter from 1 to 2, the first pick's
                    // result still carries 1 and is ignored.
                    if (self && self->generation_ == generation) self->finishLoad(result);
                },
                Qt::QueuedConnection);
        });
}

void AvatarCropModel::finishLoad(const std::variant<QImage, QString>& result) {
    if (const QString* message = std::get_if<QString>(&result)) {
        log::error(kCategory, "Source image load failed: " + message->toStdString());
        loadError_ = *message;
        status_ = Failed;
    } else {
        image_ = std::get<QImage>(result);
        status_ = Ready;
    }
    emit statusChanged();
    emit imageChanged();
    // The displayed size depends on the image too, so this is needed even though zoom and offset
    // have not changed.
    emit geometryChanged();
}

// Raising the generation keeps a decode still in flight from replacing the given picture.
void AvatarCropModel::setImageForTest(const QImage& image) {
    ++generation_;
    finishLoad(image);
}

QSizeF AvatarCropModel::displayedSize() const {
    if (image_.isNull()) return {};
    const qreal f = fitFactor(image_.size());
    return {image_.width() * f * scale_, image_.height() * f * scale_};
}

void AvatarCropModel::setGeometry(qreal scale, QPointF offset, qreal committedScale, QPointF committedOffset) {
    if (scale == scale_ && offset == offset_ && committedScale == committedScale_ && committedOffset == committedOffset_)
        return;
    scale_ = scale;
    offset_ = offset;
    committedScale_ = committedScale;
    committedOffset_ = committedOffset;
    emit geometryChanged();
}

// Adds to the committed offset, not the live one, because the translation is a total. From a
// committed x of 10, translations of 5 and then 8 give 15 and then 18, within the bound.
void AvatarCropModel::dragChanged(QPointF translation) {
    if (image_.isNull()) return;
    setGeometry(scale_, clampOffset(image_.size(), committedOffset_ + translation, scale_), committedScale_,
                committedOffset_);
}

void AvatarCropModel::dragEnded() { setGeometry(scale_, offset_, committedScale_, offset_); }

// The factor applies to the committed zoom: 2 magnified by 3 gives 6, held to 4. Zooming out
// shrinks the bound, so the live offset is clamped again to keep the circle covered.
void AvatarCropModel::magnifyChanged(qreal magnification) {
    if (image_.isNull() || !std::isfinite(magnification)) return;
    const qreal s = std::min(kMaxScale, std::max(kMinScale, magnification * committedScale_));
    setGeometry(s, clampOffset(image_.size(), offset_, s), committedScale_, committedOffset_);
}

// Commits the offset along with the zoom, since clamping may have moved it during the gesture.
void AvatarCropModel::magnifyEnded() { setGeometry(scale_, offset_, scale_, offset_); }

void AvatarCropModel::resetCrop() { setGeometry(1, {}, 1, {}); }

void AvatarCropModel::confirmCrop() {
    if (image_.isNull()) return;
    const QRect cut = integralCut(circleSquare(image_.size(), offset_, scale_), image_.size());
    if (cut.isEmpty()) {
        log::error(kCategory, QStringLiteral("Crop returned nothing for rect (%1, %2, %3, %4)")
                                  .arg(cut.x()).arg(cut.y()).arg(cut.width()).arg(cut.height()).toStdString());
        image_ = {};
        loadError_ = kCropFailedMessage;
        status_ = Failed;
        emit statusChanged();
        emit imageChanged();
        emit geometryChanged();
        return;
    }
    // The cut keeps the resolution of the decoded picture and is not scaled to the circle's
    // diameter. The copy has its own pixels, independent of the model's image.
    emit cropped(image_.copy(cut));
}

AvatarCropImage::AvatarCropImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setMipmap(true);
}

void AvatarCropImage::setModel(AvatarCropModel* model) {
    if (model == model_) return;
    // Otherwise the previous model would go on causing repaints of this item.
    disconnect(connection_);
    model_ = model;
    if (model_) connection_ = connect(model_, &AvatarCropModel::imageChanged, this, [this] { update(); });
    emit modelChanged();
    update();
}

// Zoom and offset are not read here. The picture fills the item, so whoever lays out the item must
// give it the displayed size and position.
void AvatarCropImage::paint(QPainter* painter) {
    if (!model_ || model_->image().isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), model_->image());
}

} // namespace zarid
