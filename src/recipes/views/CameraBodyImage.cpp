/*
 * Paints the source model's current picture and repaints when the model's status, the fill mode or
 * the alignment changes. The item keeps no copy of the picture: paint() reads it from the source
 * each time and lets placement() work out the target.
 */
#include "recipes/views/CameraBodyImage.hpp"

#include <QPainter>

namespace zarid {

CameraBodyImage::CameraBodyImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // A filled picture never spills out of the frame.
    setClip(true);
}

void CameraBodyImage::setSource(CameraBodyPictureModel* source) {
    if (source == source_) return;
    // Without this the former source would go on triggering repaints here.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &CameraBodyPictureModel::statusChanged, this, [this] {
            emit pictureChanged();
            update();
        });
    }
    emit sourceChanged();
    // hasPicture depends on the source, so a new source may change it too.
    emit pictureChanged();
    update();
}

void CameraBodyImage::setFillMode(FillMode mode) {
    if (mode == fillMode_) return;
    fillMode_ = mode;
    emit fillModeChanged();
    update();
}

void CameraBodyImage::setVerticalAlignment(int alignment) {
    if (alignment == verticalAlignment_) return;
    verticalAlignment_ = alignment;
    emit fillModeChanged();
    update();
}

// A 200x100 picture in a 100x100 frame: Fit gives 100x50 at (0, 25), or at (0, 50) with
// AlignBottom; Fill gives 200x100 at (-50, 0), and the clip cuts off both sides. An empty picture
// or frame gives an empty rectangle, which paint() skips.
QRectF CameraBodyImage::placement(QSizeF picture, QSizeF frame, FillMode mode, int verticalAlignment) {
    if (picture.isEmpty() || frame.isEmpty()) return {};
    const QSizeF scaled =
        picture.scaled(frame, mode == Fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const qreal x = (frame.width() - scaled.width()) / 2;
    qreal y = (frame.height() - scaled.height()) / 2;
    if (verticalAlignment & Qt::AlignTop) y = 0;
    if (verticalAlignment & Qt::AlignBottom) y = frame.height() - scaled.height();
    return {QPointF(x, y), scaled};
}

void CameraBodyImage::paint(QPainter* painter) {
    if (!hasPicture()) return;
    const QImage& picture = source_->picture();
    const QRectF target = placement(picture.size(), size(), fillMode_, verticalAlignment_);
    if (target.isEmpty()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, picture);
}

} // namespace zarid
