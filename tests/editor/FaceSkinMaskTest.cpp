// The face-skin mask: drawing from given polygons, and the detector on a
// real portrait that Debian's python-matplotlib-data package ships.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/FaceSkinMask.hpp"
#include "editor/PhotoDecoder.hpp"

using namespace zarid;
using Polygon = FaceSkinMask::Polygon;

namespace {

Polygon rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

} // namespace

TEST(FaceSkinMaskDrawing, SizeLayoutAndZeroSizes) {
    EXPECT_FALSE(FaceSkinMask::fromPolygons({rect(0, 0, 5, 5)}, {}, 0, 10));
    EXPECT_FALSE(FaceSkinMask::fromPolygons({rect(0, 0, 5, 5)}, {}, 10, -1));

    // Row 0 is the top row: a band over the first two rows.
    const auto m = FaceSkinMask::fromPolygons({rect(0, 0, 4000, 2)}, {}, 4000, 3000);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 4000);
    EXPECT_EQ(m->height, 3000);
    ASSERT_EQ(m->pixels.size(), 12'000'000u);
    EXPECT_EQ(m->pixels[0], 255);
    EXPECT_EQ(m->pixels[4000 + 3999], 255);
    EXPECT_EQ(m->pixels[2 * 4000], 0);
    EXPECT_EQ(m->pixels.back(), 0);
}

TEST(FaceSkinMaskDrawing, FillsIncludeThenExcludeWithAntiAliasedEdges) {
    // A square from 10.5 to 20 with a hole excluded from 14 to 16.
    const auto m = FaceSkinMask::fromPolygons({rect(10.5, 10, 20, 20)}, {rect(14, 14, 16, 16)}, 30, 30);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->at(12, 12), 255);
    EXPECT_EQ(m->at(19, 19), 255);
    EXPECT_EQ(m->at(20, 12), 0);
    EXPECT_EQ(m->at(9, 12), 0);
    EXPECT_EQ(m->at(12, 9), 0);
    EXPECT_EQ(m->at(15, 15), 0);
    EXPECT_EQ(m->at(10, 12), 128); // half covered: 127.5 rounds up
}

TEST(FaceSkinMaskDrawing, ShortPolygonsAreSkippedAndExcludesCoverEveryFace) {
    // Two faces; the exclude of the first reaches into the second.
    const std::vector<Polygon> include = {rect(0, 0, 10, 10), rect(10, 0, 20, 10), {{0, 0}, {30, 30}}};
    const std::vector<Polygon> exclude = {rect(8, 2, 12, 4), {{0, 0}, {5, 5}}};
    const auto m = FaceSkinMask::fromPolygons(include, exclude, 30, 30);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->at(5, 5), 255);
    EXPECT_EQ(m->at(15, 5), 255);
    EXPECT_EQ(m->at(9, 3), 0);
    EXPECT_EQ(m->at(11, 3), 0);
    EXPECT_EQ(m->at(25, 25), 0); // the two-point "polygon" drew nothing

    // A contour of two points only: a mask that is black everywhere.
    const auto black = FaceSkinMask::fromPolygons({{{1, 1}, {8, 8}}}, {}, 10, 10);
    ASSERT_TRUE(black);
    EXPECT_EQ(std::count(black->pixels.begin(), black->pixels.end(), 0), 100);
}

TEST(FaceSkinMaskDrawing, NonZeroWindingFillsTheOverlap) {
    // A five-pointed star drawn in one stroke: its centre has winding 2,
    // which the non-zero rule fills (even-odd would leave a hole).
    Polygon star;
    for (int i = 0; i < 5; ++i) {
        const double t = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({50 + 40 * std::cos(t), 50 + 40 * std::sin(t)});
    }
    const auto m = FaceSkinMask::fromPolygons({star}, {}, 100, 100);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->at(50, 50), 255);
    EXPECT_EQ(m->at(50, 15), 255); // a point
    EXPECT_EQ(m->at(2, 2), 0);
}

TEST(FaceSkinMaskDetector, FindsTheFaceOnARealPhoto) {
    const std::filesystem::path photo = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
    if (!std::filesystem::exists(photo))
        GTEST_SKIP() << "no face photo installed: install Debian's python-matplotlib-data for " << photo;
    const auto decoded = PhotoDecoder::load(photo);
    ASSERT_TRUE(decoded);
    const Rgba8View view = decoded->image->view();
    const auto regions = FaceSkinMask::detectFaceRegions(view);
    ASSERT_EQ(regions.include.size(), 1u);
    const auto mask = FaceSkinMask::detect(view);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width, view.width);
    EXPECT_EQ(mask->height, view.height);
    // The skin lies on the face, which stands in the upper middle of the
    // portrait (about x 170 ... 360, y 110 ... 360); the rest is black.
    long skin = 0, sx = 0, sy = 0;
    for (int y = 0; y < mask->height; ++y)
        for (int x = 0; x < mask->width; ++x)
            if (mask->at(x, y) >= 128) {
                ++skin;
                sx += x;
                sy += y;
            }
    ASSERT_GT(skin, 200);
    const double cx = double(sx) / skin, cy = double(sy) / skin;
    EXPECT_GT(cx, 0.3 * view.width);
    EXPECT_LT(cx, 0.7 * view.width);
    EXPECT_GT(cy, 150);
    EXPECT_LT(cy, 330);
    EXPECT_LT(skin, view.width * view.height / 5);
    EXPECT_EQ(mask->at(20, 20), 0);
    EXPECT_EQ(mask->at(256, 500), 0);
    // Eyes, brows, nose and mouth are cut out of the face.
    EXPECT_GE(regions.exclude.size(), 5u);
}
