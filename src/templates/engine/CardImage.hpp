#pragma once
// A photo as cards draw it: shared, immutable 8-bit RGBA pixels with their
// colour space (none for sRGB) and an identity that keys the photo cache.
#include <QImage>

#include <cstdint>
#include <memory>

#include "editor/IccColorTransform.hpp"
#include "editor/Rgba8Image.hpp"

namespace zarid {

class CardImage {
public:
    CardImage() = default;
    // Takes the pixels as they are (no copy); each call gives a new identity.
    static CardImage fromRgba8(std::shared_ptr<const Rgba8Image> pixels,
                               std::shared_ptr<const IccColorTransform> colorSpace = nullptr);
    // Copies a QImage (taken as sRGB) into RGBA pixels.
    static CardImage fromQImage(const QImage& image);

    bool isNull() const { return !pixels_ || pixels_->isEmpty(); }
    int width() const { return pixels_ ? pixels_->width() : 0; }
    int height() const { return pixels_ ? pixels_->height() : 0; }
    std::uint64_t id() const { return id_; }
    const std::shared_ptr<const Rgba8Image>& pixels() const { return pixels_; }
    const std::shared_ptr<const IccColorTransform>& colorSpace() const { return colorSpace_; }
    // The pixels in sRGB as a QImage (shares them when already sRGB).
    QImage toQImage() const;

    bool operator==(const CardImage& other) const { return id_ == other.id_ && pixels_ == other.pixels_; }

private:
    std::shared_ptr<const Rgba8Image> pixels_;
    std::shared_ptr<const IccColorTransform> colorSpace_;
    std::uint64_t id_ = 0;
};

} // namespace zarid
