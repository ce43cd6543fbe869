#pragma once
// An 8-bit RGBA bitmap (four bytes a pixel in the order R, G, B, A, rows from
// the top) and non-owning views of one. These are the two ends of the render
// pipeline: sources come in as 8-bit and renders go out as 8-bit.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace zarid {

namespace detail {
void* allocatePixels(std::size_t bytes, bool zeroed);
void freePixels(void* data, std::size_t bytes) noexcept;
} // namespace detail

// Storage of 8-bit pictures: big buffers in mappings of their own
// (PixelMemory), small ones on the heap, zeroed when allocated unless the
// allocator was made for pixels that are all written before they are read
// (`zeroed` false: big buffers then come from PixelMemory's pool).
// Elements added by value initialisation are left as allocated, so a new
// picture starts zeroed without a fill pass over its memory.
template <class T>
struct PixelAllocator {
    using value_type = T;
    bool zeroed = true;
    PixelAllocator() = default;
    explicit PixelAllocator(bool zeroedMemory) noexcept : zeroed(zeroedMemory) {}
    template <class U>
    PixelAllocator(const PixelAllocator<U>& other) noexcept : zeroed(other.zeroed) {}
    // A copy of a picture is written whole, so it never needs zeroed memory.
    PixelAllocator select_on_container_copy_construction() const noexcept { return PixelAllocator(false); }
    T* allocate(std::size_t n) { return static_cast<T*>(detail::allocatePixels(n * sizeof(T), zeroed)); }
    void deallocate(T* p, std::size_t n) noexcept { detail::freePixels(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const PixelAllocator<U>&) const noexcept {
        return true;
    }
};

using PixelBytes = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

struct Rgba8View {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // bytes from one row to the next

    const std::uint8_t* row(int y) const { return data + stride * y; }
    bool isEmpty() const { return width <= 0 || height <= 0 || data == nullptr; }
};

struct MutableRgba8View {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    std::uint8_t* row(int y) const { return data + stride * y; }
    operator Rgba8View() const { return {data, width, height, stride}; }
};

class Rgba8Image {
public:
    Rgba8Image() = default;
    // Pixels start transparent black.
    Rgba8Image(int width, int height);
    // Pixels with unspecified values, for a caller that writes every one of
    // them (a decode, a render): big ones reuse pooled memory.
    static Rgba8Image uninitialized(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ <= 0 || height_ <= 0; }
    std::ptrdiff_t stride() const { return std::ptrdiff_t(width_) * 4; }

    std::uint8_t* row(int y) { return pixels_.data() + stride() * y; }
    const std::uint8_t* row(int y) const { return pixels_.data() + stride() * y; }
    std::uint8_t* pixel(int x, int y) { return row(y) + 4 * x; }
    const std::uint8_t* pixel(int x, int y) const { return row(y) + 4 * x; }
    PixelBytes& bytes() { return pixels_; }
    const PixelBytes& bytes() const { return pixels_; }

    Rgba8View view() const { return {pixels_.data(), width_, height_, stride()}; }
    MutableRgba8View mutableView() { return {pixels_.data(), width_, height_, stride()}; }

    static Rgba8Image copyOf(Rgba8View view);

    bool operator==(const Rgba8Image&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    PixelBytes pixels_;
};

} // namespace zarid
