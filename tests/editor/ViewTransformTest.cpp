// Canvas zoom and pan, and how wheel events are read.
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "editor/CropOverlays.hpp"
#include "editor/ViewTransform.hpp"

using namespace zarid;

TEST(ViewTransform, ZoomSteps) {
    const struct {
        double start, delta, expected;
        Point panAfter;
    } cases[] = {
        {1, 1, 1.03, {5, 5}},    {1, -10, 0.7, {0, 0}},   {9.9, 10, 10, {5, 5}},
        {0.12, -10, 0.1, {0, 0}}, {1.5, -10, 1.2, {5, 5}}, {1.2, -10, 0.9, {0, 0}},
    };
    // Each unit of delta adds 0.03 to the zoom, which is then held between 0.1 and 10: 9.9 + 10 *
    // 0.03 = 10.2 ends at 10. The pan survives above 1, as in 1.5 to 1.2, and is cleared at 1 or
    // less, as in 1.2 to 0.9.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.delta);
        ViewTransform t{c.start, {5, 5}};
        t.applyZoomDelta(c.delta);
        EXPECT_NEAR(t.zoom, c.expected, 1e-9);
        EXPECT_EQ(t.pan, c.panAfter);
    }
    ViewTransform t;
    t.applyZoomDelta(0.1 * 50); // a pinch of 0.1 raises the zoom by 0.15
    EXPECT_NEAR(t.zoom, 1.15, 1e-12);
    EXPECT_DOUBLE_EQ(pinchZoomDelta(0.1), 5);
    t.setZoom(std::nan(""));
    EXPECT_NEAR(t.zoom, 1.15, 1e-12);
}

TEST(ViewTransform, ToolbarZoomStepsLimitsAndPercent) {
    ViewTransform in;
    std::vector<double> seen;
    // Each press multiplies by 1.5 until the limit cuts the last one short: 7.59375 * 1.5 = 11.39
    // becomes 10, where canZoomIn turns false.
    while (in.canZoomIn()) {
        in.zoomIn();
        seen.push_back(in.zoom);
    }
    const std::vector<double> upwards{1.5, 2.25, 3.375, 5.0625, 7.59375, 10};
    ASSERT_EQ(seen.size(), upwards.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], upwards[i], 1e-12);

    ViewTransform out;
    seen.clear();
    while (out.canZoomOut()) {
        out.zoomOut();
        seen.push_back(out.zoom);
    }
    // Dividing by 1.5 down to the limit, written with four decimals, hence the wider tolerance of
    // 5e-5.
    const std::vector<double> downwards{0.6667, 0.4444, 0.2963, 0.1975, 0.1317, 0.1};
    ASSERT_EQ(seen.size(), downwards.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], downwards[i], 5e-5);

    // Enable limits: 0.101 and 9.999, not 0.1 and 10.
    EXPECT_FALSE((ViewTransform{0.1005, {}}).canZoomOut());
    // The extra parentheses keep the commas inside the braces from splitting the macro argument.
    EXPECT_TRUE((ViewTransform{0.102, {}}).canZoomOut());
    EXPECT_FALSE((ViewTransform{9.9995, {}}).canZoomIn());
    EXPECT_TRUE((ViewTransform{9.99, {}}).canZoomIn());

    // The pan goes back to (0, 0) at 1 or less only.
    const struct {
        double start;
        bool in;
        double expected;
        Point pan;
    } steps[] = {{1.2, false, 0.8, {0, 0}}, {0.8, true, 1.2, {5, 5}}, {0.5, true, 0.75, {0, 0}}};
    // What counts is where the step ends, not its direction: zooming in from 0.5 stops at 0.75 and
    // clears the pan, while 0.8 * 1.5 = 1.2 keeps it.
    for (const auto& s : steps) {
        ViewTransform t{s.start, {5, 5}};
        s.in ? t.zoomIn() : t.zoomOut();
        EXPECT_NEAR(t.zoom, s.expected, 1e-12);
        EXPECT_EQ(t.pan, s.pan) << s.start;
    }

    // Typed percentages (the label clamps to 10 ... 1000 before this).
    const struct {
        double percent, zoom;
        Point pan;
    } typed[] = {{100, 1, {0, 0}}, {250, 2.5, {5, 5}}, {10, 0.1, {0, 0}}, {1000, 10, {5, 5}}, {5, 0.1, {0, 0}}};
    // The setter has limits of its own: 5 percent gives 0.1. Exactly 100 percent clears the pan,
    // while 250 keeps it.
    for (const auto& c : typed) {
        ViewTransform t{3, {5, 5}};
        t.setZoomPercent(c.percent);
        EXPECT_DOUBLE_EQ(t.zoom, c.zoom) << c.percent;
        EXPECT_EQ(t.pan, c.pan) << c.percent;
    }
    ViewTransform t{3, {5, 5}};
    // An infinite percentage changes nothing; it is not cut to the upper limit.
    t.setZoomPercent(INFINITY);
    EXPECT_EQ(t, (ViewTransform{3, {5, 5}}));
}

TEST(ViewTransform, PanClamp) {
    const Size container{1240, 800};
    const Size displayed{900, 600};
    // Each axis may move by half the difference between the zoomed photo and the container, in
    // either direction: (1800 - 1240) / 2 = 280 and (1200 - 800) / 2 = 200.
    ViewTransform zoomed{2, {}};
    zoomed.applyPanDelta({500, -300}, container, displayed, 0);
    EXPECT_EQ(zoomed.pan, (Point{280, -200}));

    // A photo smaller than its container may still move until its edge meets the container's:
    // (1240 - 900) / 2 = 170 and (800 - 600) / 2 = 100.
    ViewTransform fitted{1, {}};
    fitted.applyPanDelta({500, -300}, container, displayed, 0);
    EXPECT_EQ(fitted.pan, (Point{170, -100}));

    // Turned a quarter the photo shows 1200 x 1800 at zoom 2: all of its
    // height can be brought into view.
    for (long long turns : {1LL, 3LL}) {
        // An odd number of quarter turns swaps the sides before the limits are taken: |1200 -
        // 1240| / 2 = 20 and (1800 - 800) / 2 = 500.
        ViewTransform turned{2, {}};
        turned.applyPanDelta({500, -600}, container, displayed, turns);
        EXPECT_EQ(turned.pan, (Point{20, -500}));
    }
    ViewTransform half{2, {}};
    half.applyPanDelta({500, -600}, container, displayed, 2);
    EXPECT_EQ(half.pan, (Point{280, -200}));
}

TEST(ViewTransform, WheelClassification) {
    using Kind = WheelAction::Kind;
    const struct {
        const char* name;
        WheelInput in;
        WheelAction expected;
    } cases[] = {
        {"mouse notch up zooms in", {{0, 120}, {}, false, false, false}, {Kind::zoom, 1, {}}},
        {"mouse notch down zooms out", {{0, -240}, {}, false, false, false}, {Kind::zoom, -2, {}}},
        {"Ctrl with a mouse wheel still zooms", {{0, 120}, {}, false, false, true}, {Kind::zoom, 1, {}}},
        {"touchpad pans by its pixels", {{16, -80}, {2, -10}, true, true, false}, {Kind::pan, 0, {2, -10}}},
        {"touchpad without pixels pans by angle / 8", {{16, -80}, {}, false, true, false}, {Kind::pan, 0, {2, -10}}},
        {"phased scroll pans", {{0, 40}, {0, 5}, true, false, false}, {Kind::pan, 0, {0, 5}}},
        {"Ctrl with a touchpad zooms by the vertical delta", {{16, -80}, {2, -10}, true, true, true},
         {Kind::zoom, -10, {}}},
    };
    // A notch is 120 angle units, so -240 is a zoom of -2. Without pixel distances the touchpad
    // pans by 16 / 8 = 2 and -80 / 8 = -10. Ctrl turns the touchpad's pan into a zoom of -10 and
    // leaves the mouse wheel's zoom as it is.
    for (const auto& c : cases) EXPECT_EQ(classifyWheel(c.in), c.expected) << c.name;
}

TEST(CropOverlays, GuidesAndCornerMarks) {
    using L = std::vector<LineSegment>;
    // A rectangle is its origin and size, so this one ends at x 400 and y 200. The lines alternate
    // vertical and horizontal, and the comparison depends on that order.
    EXPECT_EQ(CropOverlays::thirdsLines({{100, 50}, {300, 150}}),
              (L{{{200, 50}, {200, 200}}, {{100, 100}, {400, 100}}, {{300, 50}, {300, 200}}, {{100, 150}, {400, 150}}}));
    const L golden = CropOverlays::goldenRatioLines({{0, 0}, {1000, 500}});
    ASSERT_EQ(golden.size(), 4u);
    EXPECT_NEAR(golden[0].from.x, 381.966, 1e-9);
    EXPECT_NEAR(golden[1].from.y, 190.983, 1e-9);
    EXPECT_NEAR(golden[2].from.x, 618.034, 1e-9);
    EXPECT_NEAR(golden[3].from.y, 309.017, 1e-9);
    EXPECT_EQ(CropOverlays::diagonalLines({{0, 0}, {10, 20}}), (L{{{0, 0}, {10, 20}}, {{10, 0}, {0, 20}}}));
    EXPECT_TRUE(CropOverlays::guideLines(GridType::none, {{0, 0}, {10, 20}}).empty());

    // A zero-width rectangle keeps every line, all vertical ones on one x.
    const L thin = CropOverlays::guideLines(GridType::thirds, {{50, 0}, {0, 90}});
    ASSERT_EQ(thin.size(), 4u);
    EXPECT_EQ(thin[0].from.x, 50);
    EXPECT_EQ(thin[2].from.x, 50);

    // Two arms per corner, each running inwards from it, in the order top left, top right, bottom
    // left, bottom right. The right edge is 10 + 100 = 110 and the bottom 10 + 50 = 60.
    const L corners = CropOverlays::cornerHandleLines({{10, 10}, {100, 50}}, 20);
    ASSERT_EQ(corners.size(), 8u);
    EXPECT_EQ(corners[0], (LineSegment{{10, 10}, {30, 10}}));
    EXPECT_EQ(corners[3], (LineSegment{{110, 10}, {110, 30}}));
    EXPECT_EQ(corners[5], (LineSegment{{10, 60}, {10, 40}}));
    EXPECT_EQ(corners[6], (LineSegment{{110, 60}, {90, 60}}));
    // Arms longer than half a side overlap; nothing is clamped.
    EXPECT_EQ(CropOverlays::cornerHandleLines({{0, 0}, {10, 10}}, 20)[0].to, (Point{20, 0}));
}

TEST(ViewTransform, InterpolatesZoomAndPanInStraightLines) {
    const ViewTransform from{2, {100, -40}}, to{0.5, {0, 0}};
    const struct {
        double progress;
        ViewTransform expected;
    } cases[] = {{0, from}, {1, to}, {0.5, {1.25, {50, -20}}}, {0.25, {1.625, {75, -30}}},
                 {1.1, {0.35, {-10, 4}}}, {NAN, to}};
    // Progress is not clamped: 1.1 runs past the end, 2 - 1.5 * 1.1 = 0.35, so an easing curve
    // that overshoots carries through. NaN gives the end view.
    for (const auto& c : cases) {
        const ViewTransform v = interpolateView(from, to, c.progress);
        EXPECT_NEAR(v.zoom, c.expected.zoom, 1e-12) << c.progress;
        EXPECT_NEAR(v.pan.x, c.expected.pan.x, 1e-12) << c.progress;
        EXPECT_NEAR(v.pan.y, c.expected.pan.y, 1e-12) << c.progress;
    }
}
