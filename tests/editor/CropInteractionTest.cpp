// Hit zones, drags and cursors of the crop tool, and the crop commands of the
// editor and the crop panel.
#include <gtest/gtest.h>

#include <numbers>

#include "EditTestSupport.hpp"
#include "editor/AspectPresetGroups.hpp"
#include "editor/CropCommands.hpp"
#include "editor/CropInteraction.hpp"

using namespace zarid;
using zarid::test::expectRectNear;

namespace {


// 6000 x 4000 in a 1240 x 800 view with a 300-pt inset: scale 0.15, the full
// frame at (20, 0, 900, 600).
CropDisplay layoutOf(const CropState& crop) {
    // The layout is a snapshot. The tests build it once, before the first event, and keep passing
    // it while the crop changes, so scale and screen rectangle stay those of the drag's start.
    return CropDisplay(crop, {1240, 800}, 20, 0, 300, CropDisplay::Frame{}, CropFitMode::canvas);
}

// Plays the part of the view that owns a drag: it holds the interaction together with the two
// things that live outside it, the straightening flag and the start callback, so that a test can
// look at all three after an event.
struct Drag {
    CropInteraction interaction;
    // Handed to dragChanged, which turns it on for a straighten drag, and to dragEnded, which
    // turns it off again.
    bool straightening = false;
    // Counts calls of the start callback. A drag of several events must raise it by one, not by
    // one per event.
    int starts = 0;

    // `travel` is the whole displacement since the press, not the step since the last event. The
    // result says whether the drag acted on the crop, not whether a value differs: a straighten
    // drag with no sideways travel still gives true.
    bool move(const CropDisplay& layout, CropState& crop, Point start, Point travel,
              CropInteraction::Modifiers mods = {}) {
        return interaction.dragChanged(layout, crop, straightening, start, travel, mods, [this] { ++starts; });
    }
};

} // namespace

// The table pins the limits of the zones. A corner reaches less than 12 pt both ways and counts
// outside the crop too: (111.9, 88.1) is 11.9 pt off on both axes and hits the corner, while (112,
// 105) is exactly 12 pt along and falls to the top edge. Outside the crop, straightening reaches
// 30 pt inclusive: x = 70 is in, 69.9 is out.
TEST(CropInteraction, HitZones) {
    // Spans x 100 to 500 and y 100 to 400. The left edge belongs to the crop and the right edge
    // does not, so (100, 250) resizes while (500, 250) already straightens.
    const Rect r{{100, 100}, {400, 300}};
    const struct {
        Point p;
        CropDragMode mode;
    } cases[] = {
        {{105, 105}, CropDragMode::resizeTopLeft},     {{95, 95}, CropDragMode::resizeTopLeft},
        {{111.9, 88.1}, CropDragMode::resizeTopLeft},  {{112, 105}, CropDragMode::resizeTop},
        {{495, 105}, CropDragMode::resizeTopRight},    {{105, 395}, CropDragMode::resizeBottomLeft},
        {{505, 405}, CropDragMode::resizeBottomRight}, {{300, 105}, CropDragMode::resizeTop},
        {{105, 300}, CropDragMode::resizeLeft},        {{495, 300}, CropDragMode::resizeRight},
        {{300, 395}, CropDragMode::resizeBottom},      {{300, 250}, CropDragMode::move},
        {{100, 250}, CropDragMode::resizeLeft},        {{500, 250}, CropDragMode::straighten},
        {{300, 420}, CropDragMode::straighten},        {{300, 440}, CropDragMode::none},
        {{70, 250}, CropDragMode::straighten},         {{69.9, 250}, CropDragMode::none},
    };
    for (const auto& c : cases) {
        // The comparison below prints modes without the point, so the trace is what identifies a
        // failing row.
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
        EXPECT_EQ(cropHitZone(r, c.p), c.mode);
    }
    // A crop narrower than both side bands: left comes before right.
    EXPECT_EQ(cropHitZone({{100, 100}, {15, 300}}, {107, 250}), CropDragMode::resizeLeft);
}

// Sideways travel alone sets the angle; the 40 and 80 pt of downward travel must have no effect.
// The angle is held at 10 degrees: 150 pt would give 15 and ends at 10.
TEST(CropInteraction, StraightenDragTurnsATenthOfADegreePerPoint) {
    const struct {
        double travel, degrees;
    } cases[] = {{50, 5}, {150, 10}, {-50, -5}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.travel);
        CropState crop = CropState::forPhoto(6000, 4000);
        // The untouched crop ends at y = 600 on screen, which puts the press at y = 610 into the
        // straighten band and not into a bottom resize.
        const CropDisplay layout = layoutOf(crop);
        Drag drag;
        // 10 pt below the crop, outside it.
        EXPECT_TRUE(drag.move(layout, crop, {400, 610}, {c.travel / 2, 40}));
        // The second event replaces the first instead of adding to it. For a travel of 50 the
        // events ask for 2.5 and then 5 degrees, and the result is 5, not 7.5.
        EXPECT_TRUE(drag.move(layout, crop, {400, 610}, {c.travel, 80}));
        EXPECT_EQ(drag.interaction.dragMode(), CropDragMode::straighten);
        EXPECT_TRUE(drag.straightening);
        EXPECT_NEAR(crop.straightenDegrees(), c.degrees, 1e-9);
        // Ending the drag must clear both the caller's flag and the interaction's own mode,
        // otherwise the next press would begin in the old state.
        drag.interaction.dragEnded(drag.straightening);
        EXPECT_FALSE(drag.straightening);
        EXPECT_EQ(drag.interaction.dragMode(), CropDragMode::none);
        // Two change events and one end make a single start.
        EXPECT_EQ(drag.starts, 1);
    }
}

// Screen travel becomes image pixels by dividing by the layout's scale: 30 / 0.15 = 200.
TEST(CropInteraction, MoveDragPansByTravelOverScale) {
    CropState crop = CropState::forPhoto(6000, 4000);
    // Leaves 1000 pixels of photo on all four sides, enough for the pans of 200 and -100. With a
    // full-frame crop at angle 0 the pan would be held at zero and the test could not see any
    // movement.
    crop.cropPixels = {{1000, 1000}, {3000, 2000}};
    const CropDisplay layout = layoutOf(crop);
    Drag drag;
    EXPECT_TRUE(drag.move(layout, crop, {400, 300}, {30, 0}));
    EXPECT_EQ(drag.interaction.dragMode(), CropDragMode::move);
    EXPECT_NEAR(crop.imagePanOffset.x, 200, 1e-9);
    EXPECT_NEAR(crop.imagePanOffset.y, 0, 1e-9);
    // Every event starts from the drag's start values.
    EXPECT_TRUE(drag.move(layout, crop, {400, 300}, {-15, 0}));
    // -15 / 0.15 = -100, counted from the pan of 0 at the press. Adding to the earlier 200 would
    // have given 100.
    EXPECT_NEAR(crop.imagePanOffset.x, -100, 1e-9);
}

// Modifiers are read anew at each event. The same travel is sent twice, first without and then
// with the first modifier, and the second result must be the locked resize of the start rectangle.
TEST(CropInteraction, ShiftPressedMidDragCountsFromTheNextEvent) {
    CropState crop = CropState::forPhoto(6000, 4000);
    // A crop made by forPhoto has its aspect locked. The lock is taken off so that the modifier is
    // the one thing that differs between the two events.
    crop.aspectLocked = false;
    crop.cropPixels = {{1000, 1000}, {3000, 2000}};
    // Copied before the drag because the events overwrite crop.cropPixels, while the expected
    // rectangles must be computed from the rectangle at the press.
    const Rect start = crop.cropPixels;
    const CropDisplay layout = layoutOf(crop);
    // The crop ends at (620, 450) on screen, so this is (618, 448), 2 pt inside both edges and
    // well within the bottom-right corner zone.
    const Point corner{layout.cropScreenRect.maxX() - 2, layout.cropScreenRect.maxY() - 2};
    Drag drag;
    drag.move(layout, crop, corner, {90, 15});
    CropState free = CropState::forPhoto(6000, 4000);
    free.aspectLocked = false;
    // The expected value comes from the crop model itself, with the travel in pixels: 90 / 0.15 =
    // 600 and 15 / 0.15 = 100. The test therefore checks how the drag calls the model, not the
    // resize arithmetic.
    free.resizeFromCorner(CropCorner::bottomRight, start, {600, 100}, false, false);
    expectRectNear(crop.cropPixels, free.cropPixels);

    drag.move(layout, crop, corner, {90, 15}, {true, false});
    // Copying the freely resized crop repeats what the drag has at this moment. The resize still
    // works from `start`, so the first result must not leak into the second.
    CropState locked = free;
    locked.resizeFromCorner(CropCorner::bottomRight, start, {600, 100}, true, false);
    expectRectNear(crop.cropPixels, locked.cropPixels);
    // Guards the test itself: if the lock made no difference for this travel, the comparison above
    // would pass without proving anything.
    EXPECT_NE(locked.cropPixels, free.cropPixels);
    EXPECT_EQ(drag.starts, 1);
}

// The press at (1100, 700) is 180 pt right of and 100 pt below the crop on screen, far beyond the
// 30-pt straighten band.
TEST(CropInteraction, DragOutsideEveryZoneStartsOnceAndChangesNothing) {
    CropState crop = CropState::forPhoto(6000, 4000);
    const CropState before = crop;
    const CropDisplay layout = layoutOf(crop);
    Drag drag;
    for (double t : {5.0, 50.0, 500.0}) EXPECT_FALSE(drag.move(layout, crop, {1100, 700}, {t, t}));
    // The start callback runs even when the press hits no zone, so a start must not be read as a
    // sign that the crop will change.
    EXPECT_EQ(drag.starts, 1);
    EXPECT_EQ(crop, before);
    EXPECT_FALSE(drag.straightening);
}

TEST(CropInteraction, ZeroScaleMakesMoveAndResizeDoNothing) {
    CropState crop = CropState::forPhoto(6000, 4000);
    CropDisplay layout = layoutOf(crop);
    // Set after the layout is built, so cropScreenRect keeps its size and the press still lands
    // inside the crop. Pan and resize divide the travel by this scale, so zero must be caught
    // before it yields infinite or undefined offsets.
    layout.scale = 0;
    const CropState before = crop;
    Drag drag;
    EXPECT_FALSE(drag.move(layout, crop, {400, 300}, {30, 0}));
    // The whole state is compared, so a stray pan or a non-finite rectangle would show up here as
    // well.
    EXPECT_EQ(crop, before);
}

// Opposite corners share a cursor: top-left and bottom-right take the one diagonal, top-right and
// bottom-left the other. The rotate row is 20 pt below the crop's lower edge at y = 450.
TEST(CropInteraction, CursorPerZone) {
    CropState crop = CropState::forPhoto(6000, 4000);
    crop.cropPixels = {{1000, 1000}, {3000, 2000}};
    const CropDisplay layout = layoutOf(crop); // crop on screen: (170, 150, 450, 300)
    // Has no drag in progress, so its cursors depend on the point and the layout alone.
    CropInteraction idle;
    const struct {
        Point p;
        CropCursor cursor;
    } cases[] = {
        {{171, 151}, CropCursor::resizeDiagonal},        {{619, 449}, CropCursor::resizeDiagonal},
        {{619, 151}, CropCursor::resizeDiagonalRotated}, {{171, 449}, CropCursor::resizeDiagonalRotated},
        {{175, 300}, CropCursor::resizeHorizontal},      {{400, 445}, CropCursor::resizeVertical},
        {{400, 300}, CropCursor::openHand},              {{400, 470}, CropCursor::rotate},
        {{1000, 700}, CropCursor::arrow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
        EXPECT_EQ(idle.cursorAt(layout, c.p), c.cursor);
    }
    Drag drag;
    // One point of travel is enough to put the interaction into move mode. The open hand turns
    // into the closed one because of that mode, at the same point and with the same layout.
    drag.move(layout, crop, {400, 300}, {1, 0});
    EXPECT_EQ(drag.interaction.cursorAt(layout, {400, 300}), CropCursor::closedHand);

    // A full-frame crop at angle 0 cannot pan: the arrow.
    const CropState full = CropState::forPhoto(6000, 4000);
    EXPECT_EQ(idle.cursorAt(layoutOf(full), {400, 300}), CropCursor::arrow);
}

// An aspect read from storage need not be one that the panel offers. Neither 5:4 nor the
// degenerate 0:5 may upset the layout or a corner drag; with 0:5 a careless ratio would divide by
// zero.
TEST(CropInteraction, OddStoredAspectsLayOutAndDrag) {
    for (const AspectRatio aspect : {AspectRatio::makeFixed(5, 4), AspectRatio::makeFixed(0, 5)}) {
        SCOPED_TRACE(aspect.label());
        CropState crop = CropState::forPhoto(6000, 4000);
        crop.aspect = aspect;
        crop.cropPixels = crop.cropBound();
        const CropDisplay layout = layoutOf(crop);
        // An assertion rather than an expectation, because the corner and the drag below are
        // computed from this layout and mean nothing without a finite scale.
        ASSERT_TRUE(std::isfinite(layout.scale));
        EXPECT_FALSE(AspectPresetGroups::contains(aspect));
        Drag drag;
        // 2 pt inside the top-left corner, so the travel of (60, 30) goes inwards.
        const Point corner{layout.cropScreenRect.minX() + 2, layout.cropScreenRect.minY() + 2};
        EXPECT_TRUE(drag.move(layout, crop, corner, {60, 30}));
        EXPECT_TRUE(isFinite(crop.cropPixels));
        EXPECT_LT(crop.cropPixels.width(), 6000);
    }
}

// rotation90 counts quarter turns modulo 4. A turn with `true` goes 0 to 1 and three more bring it
// back to 0; a turn with `false` goes from 0 to 3, not to -1.
TEST(CropCommands, QuarterTurns) {
    CropState crop = CropState::forPhoto(6000, 4000);
    EXPECT_TRUE(CropCommands::rotateQuarter(crop, true));
    EXPECT_EQ(crop.rotation90, 1);
    // An odd number of turns swaps the sides of the frame, and the full-frame crop follows from
    // 6000 x 4000 to 4000 x 6000.
    expectRectNear(crop.cropPixels, {{0, 0}, {4000, 6000}});
    EXPECT_EQ(crop.imagePanOffset, (Point{0, 0}));
    for (int i = 0; i < 3; ++i) CropCommands::rotateQuarter(crop, true);
    EXPECT_EQ(crop.rotation90, 0);
    expectRectNear(crop.cropPixels, {{0, 0}, {6000, 4000}});

    CropState ccw = CropState::forPhoto(6000, 4000);
    ccw.flipH = true;
    // Mirror and angle are set first to show that a turn leaves both alone: the 3 degrees keep
    // their sign and size although the crop is also flipped.
    ccw.setStraightenDegrees(3);
    CropCommands::rotateQuarter(ccw, false);
    EXPECT_EQ(ccw.rotation90, 3);
    EXPECT_TRUE(ccw.flipH);
    EXPECT_NEAR(ccw.straightenDegrees(), 3, 1e-9);
    // The turned crop is refitted to the bound for its new orientation instead of keeping the old
    // rectangle.
    expectRectNear(ccw.cropPixels, ccw.cropBound());
}

// The commands return whether they changed anything, and a refused command must leave the state
// exactly as it was. That is why copies are compared in full after the calls that give false.
TEST(CropCommands, AspectChangesAndOrientation) {
    CropState crop = CropState::forPhoto(6000, 4000);
    EXPECT_TRUE(CropCommands::changeAspect(crop, AspectRatio::makeFixed(16, 9)));
    const CropState sixteenNine = crop;
    EXPECT_FALSE(CropCommands::changeAspect(crop, AspectRatio::makeFixed(16, 9)));
    EXPECT_EQ(crop, sixteenNine);

    // 16:9 to portrait gives 9:16, the largest centred 9:16 crop.
    EXPECT_TRUE(CropCommands::hasOrientationChoice(crop.aspect));
    EXPECT_TRUE(CropCommands::canSwapOrientation(crop.aspect));
    EXPECT_FALSE(CropCommands::swapOrientation(crop, true)); // already landscape
    EXPECT_TRUE(CropCommands::swapOrientation(crop, false));
    EXPECT_EQ(crop.aspect, AspectRatio::makeFixed(9, 16));
    // The full height of 4000 sets the size: the width is 4000 x 9 / 16 = 2250, centred at 3000,
    // so the crop runs from x = 1875 to 4125.
    EXPECT_NEAR(crop.cropPixels.height(), 4000, 1e-9);
    EXPECT_NEAR(crop.cropPixels.width(), 4000 * 9.0 / 16, 1e-9);
    EXPECT_NEAR(crop.cropPixels.midX(), 3000, 1e-9);

    // 4:5 cannot turn landscape: 5:4 is not offered.
    CropState portrait = CropState::forPhoto(6000, 4000);
    CropCommands::changeAspect(portrait, AspectRatio::makeFixed(4, 5));
    EXPECT_FALSE(CropCommands::isLandscape(portrait.aspect));
    // Turning needs the swapped pair to be among the presets. The choice depends on the target and
    // not on the present aspect, which is why 5:4 may turn into 4:5 but not back.
    EXPECT_FALSE(CropCommands::canSwapOrientation(portrait.aspect));
    const CropState before = portrait;
    EXPECT_FALSE(CropCommands::swapOrientation(portrait, true));
    EXPECT_EQ(portrait, before);

    // A stored 5:4 is landscape and may turn into the offered 4:5.
    EXPECT_TRUE(CropCommands::isLandscape(AspectRatio::makeFixed(5, 4)));
    EXPECT_TRUE(CropCommands::canSwapOrientation(AspectRatio::makeFixed(5, 4)));
    // Free and original carry no pair of sides to swap, and 1:1 swapped is itself.
    for (const AspectRatio a : {AspectRatio::makeFree(), AspectRatio::makeOriginal(), AspectRatio::makeFixed(1, 1)})
        EXPECT_FALSE(CropCommands::hasOrientationChoice(a)) << a.label();
}

TEST(CropCommands, StraightenReadoutAndSnaps) {
    EXPECT_EQ(CropCommands::straightenReadout(0), "+0.0\u00B0");
    EXPECT_EQ(CropCommands::straightenReadout(10), "+10.0\u00B0");
    EXPECT_EQ(CropCommands::straightenReadout(-3.5), "-3.5\u00B0");
    EXPECT_EQ(CropCommands::snappedStraighten(0.1), 0);
    EXPECT_EQ(CropCommands::snappedStraighten(-0.1), 0);
    EXPECT_EQ(CropCommands::snappedStraighten(0.2), 0.2);
    EXPECT_EQ(CropCommands::snappedStraighten(-0.2), -0.2);
    EXPECT_DOUBLE_EQ(CropCommands::roundedToTenth(2.46), 2.5);
    EXPECT_DOUBLE_EQ(CropCommands::roundedToTenth(-1.04), -1.0);
    // A half goes away from zero: 0.25 x 10 is exactly 2.5, which becomes 3 and so 0.3. Rounding
    // halves to even would give 0.2.
    EXPECT_DOUBLE_EQ(CropCommands::roundedToTenth(0.25), 0.3);
}

// Aspects match by their two numbers in order: 4:5 is offered and 5:4 is not. They are not reduced
// either, so 4:6 does not match 2:3.
TEST(AspectPresetGroups, Contains) {
    const struct {
        AspectRatio aspect;
        bool offered;
    } cases[] = {
        {AspectRatio::makeOriginal(), true},   {AspectRatio::makeFree(), true},
        {AspectRatio::makeFixed(16, 9), true}, {AspectRatio::makeFixed(9, 16), true},
        {AspectRatio::makeFixed(4, 5), true},  {AspectRatio::makeFixed(1, 1), true},
        {AspectRatio::makeFixed(5, 4), false}, {AspectRatio::makeFixed(9, 7), false},
        {AspectRatio::makeFixed(4, 6), false}, {AspectRatio::makeFixed(0, 5), false},
    };
    for (const auto& c : cases) EXPECT_EQ(AspectPresetGroups::contains(c.aspect), c.offered) << c.aspect.label();
    EXPECT_EQ(AspectPresetGroups::classic().size(), 8u);
    // Pins the position as well as the label, since a reader of the list sees the presets in this
    // order.
    EXPECT_EQ(AspectPresetGroups::social()[1].label, "Reels / Story (9:16)");
    EXPECT_FALSE(containsAspectRatio({AspectRatio::makeFixed(2, 3)}, AspectRatio::makeFixed(4, 6)));
}
