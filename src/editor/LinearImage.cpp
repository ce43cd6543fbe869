/*
 * Owns one float pixel buffer that comes either from the heap or, from kMapFrom bytes up, from
 * PixelMemory. Constructors, copies and resizes go through allocate(), and release() gives the
 * buffer back by the route it came from. A non-null mapping_ is the sole record of that route, so
 * it has to travel with data_ in every move. An image without pixels has zero sizes and null
 * pointers.
 */
#include "editor/LinearImage.hpp"

#include "editor/PixelMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace zarid {

namespace {
using PixelMemory::kMapFrom; // smaller buffers come from the heap
} // namespace

LinearImage::LinearImage(int width, int height) { allocate(width, height, false); }

LinearImage LinearImage::uninitialized(int width, int height) {
    LinearImage image;
    image.allocate(width, height, true);
    return image;
}

void LinearImage::trimPool() { PixelMemory::trimPool(); }

LinearImage::~LinearImage() { release(); }

// Overwrites both pointers without freeing them, so the object must hold no buffer when this is
// called. If either side is zero or negative, both become 0.
void LinearImage::allocate(int width, int height, bool pooled) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const std::size_t bytes = floatCount() * sizeof(float);
    if (bytes == 0) {
        width_ = height_ = 0;
        return;
    }
    if (bytes >= kMapFrom) {
        // Fresh pages read as zero; pooled ones hold what they held.
        mapping_ = pooled ? PixelMemory::take(bytes) : PixelMemory::map(bytes);
        data_ = static_cast<float*>(mapping_);
    } else {
        data_ = new float[floatCount()]();
    }
}

void LinearImage::release() {
    if (mapping_)
        PixelMemory::release(mapping_);
    else
        delete[] data_;
    mapping_ = nullptr;
    data_ = nullptr;
    width_ = height_ = 0;
}

LinearImage::LinearImage(const LinearImage& other) {
    allocate(other.width_, other.height_, true);
    if (data_) std::memcpy(data_, other.data_, floatCount() * sizeof(float));
}

LinearImage& LinearImage::operator=(const LinearImage& other) {
    if (this != &other) {
        // The copy is made first, so a failed allocation leaves this image as it was.
        LinearImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LinearImage::LinearImage(LinearImage&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      data_(std::exchange(other.data_, nullptr)), mapping_(std::exchange(other.mapping_, nullptr)) {}

LinearImage& LinearImage::operator=(LinearImage&& other) noexcept {
    if (this != &other) {
        release();
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        data_ = std::exchange(other.data_, nullptr);
        mapping_ = std::exchange(other.mapping_, nullptr);
    }
    return *this;
}

void LinearImage::resizeLike(const LinearImage& other) {
    if (width_ == other.width_ && height_ == other.height_) return;
    release();
    allocate(other.width_, other.height_, true);
}

// Compares bits, not numbers: 0.0 and -0.0 differ, while NaNs with identical bits match.
bool LinearImage::operator==(const LinearImage& other) const {
    return width_ == other.width_ && height_ == other.height_ &&
           (floatCount() == 0 || std::memcmp(data_, other.data_, floatCount() * sizeof(float)) == 0);
}

} // namespace zarid
