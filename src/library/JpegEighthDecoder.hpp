#pragma once

#include <cstdint>
#include <string_view>

namespace zarid {

// A JPEG decoded at one eighth of its size straight from the DC coefficients
// of its blocks: each 8 × 8 block becomes one pixel, the value the full
// decoder's one-eighth scale gives it. Only the Huffman codes are walked for
// the other 63 coefficients, which is where a scaled decode of a camera file
// spends its time.
//
// Handles the common camera layout: one sequential Huffman scan, 8-bit
// samples, grey or YCbCr with the colour planes at one sample per MCU and
// luma at 1 or 2 samples each way, with or without restart markers. Anything
// else (progressive, arithmetic, 12-bit, CMYK, several scans) answers
// `Unsupported` so the caller can use the full decoder; a damaged scan
// answers `Damaged` for the same reason.
namespace jpegeighth {

enum class Result { Decoded, Unsupported, Damaged };

// The pixel size of the one-eighth picture (the full decoder's rounding).
inline int scaledSide(int side) { return (side + 7) / 8; }

// Decodes into `rgbx`, `width` × `height` pixels of 4 bytes (R, G, B, 255),
// rows packed. `width` and `height` must be the scaled sides of the frame.
Result decode(std::string_view jpeg, std::uint8_t* rgbx, int width, int height);

} // namespace jpegeighth

} // namespace zarid
