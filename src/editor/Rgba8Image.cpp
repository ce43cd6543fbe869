/*
 * Builds 8-bit bitmaps zeroed, unwritten or copied from a view, on buffers that come from
 * PixelMemory when big and the heap otherwise.
 */
#include "editor/Rgba8Image.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "editor/PixelMemory.hpp"

namespace zarid {

namespace detail {

void* allocatePixels(std::size_t bytes, bool zeroed) {
    if (bytes >= PixelMemory::kMapFrom) return zeroed ? PixelMemory::map(bytes) : PixelMemory::take(bytes);
    // At least one byte is requested, since a null result for size 0 would throw here.
    void* p = zeroed ? std::calloc(std::max<std::size_t>(bytes, 1), 1) : std::malloc(std::max<std::size_t>(bytes, 1));
    if (!p) throw std::bad_alloc();
    return p;
}

void freePixels(void* data, std::size_t bytes) noexcept {
    // The size alone picks the deallocator, so it must equal the size allocated.
    if (bytes >= PixelMemory::kMapFrom) PixelMemory::release(data);
    else std::free(data);
}

} // namespace detail

Rgba8Image::Rgba8Image(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(std::size_t(width_) * std::size_t(height_) * 4) {} // zeroed by the allocator

Rgba8Image Rgba8Image::uninitialized(int width, int height) {
    Rgba8Image image;
    image.width_ = std::max(width, 0);
    image.height_ = std::max(height, 0);
    // Allocators compare equal, so this assignment takes over the buffer without copying; the
    // image's own allocator still zeroes later allocations.
    image.pixels_ = PixelBytes(std::size_t(image.width_) * std::size_t(image.height_) * 4,
                               PixelAllocator<std::uint8_t>(false));
    return image;
}

Rgba8Image Rgba8Image::copyOf(Rgba8View view) {
    Rgba8Image image = uninitialized(view.width, view.height);
    // Row by row, because the view's stride may exceed width * 4.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.row(y), view.row(y), std::size_t(image.width()) * 4);
    return image;
}

} // namespace zarid
