#pragma once
// Puts the photo frame around a rendered picture: a canvas of the frame
// colour (W + 2·side) × (H + side + bottom) with the picture at (side, side)
// from the top-left. side and bottom are whole pixels (halves away from
// zero), so the picture's pixels are copied, never resampled.
#include <array>
#include <cstdint>
#include <memory>

#include "editor/EditedFileWriter.hpp"
#include "editor/IccColorTransform.hpp"
#include "editor/Rgba8Image.hpp"
#include "editor/StripJpegEncoder.hpp"
#include "templates/BorderState.hpp"

namespace zarid {

using RgbImage = EditedFileWriter::RgbImage;

// The frame colour's bytes in the picture's colour space: the sRGB hex
// (white when it cannot be parsed) converted through `space` when given.
std::array<std::uint8_t, 3> borderColorBytes(const BorderState& state, const IccColorTransform* space);

// The framed picture's rows as the JPEG encoder reads them, assembled row by
// row from `image` (which must outlive the source) without a full-size copy:
// RGB from packed RGB, RGBX from RGBA, or the format of any row source
// (whose rows are read into the framed row's middle). composeBorder gives
// the same pixels.
StripJpegEncoder::RowSource framedRows(StripJpegEncoder::RowSource picture, const BorderState& state,
                                       const IccColorTransform* space = nullptr);
StripJpegEncoder::RowSource framedRows(const RgbImage& image, const BorderState& state,
                                       const IccColorTransform* space = nullptr);
StripJpegEncoder::RowSource framedRows(Rgba8View image, const BorderState& state,
                                       const IccColorTransform* space = nullptr);

// Style none gives back `image` itself (same pixel buffer).
RgbImage composeBorder(RgbImage image, const BorderState& state, const IccColorTransform* space = nullptr);

// The same straight from RGBA pixels (alpha dropped) in one pass, for a photo
// exported without an edit; style none gives the plain RGB copy.
RgbImage composeBorder(Rgba8View image, const BorderState& state, const IccColorTransform* space = nullptr);

} // namespace zarid
