// The slider's arithmetic: drags, fine adjustment, snapping, reset, fill,
// accessibility steps and value texts.
#include "ui/SliderArithmetic.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace zarid;

namespace {
// The thumb takes up the other 14: its centre runs from 7 to 207. One point of drag is therefore
// worth 1/200 of the range.
constexpr double kWidth = 214; // usable width 200
}

// A drag adds dx / 200 of the span to the start value, or a quarter of that with fine, then snaps
// and then clamps. The order matters: from 20 with dx −50 in 5 to 150, −16.25 snaps to −20 and is
// clamped to 5, whereas clamping first would give 5 and then snap to 10.
TEST(SliderArithmetic, DragTable) {
    struct Case {
        const char* name;
        // A step of 0 means no snapping. Otherwise the grid is made of multiples of step counted
        // from zero, not from lower.
        double lower, upper, step;
        double start, dx;
        bool fine;
        double expected;
    };
    const std::vector<Case> cases = {
        {"full usable width spans the range", 0, 1, 0, 0, 200, false, 1.0},
        {"full width backwards", 0, 1, 0, 1, -200, false, 0.0},
        {"half width", -100, 100, 0, -100, 100, false, 0.0},
        {"fine adjustment gives a quarter", 0, 1, 0, 0, 200, true, 0.25},
        {"fine adjustment on a wide range", -100, 100, 0, 0, 100, true, 25.0},
        {"no movement keeps the value", 0, 100, 0, 37.3, 0, false, 37.3},
        {"no movement still snaps", 0, 100, 5, 37.3, 0, false, 35.0},
        {"no movement clamps into the range", 0, 100, 0, 130, 0, false, 100.0},
        {"clamped at the upper bound", 0, 1, 0, 0.8, 200, false, 1.0},
        {"clamped at the lower bound", 0, 1, 0, 0.2, -200, false, 0.0},
        {"grid counted from zero: lower bound by clamping", 5, 150, 10, 20, -50, false, 5.0},
        {"grid counted from zero: 5 itself snaps to 10", 5, 150, 10, 5, 0, false, 10.0},
        {"grid counted from zero: first step", 5, 150, 10, 5, 200 * 5 / 145.0, false, 10.0},
        {"grid counted from zero: middle", 5, 150, 10, 5, 200 * 70 / 145.0, false, 80.0},
        {"grid counted from zero: end", 5, 150, 10, 5, 200, false, 150.0},
        {"halves snap away from zero", 0, 100, 10, 0, 200 * 0.25, false, 30.0},
        {"negative halves snap away from zero", -100, 100, 10, 0, -200 * 0.125, false, -30.0},
        {"zero span stays at the bound", 50, 50, 0, 50, 120, false, 50.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SliderArithmetic s(c.lower, c.upper, c.step);
        // Worked case: 70/145 of the width from 5 gives 75, which is 7.5 steps of 10; the half
        // goes away from zero, so the result is 80.
        const auto v = s.dragValue(c.start, c.dx, kWidth, c.fine);
        ASSERT_TRUE(v.has_value());
        // A tolerance is needed because offsets such as 200 × 5 / 145 have no exact binary form.
        EXPECT_NEAR(*v, c.expected, 1e-9);
    }
}

// A width of 14 leaves no travel for the thumb and 3 leaves less than none. There is nothing to
// divide the offset by, so the result is empty instead of a value.
TEST(SliderArithmetic, NarrowSliderIgnoresDrags) {
    const SliderArithmetic s(0, 1, 0);
    EXPECT_FALSE(s.dragValue(0.5, 10, 14, false).has_value());
    EXPECT_FALSE(s.dragValue(0.5, 10, 3, false).has_value());
    SliderDragSession session;
    // The arguments are the x of the press, the current x, the width, the current value and the
    // fine key.
    EXPECT_FALSE(session.move(s, 0, 5, 14, 0.5, false).has_value());
    EXPECT_FALSE(session.isActive());
    EXPECT_FALSE(session.release()); // nothing began, so no end is reported
}

// The session keeps the value it found at the press and works out each move from there, so
// rounding and snapping do not add up over a drag.
TEST(SliderArithmetic, DragSessionIsRelativeToThePress) {
    const SliderArithmetic s(0, 100, 0);
    SliderDragSession session;
    // The press itself is the first movement: it begins the session.
    auto m = session.move(s, 50, 50, kWidth, 40, false);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->began);
    EXPECT_DOUBLE_EQ(m->value, 40);
    // Later movements count from the press, not from the last value.
    m = session.move(s, 50, 150, kWidth, 999, false);
    // The 999 passed as the current value is ignored, since the session is already running: 40 +
    // 100 / 200 × 100 = 90.
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->began);
    EXPECT_DOUBLE_EQ(m->value, 90);
    // Holding the fine key mid-drag rescales the whole displacement.
    m = session.move(s, 50, 150, kWidth, 90, true);
    // The 50 gained so far shrinks to 12.5, counted from 40 and not from 90.
    EXPECT_DOUBLE_EQ(m->value, 52.5);
    // True means that a session was running and its end has to be reported.
    EXPECT_TRUE(session.release());
    EXPECT_FALSE(session.isActive());
    // A new press starts from the value it finds.
    m = session.move(s, 10, 10, kWidth, 52.5, false);
    EXPECT_TRUE(m->began);
    EXPECT_DOUBLE_EQ(m->value, 52.5);
}

// The target is clamped, then snapped, then clamped again. Clamping comes first here, unlike in a
// drag: 4 becomes 5 and then 10, while snapping first would give 0 and then 5.
TEST(SliderArithmetic, ResetTable) {
    struct Case {
        const char* name;
        double lower, upper, step;
        // Without a value the middle of the range is the target.
        std::optional<double> reset;
        double current;
        // Empty means that the current value already equals the target, so no change and no
        // editing report is due. The comparison is made with the snapped target: 80 counts as
        // there, although the middle is 77.5.
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"middle of the range", -100, 100, 0, std::nullopt, 40, 0.0},
        {"given reset value", 0, 100, 0, 25.0, 40, 25.0},
        {"already there reports nothing", 0, 100, 0, 25.0, 25, std::nullopt},
        {"middle already there", 0, 2, 0, std::nullopt, 1, std::nullopt},
        {"reset value clamped", 0, 100, 0, 140.0, 10, 100.0},
        {"snapped target", 5, 150, 10, std::nullopt, 5, 80.0},     // 77.5 snaps to 80
        {"snapped and already there", 5, 150, 10, std::nullopt, 80, std::nullopt},
        {"clamped, then snapped from zero", 5, 150, 10, 4.0, 100, 10.0}, // 4 → 5 → 10
        {"snapped then clamped again", 0, 95, 10, 95.0, 0, 95.0},       // 95 → 100 → 95
        {"zero span", 7, 7, 0, std::nullopt, 3, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SliderArithmetic s(c.lower, c.upper, c.step);
        const auto got = s.resetTarget(c.reset, c.current);
        if (!c.expected) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

// A real range gives a percentage of the position, held between 0 and 100. With a span of zero no
// percentage exists, so the value itself is rounded and printed without a sign: −2.5 gives −3, not
// a number gives 0, and 1e30 stops at the largest signed 64-bit integer.
TEST(SliderArithmetic, ValueTextTable) {
    struct Case {
        double lower, upper, value;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0, 1, 0.25, "25%"},     {-100, 100, 0, "50%"},  {0, 100, 100, "100%"}, {0, 100, 130, "100%"},
        {0, 100, -5, "0%"},      {0, 200, 1, "1%"},      {0, 200, 0.99, "0%"},  {0, 1000, 5, "1%"}, // 0.5 rounds up
        {0, 1, std::nan(""), "0%"}, {50, 50, 49.5, "50"}, {50, 50, -2.5, "-3"},  {3, 3, std::nan(""), "0"},
        {0, 0, 1e30, "9223372036854775807"},
    };
    for (const auto& c : cases) {
        // These cases have no name, so the expected text serves to identify the one that fails.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(SliderArithmetic(c.lower, c.upper, 0).valueText(c.value), c.expected);
    }
}

TEST(SliderArithmetic, AccessibilitySteps) {
    // Without a step the increment is a hundredth of the span: 1 / 100 = 0.01, and 5 for a span of
    // 500. A given step is used as it is, even where a hundredth would be 2.
    EXPECT_DOUBLE_EQ(SliderArithmetic(0, 1, 0).accessibilityIncrement(), 0.01);
    EXPECT_DOUBLE_EQ(SliderArithmetic(-100, 100, 1).accessibilityIncrement(), 1);
    EXPECT_DOUBLE_EQ(SliderArithmetic(0, 500, 0).accessibilityIncrement(), 5);
    const SliderArithmetic s(0, 1, 0);
    // 0.995 + 0.01 would be 1.005, which is held at the upper bound.
    EXPECT_DOUBLE_EQ(s.incremented(0.995), 1.0);
    EXPECT_DOUBLE_EQ(s.decremented(0.005), 0.0);
    // Outside the range: bounded only at the end it moves towards.
    EXPECT_DOUBLE_EQ(s.decremented(3.0), 2.99);
    EXPECT_DOUBLE_EQ(s.incremented(-3.0), -2.99);
}

TEST(SliderArithmetic, Geometry) {
    // Thumb centre: fraction of the usable width plus half the thumb.
    const SliderArithmetic s(0, 100, 0);
    EXPECT_DOUBLE_EQ(s.thumbCenter(0, kWidth), 7);
    EXPECT_DOUBLE_EQ(s.thumbCenter(100, kWidth), 207);
    EXPECT_DOUBLE_EQ(s.thumbCenter(250, kWidth), 207); // drawn at the nearest end
    // With a span of zero there is no fraction to work out, so the thumb is drawn in the middle:
    // 100 + 7.
    EXPECT_DOUBLE_EQ(SliderArithmetic(4, 4, 0).thumbCenter(4, kWidth), 107);
    // Not a number is drawn at the left end, so no invalid coordinate reaches the drawing code.
    EXPECT_DOUBLE_EQ(s.thumbCenter(std::nan(""), kWidth), 7);

    // Fill from the left edge for a range that does not span zero.
    auto fill = s.fill(50, kWidth);
    ASSERT_TRUE(fill);
    // The fill ends at the thumb's centre, 0.5 × 200 + 7 = 107, and its own centre is half of
    // that.
    EXPECT_DOUBLE_EQ(fill->width, 107);
    EXPECT_DOUBLE_EQ(fill->centerX, 53.5);
    EXPECT_DOUBLE_EQ(SliderArithmetic(5, 150, 10).fillOrigin(kWidth), 0);

    // Fill from the position of zero on either side.
    const SliderArithmetic centred(-100, 100, 0);
    EXPECT_DOUBLE_EQ(centred.fillOrigin(kWidth), 107);
    EXPECT_FALSE(centred.fill(0, kWidth).has_value());
    EXPECT_FALSE(centred.fill(0.25, kWidth).has_value()); // 0.25 wide: not drawn
    fill = centred.fill(-50, kWidth);
    ASSERT_TRUE(fill);
    // The fill runs from the thumb at 57 to zero at 107, so it is 50 wide around (57 + 107) / 2 =
    // 82. The width stays positive although the value is negative.
    EXPECT_DOUBLE_EQ(fill->width, 50);
    EXPECT_DOUBLE_EQ(fill->centerX, 82);
    fill = centred.fill(100, kWidth);
    EXPECT_DOUBLE_EQ(fill->width, 100);
}
