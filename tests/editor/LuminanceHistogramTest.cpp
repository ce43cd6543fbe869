#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "editor/LuminanceHistogram.hpp"

using namespace zarid;

TEST(LuminanceHistogram, BinOfOnePixel) {
    struct Case {
        int r, g, b, bin;
    };
    const Case cases[] = {
        {0, 0, 0, 0},   {255, 0, 0, 54},     {0, 255, 0, 182},  {0, 0, 255, 18},
        {255, 255, 255, 254}, {128, 128, 128, 128}, {5, 5, 5, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(luminanceBin(c.r, c.g, c.b), c.bin) << c.r << "," << c.g << "," << c.b;
        // The same through the counting loop, at an odd width so the tail runs too.
        Rgba8Image img(5, 1);
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = img.pixel(x, 0);
            p[0] = static_cast<std::uint8_t>(c.r), p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.b), p[3] = 7;
        }
        const auto bins = luminanceHistogram(img.view());
        ASSERT_EQ(bins.size(), 256u);
        EXPECT_EQ(bins[static_cast<std::size_t>(c.bin)], 5);
    }
}

TEST(LuminanceHistogram, CountsEveryPixelOnceAndIgnoresRowPadding) {
    Rgba8Image img(37, 23);
    for (std::size_t i = 0; i < img.bytes().size(); ++i) img.bytes()[i] = static_cast<std::uint8_t>(i * 31 + 7);
    Rgba8View v = img.view();
    v.width = 30; // a sub-rectangle: the stride stays the full row
    const auto bins = luminanceHistogram(v);
    EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), 0.0), 30.0 * 23);
    EXPECT_TRUE(luminanceHistogram(Rgba8View{}).empty());
}

// The counting loop bins in whole numbers; every one of the 2^24 colours
// must land where the floating-point formula puts it.
TEST(LuminanceHistogram, EveryColourCountsInItsFormulaBin) {
    std::vector<std::uint8_t> pixels(256 * 256 * 4);
    for (int r = 0; r < 256; ++r) {
        std::vector<double> expected(256, 0.0);
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                std::uint8_t* p = &pixels[std::size_t((g * 256 + b) * 4)];
                p[0] = std::uint8_t(r), p[1] = std::uint8_t(g), p[2] = std::uint8_t(b), p[3] = 255;
                expected[std::size_t(luminanceBin(r, g, b))] += 1;
            }
        ASSERT_EQ(luminanceHistogram(Rgba8View{pixels.data(), 256, 256, 256 * 4}), expected) << "red " << r;
    }
}
