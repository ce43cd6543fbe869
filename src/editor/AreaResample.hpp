#pragma once
// Shrinks four-channel 8-bit pixels by area averaging: every destination
// pixel is the mean of the source area it covers, partly covered source
// pixels weighted by their share. The result is, bit for bit, what OpenCV's
// cv::resize gives with INTER_AREA, so previews and exports that used it keep
// their pixels; the work is spread over the band executor's threads, each
// source row is summed across once, and the four channels of a pixel are
// summed together.
#include <cstddef>
#include <cstdint>

namespace zarid::AreaResample {

// `src` (srcWidth × srcHeight, rows `srcStride` bytes apart) into `dst`
// (dstWidth × dstHeight, rows `dstStride` bytes apart). Both sizes must be
// positive and the destination no larger than the source on either axis;
// the two must not overlap.
void shrink(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcStride, std::uint8_t* dst,
            int dstWidth, int dstHeight, std::size_t dstStride);

} // namespace zarid::AreaResample
