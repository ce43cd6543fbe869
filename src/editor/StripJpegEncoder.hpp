#pragma once
// Encodes a large image as one baseline JPEG in parallel: horizontal strips
// of whole MCU rows are compressed at once on the band executor's threads,
// each with a restart marker after every MCU row, and their entropy-coded
// data is joined behind the first strip's headers. Restart markers reset the
// DC predictors, and every strip uses the same standard Huffman and
// quantisation tables, so the result is the same picture a single pass with
// the same restart interval gives.
#include <cstdint>
#include <optional>
#include <vector>

namespace zarid::StripJpegEncoder {

// Packed RGB rows (width * 3 bytes each) at `quality` with TurboJPEG's
// subsampling value `subsampling` (4:4:4, 4:2:2, 4:2:0, grey, 4:4:0, 4:1:1),
// accurate DCT. Nothing on any failure.
std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t* rgb, int width, int height, int quality,
                                                int subsampling, int strips);

} // namespace zarid::StripJpegEncoder
