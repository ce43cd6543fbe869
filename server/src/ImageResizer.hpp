#pragma once
// Resized renditions of stored pictures: JPEG through libjpeg, other formats
// through QImage; cover fills the box and crops the overflow, contain fits
// the whole picture into it, fill stretches. Pictures are never enlarged.
//
// A JPEG is decoded only as far as the output needs: the part that cover
// keeps is cut out while decoding (rows skipped, columns cropped), at the
// smallest of libjpeg's scales that still covers the output, then resampled.
// The size of a source is read from its header first: pictures above
// kMaxSourcePixels are refused before anything is decoded. A decode gives up
// beyond kMaxJpegScans scans, beyond kMaxDecodeBytes of decoder memory (the
// coefficients a progressive picture keeps) and at its deadline.
#include <chrono>
#include <optional>
#include <string>

namespace zarid {

enum class ResizeMode { Cover, Contain, Fill };
enum class ResizeFailure { None, NotAnImage, TooLarge, TooManyScans, TooSlow };

struct ResizedImage {
    std::string bytes;
    std::string contentType;
    int width = 0;
    int height = 0;
};

constexpr long long kMaxSourcePixels = 50'000'000;
constexpr int kMaxRenderSide = 2500;
// Ordinary progressive JPEGs have about ten scans; each scan is a pass over
// the whole picture, so a file of many scans costs many decodes.
constexpr int kMaxJpegScans = 64;
constexpr long long kMaxDecodeBytes = 160LL * 1024 * 1024;

// width or height may be 0 (follow the other side's scale); neither may
// exceed kMaxRenderSide. Gives up with TooSlow once `budget` has passed.
std::optional<ResizedImage> resizeImage(const std::string& bytes, int width, int height, int quality, ResizeMode mode,
                                        ResizeFailure* failure = nullptr,
                                        std::chrono::milliseconds budget = std::chrono::milliseconds(5000));

// The scans (start-of-scan segments) of a JPEG file, read from its markers
// without decoding; nothing when the bytes are not a JPEG stream.
std::optional<int> countJpegScans(const std::string& bytes);

} // namespace zarid
