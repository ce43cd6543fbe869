#pragma once
// A decoded thumbnail: 8-bit RGBA, rows packed (stride = width * 4), in sRGB.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarid {

struct ThumbnailImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false; // false: the fourth byte of every pixel is 255
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
    // What the memory cache charges for it: width x height x 4 bytes.
    std::size_t cost() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; }
    std::uint8_t* row(int y) { return pixels.data() + stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* row(int y) const { return pixels.data() + stride() * static_cast<std::size_t>(y); }

    static ThumbnailImage allocate(int w, int h, bool alpha = false)
    {
        ThumbnailImage image;
        image.width = w;
        image.height = h;
        image.hasAlpha = alpha;
        image.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255);
        return image;
    }
};

} // namespace zarid
