/*
 * Cuts JPEGs through TurboJPEG's lossless transform. crop() reads the header, lets alignedRect()
 * snap the wanted rectangle to the MCU grid, and hands the result to the transform. Each step
 * returns nothing on failure, which ends the cut, and the TurboJPEG handles live only within one
 * call.
 */
#include "editor/LosslessJPEGCrop.hpp"

#include <turbojpeg.h>

#include <algorithm>

namespace zarid::LosslessJPEGCrop {

McuSize mcuSize(int subsampling) {
    switch (subsampling) {
    case 0: return {8, 8};
    case 1: return {16, 8};
    case 2: return {16, 16};
    case 3: return {8, 8};
    case 4: return {8, 16};
    case 5: return {32, 8};
    default: return {16, 8};
    }
}

std::optional<JpegInfo> readInfo(const std::vector<std::uint8_t>& jpeg) {
    if (jpeg.empty()) return std::nullopt;
    tjhandle tj = tjInitDecompress();
    if (!tj) return std::nullopt;
    JpegInfo info;
    int colorspace = 0;
    const int rc = tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &info.width,
                                       &info.height, &info.subsampling, &colorspace);
    tjDestroy(tj);
    if (rc != 0 || info.width < 1 || info.height < 1) return std::nullopt;
    return info;
}

// With 4:2:0, x = 20 and width = 30 give x0 = 16 and w = 34, so the right edge stays at 50.
// Division truncates toward zero, so x = -5 gives x0 = 0 and the width shrinks by 5.
std::optional<PixelRect> alignedRect(const PixelRect& rect, int imageWidth, int imageHeight, int subsampling) {
    const McuSize m = mcuSize(subsampling);
    const std::int64_t x0 = m.width * (rect.x / m.width);
    const std::int64_t y0 = m.height * (rect.y / m.height);
    if (x0 < 0 || y0 < 0 || x0 >= imageWidth || y0 >= imageHeight) return std::nullopt;
    const std::int64_t w = std::min<std::int64_t>(imageWidth - x0, rect.width + (rect.x - x0));
    const std::int64_t h = std::min<std::int64_t>(imageHeight - y0, rect.height + (rect.y - y0));
    if (w < 1 || h < 1) return std::nullopt;
    return PixelRect{x0, y0, w, h};
}

std::optional<std::vector<std::uint8_t>> crop(const std::vector<std::uint8_t>& jpeg, const PixelRect& rect) {
    const auto info = readInfo(jpeg);
    if (!info) return std::nullopt;
    const auto r = alignedRect(rect, info->width, info->height, info->subsampling);
    if (!r) return std::nullopt;
    tjhandle tj = tjInitTransform();
    if (!tj) return std::nullopt;
    tjtransform xform{};
    xform.op = TJXOP_NONE;
    xform.options = TJXOPT_CROP | TJXOPT_TRIM;
    xform.r = {int(r->x), int(r->y), int(r->width), int(r->height)};
    // Starting from null makes TurboJPEG allocate the output itself, which is why it has to go
    // back through tjFree after the bytes are copied.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int rc = tjTransform(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &out, &outSize, &xform, 0);
    std::optional<std::vector<std::uint8_t>> result;
    if (rc == 0 && out && outSize > 0) result.emplace(out, out + outSize);
    if (out) tjFree(out);
    tjDestroy(tj);
    return result;
}

} // namespace zarid::LosslessJPEGCrop
