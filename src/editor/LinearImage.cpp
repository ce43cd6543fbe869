#include "editor/LinearImage.hpp"

#include <algorithm>

namespace zarid {

LinearImage::LinearImage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      data_(std::size_t(width_) * std::size_t(height_) * 4, 0.0f) {}

void LinearImage::resizeLike(const LinearImage& other) {
    if (width_ == other.width_ && height_ == other.height_) return;
    width_ = other.width_;
    height_ = other.height_;
    data_.assign(std::size_t(width_) * std::size_t(height_) * 4, 0.0f);
}

void LinearImage::release() {
    width_ = height_ = 0;
    std::vector<float>().swap(data_);
}

} // namespace zarid
