/*
 * Wraps decoded pixels, an optional colour transform and an identity into a value that copies
 * cheaply, since copies share the pixels. A QImage is first copied into an RGBA buffer and then
 * takes the same route as ready-made pixels, so identities are handed out in one place. The way
 * back to QImage either lends out the shared buffer or converts it row by row to sRGB.
 */
#include "templates/engine/CardImage.hpp"

#include <atomic>
#include <cstring>
#include <vector>

#include "editor/SrgbTransfer.hpp"

namespace zarid {

namespace {
// Starts at 1 because id 0 belongs to null images; atomic, so images made on different threads
// never share an id.
std::atomic<std::uint64_t> nextId{1};
} // namespace

CardImage CardImage::fromRgba8(std::shared_ptr<const Rgba8Image> pixels,
                               std::shared_ptr<const IccColorTransform> colorSpace) {
    CardImage image;
    if (!pixels || pixels->isEmpty()) return image;
    image.pixels_ = std::move(pixels);
    image.colorSpace_ = std::move(colorSpace);
    image.id_ = nextId.fetch_add(1);
    return image;
}

CardImage CardImage::fromQImage(const QImage& source) {
    if (source.isNull()) return {};
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    auto pixels = std::make_shared<Rgba8Image>(rgba.width(), rgba.height());
    // Copied row by row, as the two buffers may pad their rows differently.
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(pixels->row(y), rgba.constScanLine(y), std::size_t(rgba.width()) * 4);
    return fromRgba8(std::move(pixels));
}

QImage CardImage::toQImage() const {
    if (isNull()) return {};
    const Rgba8Image& p = *pixels_;
    if (!colorSpace_) {
        // Keeps the pixels alive as long as the QImage.
        auto* keep = new std::shared_ptr<const Rgba8Image>(pixels_);
        return QImage(p.row(0), p.width(), p.height(), int(p.stride()), QImage::Format_RGBA8888,
                      [](void* k) { delete static_cast<std::shared_ptr<const Rgba8Image>*>(k); }, keep);
    }
    QImage out(p.width(), p.height(), QImage::Format_RGBA8888);
    std::vector<float> row(std::size_t(p.width()) * 4);
    for (int y = 0; y < p.height(); ++y) {
        // The transform yields linear light, so the sRGB curve must be applied before rounding to
        // 8 bits.
        colorSpace_->toLinear(p.row(y), row.data(), p.width());
        srgb::encodeRow(row.data(), p.width());
        srgb::quantizeRow8(row.data(), out.scanLine(y), p.width());
    }
    return out;
}

} // namespace zarid
