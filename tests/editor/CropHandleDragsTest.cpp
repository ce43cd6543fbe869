// Corner and edge drags of the crop rectangle.
#include <gtest/gtest.h>

#include <functional>

#include "EditTestSupport.hpp"
#include "edit/CropState.hpp"

using namespace zarid;
using zarid::test::expectRectNear;

namespace {

// Frame 6000 x 4000, angle 0, aspect original: B = (0, 0, 6000, 4000), m = 200.
const Rect kStart{{1000, 1000}, {3000, 2000}};

// Aspect and lock are set independently because a drag treats them differently: an unlocked crop
// may leave its aspect's ratio, and Shift holds a ratio for that drag.
CropState makeState(bool locked, AspectRatio aspect = AspectRatio::makeOriginal()) {
    CropState c = CropState::forPhoto(6000, 4000);
    c.aspect = aspect;
    c.aspectLocked = locked;
    c.cropPixels = kStart;
    return c;
}

// The delta is the whole movement in source pixels since the drag began, applied to kStart, and
// not a step since the last event.
struct CornerCase {
    const char* name;
    CropCorner corner;
    Point delta;
    bool locked, shift, option;
    Rect expected;
};

// Only the component across the edge matters: the left edge moved by (-400, 77) ignores the 77.
struct EdgeCase {
    const char* name;
    CropEdge edge;
    Point delta;
    bool locked, shift, option;
    Rect expected;
};

} // namespace

TEST(CropHandleDrags, CornerTable) {
    // A locked drag fits the ratio inside the free result: (600, 100) asks for 3600 x 2100, which
    // becomes 3150 x 2100 at 3:2. From the top left, the far corner (4000, 3000) stays put, so the
    // origin is (850, 900). With Option the limited movement is mirrored: the left edge can move
    // only 1000 of its 1500, so the width is 3000 + 2 * 1000 = 5000, although the right side had
    // more room.
    const CornerCase cases[] = {
        {"bottomRight unlocked", CropCorner::bottomRight, {500, 300}, false, false, false, {{1000, 1000}, {3500, 2300}}},
        {"topLeft stops at the bound", CropCorner::topLeft, {-2000, -2000}, false, false, false, {{0, 0}, {4000, 3000}}},
        {"topLeft stops at the minimum side", CropCorner::topLeft, {2950, 0}, false, false, false,
         {{3800, 1000}, {200, 2000}}},
        {"bottomRight locked fits the ratio", CropCorner::bottomRight, {600, 100}, true, false, false,
         {{1000, 1000}, {3150, 2100}}},
        {"topLeft locked anchors at the far corner", CropCorner::topLeft, {-600, -100}, true, false, false,
         {{850, 900}, {3150, 2100}}},
        {"topRight unlocked", CropCorner::topRight, {200, -400}, false, false, false, {{1000, 600}, {3200, 2400}}},
        {"bottomLeft unlocked", CropCorner::bottomLeft, {-300, 100}, false, false, false, {{700, 1000}, {3300, 2100}}},
        {"bottomRight with Option grows about the centre", CropCorner::bottomRight, {500, 300}, false, false, true,
         {{500, 700}, {4000, 2600}}},
        {"topLeft with Option stops on each side by itself", CropCorner::topLeft, {-1500, -200}, false, false, true,
         {{0, 800}, {5000, 2400}}},
        {"Shift locks an unlocked crop", CropCorner::bottomRight, {600, 100}, false, true, false,
         {{1000, 1000}, {3150, 2100}}},
        {"locked drag is capped by the bound", CropCorner::bottomRight, {4000, 4000}, true, false, false,
         {{1000, 1000}, {4500, 3000}}},
        {"back at the start leaves the rectangle as it was", CropCorner::topRight, {0, 0}, false, false, false,
         kStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CropState s = makeState(c.locked);
        s.resizeFromCorner(c.corner, kStart, c.delta, c.shift, c.option);
        expectRectNear(s.cropPixels, c.expected);
    }
}

TEST(CropHandleDrags, EdgeTable) {
    // When locked, the dragged side sets the other one: 3300 / 1.5 = 2200, or 2300 * 1.5 = 3450.
    // The derived side is bounded too: a width of 5000 needs a height of 3333, but only 3000
    // remain below y = 1000, so the crop ends at 4500 x 3000.
    const EdgeCase cases[] = {
        {"right unlocked", CropEdge::right, {500, 0}, false, false, false, {{1000, 1000}, {3500, 2000}}},
        {"right with Option", CropEdge::right, {500, 0}, false, false, true, {{500, 1000}, {4000, 2000}}},
        {"left unlocked", CropEdge::left, {-400, 77}, false, false, false, {{600, 1000}, {3400, 2000}}},
        {"top unlocked", CropEdge::top, {0, -1500}, false, false, false, {{1000, 0}, {3000, 3000}}},
        {"bottom stops at the minimum side", CropEdge::bottom, {0, -5000}, false, false, false,
         {{1000, 1000}, {3000, 200}}},
        {"right locked derives the height", CropEdge::right, {300, 0}, true, false, false,
         {{1000, 1000}, {3300, 2200}}},
        {"top locked derives the width", CropEdge::top, {0, -300}, true, false, false, {{1000, 700}, {3450, 2300}}},
        {"right locked keeps the derived side inside the bound", CropEdge::right, {2000, 0}, true, false, false,
         {{1000, 1000}, {4500, 3000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CropState s = makeState(c.locked);
        s.resizeFromEdge(c.edge, kStart, c.delta, c.shift, c.option);
        expectRectNear(s.cropPixels, c.expected);
    }
}

TEST(CropHandleDrags, FreeAspectWithShiftKeepsTheStartRatio) {
    const Rect start{{1000, 1000}, {2000, 1000}}; // ratio 2
    CropState s = makeState(false, AspectRatio::makeFree());
    // A free aspect has no ratio of its own, so Shift takes the start rectangle's ratio. The
    // unconstrained 2500 x 1500 becomes 2500 x 1250; the second half of the test repeats the drag
    // without Shift and gets the full 1500.
    s.resizeFromCorner(CropCorner::bottomRight, start, {500, 500}, true, false);
    EXPECT_NEAR(s.cropPixels.size.width / s.cropPixels.size.height, 2, 1e-12);

    CropState free = makeState(false, AspectRatio::makeFree());
    free.resizeFromCorner(CropCorner::bottomRight, start, {500, 500}, false, false);
    expectRectNear(free.cropPixels, {{1000, 1000}, {2500, 1500}});
}

TEST(CropHandleDrags, UnlockedSquareAspectIsKeptOnlyWithShift) {
    const Rect start{{1000, 0}, {2000, 2000}};
    CropState s = makeState(false, AspectRatio::makeFixed(1, 1));
    s.resizeFromCorner(CropCorner::bottomRight, start, {500, 100}, false, false);
    expectRectNear(s.cropPixels, {{1000, 0}, {2500, 2100}});
    // Uses the same start again although cropPixels is now 2500 x 2100. The result follows from
    // start and delta alone, so pressing Shift during a drag gives 2100 x 2100 with nothing left
    // over from the earlier size.
    s.resizeFromCorner(CropCorner::bottomRight, start, {500, 100}, true, false);
    expectRectNear(s.cropPixels, {{1000, 0}, {2100, 2100}});
}

TEST(CropHandleDrags, OptionPastTheCentreKeepsTheMinimumSide) {
    CropState s = makeState(false);
    // Moves the right edge from 4000 to 2000, past the centre at 2500. The crop must neither flip
    // nor become negative; its minimum width of 200 is centred there, from 2400 to 2600.
    s.resizeFromEdge(CropEdge::right, kStart, {-2000, 0}, false, true);
    // Width would be 3000 + 2 * (200 - 3000) < 0; it holds at m about S's centre.
    expectRectNear(s.cropPixels, {{2400, 1000}, {200, 2000}});
}

TEST(CropHandleDrags, DragsClampThePanOffset) {
    CropState s = makeState(false);
    s.cropPixels = Rect{{1000, 1000}, {1000, 1000}};
    s.imagePanOffset = {-1000, 0};
    // Establishes that the pan is valid for the small crop, so the later change to 0 must come
    // from the drag.
    EXPECT_EQ(s.clampPanOffset(s.imagePanOffset), (Point{-1000, 0}));
    s.resizeFromEdge(CropEdge::right, s.cropPixels, {4000, 0}, false, false);
    // The crop now reaches the frame's right edge: the image cannot move left.
    EXPECT_EQ(s.cropPixels.maxX(), 6000);
    // The crop now spans x = 1000 to 6000. A pan of -1000 would put the image's right edge at 5000
    // and uncover the last 1000 pixels, so resizing has to clamp the pan again after changing the
    // rectangle.
    EXPECT_EQ(s.imagePanOffset, (Point{0, 0}));
}
