#pragma once
// Resized renditions of stored pictures: JPEG through TurboJPEG (decoded at
// a reduced scale where that is enough), other formats through QImage; cover
// fills the box and crops the overflow, contain fits the whole picture into
// it, fill stretches. Pictures are never enlarged. The size of a source is
// read from its header first: pictures above kMaxSourcePixels are refused
// before anything is decoded.
#include <optional>
#include <string>

namespace zarid {

enum class ResizeMode { Cover, Contain, Fill };
enum class ResizeFailure { None, NotAnImage, TooLarge };

struct ResizedImage {
    std::string bytes;
    std::string contentType;
    int width = 0;
    int height = 0;
};

constexpr long long kMaxSourcePixels = 50'000'000;
constexpr int kMaxRenderSide = 2500;

// width or height may be 0 (follow the other side's scale); neither may
// exceed kMaxRenderSide.
std::optional<ResizedImage> resizeImage(const std::string& bytes, int width, int height, int quality, ResizeMode mode,
                                        ResizeFailure* failure = nullptr);

} // namespace zarid
