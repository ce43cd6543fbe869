#pragma once
// Writes one photo's pending edit into a JPEG file. An edit that changes
// nothing but the crop rectangle is cut losslessly on the block grid (tier
// 1); every other edit is rendered in full from the upright decoded photo and
// re-encoded at quality 98 with the source's chroma subsampling, with the
// source's metadata spliced in (tier 2): EXIF (orientation 1, the new pixel
// size, no thumbnail directory), XMP (the same facts rewritten where the
// packet holds them), the ICC profile, the APP13 (IPTC) segments and the
// JFIF density. Both tiers keep the XMP pixel size in step with the file.
//
// A file is reported written only when it holds the edited photo with its
// metadata: the finished bytes replace the destination atomically (a
// temporary file beside it, renamed over it, the original's mode kept), and
// every failure leaves the destination as it was. Stateless; several writes
// may run at once on any threads.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Geometry.hpp"
#include "edit/EffectsState.hpp"
#include "edit/HealSpot.hpp"
#include "edit/LevelsState.hpp"
#include "edit/PendingEdit.hpp"
#include "editor/IccColorTransform.hpp"
#include "editor/LosslessJPEGCrop.hpp"
#include "editor/PhotoDecoder.hpp"
#include "editor/Rgba8Image.hpp"
#include "editor/StripJpegEncoder.hpp"

namespace zarid::EditedFileWriter {

// One full render job.
struct RenderWriteParams {
    std::shared_ptr<const Rgba8Image> source; // upright decoded source
    // The heal may work on `source` in place when these params hold its only
    // reference (it must not be a const object, as PhotoDecoder's images are not).
    bool mayHealInPlace = false;
    std::shared_ptr<const IccColorTransform> colorSpace; // the source's, when not sRGB
    std::vector<HealSpot> healSpots;
    double angle = 0;     // straighten, radians, positive clockwise on screen
    Rect pixelCropRect;   // bottom-up convention of the turned frame, pan applied
    LevelsState levels;
    std::int64_t rotation90 = 0;
    bool flipH = false, flipV = false;
    EffectsState effects;
};

// The two-tier write of `edit` of `source` into `destination` (which may be
// the source itself).
bool renderToOutput(const std::filesystem::path& source, const std::filesystem::path& destination,
                    const PendingEdit& edit);

// ---- The pieces ----

// Whether the edit qualifies for the lossless cut.
bool qualifiesForLosslessCrop(const PendingEdit& edit);

// Whether a tier-2 write of `edit` goes a band of rows at a time over an
// upright JPEG as large as a camera's (per-pixel steps, and at most a glow
// made from a reduced copy, with a crop that only cuts and no heal): such a
// write holds its file, its output, a few bands and the glow's reduced copy,
// not the decoded picture, so a batch can run more of them at once.
bool writesInBands(const PendingEdit& edit);

// The crop rectangle of both tiers in the bottom-up convention of the turned
// frame, pan applied. A crop that was never set (no source size, as a pasted
// edit has) stands for the whole frame of a photo of width x height.
Rect outputCropRect(const CropState& crop, double width, double height);

// The stored-pixel rectangle showing `topDown` (upright pixels, top-left
// origin) of an upright image of width x height, by EXIF orientation.
Rect storedRect(const Rect& topDown, double width, double height, int orientation);

// Tier 1: the lossless cut of `sourceBytes` for `cropRect` (bottom-up
// pixels of the upright photo of `uprightSize`, whose stored pixels are
// turned upright by `orientation`), with the EXIF pixel size patched;
// nothing when the cut is not possible.
std::optional<std::vector<std::uint8_t>> attemptLosslessCrop(const std::vector<std::uint8_t>& sourceBytes,
                                                             Size uprightSize, int orientation, const Rect& cropRect,
                                                             const std::string& name);

// Tier 2 render: the edited picture, encoded for the source's colour space,
// as packed RGB (three bytes a pixel); nothing when it is empty.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};
std::optional<RgbImage> renderFinal(const RenderWriteParams& params);

// The same picture as rows for the encoder: each row is resampled from the
// rendered picture (which the rows keep alive) when it is read, so the
// final picture is never held whole.
std::optional<StripJpegEncoder::RowSource> renderFinalRows(const RenderWriteParams& params);

// The render job of `edit` over the upright decoded `source`: the geometry
// every write and every export of an edited photo share.
RenderWriteParams renderParams(std::shared_ptr<const Rgba8Image> source,
                               std::shared_ptr<const IccColorTransform> colorSpace, const PendingEdit& edit);

// JPEG bytes of packed RGB at quality 98 with `subsampling` (TurboJPEG's
// value; 4:2:2 when absent).
std::optional<std::vector<std::uint8_t>> encodeJPEG(const RgbImage& image, std::optional<int> subsampling);

// The encoded output with the source's metadata carried over; nothing when
// the source has metadata segments that could not be carried. An XMP packet
// that cannot be rewritten is carried as it is and logged under `name`.
std::optional<std::vector<std::uint8_t>> carryMetadata(std::span<const std::uint8_t> output,
                                                       std::span<const std::uint8_t> sourceBytes, int width,
                                                       int height, const std::string& name = {});

} // namespace zarid::EditedFileWriter
