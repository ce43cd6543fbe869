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
    srgb::decodeRow8(in, linear, 1);
    std::uint8_t out[4];
    space->fromLinear(linear, out, 1);
    return {out[0], out[1], out[2]};
}

namespace {

// Frames rows of a picture of width × height, whose row y is copied into
// the output by `copyRow(y, destination)`.
template <class CopyRow>
RgbImage frame(int W, int H, BorderPixelInsets f, std::array<std::uint8_t, 3> color, CopyRow&& copyRow) {
    RgbImage out;
    out.width = W + 2 * f.side;
    out.height = H + f.side + f.bottom;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    const std::size_t outStride = std::size_t(out.width) * 3;
    // One row of frame colour, copied wherever frame shows.
    std::vector<std::uint8_t> frameRow(outStride);
    for (int x = 0; x < out.width; ++x) std::memcpy(frameRow.data() + std::size_t(x) * 3, color.data(), 3);
    BandExecutor::shared().forBands(out.height, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* row = out.pixels.data() + std::size_t(y) * outStride;
            const int sy = y - f.side;
            if (sy < 0 || sy >= H) {
                std::memcpy(row, frameRow.data(), outStride);
                continue;
            }
            std::memcpy(row, frameRow.data(), std::size_t(f.side) * 3);
            copyRow(sy, row + std::size_t(f.side) * 3);
            std::memcpy(row + std::size_t(f.side + W) * 3, frameRow.data(), std::size_t(f.side) * 3);
        }
    });
    return out;
}

} // namespace

RgbImage composeBorder(RgbImage image, const BorderState& state, const IccColorTransform* space) {
    if (state.style == BorderState::Style::none) return image;
    const int W = image.width, H = image.height;
    const std::size_t inStride = std::size_t(W) * 3;
    return frame(W, H, borderPixelInsets(state, W, H), borderColorBytes(state, space),
                 [&](int y, std::uint8_t* d) { std::memcpy(d, image.pixels.data() + std::size_t(y) * inStride, inStride); });
}

RgbImage composeBorder(Rgba8View image, const BorderState& state, const IccColorTransform* space) {
    const int W = image.width, H = image.height;
    const BorderPixelInsets f =
        state.style == BorderState::Style::none ? BorderPixelInsets{} : borderPixelInsets(state, W, H);
    return frame(W, H, f, borderColorBytes(state, space), [&](int y, std::uint8_t* d) {
        const std::uint8_t* s = image.row(y);
        for (int x = 0; x < W; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    });
}

} // namespace zarid
