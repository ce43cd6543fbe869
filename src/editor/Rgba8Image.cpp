#include "editor/Rgba8Image.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "editor/PixelMemory.hpp"

namespace zarid {

namespace detail {

void* allocateZeroedPixels(std::size_t bytes) {
    if (bytes >= PixelMemory::kMapFrom) return PixelMemory::map(bytes);
    void* p = std::calloc(std::max<std::size_t>(bytes, 1), 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void freePixels(void* data, std::size_t bytes) noexcept {
    if (bytes >= PixelMemory::kMapFrom) PixelMemory::unmap(data, bytes);
    else std::free(data);
}

} // namespace detail

Rgba8Image::Rgba8Image(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(std::size_t(width_) * std::size_t(height_) * 4) {} // zeroed by the allocator

Rgba8Image Rgba8Image::copyOf(Rgba8View view) {
    Rgba8Image image(view.width, view.height);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.row(y), view.row(y), std::size_t(image.width()) * 4);
    return image;
}

} // namespace zarid
