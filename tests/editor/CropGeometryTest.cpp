// Largest crops, clamps, pan limits and straightening of a crop.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "EditTestSupport.hpp"
#include "edit/CropState.hpp"
#include "edit/EditState.hpp"

using namespace zarid;
using zarid::test::expectRectNear;

namespace {

// Ten degrees in radians, the largest straightening angle either way. Straightening compares
// against it with EXPECT_EQ, so the literal needs its full precision.
constexpr double kLimit = 0.17453292519943295;

// Writes the fields directly and so skips the refit that setAngle does: cropPixels stays the full
// w x h rectangle whatever the angle or rotation. Tests that need a fitted crop assign cropBound()
// themselves.
CropState frame(double w, double h, AspectRatio aspect = AspectRatio::makeOriginal(), double angle = 0,
                std::int64_t rotation = 0) {
    CropState c = CropState::forPhoto(w, h);
    c.aspect = aspect;
    c.angle = angle;
    c.rotation90 = rotation;
    return c;
}

// Whether every corner of the crop lies inside the turned, panned image.
bool cropCovered(const CropState& c) {
    // Swaps width and height on odd quarter turns, so the test below measures the image as it
    // stands before straightening.
    const Size f = c.effectiveFrame();
    const double co = std::cos(c.angle), si = std::sin(c.angle);
    const Point pan = c.imagePanOffset;
    // Rotates the pan back by the angle into the image's own axes, where the turned image is an
    // upright rectangle again and coverage becomes a plain comparison on each axis.
    const double pu = pan.x * co + pan.y * si, pv = -pan.x * si + pan.y * co;
    const Rect& r = c.cropPixels;
    for (Point p : {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, Point{r.minX(), r.maxY()},
                    Point{r.maxX(), r.maxY()}}) {
        const Point d{p.x - f.width / 2, p.y - f.height / 2};
        // Takes the corner, relative to the frame's centre, into the same axes and subtracts the
        // pan. With angle 0, a crop edge at x = 6000 and a pan of -100, u is 3000 + 100 = 3100,
        // beyond the half width 3000, so the corner is uncovered.
        const double u = d.x * co + d.y * si - pu, v = -d.x * si + d.y * co - pv;
        // The slack of 1e-6 lets a corner lie exactly on the image edge, as the corners of a
        // largest crop do, despite rounding.
        if (std::abs(u) > f.width / 2 + 1e-6 || std::abs(v) > f.height / 2 + 1e-6) return false;
    }
    return true;
}

} // namespace

TEST(CropGeometry, LargestCropTable) {
    struct Case {
        const char* name;
        CropState crop;
        Rect bound;
    };
    // A square of side q turned by 10 degrees spans q * (cos + sin), so this side, about 8.63,
    // just fills the frame's height of 10. The usual free rectangle is impossible here: its
    // height, (cos * 10 - sin * 100) / cos(20 degrees), is negative.
    const double q = 10 / (std::cos(10 * std::numbers::pi / 180) + std::sin(10 * std::numbers::pi / 180));
    // Expected bounds are centred in the effective frame. For 3:2 after a quarter turn the frame
    // is 4000 x 6000, so the width limits: the height is 4000 / 1.5 = 2666.67 and the top is (6000
    // - 2666.67) / 2 = 1666.67.
    const Case cases[] = {
        {"original", frame(6000, 4000), {{0, 0}, {6000, 4000}}},
        {"fixed 1:1", frame(6000, 4000, AspectRatio::makeFixed(1, 1)), {{1000, 0}, {4000, 4000}}},
        {"fixed 3:2 on a quarter-turned frame", frame(6000, 4000, AspectRatio::makeFixed(3, 2), 0, 1),
         {{0, (6000 - 4000.0 / 1.5) / 2}, {4000, 4000.0 / 1.5}}},
        {"original follows the quarter turn", frame(6000, 4000, AspectRatio::makeOriginal(), 0, 3),
         {{0, 0}, {4000, 6000}}},
        {"free, no angle", frame(6000, 4000, AspectRatio::makeFree()), {{0, 0}, {6000, 4000}}},
        {"free, thin frame turned 10 degrees falls back to a square",
         frame(100, 10, AspectRatio::makeFree(), kLimit), {{(100 - q) / 2, (10 - q) / 2}, {q, q}}},
        {"empty frame", frame(0, 0), {{0, 0}, {0, 0}}},
        {"degenerate fixed aspect acts as free", frame(6000, 4000, AspectRatio::makeFixed(0, 5)),
         {{0, 0}, {6000, 4000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRectNear(c.crop.cropBound(), c.bound, 1e-6);
    }
}

TEST(CropGeometry, StraightenedLargestCropFitsTheTurnedFrame) {
    for (AspectRatio aspect : {AspectRatio::makeOriginal(), AspectRatio::makeFixed(16, 9), AspectRatio::makeFree()}) {
        for (double angle : {-kLimit, -0.05, 0.02, kLimit}) {
            CropState c = frame(6000, 4000, aspect, angle);
            // The bound depends on aspect and angle, which are already set. It has to be copied
            // into cropPixels because cropCovered reads that field.
            c.cropPixels = c.cropBound();
            SCOPED_TRACE(aspect.label() + " " + std::to_string(angle));
            EXPECT_TRUE(cropCovered(c));
            // Largest: 1 % bigger would uncover a corner.
            const Rect b = c.cropBound();
            // Grows the bound about its own centre, 0.505 being half of 1.01. If this larger crop
            // were still covered, cropBound() would have returned something smaller than the
            // largest fit.
            c.cropPixels = Rect{{b.midX() - b.size.width * 0.505, b.midY() - b.size.height * 0.505},
                                {b.size.width * 1.01, b.size.height * 1.01}};
            EXPECT_FALSE(cropCovered(c));
        }
    }
    // The free corner-touching rectangle of a 6000 x 4000 frame at 5 degrees.
    const CropState c = frame(6000, 4000, AspectRatio::makeFree(), 5 * std::numbers::pi / 180);
    // These formulas solve w * cos + h * sin = 6000 and w * sin + h * cos = 4000, the condition
    // that all four corners touch the image's edges. The result is about 5715.4 x 3515.3.
    const double co = std::cos(5 * std::numbers::pi / 180), si = std::sin(5 * std::numbers::pi / 180), d = co * co - si * si;
    EXPECT_NEAR(c.maxCropSize().width, (co * 6000 - si * 4000) / d, 1e-9);
    EXPECT_NEAR(c.maxCropSize().height, (co * 4000 - si * 6000) / d, 1e-9);
}

TEST(CropGeometry, ClampCropRectTable) {
    struct Case {
        const char* name;
        Rect input;
        bool recentre;
        Rect expected;
    };
    // The bound is the full frame, so the smallest side is 5 % of 4000 = 200. Re-centring keeps
    // the middle at x = 1025, hence 1025 - 100 = 925. A crop that is too large or too far out ends
    // flush with the bound: 5500 + 1000 passes 6000, so the left edge becomes 5000.
    const Case cases[] = {
        {"empty rectangle becomes the minimum square at the origin", {{0, 0}, {0, 0}}, false, {{0, 0}, {200, 200}}},
        {"narrow crop widened to 5 % of the bound's shorter side", {{1000, 1000}, {50, 1000}}, false,
         {{1000, 1000}, {200, 1000}}},
        {"narrow crop widened about its centre when re-centring", {{1000, 1000}, {50, 1000}}, true,
         {{925, 1000}, {200, 1000}}},
        {"wider than the bound takes its width and left edge", {{300, 500}, {7000, 1000}}, false,
         {{0, 500}, {6000, 1000}}},
        {"past the bottom-right is pushed back", {{5500, 3500}, {1000, 1000}}, false,
         {{5000, 3000}, {1000, 1000}}},
        {"NaN size becomes the minimum side", {{10, 10}, {NAN, 300}}, false, {{10, 10}, {200, 300}}},
        {"inside stays as it is", {{100, 200}, {3000, 2000}}, true, {{100, 200}, {3000, 2000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CropState s = frame(6000, 4000);
        s.cropPixels = c.input;
        s.clampCropRect(c.recentre);
        expectRectNear(s.cropPixels, c.expected);
    }
}

TEST(CropGeometry, ClampCropRectOnAFixedSquareAspect) {
    // The bound sits at (1000, 0); the clamp keeps the crop inside it.
    CropState s = frame(6000, 4000, AspectRatio::makeFixed(1, 1));
    // Each side is limited by itself: the width drops from 6000 to 4000 and x rises from 0 to
    // 1000. The result is square because both sides meet the bound; the table above shows crops
    // whose ratio differs from the aspect passing through the same clamp.
    s.cropPixels = Rect{{0, 0}, {6000, 4000}};
    s.clampCropRect(false);
    expectRectNear(s.cropPixels, {{1000, 0}, {4000, 4000}});
}

TEST(CropGeometry, PanClampTable) {
    // Angle 0, full-frame crop: no pan is possible.
    CropState full = frame(6000, 4000);
    for (Point p : {Point{100, 0}, Point{-3, 7}, Point{1e9, -1e9}}) EXPECT_EQ(full.clampPanOffset(p), (Point{0, 0}));

    // A centred half-size crop at angle 0 may move the image by up to a quarter of the frame.
    CropState half = frame(6000, 4000);
    half.cropPixels = Rect{{1500, 1000}, {3000, 2000}};
    // Each limit is the half frame minus the half crop: 3000 - 1500 = 1500 across and 2000 - 1000
    // = 1000 down. The two axes are clamped separately, so the next line cuts x from 2000 to 1500
    // and keeps y at -50.
    EXPECT_EQ(half.rotatedBounds(), (CropState::PanBounds{-1500, 1500, -1000, 1000}));
    EXPECT_EQ(half.clampPanOffset({2000, -50}), (Point{1500, -50}));
    EXPECT_EQ(half.clampPanOffset({-2000, -5000}), (Point{-1500, -1000}));

    // Turned: an over-long pan is pulled back until the image edge passes
    // through a crop corner.
    CropState turned = frame(6000, 4000, AspectRatio::makeOriginal(), 0.1);
    turned.cropPixels = Rect{{2000, 1500}, {2000, 1000}};
    // Along the image's own axes the pan (5000, 0) is about (4975, -499). Only the first part
    // exceeds its limit, 3000 - (1000 * cos 0.1 + 500 * sin 0.1), about 1955, so only that part is
    // cut.
    turned.imagePanOffset = turned.clampPanOffset({5000, 0});
    EXPECT_TRUE(cropCovered(turned));
    const CropState::PanBounds b = turned.rotatedBounds();
    // The limits apply along the turned image's axes, so the stored pan must be projected onto
    // them before it is compared with uMax; its plain x would not match.
    const double u = turned.imagePanOffset.x * std::cos(0.1) + turned.imagePanOffset.y * std::sin(0.1);
    EXPECT_NEAR(u, b.uMax, 1e-9);
    // Inside the limits a pan is kept as it is.
    EXPECT_NEAR(turned.clampPanOffset({10, 20}).x, 10, 1e-9);
    EXPECT_NEAR(turned.clampPanOffset({10, 20}).y, 20, 1e-9);
}

TEST(CropGeometry, Straightening) {
    CropState c = frame(6000, 4000);
    c.setStraightenDegrees(15);
    EXPECT_EQ(c.angle, kLimit);
    c.setStraightenDegrees(-15);
    EXPECT_EQ(c.angle, -kLimit);
    EXPECT_NEAR(c.straightenDegrees(), -10, 1e-12);

    CropState tiny = frame(6000, 4000);
    tiny.setAngle(0.1);
    const Rect before = tiny.cropPixels;
    // A step of 5e-7 radians counts as no change: the old angle is kept and the crop is not
    // refitted. Both are compared exactly, so tiny repeated updates must not make the crop drift.
    tiny.setAngle(0.1000005);
    EXPECT_EQ(tiny.angle, 0.1);
    EXPECT_EQ(tiny.cropPixels, before);

    // A full-frame crop follows the angle as the new centred largest crop.
    CropState full = frame(6000, 4000);
    // The crop filled the old bound, so it is refitted to the new one, about 5324 x 3550 at 5
    // degrees. The original aspect keeps the ratio at 1.5.
    full.setStraightenDegrees(5);
    expectRectNear(full.cropPixels, full.cropBound());
    EXPECT_LT(full.cropPixels.size.width, 6000);
    EXPECT_NEAR(full.cropPixels.size.width / full.cropPixels.size.height, 1.5, 1e-9);
    EXPECT_TRUE(cropCovered(full));

    // A smaller crop keeps its size and centre when it still fits.
    CropState small = frame(6000, 4000);
    small.cropPixels = Rect{{2000, 1500}, {1000, 800}};
    small.setStraightenDegrees(5);
    expectRectNear(small.cropPixels, {{2000, 1500}, {1000, 800}});

    // A crop near the edge moves only as far as it must.
    CropState edge = frame(6000, 4000);
    edge.cropPixels = Rect{{0, 1500}, {1000, 800}};
    // The bound's left edge moves in to about x = 338, so the crop shifts from 0 to there. It
    // already fits vertically and keeps y = 1500, and its size does not shrink.
    edge.setStraightenDegrees(5);
    const Rect b = edge.cropBound();
    EXPECT_NEAR(edge.cropPixels.origin.x, b.origin.x, 1e-9);
    EXPECT_NEAR(edge.cropPixels.origin.y, 1500, 1e-9);
    EXPECT_NEAR(edge.cropPixels.size.width, 1000, 1e-9);
    EXPECT_TRUE(cropCovered(edge));

    // A NaN angle changes nothing.
    CropState n = frame(6000, 4000);
    n.setAngle(NAN);
    // NaN never equals itself, so this comparison would also fail if the angle had been stored.
    EXPECT_EQ(n, frame(6000, 4000));
}

TEST(CropGeometry, HasGeometryChangesTable) {
    struct Case {
        const char* name;
        std::function<void(CropState&)> change;
        bool expected;
    };
    // Pairs of rows bracket the tolerances: an angle of 0.00005 is ignored and 0.0002 counts, a
    // pan of exactly 0.5 is ignored and 0.6 counts. A changed aspect counts even while the
    // rectangle is the same, because it affects later edits.
    const Case cases[] = {
        {"default", [](CropState&) {}, false},
        {"moved less than half a pixel", [](CropState& c) { c.cropPixels.origin.x = 0.4; }, false},
        {"angle 0.0002", [](CropState& c) { c.angle = 0.0002; }, true},
        {"angle 0.00005, full frame", [](CropState& c) { c.angle = 0.00005; }, false},
        {"free aspect, rectangle unchanged", [](CropState& c) { c.aspect = AspectRatio::makeFree(); }, true},
        {"pan (0.6, 0)", [](CropState& c) { c.imagePanOffset = {0.6, 0}; }, true},
        {"pan (0.5, -0.5)", [](CropState& c) { c.imagePanOffset = {0.5, -0.5}; }, false},
        {"quarter turn", [](CropState& c) { c.rotation90 = 2; }, true},
        {"flip", [](CropState& c) { c.flipV = true; }, true},
        {"smaller crop", [](CropState& c) { c.cropPixels.size.width = 5999; }, true},
    };
    for (const auto& c : cases) {
        CropState s = frame(6000, 4000);
        // Fields are changed directly, without setAngle or a clamp, so a row's result comes from
        // that one field and not from a crop refitted along the way.
        c.change(s);
        EXPECT_EQ(s.hasGeometryChanges(), c.expected) << c.name;
    }
}
