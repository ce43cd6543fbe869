#include "editor/Rgba8Image.hpp"

#include <algorithm>
#include <cstring>

namespace zarid {

Rgba8Image::Rgba8Image(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(std::size_t(width_) * std::size_t(height_) * 4, 0) {}

Rgba8Image Rgba8Image::copyOf(Rgba8View view) {
    Rgba8Image image(view.width, view.height);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.row(y), view.row(y), std::size_t(image.width()) * 4);
    return image;
}

} // namespace zarid
