// The tone-curve editor's nearest point, drag bounds, slow drag, reset
// places, drawn samples and histogram outline, in a 218-point view (plot
// 200 x 200 at (9, 9)).
#include "editor/CurveEditLogic.hpp"

#include <gtest/gtest.h>

#include "edit/LevelsState.hpp"

using namespace zarid;

namespace {

// Leaves a margin of 9 on all sides, since 218 - 2 x 9 = 200. One plot unit is thus 200 points,
// the factor behind the expected numbers below.
const Rect kPlot = CurveEditLogic::plotRect({218, 218});
// Five points on the diagonal at 0, 0.25, 0.5, 0.75 and 1.
const std::vector<Point> kDefault = LevelsState::identityCurve();

// Curve values grow upwards and screen y grows downwards: (0.25, 0.25) lands at x = 9 + 50 and y =
// 209 - 50.
Point screen(Point p) { return CurveEditLogic::toScreen(kPlot, p); }

// One drag from the handle of point `index` by (dx, dy): the first change at
// the press, then one to the end position.
std::vector<Point> drag(const std::vector<Point>& points, int index, Point by, bool slow = false) {
    CurveEditLogic logic;
    // Pressing exactly on the handle makes the distance zero, so the drag is sure to take the
    // point the test means.
    const Point start = screen(points[size_t(index)]);
    const auto first = logic.dragChanged(points, kPlot, start, start, slow);
    EXPECT_TRUE(first.began);
    EXPECT_FALSE(first.points); // the first change does not move the point
    const auto second = logic.dragChanged(points, kPlot, start, start + by, slow);
    EXPECT_FALSE(second.began);
    // True because a point was held. Ending also belongs to the sequence the logic expects: press,
    // changes, end.
    EXPECT_TRUE(logic.dragEnded());
    return second.points.value_or(points);
}

void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

} // namespace

// (84, 134) is 25 points away on both axes from the handles at (59, 159) and (109, 109), so it is
// a true tie. From (0, 0) the middle handle is nearest, at about 154 against about 170 for point
// 1.
TEST(CurveEditLogic, PlotAndNearestPoint) {
    EXPECT_EQ(kPlot, (Rect{{9, 9}, {200, 200}}));
    expectNear(screen({0.25, 0.25}), {59, 159});
    struct Case {
        Point location;
        int index;
    };
    const Case cases[] = {
        {{84, 134}, 1},   // half-way between points 1 and 2: the lower index
        {{0, 0}, 2},      // an empty corner still takes a point
        {{209, 9}, 4},
        {{60, 150}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurveEditLogic::nearestPointIndex(kDefault, kPlot, c.location), c.index)
            << c.location.x << "," << c.location.y;
    // The 0 is not a usable index here, as there is no point 0. Callers have to deal with the
    // empty list themselves.
    EXPECT_EQ(CurveEditLogic::nearestPointIndex({}, kPlot, {5, 5}), 0);
}

// A point stays 0.01 clear of its neighbours in x: point 2 moves between 0.26 and 0.74, the first
// ends at 0.24 and the last at 0.76. Output is held to 0 to 1. Normal travel is divided by the
// plot size, so (20, -40) adds (0.1, 0.2); slow mode takes a quarter of that.
TEST(CurveEditLogic, DragBoundsAndSlowMode) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        int index;
        Point by;
        bool slow;
        Point expected;
    };
    // Used for the slow rows because its middle point has room: with the five-point curve the
    // expected 0.75 would be cut to 0.74.
    const std::vector<Point> three{{0, 0}, {0.5, 0.5}, {1, 1}};
    const Case cases[] = {
        {"middle far right", kDefault, 2, {1000, 0}, false, {0.74, 0.5}},
        {"middle far up", kDefault, 2, {0, -1000}, false, {0.5, 1}},
        {"middle far down-left", kDefault, 2, {-1000, 1000}, false, {0.26, 0}},
        {"up raises the output", kDefault, 2, {20, -40}, false, {0.6, 0.7}},
        {"slow: a plot width is 0.25", three, 1, {200, 0}, true, {0.75, 0.5}},
        {"slow: up", three, 1, {0, -100}, true, {0.5, 0.625}},
        {"first point right", kDefault, 0, {1000, 0}, false, {0.24, 0}},
        {"first point left", kDefault, 0, {-1000, -1000}, false, {0, 1}},
        {"last point left", kDefault, 4, {-1000, 1000}, false, {0.76, 0}},
        {"last point right", kDefault, 4, {1000, 0}, false, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto after = drag(c.points, c.index, c.by, c.slow);
        expectNear(after[size_t(c.index)], c.expected);
        // Dragging one point must leave the others bit for bit as they were, even when it is
        // pushed against them.
        for (size_t i = 0; i < after.size(); ++i) {
            if (int(i) != c.index) {
                EXPECT_EQ(after[i], c.points[i]);
            }
        }
    }
}

// The position is worked out as place at the press plus total travel times the present speed, so
// changing the speed rescales travel already made.
TEST(CurveEditLogic, SlowModeAppliesToTheWholeDisplacementAndAPressTakesThePointWithoutMovingIt) {
    const std::vector<Point> three{{0, 0}, {0.5, 0.5}, {1, 1}};
    CurveEditLogic logic;
    const Point start{10, 10}; // far from every handle: the nearest is point 1
    EXPECT_TRUE(logic.dragChanged(three, kPlot, start, start, false).began);
    EXPECT_EQ(logic.activeIndex(), 1);
    auto fast = logic.dragChanged(three, kPlot, start, start + Point{40, 0}, false);
    expectNear(fast.points->at(1), {0.7, 0.5});
    // Alt pressed mid-drag: the point jumps to the slow position at once.
    auto slow = logic.dragChanged(*fast.points, kPlot, start, start + Point{40, 0}, true);
    // 40 / 200 = 0.2, and a quarter of it is 0.05, giving 0.55. The list passed in already has the
    // point at 0.7; building on that would have given 0.75.
    expectNear(slow.points->at(1), {0.55, 0.5});
    EXPECT_TRUE(logic.dragEnded());
    EXPECT_FALSE(logic.activeIndex());
    // A second end finds no held point and reports false, so a caller can tell a real end from a
    // stray one.
    EXPECT_FALSE(logic.dragEnded());
}

// The reset place depends on the point's index and the number of points, not on where it was:
// index 1 of five goes to 0.25, index 1 of two goes to 1. A single point goes to (0, 0), where
// index / (count - 1) would divide zero by zero.
TEST(CurveEditLogic, ResetPlacesAndAnEmptyList) {
    struct Case {
        std::vector<Point> points;
        Point location;
        int index;
        Point place;
    };
    const Case cases[] = {
        {{{0, 0.3}, {0.2, 0.1}, {0.5, 0.9}, {0.8, 0.2}, {1, 0.5}}, {50, 190}, 1, {0.25, 0.25}},
        {{{0, 0.3}, {0.2, 0.1}, {0.5, 0.9}, {0.8, 0.2}, {1, 0.5}}, {209, 109}, 4, {1, 1}},
        {{{0.3, 0.7}, {0.6, 0.2}}, {0, 0}, 0, {0, 0}},
        {{{0.3, 0.7}, {0.6, 0.2}}, {218, 218}, 1, {1, 1}},
        {{{0.4, 0.4}}, {100, 100}, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto reset = CurveEditLogic::resetNearestPoint(c.points, kPlot, c.location);
        ASSERT_TRUE(reset);
        EXPECT_EQ(reset->index, c.index);
        expectNear(reset->place, c.place);
    }

    EXPECT_FALSE(CurveEditLogic::resetNearestPoint({}, kPlot, {5, 5}));
    CurveEditLogic logic;
    // With nothing to take hold of, the press does not begin a drag, so the end below must report
    // false too.
    const auto change = logic.dragChanged({}, kPlot, {5, 5}, {50, 50}, false);
    EXPECT_FALSE(change.began);
    EXPECT_FALSE(change.points);
    EXPECT_FALSE(logic.dragEnded());
}

TEST(CurveEditLogic, CurveSamplesAndHistogramOutline) {
    const auto samples = CurveEditLogic::curveSamples(kDefault, kPlot);
    // 97 samples are 96 equal steps, so sample 48 falls exactly on the middle of the plot.
    ASSERT_EQ(samples.size(), 97u);
    expectNear(samples.front(), {9, 209});
    expectNear(samples[48], {109, 109});
    expectNear(samples.back(), {209, 9});
    // Flat beyond the end points.
    const auto inner = CurveEditLogic::curveSamples({{0.25, 0.4}, {0.75, 0.6}}, kPlot);
    // Only the height matters here, so x = 0 in the expected point is arbitrary. The first sample
    // is left of the point at 0.25 and takes its output of 0.4.
    EXPECT_DOUBLE_EQ(inner.front().y, screen({0, 0.4}).y);
    EXPECT_DOUBLE_EQ(inner.back().y, screen({0, 0.6}).y);

    EXPECT_TRUE(CurveEditLogic::histogramOutline({}, kPlot).empty());
    // Heights are relative to the highest bin. If all bins are zero there is no peak to divide by,
    // and the outline is empty, as it is without bins.
    EXPECT_TRUE(CurveEditLogic::histogramOutline({0, 0, 0}, kPlot).empty());
    // The outline starts and ends on the base line with the bins between, hence bins + 2 points.
    // The highest bin reaches 0.7 of the plot: 0.7 x 200 = 140.
    const auto one = CurveEditLogic::histogramOutline({4}, kPlot);
    ASSERT_EQ(one.size(), 3u);
    expectNear(one[0], {9, 209});
    expectNear(one[1], {9, 209 - 140});
    expectNear(one[2], {209, 209});
    const auto two = CurveEditLogic::histogramOutline({1, 4}, kPlot);
    ASSERT_EQ(two.size(), 4u);
    expectNear(two[1], {9, 209 - 70}); // sqrt(1/4) x 0.7 of 200
    expectNear(two[2], {209, 209 - 140});
    // A flat histogram of 256 bins gives 256 + 2 points.
    EXPECT_EQ(CurveEditLogic::histogramOutline(std::vector<double>(256, 1), kPlot).size(), 258u);
}
