// Layout of the photo canvas and the two mappings between view points and
// source pixels.
#include <gtest/gtest.h>

#include <random>

#include "EditTestSupport.hpp"
#include "editor/CropDisplay.hpp"

using namespace zarid;
using zarid::test::expectRectNear;

namespace {

// Differs from kPolaroid5 only in its second value; with 0 there, Layouts expects a border width
// of exactly 0.
const CropDisplay::Frame kNoFrame{5, 0};
// On the 3000 x 2000 crop in Layouts this frame adds 100 source pixels at the sides and top and
// 500 at the bottom, so the border has to count as part of the block that is fitted into the view.
const CropDisplay::Frame kPolaroid5{5, 5};

// Keeps the left margin at 20 for every test, so expected positions can be worked out by hand from
// the view, the inset and the crop. The defaults give canvas mode without a border.
CropDisplay layout(const CropState& crop, Size view, double inset, CropFitMode mode = CropFitMode::canvas,
                   CropDisplay::Frame frame = kNoFrame) {
    return CropDisplay(crop, view, 20, 0, inset, frame, mode);
}

} // namespace

TEST(CropDisplay, Layouts) {
    const CropState full = CropState::forPhoto(6000, 4000);

    // The width limits: the block starts at the left margin and hugs the top.
    const CropDisplay wide = layout(full, {1240, 800}, 300);
    EXPECT_NEAR(wide.scale, 0.15, 1e-12);
    expectRectNear(wide.cropScreenRect, {{20, 0}, {900, 600}});
    EXPECT_NEAR(wide.imageScreenCenter.x, 470, 1e-9);
    EXPECT_NEAR(wide.imageScreenCenter.y, 300, 1e-9);
    EXPECT_NEAR(wide.sourceImageScreenSize.width, 900, 1e-9);
    expectRectNear(wide.inscribedScreenRect, {{20, 0}, {900, 600}});
    EXPECT_EQ(wide.borderWidthScreen, 0);

    // The height limits: centred on the whole width, the inset ignored.
    const CropDisplay low = layout(full, {1240, 500}, 300);
    EXPECT_NEAR(low.scale, 0.125, 1e-12);
    expectRectNear(low.cropScreenRect, {{245, 0}, {750, 500}});

    // Crop mode with an instant-film frame whose deep bottom edge does not fit.
    CropState half = full;
    half.cropPixels = {{1500, 1000}, {3000, 2000}};
    // Framed height is 2000 + 100 + 500 = 2600 source pixels, so the scale is 800 / 2600, about
    // 0.308, against 1200 / 3200 = 0.375 for the width. The crop itself is therefore not centred
    // vertically: 100 scaled pixels lie above it and 500 below, and the outer frame ends exactly
    // at 800.
    const CropDisplay framed = layout(half, {1240, 800}, 0, CropFitMode::crop, kPolaroid5);
    EXPECT_NEAR(framed.scale, 800.0 / 2600, 1e-12);
    EXPECT_NEAR(framed.cropScreenRect.minY(), 100 * 800.0 / 2600, 1e-9);
    EXPECT_NEAR(framed.cropScreenRect.maxY(), 800 - 500 * 800.0 / 2600, 1e-9);
    EXPECT_NEAR(framed.borderWidthScreen, 100 * 800.0 / 2600, 1e-9);
    EXPECT_NEAR(framed.frameOuterScreenRect().maxY(), 800, 1e-9);
    EXPECT_NEAR(framed.cropScreenRect.midX(), 620, 1e-9);
}

TEST(CropDisplay, EmptyCropStillLaysOut) {
    CropState crop = CropState::forPhoto(6000, 4000);
    // Fitting a view to a 0 x 0 crop invites a division by zero. The scale must stay finite and
    // positive, since both mappings depend on it, while the crop rectangle on screen remains
    // empty.
    crop.cropPixels = {{3000, 2000}, {0, 0}};
    for (CropFitMode mode : {CropFitMode::canvas, CropFitMode::crop}) {
        const CropDisplay d = layout(crop, {1240, 800}, 0, mode, kPolaroid5);
        EXPECT_TRUE(std::isfinite(d.scale) && d.scale > 0);
        EXPECT_TRUE(d.cropScreenRect.isEmpty());
    }
}

TEST(CropDisplay, TurnsAndFlipsPlaceTheTopLeftPixel) {
    struct Case {
        const char* name;
        std::int64_t rotation90;
        bool flipH, flipV;
        bool right, bottom; // which corner of the drawn photo shows pixel (0, 0)
    };
    // The last row pins the order of the operations: flipH first moves pixel (0, 0) to the top
    // right, and the clockwise turn then takes it to the bottom right. Turning first and mirroring
    // afterwards would leave it at the top left.
    const Case cases[] = {
        {"plain", 0, false, false, false, false},     {"one turn", 1, false, false, true, false},
        {"flipH", 0, true, false, true, false},       {"flipV", 0, false, true, false, true},
        {"half turn", 2, false, false, true, true},   {"three turns", 3, false, false, false, true},
        {"turn and flipH", 1, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CropState crop = CropState::forPhoto(6000, 4000);
        crop.rotation90 = c.rotation90;
        crop.flipH = c.flipH;
        crop.flipV = c.flipV;
        // Has to follow the rotation, because the bound swaps to 4000 x 6000 on an odd number of
        // turns; the rectangle from forPhoto would still be 6000 x 4000.
        crop.cropPixels = crop.cropBound();
        const CropDisplay d = layout(crop, {1240, 800}, 0);
        const auto p = d.imagePixelToScreen({0, 0}, 1, {});
        ASSERT_TRUE(p);
        const Point centre = d.photoScreenCenter();
        // Comparing with the photo's centre, not with fixed coordinates, keeps the table
        // independent of scale and placement. Pixel (0, 0) is a corner, so it is far from the
        // centre on both axes and rounding cannot change the outcome.
        EXPECT_EQ(p->x > centre.x, c.right);
        EXPECT_EQ(p->y > centre.y, c.bottom);
    }
}

TEST(CropDisplay, EdgesOfBothMappings) {
    const CropDisplay d = layout(CropState::forPhoto(6000, 4000), {1240, 800}, 300);
    // The photo spans x 20 ... 920: its right edge is not on the photo.
    EXPECT_FALSE(d.screenToImagePixel({920, 300}, 1, {}));
    // The bottom edge, at 4000 * 0.15 = 600, is excluded in the same way. Left and top edges are
    // included, so a hit always has a pixel coordinate below the photo's width and height.
    EXPECT_FALSE(d.screenToImagePixel({500, 600}, 1, {}));
    EXPECT_TRUE(d.screenToImagePixel({919.999, 599.999}, 1, {}));
    const auto origin = d.screenToImagePixel({20, 0}, 1, {});
    ASSERT_TRUE(origin);
    EXPECT_NEAR(origin->x, 0, 1e-9);
    EXPECT_NEAR(origin->y, 0, 1e-9);
    // The view's right and bottom edges are in the view.
    const auto edge = d.imagePixelToScreen({6000, 4000}, 1, {320, 200});
    ASSERT_TRUE(edge);
    EXPECT_NEAR(edge->x, 1240, 1e-9);
    EXPECT_NEAR(edge->y, 800, 1e-9);
    EXPECT_FALSE(d.imagePixelToScreen({6000, 2000}, 1, {320.01, 0}));
    // Zoom 0 collapses the photo to one point and cannot be inverted, so the result is empty and
    // no division takes place.
    EXPECT_FALSE(d.screenToImagePixel({500, 300}, 0, {}));
}

TEST(CropDisplay, ZoomScalesAboutTheViewCentreThenPans) {
    const CropDisplay d = layout(CropState::forPhoto(6000, 4000), {1240, 800}, 300);
    // Pixel (0, 0) sits at (20, 0); zoom 2 about (620, 400) gives (-580, -400), off the view.
    EXPECT_FALSE(d.imagePixelToScreen({0, 0}, 2, {}));
    // The pan is added after zooming and is not multiplied by it: (-580, -400) + (600, 500) = (20,
    // 100). A pan scaled by the zoom would give (620, 600).
    const auto p = d.imagePixelToScreen({0, 0}, 2, {600, 500});
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 20, 1e-9);
    EXPECT_NEAR(p->y, 100, 1e-9);
}

TEST(CropDisplay, RoundTripOverRandomGeometry) {
    std::mt19937 rng(26);
    std::uniform_real_distribution<double> unit(0, 1);
    int checked = 0;
    for (int i = 0; i < 400; ++i) {
        CropState crop = CropState::forPhoto(1000 + 5000 * unit(rng), 1000 + 5000 * unit(rng));
        crop.rotation90 = static_cast<std::int64_t>(rng() % 4);
        crop.flipH = rng() % 2;
        crop.flipV = rng() % 2;
        crop.cropPixels = crop.cropBound();
        // Reaches at most 0.17 radians either way, just inside the 10 degree limit, so the angle
        // is not cut off. setAngle may refit the crop, which is why the crop used by the test is
        // assigned after it.
        crop.setAngle((unit(rng) - 0.5) * 0.34);
        const Size frame = crop.effectiveFrame();
        // Covers 20 % to 60 % of each side, so the crop is off centre and smaller than the frame,
        // which leaves room for a pan. A full-frame crop would reduce each pan to zero.
        crop.cropPixels = {{frame.width * 0.2, frame.height * 0.2}, {frame.width * 0.4, frame.height * 0.4}};
        // The limits depend on the crop and the angle, so both must be final before the pan is
        // clamped.
        crop.imagePanOffset = crop.clampPanOffset({(unit(rng) - 0.5) * 2000, (unit(rng) - 0.5) * 2000});
        const CropDisplay d = layout(crop, {400 + 1200 * unit(rng), 300 + 800 * unit(rng)}, 300 * unit(rng),
                                     rng() % 2 ? CropFitMode::crop : CropFitMode::canvas);
        const double zoom = 0.1 + 9.9 * unit(rng);
        const Point pan{(unit(rng) - 0.5) * 600, (unit(rng) - 0.5) * 600};

        const Point view{d.viewSize.width * unit(rng), d.viewSize.height * unit(rng)};
        // Empty when the view point misses the photo, and such a draw is skipped. After a hit the
        // way back must succeed, because the point was picked inside the view.
        if (const auto pixel = d.screenToImagePixel(view, zoom, pan)) {
            const auto back = d.imagePixelToScreen(*pixel, zoom, pan);
            ASSERT_TRUE(back);
            EXPECT_NEAR(back->x, view.x, 1e-6);
            EXPECT_NEAR(back->y, view.y, 1e-6);
            ++checked;
        }
        const Point source{crop.sourceWidth * unit(rng), crop.sourceHeight * unit(rng)};
        // The reverse trip skips pixels that zoom or pan moves out of the view. Source coordinates
        // stay below the photo's size, so a visible pixel must map back.
        if (const auto screen = d.imagePixelToScreen(source, zoom, pan)) {
            const auto back = d.screenToImagePixel(*screen, zoom, pan);
            ASSERT_TRUE(back);
            EXPECT_NEAR(back->x, source.x, 1e-6);
            EXPECT_NEAR(back->y, source.y, 1e-6);
            ++checked;
        }
    }
    // Guards against an empty pass: if the mappings kept returning nothing, no comparison above
    // would run. Up to 800 trips are possible, two for each geometry.
    EXPECT_GT(checked, 200);
}
