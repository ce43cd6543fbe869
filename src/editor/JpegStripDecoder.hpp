#pragma once
// Decodes a JPEG into 8-bit RGBA (the fourth byte 255), on several threads
// when the file allows it. A baseline picture with restart markers (every
// file this application writes has one after each MCU row, and many cameras
// write them) is cut at restart markers into strips of whole MCU rows, and
// each strip is decoded on its own by libjpeg from the file's headers and its
// part of the entropy-coded data. A strip starts one restart boundary above
// its first row and ends one below its last when the chroma is upsampled
// vertically (4:2:0, 4:4:0), so that the smoothing across MCU rows reads the
// same neighbours as in one pass: the pixels are exactly those of a single
// decode (libjpeg's accurate integer IDCT, fancy upsampling), which is what
// every other picture, and every other kind of file, gets.
#include <cstdint>
#include <span>

#include "editor/Rgba8Image.hpp"

namespace zarid {
class BandExecutor;
}

namespace zarid::JpegStripDecoder {

// The picture's size and whether it is a plain YCbCr or grey picture this
// decoder reads (CMYK and YCCK are not).
struct Header {
    int width = 0, height = 0;
    bool supported = false;
};
Header readHeader(std::span<const std::uint8_t> jpeg);

// Decodes `jpeg` into `out`, which must have its size. Damaged data that
// libjpeg gets through with a warning still counts as decoded; rows it could
// not give are left black. Answers how many strips were decoded (1 for a
// single pass), 0 on failure.
int decode(std::span<const std::uint8_t> jpeg, MutableRgba8View out, BandExecutor& executor);

} // namespace zarid::JpegStripDecoder
