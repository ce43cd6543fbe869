#pragma once
// The working buffer of the render pipeline: 32-bit float RGBA in linear
// light with sRGB primaries, rows from the top, straight (not premultiplied)
// alpha. Values may leave 0 ... 1 between steps; only the 8-bit ends clamp.
//
// Big buffers are mapped straight from the system in huge pages and come back
// zeroed without a fill pass: the pages are first touched by the banded
// passes that write them, so that cost is spread over every core too.
#include <cstddef>

namespace zarid {

class LinearImage {
public:
    LinearImage() = default;
    LinearImage(int width, int height); // zero-filled
    // A buffer whose contents are unspecified: big ones are taken from a
    // small process-wide pool of buffers that earlier renders gave back, so a
    // run of renders does not pay the system for fresh pages each time.
    static LinearImage uninitialized(int width, int height);
    // Frees the pooled buffers (of every big picture, PixelMemory::trimPool).
    static void trimPool();
    ~LinearImage();
    LinearImage(const LinearImage& other);
    LinearImage& operator=(const LinearImage& other);
    LinearImage(LinearImage&& other) noexcept;
    LinearImage& operator=(LinearImage&& other) noexcept;

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ <= 0 || height_ <= 0; }
    std::size_t floatsPerRow() const { return std::size_t(width_) * 4; }
    std::size_t floatCount() const { return floatsPerRow() * std::size_t(height_); }

    float* row(int y) { return data_ + floatsPerRow() * std::size_t(y); }
    const float* row(int y) const { return data_ + floatsPerRow() * std::size_t(y); }
    float* pixel(int x, int y) { return row(y) + 4 * std::size_t(x); }
    const float* pixel(int x, int y) const { return row(y) + 4 * std::size_t(x); }
    float* data() { return data_; }
    const float* data() const { return data_; }

    // Same size as `other` (contents unspecified when the size changes).
    void resizeLike(const LinearImage& other);
    // Frees the pixel memory.
    void release();

    bool operator==(const LinearImage& other) const;

private:
    void allocate(int width, int height, bool pooled);

    int width_ = 0;
    int height_ = 0;
    float* data_ = nullptr;
    void* mapping_ = nullptr; // set when the pixels live in their own mapping
};

} // namespace zarid
