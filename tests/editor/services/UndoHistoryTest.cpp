// Undo and redo order, recording while restoring, and re-fitting a
// restored crop.
#include <gtest/gtest.h>


#include <QVariant>

#include "editor/services/UndoHistory.hpp"

using namespace zarid;

namespace {

EditState withExposure(double ev) {
    EditState e = EditState::forPhoto(6000, 4000);
    e.levels.exposure = ev;
    return e;
}

} // namespace

TEST(UndoHistory, UndoAndRedoOrder) {
    UndoHistory h;
    h.record(withExposure(1));
    h.record(withExposure(2));
    h.record(withExposure(3));
    EXPECT_EQ(h.undoCount(), 3);

    EditState current = withExposure(4);
    for (double expected : {3.0, 2.0, 1.0}) {
        auto back = h.undo(current);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->levels.exposure, expected);
        current = *back;
    }
    EXPECT_FALSE(h.undo(current));
    EXPECT_EQ(h.undoCount(), 0);
    ASSERT_EQ(h.redoCount(), 3);
    EXPECT_EQ(h.redoStack().back().levels.exposure, 2); // oldest first: 4, 3, 2

    for (double expected : {2.0, 3.0, 4.0}) {
        auto forward = h.redo(current);
        ASSERT_TRUE(forward);
        EXPECT_EQ(forward->levels.exposure, expected);
        current = *forward;
    }
    EXPECT_FALSE(h.redo(current));
    EXPECT_EQ(h.undoCount(), 3);
}

TEST(UndoHistory, EmptyStacksRecordRulesAndClear) {
    UndoHistory h;
    EXPECT_FALSE(h.undo(withExposure(0)));
    EXPECT_FALSE(h.redo(withExposure(0)));
    EXPECT_EQ(h.undoCount() + h.redoCount(), 0);

    // Identical states are both kept.
    h.record(withExposure(1));
    h.record(withExposure(1));
    EXPECT_EQ(h.undoCount(), 2);

    // A record after an undo cuts off the redo branch.
    ASSERT_TRUE(h.undo(withExposure(2)));
    EXPECT_EQ(h.redoCount(), 1);
    h.record(withExposure(5));
    EXPECT_EQ(h.redoCount(), 0);

    // Ignored while restoring; the redo stack is not touched either.
    ASSERT_TRUE(h.undo(withExposure(6)));
    const int undoBefore = h.undoCount(), redoBefore = h.redoCount();
    h.setRestoring(true);
    h.record(withExposure(7));
    EXPECT_EQ(h.undoCount(), undoBefore);
    EXPECT_EQ(h.redoCount(), redoBefore);
    h.setRestoring(false);

    h.clear();
    EXPECT_EQ(h.undoCount(), 0);
    EXPECT_EQ(h.redoCount(), 0);
}

TEST(UndoHistory, NotifiesOnlyOnChange) {
    UndoHistory h;
    int restoring = 0, undoChanged = 0, redoChanged = 0;
    QObject::connect(&h, &UndoHistory::isRestoringChanged, [&] { ++restoring; });
    QObject::connect(&h, &UndoHistory::undoStackChanged, [&] { ++undoChanged; });
    QObject::connect(&h, &UndoHistory::redoStackChanged, [&] { ++redoChanged; });
    h.setRestoring(false);
    EXPECT_EQ(restoring, 0);
    h.setRestoring(true);
    h.setRestoring(true);
    EXPECT_EQ(restoring, 1);
    EXPECT_TRUE(h.property("isRestoring").toBool());
    h.setRestoring(false);

    h.record(withExposure(1));
    EXPECT_EQ(undoChanged, 1);
    EXPECT_EQ(redoChanged, 0);
    EXPECT_TRUE(h.property("canUndo").toBool());
    EXPECT_FALSE(h.property("canRedo").toBool());
    h.clear();
    h.clear();
    EXPECT_EQ(undoChanged, 2);
}

TEST(UndoHistory, RestoredStateKeepsViewChoicesAndRefitsTheCrop) {
    UndoHistory h;
    // Recorded on a 6000 x 4000 photo with a crop near the right edge, panned.
    EditState before = EditState::forPhoto(6000, 4000);
    before.crop.cropPixels = Rect{{4000, 1000}, {1800, 1200}};
    before.crop.imagePanOffset = {-150, 0};
    ASSERT_EQ(before.crop.clampPanOffset(before.crop.imagePanOffset), (Point{-150, 0}));
    before.healBrushRadius = 33;
    before.gridType = GridType::thirds;
    h.record(before);

    // The current state has a smaller source (the photo was decoded at another size).
    EditState current = EditState::forPhoto(3000, 2000);
    current.gridType = GridType::diagonal;
    current.isStraightenDragging = true;
    current.levels.exposure = 1;

    auto back = h.undo(current);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->crop.sourceWidth, 3000);
    EXPECT_EQ(back->crop.sourceHeight, 2000);
    // Re-fitted, not re-centred: the width holds the bound's, the origin moves
    // only as far as it must.
    EXPECT_EQ(back->crop.cropPixels, (Rect{{1200, 800}, {1800, 1200}}));
    // The pan is clamped against the fitted rectangle, which now touches the
    // frame's right edge: the image can no longer move left.
    EXPECT_EQ(back->crop.imagePanOffset, (Point{0, 0}));
    EXPECT_EQ(back->levels.exposure, 0);
    EXPECT_EQ(back->healBrushRadius, 33);
    EXPECT_EQ(back->gridType, GridType::diagonal);
    EXPECT_TRUE(back->isStraightenDragging);

    // Redo brings back the state undo stepped away from, with the grid kept.
    back->gridType = GridType::none;
    auto forward = h.redo(*back);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->levels.exposure, 1);
    EXPECT_EQ(forward->gridType, GridType::none);
}
