#pragma once
// Cuts a rectangle out of a JPEG without re-encoding a pixel: the compressed
// blocks are kept, so the cut starts on the grid of minimum coded units
// (MCU) of the file's chroma subsampling. Every extra marker segment (EXIF,
// ICC) is carried into the cut as it is. Stateless; any thread.
#include <cstdint>
#include <optional>
#include <vector>

namespace zarid::LosslessJPEGCrop {

struct McuSize {
    int width = 16, height = 8;
    bool operator==(const McuSize&) const = default;
};
// By TurboJPEG's subsampling value: 4:4:4 8x8, 4:2:2 16x8, 4:2:0 16x16,
// grey 8x8, 4:4:0 8x16, 4:1:1 32x8, anything else 16x8.
McuSize mcuSize(int subsampling);

struct PixelRect {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct JpegInfo {
    int width = 0, height = 0, subsampling = -1;
};
std::optional<JpegInfo> readInfo(const std::vector<std::uint8_t>& jpeg);

// The rectangle actually cut for `rect` (stored pixels, top-left origin):
// its corner moved left and up onto the MCU grid so that its far edges stay,
// then clipped to the image. Nothing when nothing is left.
std::optional<PixelRect> alignedRect(const PixelRect& rect, int imageWidth, int imageHeight, int subsampling);

// The cut JPEG bytes, or nothing when the source cannot be read or cut.
std::optional<std::vector<std::uint8_t>> crop(const std::vector<std::uint8_t>& jpeg, const PixelRect& rect);

} // namespace zarid::LosslessJPEGCrop
