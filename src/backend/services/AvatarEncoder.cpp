/*
 * Draws a picture onto a square, opaque canvas and returns it as JPEG bytes held in memory,
 * throwing Error when there is no picture, no canvas or no encoded result.
 */
#include "backend/services/AvatarEncoder.hpp"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>

#include "core/Log.hpp"

namespace zarid::AvatarEncoder {

QByteArray encode(const QImage& picture) {
    constexpr int kSide = 512;
    if (picture.isNull()) {
        log::error("AvatarEncoder", "CGContext allocation failed for 512x512");
        throw Error(Error::Case::contextFailed);
    }
    QImage source = picture;
    // A picture without a colour space is drawn with its values unchanged.
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb))
        source.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    QImage canvas(kSide, kSide, QImage::Format_RGB32);
    if (canvas.isNull()) {
        log::error("AvatarEncoder", "CGContext allocation failed for 512x512");
        throw Error(Error::Case::contextFailed);
    }
    // Transparent parts of the picture end up black, as the canvas has no alpha.
    canvas.fill(Qt::black);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, kSide, kSide), source); // both axes independently
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(canvas.convertToFormat(QImage::Format_RGB888))) {
        log::error("AvatarEncoder", "CGImageDestinationFinalize returned false");
        throw Error(Error::Case::encodeFailed);
    }
    return bytes;
}

} // namespace zarid::AvatarEncoder
