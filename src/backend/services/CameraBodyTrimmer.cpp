#include "backend/services/CameraBodyTrimmer.hpp"

#include <string>

#include "core/Log.hpp"

namespace zarid::CameraBodyTrimmer {

namespace {
constexpr const char* kCameraBodyTrimmerCategory = "CameraBodyTrimmer";
constexpr int kVisibleAlpha = 8; // alpha 0..8 counts as transparent
} // namespace

std::optional<QImage> trim(const QImage& image) {
    const int width = image.width(), height = image.height();
    if (width < 1 || height < 1) {
        log::error(kCameraBodyTrimmerCategory, "trim skipped: zero-sized image " + std::to_string(width) + "x" + std::to_string(height));
        return std::nullopt;
    }
    // The alpha of every pixel, premultiplied RGBA as drawn into sRGB.
    const QImage analysis = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (analysis.isNull()) {
        log::error(kCameraBodyTrimmerCategory, "trim failed: could not create RGBA analysis context");
        return std::nullopt;
    }
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        const uchar* row = analysis.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (row[4 * x + 3] > kVisibleAlpha) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0) {
        log::error(kCameraBodyTrimmerCategory, "trim failed: image is fully transparent");
        return std::nullopt;
    }
    // The source itself is cropped, not the analysis copy.
    QImage cropped = image.copy(minX, minY, maxX - minX + 1, maxY - minY + 1);
    if (cropped.isNull()) {
        log::error(kCameraBodyTrimmerCategory, "trim failed: cropping returned nil");
        return std::nullopt;
    }
    return cropped;
}

} // namespace zarid::CameraBodyTrimmer
