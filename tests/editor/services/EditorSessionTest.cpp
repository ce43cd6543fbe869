// The editor's window state: change notification, one undo snapshot per
// action, zoom and pan, quarter turns and the crop panel's actions.
#include <gtest/gtest.h>


#include "editor/AspectPresetGroups.hpp"
#include "editor/services/EditorSession.hpp"

using namespace zarid;

namespace {

struct Fixture {
    EditorSession session;
    Fixture() { session.startPhoto(EditState::forPhoto(6000, 4000)); }
    int snapshots() const { return const_cast<EditorSession&>(session).undoHistory()->undoCount(); }
};

} // namespace

TEST(EditorSession, NotifiesOnlyOnARealChange) {
    Fixture f;
    int changed = 0;
    QObject::connect(&f.session, &EditorSession::editStateChanged, [&] { ++changed; });
    f.session.setEditState(f.session.editState());
    EXPECT_EQ(changed, 0);
    EditState e = f.session.editState();
    e.levels.exposure = 1;
    f.session.setEditState(e);
    EXPECT_EQ(changed, 1);
}

TEST(EditorSession, SnapshotClearsTheCommittedCrop) {
    Fixture f;
    f.session.setCropCommitted(true);
    f.session.recordUndoSnapshot();
    EXPECT_FALSE(f.session.cropCommitted());
    EXPECT_EQ(f.snapshots(), 1);
}

TEST(EditorSession, QuarterTurnIsOneUndoStep) {
    Fixture f;
    f.session.rotateClockwise();
    EXPECT_EQ(f.session.rotation90(), 1);
    EXPECT_EQ(f.session.editState().crop.cropPixels, (Rect{{0, 0}, {4000, 6000}}));
    EXPECT_EQ(f.snapshots(), 1);
    ASSERT_TRUE(f.session.undo());
    EXPECT_EQ(f.session.rotation90(), 0);
    EXPECT_EQ(f.snapshots(), 0);
    f.session.rotateCounterClockwise();
    EXPECT_EQ(f.session.rotation90(), 3);
}

TEST(EditorSession, ZoomAndPan) {
    Fixture f;
    f.session.applyZoomDelta(1);
    EXPECT_NEAR(f.session.viewZoom(), 1.03, 1e-12);
    f.session.setViewZoom(2);
    f.session.applyPanDelta(500, -300, 1240, 800, 900, 600);
    EXPECT_EQ(f.session.viewPanX(), 280);
    EXPECT_EQ(f.session.viewPanY(), -200);
    // Turned a quarter, the zoomed photo is 1800 points tall.
    f.session.rotateClockwise();
    f.session.applyPanDelta(0, -600, 1240, 800, 900, 600);
    EXPECT_EQ(f.session.viewPanX(), 20);
    EXPECT_EQ(f.session.viewPanY(), -500);
    // Another photo: the pan goes, the zoom stays.
    f.session.setCropCommitted(true);
    f.session.startPhoto(EditState::forPhoto(3000, 2000));
    EXPECT_EQ(f.session.viewPanX(), 0);
    EXPECT_EQ(f.session.viewZoom(), 2);
    EXPECT_FALSE(f.session.cropCommitted());
    EXPECT_EQ(f.snapshots(), 0);
    f.session.applyZoomDelta(-40);
    EXPECT_NEAR(f.session.viewZoom(), 0.8, 1e-12);
}

TEST(EditorSession, CropPanelSnapshots) {
    Fixture f;
    f.session.changeCropAspect(AspectRatio::makeFixed(16, 9));
    EXPECT_EQ(f.snapshots(), 1);
    const EditState sixteenNine = f.session.editState();
    f.session.changeCropAspect(AspectRatio::makeFixed(16, 9)); // the aspect in effect: a snapshot, no change
    EXPECT_EQ(f.snapshots(), 2);
    EXPECT_EQ(f.session.editState(), sixteenNine);

    f.session.swapCropOrientation(true); // already landscape
    EXPECT_EQ(f.snapshots(), 2);
    f.session.swapCropOrientation(false);
    EXPECT_EQ(f.snapshots(), 3);
    EXPECT_EQ(f.session.editState().crop.aspect, AspectRatio::makeFixed(9, 16));

    f.session.changeCropAspect(AspectRatio::makeFixed(4, 5));
    f.session.swapCropOrientation(true); // 5:4 is not offered
    EXPECT_EQ(f.snapshots(), 4);
    EXPECT_EQ(f.session.editState().crop.aspect, AspectRatio::makeFixed(4, 5));

    f.session.toggleFlipH();
    EXPECT_TRUE(f.session.flipH());
    EXPECT_EQ(f.snapshots(), 5);
    f.session.toggleAspectLock();
    f.session.setGridType(GridType::diagonal);
    EXPECT_EQ(f.snapshots(), 5);
    EXPECT_FALSE(f.session.aspectLocked());
}

TEST(EditorSession, StraightenSliderAndReset) {
    const struct {
        double released, kept;
    } cases[] = {{0.1, 0}, {-0.1, 0}, {0.2, 0.2}, {-0.2, -0.2}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.released);
        Fixture f;
        f.session.straightenEditingChanged(true);
        f.session.setStraightenDegrees(c.released);
        f.session.straightenEditingChanged(false);
        EXPECT_NEAR(f.session.straightenDegrees(), c.kept, 1e-9);
        if (c.kept == 0) {
            EXPECT_EQ(f.session.editState().crop.angle, 0);
        }
        EXPECT_EQ(f.snapshots(), 1);
    }
    Fixture f;
    f.session.setStraightenDegrees(0.01);
    f.session.resetStraighten();
    EXPECT_EQ(f.snapshots(), 0);
    f.session.setStraightenDegrees(0.1);
    f.session.resetStraighten();
    EXPECT_EQ(f.snapshots(), 1);
    EXPECT_EQ(f.session.straightenDegrees(), 0);
    f.session.setStraightenDegrees(10);
    EXPECT_EQ(f.session.straightenReadout(), QStringLiteral("+10.0\u00B0"));
}
