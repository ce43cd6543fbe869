#pragma once
// Resized renditions of stored pictures: JPEG through TurboJPEG, other
// formats through QImage; cover fills the box and crops the overflow,
// contain fits the whole picture into it, fill stretches. Pictures are
// never enlarged.
#include <optional>
#include <string>

namespace zarid {

enum class ResizeMode { Cover, Contain, Fill };

struct ResizedImage {
    std::string bytes;
    std::string contentType;
    int width = 0;
    int height = 0;
};

// width or height may be 0 (follow the other side's scale).
std::optional<ResizedImage> resizeImage(const std::string& bytes, int width, int height, int quality, ResizeMode mode);

} // namespace zarid
