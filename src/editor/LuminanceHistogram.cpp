#include "editor/LuminanceHistogram.hpp"

#include <array>
#include <cstdint>

namespace zarid {

namespace {

// bin = trunc((0.2126 R + 0.7152 G) + 0.0722 B) clamped to 0 ... 255, in
// doubles and in that order (white lands in 254). The three channel terms
// are tabled; the sum is formed exactly as in the formula.
struct LumaTables {
    std::array<double, 256> r{}, g{}, b{};
    LumaTables() {
        for (int i = 0; i < 256; ++i) {
            r[static_cast<std::size_t>(i)] = 0.2126 * i;
            g[static_cast<std::size_t>(i)] = 0.7152 * i;
            b[static_cast<std::size_t>(i)] = 0.0722 * i;
        }
    }
};

const LumaTables& tables() {
    static const LumaTables t;
    return t;
}

inline int binOf(const LumaTables& t, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const double luma = (t.r[r] + t.g[g]) + t.b[b];
    const int k = static_cast<int>(luma);
    return k >= 255 ? 255 : (k <= 0 ? 0 : k);
}

// The same bin in whole numbers: 10000 × luma is the integer s below, and
// the floating-point sum can only land on the other side of a whole number
// when s is a multiple of 10000 (elsewhere it is at least 1e-4 away from
// one, far beyond the sum's rounding). Those few pixels take the exact path.
inline int fastBinOf(const LumaTables& t, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint32_t s = 2126u * r + 7152u * g + 722u * b;
    const std::uint32_t k = s / 10000u;
    if (k * 10000u == s) return binOf(t, r, g, b);
    return static_cast<int>(k);
}

} // namespace

int luminanceBin(int r, int g, int b) {
    const auto c = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return binOf(tables(), c(r), c(g), c(b));
}

std::vector<double> luminanceHistogram(Rgba8View image) {
    if (image.isEmpty()) return {};
    const LumaTables& t = tables();
    // Four interleaved counters keep neighbouring equal pixels from
    // serialising on one memory cell.
    std::array<std::array<std::uint32_t, 256>, 4> counts{};
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = image.row(y);
        int x = 0;
        for (; x + 4 <= image.width; x += 4, p += 16) {
            ++counts[0][static_cast<std::size_t>(fastBinOf(t, p[0], p[1], p[2]))];
            ++counts[1][static_cast<std::size_t>(fastBinOf(t, p[4], p[5], p[6]))];
            ++counts[2][static_cast<std::size_t>(fastBinOf(t, p[8], p[9], p[10]))];
            ++counts[3][static_cast<std::size_t>(fastBinOf(t, p[12], p[13], p[14]))];
        }
        for (; x < image.width; ++x, p += 4) ++counts[0][static_cast<std::size_t>(fastBinOf(t, p[0], p[1], p[2]))];
    }
    std::vector<double> bins(256, 0.0);
    for (std::size_t k = 0; k < 256; ++k)
        bins[k] = static_cast<double>(counts[0][k]) + counts[1][k] + counts[2][k] + counts[3][k];
    return bins;
}

} // namespace zarid
