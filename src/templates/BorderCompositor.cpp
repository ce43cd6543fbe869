/*
 * Wraps a picture's row source in another one that adds the border while rows are being read. The
 * framedRows overloads turn packed RGB or RGBA pixels into a row source, work out insets and
 * colour, and pass them to the frame builder. composeBorder pulls the same rows in bands into one
 * RGB buffer. No framed row is assembled until it is asked for, so the pixels behind a source must
 * still be alive then.
 */
#include "templates/BorderCompositor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/BandExecutor.hpp"
#include "editor/SrgbTransfer.hpp"
#include "ui/ColorHex.hpp"

namespace zarid {

std::array<std::uint8_t, 3> borderColorBytes(const BorderState& state, const IccColorTransform* space) {
    const RgbComponents c = rgbFromHex(state.hex);
    const auto byte = [](double v) { return std::uint8_t(std::clamp(std::round(v * 255), 0.0, 255.0)); };
    std::array<std::uint8_t, 3> srgb8 = {byte(c.red), byte(c.green), byte(c.blue)};
    if (!space) return srgb8;
    const std::uint8_t in[4] = {srgb8[0], srgb8[1], srgb8[2], 255};
    float linear[4];
    // The transform starts from linear light, so the sRGB bytes are decoded first. The 255 only
    // fills the fourth channel of the one-pixel row.
    srgb::decodeRow8(in, linear, 1);
    std::uint8_t out[4];
    space->fromLinear(linear, out, 1);
    return {out[0], out[1], out[2]};
}

namespace {

using StripJpegEncoder::PixelFormat;
using StripJpegEncoder::RowSource;

// Rows of `picture` inside the frame. Frame rows are one shared row of frame
// colour; picture rows are assembled in the caller's scratch row, the
// picture's own row read into its place. Style none reads the picture's
// rows as they are.
RowSource frame(RowSource picture, BorderPixelInsets f, std::array<std::uint8_t, 3> color) {
    if (f.side == 0 && f.bottom == 0) return picture;
    const int W = picture.width, H = picture.height;
    const std::size_t bpp = std::size_t(StripJpegEncoder::bytesPerPixel(picture.format));
    RowSource source;
    source.width = W + 2 * f.side;
    source.height = H + f.side + f.bottom;
    source.format = picture.format;
    // Filling with 255 leaves the fourth byte of a four-byte pixel at 255, as the loop below
    // writes three bytes per pixel. The buffer is shared, so copies of the row function use the
    // same one.
    auto frameRow = std::make_shared<std::vector<std::uint8_t>>(std::size_t(source.width) * bpp, 255);
    for (int x = 0; x < source.width; ++x) std::memcpy(frameRow->data() + std::size_t(x) * bpp, color.data(), 3);
    source.row = [frameRow, f, H, bpp, pictureBytes = std::size_t(W) * bpp,
                  row = std::move(picture.row)](int y, std::uint8_t* scratch) -> const std::uint8_t* {
        // With side 10 and H 100, row 9 maps to -1 and is pure border, row 10 is picture row 0,
        // and row 110 maps to 100 and is border again.
        const int sy = y - f.side;
        if (sy < 0 || sy >= H) return frameRow->data();
        const std::size_t side = std::size_t(f.side) * bpp;
        std::uint8_t* inside = scratch + side;
        // The inner source may fill the buffer it is given or return a pointer to pixels of its
        // own; only the second case needs the copy.
        if (const std::uint8_t* r = row(sy, inside); r != inside) std::memcpy(inside, r, pictureBytes);
        std::memcpy(scratch, frameRow->data(), side);
        std::memcpy(inside + pictureBytes, frameRow->data(), side);
        return scratch;
    };
    return source;
}

// Packed RGB of every row of `source` (RGB or RGBX).
RgbImage materialise(const RowSource& source) {
    RgbImage out;
    out.width = source.width;
    out.height = source.height;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    const std::size_t outStride = std::size_t(out.width) * 3;
    const int bpp = StripJpegEncoder::bytesPerPixel(source.format);
    BandExecutor::shared().forBands(out.height, 64, [&](int y0, int y1) {
        // Each band has its own scratch row, because a source may write into it and bands can run
        // at the same time.
        std::vector<std::uint8_t> scratch(std::size_t(source.width) * std::size_t(bpp));
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = source.row(y, scratch.data());
            std::uint8_t* d = out.pixels.data() + std::size_t(y) * outStride;
            if (bpp == 3) {
                std::memcpy(d, s, outStride);
                continue;
            }
            for (int x = 0; x < out.width; ++x, s += 4, d += 3) std::memcpy(d, s, 3);
        }
    });
    return out;
}

BorderPixelInsets insetsOf(const BorderState& state, int W, int H) {
    return state.style == BorderState::Style::none ? BorderPixelInsets{} : borderPixelInsets(state, W, H);
}

} // namespace

RowSource framedRows(RowSource picture, const BorderState& state, const IccColorTransform* space) {
    // The insets need the picture's size, so they are computed before the picture is moved away.
    const BorderPixelInsets insets = insetsOf(state, picture.width, picture.height);
    return frame(std::move(picture), insets, borderColorBytes(state, space));
}

RowSource framedRows(const RgbImage& image, const BorderState& state, const IccColorTransform* space) {
    return framedRows(RowSource::pixels(image.pixels.data(), image.width, image.height, std::ptrdiff_t(image.width) * 3,
                                        PixelFormat::rgb),
                      state, space);
}

RowSource framedRows(Rgba8View image, const BorderState& state, const IccColorTransform* space) {
    return framedRows(RowSource::pixels(image.data, image.width, image.height, image.stride, PixelFormat::rgbx), state,
                      space);
}

RgbImage composeBorder(RgbImage image, const BorderState& state, const IccColorTransform* space) {
    if (state.style == BorderState::Style::none) return image;
    // `image` is this function's own parameter and lives until materialise returns, which keeps
    // the row source's pointer into it valid.
    return materialise(framedRows(image, state, space));
}

RgbImage composeBorder(Rgba8View image, const BorderState& state, const IccColorTransform* space) {
    return materialise(framedRows(image, state, space));
}

} // namespace zarid
