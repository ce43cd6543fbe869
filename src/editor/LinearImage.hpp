#pragma once
// The working buffer of the render pipeline: 32-bit float RGBA in linear
// light with sRGB primaries, rows from the top, straight (not premultiplied)
// alpha. Values may leave 0 ... 1 between steps; only the 8-bit ends clamp.
#include <cstddef>
#include <vector>

namespace zarid {

class LinearImage {
public:
    LinearImage() = default;
    LinearImage(int width, int height); // zero-filled

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ <= 0 || height_ <= 0; }
    std::size_t floatsPerRow() const { return std::size_t(width_) * 4; }

    float* row(int y) { return data_.data() + floatsPerRow() * std::size_t(y); }
    const float* row(int y) const { return data_.data() + floatsPerRow() * std::size_t(y); }
    float* pixel(int x, int y) { return row(y) + 4 * std::size_t(x); }
    const float* pixel(int x, int y) const { return row(y) + 4 * std::size_t(x); }
    float* data() { return data_.data(); }
    const float* data() const { return data_.data(); }

    // Same size as `other` (contents unspecified when the size changes).
    void resizeLike(const LinearImage& other);
    // Frees the pixel memory.
    void release();

    bool operator==(const LinearImage&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<float> data_;
};

} // namespace zarid
