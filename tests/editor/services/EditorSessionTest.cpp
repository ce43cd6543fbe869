// The editor's window state: change notification, one undo snapshot per
// action, zoom and pan, quarter turns and the crop panel's actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "editor/AspectPresetGroups.hpp"
#include "editor/EditedFileWriter.hpp"
#include "editor/HealEngine.hpp"
#include "editor/services/EditorCommands.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// A session with no document attached, for tests that check state alone. The photo is 6000 x 4000,
// so a full crop is landscape and a quarter turn visibly swaps its sides.
struct EditorSessionFixture {
    EditorSession session;
    EditorSessionFixture() { session.startPhoto(EditState::forPhoto(6000, 4000)); }
    int snapshots() const { return const_cast<EditorSession&>(session).undoHistory()->undoCount(); }
};

} // namespace

TEST(EditorSession, NotifiesOnlyOnARealChange) {
    EditorSessionFixture f;
    int changed = 0;
    QObject::connect(&f.session, &EditorSession::editStateChanged, [&] { ++changed; });
    // An equal state written back must stay silent, or a listener that echoes the state into the
    // session would keep triggering itself.
    f.session.setEditState(f.session.editState());
    EXPECT_EQ(changed, 0);
    EditState e = f.session.editState();
    e.levels.exposure = 1;
    f.session.setEditState(e);
    EXPECT_EQ(changed, 1);
}

TEST(EditorSession, SnapshotClearsTheCommittedCrop) {
    EditorSessionFixture f;
    f.session.setCropCommitted(true);
    f.session.recordUndoSnapshot();
    EXPECT_FALSE(f.session.cropCommitted());
    EXPECT_EQ(f.snapshots(), 1);
}

TEST(EditorSession, QuarterTurnIsOneUndoStep) {
    EditorSessionFixture f;
    f.session.rotateClockwise();
    EXPECT_EQ(f.session.rotation90(), 1);
    EXPECT_EQ(f.session.editState().crop.cropPixels, (Rect{{0, 0}, {4000, 6000}}));
    EXPECT_EQ(f.snapshots(), 1);
    ASSERT_TRUE(f.session.undo());
    EXPECT_EQ(f.session.rotation90(), 0);
    EXPECT_EQ(f.snapshots(), 0);
    // Quarter turns are counted 0 to 3: one step back from 0 wraps to 3, not to -1.
    f.session.rotateCounterClockwise();
    EXPECT_EQ(f.session.rotation90(), 3);
}

TEST(EditorSession, ZoomAndPan) {
    EditorSessionFixture f;
    f.session.applyZoomDelta(1);
    EXPECT_NEAR(f.session.viewZoom(), 1.03, 1e-12);
    f.session.setViewZoom(2);
    // The last four arguments are the canvas, 1240 x 800, and the photo as fitted at zoom 1, 900 x
    // 600. At zoom 2 the photo measures 1800 x 1200, so the pan can go (1800 - 1240) / 2 = 280
    // sideways and (1200 - 800) / 2 = 200 up or down; 500 and -300 are cut to those limits.
    f.session.applyPanDelta(500, -300, 1240, 800, 900, 600);
    EXPECT_EQ(f.session.viewPanX(), 280);
    EXPECT_EQ(f.session.viewPanY(), -200);
    // Turned a quarter, the zoomed photo is 1800 points tall.
    f.session.rotateClockwise();
    // The fitted size is passed unturned, and the session swaps it itself. The zoomed photo is now
    // 1200 x 1800: sideways the limit is half of the 40 points between 1200 and 1240, so the old
    // pan of 280 shrinks to 20 although the delta is 0. Vertically -200 - 600 = -800 stops at
    // (1800 - 800) / 2 = 500.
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
    // Forty steps out from zoom 2 would go far below the smallest wheel zoom, so the result rests
    // on the floor of 0.8.
    f.session.applyZoomDelta(-40);
    EXPECT_NEAR(f.session.viewZoom(), 0.8, 1e-12);
}

TEST(EditorSession, ToolbarZoom) {
    EditorSessionFixture f;
    int viewChanges = 0;
    QObject::connect(&f.session, &EditorSession::viewChanged, [&] { ++viewChanges; });
    // A toolbar step multiplies the zoom by 1.5, and the percentage is the zoom times 100.
    f.session.zoomIn();
    EXPECT_DOUBLE_EQ(f.session.viewZoom(), 1.5);
    EXPECT_DOUBLE_EQ(f.session.zoomPercent(), 150);
    // At zoom 1.5 the photo is 1350 wide on a canvas of 1000, which leaves 175 of pan, so the 100
    // is kept whole and the next step has a pan to clear.
    f.session.applyPanDelta(100, 0, 1000, 800, 900, 600);
    EXPECT_NE(f.session.viewPanX(), 0);
    f.session.setProperty("zoomPercent", 100); // typed 100: pan back
    EXPECT_DOUBLE_EQ(f.session.viewZoom(), 1);
    EXPECT_EQ(f.session.viewPanX(), 0);
    f.session.setZoomPercent(1000);
    EXPECT_FALSE(f.session.canZoomIn());
    EXPECT_TRUE(f.session.canZoomOut());
    const int before = viewChanges;
    f.session.zoomIn(); // at 10: nothing changes, nothing notifies
    EXPECT_EQ(viewChanges, before);
    f.session.zoomOut();
    EXPECT_NEAR(f.session.viewZoom(), 10 / 1.5, 1e-12);
    EXPECT_EQ(f.snapshots(), 0); // zooming is no edit
}

// The toolbar's zoom: the stored view is final at once, the displayed view
// eases there from where it is. The ease's clock is set by hand.
TEST(EditorSession, ToolbarZoomEasesTheDisplayedView) {
    EditorSessionFixture f;
    f.session.setReduceMotion(false); // whatever this desktop asks for
    auto* ease = f.session.findChild<QVariantAnimation*>(QStringLiteral("viewEase"));
    ASSERT_TRUE(ease);
    const QEasingCurve curve = EditorSession::viewEaseCurve();
    // Sets the ease's clock and returns the view shown at that moment. The test runs no event
    // loop, so the clock does not move on between calls.
    const auto displayedAt = [&](int ms) {
        ease->setCurrentTime(ms);
        return f.session.displayedView();
    };

    // Zoom out from 2 at pan (100, 0): 1.333 keeps the pan, 0.889 clears it;
    // the shown pan glides back with the zoom.
    f.session.setViewZoom(2);
    f.session.applyPanDelta(100, 0, 1000, 800, 900, 600);
    const ViewTransform start = f.session.viewTransform();
    EXPECT_EQ(f.session.displayedView(), start);
    f.session.zoomOut();
    // The second step divides the stored 1.333, not the displayed zoom, which has not moved yet.
    // Both steps therefore add up to 2 / 1.5 / 1.5 = 0.889.
    f.session.zoomOut();
    const ViewTransform target{2 / 1.5 / 1.5, {0, 0}};
    EXPECT_NEAR(f.session.viewZoom(), target.zoom, 1e-12);
    EXPECT_EQ(f.session.viewTransform().pan, Point{});
    EXPECT_TRUE(f.session.isViewEasing());
    // The ease lasts 150 ms, so these times are 0, 20, 50 and 80 percent of the way. The curve
    // turns that share into progress between the start and the stored view.
    for (int ms : {0, 30, 75, 120}) {
        const ViewTransform shown = displayedAt(ms);
        const ViewTransform expected = interpolateView(start, f.session.viewTransform(), curve.valueForProgress(ms / 150.0));
        EXPECT_NEAR(shown.zoom, expected.zoom, 1e-9) << ms;
        EXPECT_NEAR(shown.pan.x, expected.pan.x, 1e-9) << ms;
        EXPECT_EQ(f.session.viewZoom(), f.session.viewTransform().zoom);
    }
    EXPECT_GT(displayedAt(75).zoom, target.zoom);
    EXPECT_GT(displayedAt(75).pan.x, 0);
    // The end is compared exactly: the last frame has to be the stored view itself, not an
    // interpolated value close to it.
    EXPECT_EQ(displayedAt(150), f.session.viewTransform());
    EXPECT_FALSE(f.session.isViewEasing());

    // A step during an ease starts from where the canvas is.
    f.session.setViewZoom(1);
    f.session.zoomIn();
    const ViewTransform halfway = displayedAt(75);
    EXPECT_GT(halfway.zoom, 1);
    EXPECT_LT(halfway.zoom, 1.5);
    // The target is built on the stored 1.5, giving 2.25, while the ease starts at the halfway
    // view. Starting from 1.5 instead would make the canvas jump.
    f.session.zoomIn();
    EXPECT_DOUBLE_EQ(f.session.viewZoom(), 2.25);
    EXPECT_EQ(f.session.displayedView(), halfway);
    EXPECT_EQ(displayedAt(0), halfway);
    EXPECT_NEAR(displayedAt(75).zoom, halfway.zoom + (2.25 - halfway.zoom) * curve.valueForProgress(0.5), 1e-9);
    EXPECT_DOUBLE_EQ(displayedAt(150).zoom, 2.25);

    // The typed percentage eases too; the same target again changes nothing.
    f.session.setZoomPercent(400);
    EXPECT_DOUBLE_EQ(f.session.zoomPercent(), 400);
    EXPECT_DOUBLE_EQ(f.session.displayedZoom(), 2.25);
    f.session.setZoomPercent(400);
    EXPECT_DOUBLE_EQ(displayedAt(150).zoom, 4);
    EXPECT_EQ(f.snapshots(), 0);
}

// Every other writer shows at once and ends a running ease.
TEST(EditorSession, GesturesAndOtherWritesEndTheEase) {
    EditorSessionFixture f;
    auto* ease = f.session.findChild<QVariantAnimation*>(QStringLiteral("viewEase"));
    ASSERT_TRUE(ease);
    // Less motion has to come last: it leaves the flag on for the steps after the loop and does
    // not touch the stored zoom of 1.2 x 1.5 = 1.8, which is checked there.
    const struct {
        const char* name;
        std::function<void(EditorSession&)> write;
    } writers[] = {
        {"wheel", [](EditorSession& s) { s.applyZoomDelta(1); }},
        {"pan", [](EditorSession& s) { s.applyPanDelta(10, 0, 1000, 800, 900, 600); }},
        {"zoom property", [](EditorSession& s) { s.setViewZoom(3); }},
        {"another photo", [](EditorSession& s) { s.startPhoto(EditState::forPhoto(3000, 2000)); }},
        {"less motion", [](EditorSession& s) { s.setReduceMotion(true); }},
    };
    for (const auto& w : writers) {
        f.session.setReduceMotion(false);
        f.session.setViewZoom(1.2);
        f.session.zoomIn();
        ease->setCurrentTime(75);
        // Guards the round: if the displayed view already matched the stored one, the checks after
        // the write would pass without the write ending anything.
        ASSERT_NE(f.session.displayedView(), f.session.viewTransform()) << w.name;
        w.write(f.session);
        EXPECT_FALSE(f.session.isViewEasing()) << w.name;
        EXPECT_EQ(f.session.displayedView(), f.session.viewTransform()) << w.name;
    }
    EXPECT_NEAR(f.session.viewZoom(), 1.8, 1e-12);

    // With less motion the toolbar's steps jump.
    f.session.zoomIn();
    EXPECT_FALSE(f.session.isViewEasing());
    EXPECT_DOUBLE_EQ(f.session.displayedZoom(), 2.7);
    // A typed 50 percent gives zoom 0.5, below the 0.8 at which wheel zooming stops, so the two
    // ways of zooming have different lower limits.
    f.session.setZoomPercent(50);
    EXPECT_EQ(f.session.displayedView(), (ViewTransform{0.5, {0, 0}}));
}

TEST(EditorSession, CropPanelSnapshots) {
    EditorSessionFixture f;
    f.session.changeCropAspect(AspectRatio::makeFixed(16, 9));
    EXPECT_EQ(f.snapshots(), 1);
    const EditState sixteenNine = f.session.editState();
    f.session.changeCropAspect(AspectRatio::makeFixed(16, 9)); // the aspect in effect: a snapshot, no change
    EXPECT_EQ(f.snapshots(), 2);
    EXPECT_EQ(f.session.editState(), sixteenNine);

    // The argument asks for landscape. A request the crop already meets leaves the history alone,
    // unlike picking the aspect in effect above.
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
        // `released` is the angle at which the slider is let go, `kept` the angle that remains. An
        // angle of 0.1 on either side snaps to level, 0.2 stays.
        double released, kept;
    } cases[] = {{0.1, 0}, {-0.1, 0}, {0.2, 0.2}, {-0.2, -0.2}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.released);
        EditorSessionFixture f;
        // true opens the drag and false ends it. The snap to level belongs to the end, and the
        // whole drag leaves one snapshot whatever angle results.
        f.session.straightenEditingChanged(true);
        f.session.setStraightenDegrees(c.released);
        f.session.straightenEditingChanged(false);
        EXPECT_NEAR(f.session.straightenDegrees(), c.kept, 1e-9);
        if (c.kept == 0) {
            EXPECT_EQ(f.session.editState().crop.angle, 0);
        }
        EXPECT_EQ(f.snapshots(), 1);
    }
    EditorSessionFixture f;
    // 0.01 already counts as level, so the reset records nothing; 0.1 is a real angle and costs
    // one snapshot. Setting the degrees records nothing by itself.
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

// The panel's QML reaches the actions by menu keys and display names.
TEST(EditorSession, CropPanelByKeysAndNames) {
    EditorSessionFixture f;
    const QVariantList entries = EditorSession::aspectMenuEntries();
    // An assertion rather than an expectation: `entry` is called with indexes up to 11 and checks
    // no bounds, so a shorter list must end the test here.
    ASSERT_EQ(entries.size(), 12);
    const auto entry = [&](int i, const char* field) { return entries[i].toMap()[QLatin1String(field)].toString(); };
    EXPECT_EQ(entry(0, "label"), QStringLiteral("Original"));
    EXPECT_EQ(entry(0, "section"), QString());
    EXPECT_EQ(entry(2, "label"), QStringLiteral("1:1"));
    EXPECT_EQ(entry(2, "section"), QStringLiteral("Classic"));
    EXPECT_EQ(entry(11, "label"), QStringLiteral("Reels / Story (9:16)"));
    EXPECT_EQ(entry(11, "key"), QStringLiteral("9:16"));
    EXPECT_EQ(entry(11, "section"), QStringLiteral("Social"));

    EXPECT_EQ(f.session.aspectKey(), QStringLiteral("original"));
    EXPECT_FALSE(f.session.hasOrientationChoice());
    f.session.changeCropAspect(QStringLiteral("16:9"));
    EXPECT_EQ(f.session.editState().crop.aspect, AspectRatio::makeFixed(16, 9));
    EXPECT_EQ(f.session.aspectKey(), QStringLiteral("16:9"));
    EXPECT_TRUE(f.session.hasOrientationChoice());
    EXPECT_TRUE(f.session.cropIsLandscape());
    EXPECT_TRUE(f.session.canSwapOrientation());
    f.session.changeCropAspect(QStringLiteral("free"));
    EXPECT_TRUE(f.session.editState().crop.aspect.isFree());
    EXPECT_EQ(f.snapshots(), 2);
    // Keys no menu entry makes change nothing and record nothing.
    for (const char* bad : {"", "4", "0:5", "-4:5", "a:b", "4:5:6", "Free"}) {
        SCOPED_TRACE(bad);
        // The aspect is free before each key, so the wrongly cased "Free" would not show in the
        // aspect if it were accepted; the snapshot count is what catches it.
        f.session.changeCropAspect(QString::fromLatin1(bad));
        EXPECT_TRUE(f.session.editState().crop.aspect.isFree());
        EXPECT_EQ(f.snapshots(), 2);
    }
    // A stored 5:4 (no entry) is landscape, and its swap 4:5 is offered.
    EditState e = f.session.editState();
    // The reverse of the refused swap in CropPanelSnapshots: what counts is whether the result of
    // the swap is on the menu, not whether the current ratio is.
    e.crop.aspect = AspectRatio::makeFixed(5, 4);
    f.session.setEditState(e);
    EXPECT_EQ(f.session.aspectKey(), QStringLiteral("5:4"));
    EXPECT_TRUE(f.session.cropIsLandscape());
    EXPECT_TRUE(f.session.canSwapOrientation());

    EXPECT_EQ(EditorSession::gridTypeNames(),
              QStringList({QStringLiteral("Thirds"), QStringLiteral("Golden Ratio"), QStringLiteral("Diagonal"),
                           QStringLiteral("None")}));
    f.session.setGridType(QStringLiteral("Golden Ratio"));
    EXPECT_EQ(f.session.editState().gridType, GridType::goldenRatio);
    EXPECT_EQ(f.session.gridTypeName(), QStringLiteral("Golden Ratio"));
    f.session.setGridType(QStringLiteral("Spiral"));
    EXPECT_EQ(f.session.editState().gridType, GridType::goldenRatio);
    EXPECT_EQ(f.snapshots(), 2);
}

// The animated reset: a snapshot up front only when due, then exactly level.
TEST(EditorSession, StraightenResetInTwoHalves) {
    EditorSessionFixture f;
    f.session.setStraightenDegrees(0.01);
    EXPECT_FALSE(f.session.beginStraightenReset());
    EXPECT_EQ(f.snapshots(), 0);
    f.session.setStraightenDegrees(4);
    ASSERT_TRUE(f.session.beginStraightenReset());
    EXPECT_EQ(f.snapshots(), 1);
    f.session.setStraightenDegrees(0.00001); // the animation's last frame, within the crop state's threshold
    // The second half stores exactly 0 and relies on the snapshot taken by the first, so both
    // halves together stay one undo step.
    f.session.finishStraightenReset();
    EXPECT_EQ(f.session.editState().crop.angle, 0);
    EXPECT_EQ(f.snapshots(), 1);
}

TEST(EditorSession, RotateCommandsTurnOnceEach) {
    EditorSessionFixture f;
    EditorCommands commands;
    emit commands.rotate90CW(); // nothing listens yet
    EXPECT_EQ(f.session.rotation90(), 0);
    EXPECT_EQ(f.snapshots(), 0);
    // Attaching the commands connects them. A signal connected twice would turn the photo to 2 and
    // record two snapshots.
    f.session.setCommands(&commands);
    emit commands.rotate90CW();
    EXPECT_EQ(f.session.rotation90(), 1);
    EXPECT_EQ(f.snapshots(), 1);
    emit commands.rotate90CCW();
    emit commands.rotate90CCW();
    EXPECT_EQ(f.session.rotation90(), 3);
    EXPECT_EQ(f.snapshots(), 3);
}

namespace {

bool waitForSession(const std::function<bool()>& done) { return QmlHarness::waitFor(done, 10000); }

// A JPEG of `w` x `h`: a sky over dark ground split by a horizon through the
// centre tilted by `tiltDegrees`, or a fine texture without one.
QUrl writePhoto(const TempDir& dir, const std::string& name, int w, int h, std::optional<double> tiltDegrees) {
    EditedFileWriter::RgbImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3, 128)};
    if (tiltDegrees) {
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> grain(-10, 10);
        // y grows downwards, so a positive tilt lowers the horizon on the right. At 3 degrees the
        // slope is 0.052, which puts it about 21 pixels below the centre at the right edge of an
        // 800 pixel photo.
        const double slope = std::tan(*tiltDegrees * 3.141592653589793 / 180);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool sky = y < h / 2.0 + slope * (x - w / 2.0);
                std::uint8_t* p = &img.pixels[(std::size_t(y) * w + x) * 3];
                // One grain value serves all three channels. The sums stay between 50 - 10 = 40
                // and 230 + 10 = 240, so the casts to a byte cannot wrap.
                const int g = grain(rng);
                p[0] = std::uint8_t((sky ? 190 : 60) + g);
                p[1] = std::uint8_t((sky ? 205 : 75) + g);
                p[2] = std::uint8_t((sky ? 230 : 50) + g);
            }
    } else {
        // Texture, so the heal source search has something to choose from.
        for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = std::uint8_t((i * 37 + i / 97) & 0xFF);
    }
    const auto bytes = *EditedFileWriter::encodeJPEG(img, 2);
    writeFile(dir / name, std::string(bytes.begin(), bytes.end()));
    return QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
}

// Joins a real document to a session for tests that need decoded pixels. Member order matters: the
// application has to exist before the document and the session are built, and the document
// outlives the session that points to it because members are destroyed in reverse.
struct DocFixture {
    TempDir dir;
    bool app = (ensureGuiApplication(), true);
    ImageDocument document;
    EditorSession session;
    DocFixture() {
        session.previewRenderer()->setDebounce(std::chrono::milliseconds(0));
        session.setDocument(&document);
    }
    // `w` and `h` must be the file's real size: the edit state is built from them before the photo
    // is decoded.
    void open(const QUrl& url, int w, int h) {
        document.load(url);
        session.startPhoto(EditState::forPhoto(w, h));
        EXPECT_TRUE(waitForSession([&] { return document.hasImage() && !document.isLoading(); }));
    }
    HealSpot spot(double x, double y) const {
        HealSpot s;
        s.center = {x, y};
        s.radius = 6;
        // The source lies 36 pixels from the centre, more than two radii of 6, so the two discs do
        // not overlap.
        s.sourceCenter = {x + 30, y + 20};
        return s;
    }
    void setSpots(std::vector<HealSpot> spots) {
        EditState e = session.editState();
        e.healState.spots = std::move(spots);
        session.setEditState(e);
    }
    int snapshots() { return session.undoHistory()->undoCount(); }
};

} // namespace

TEST(EditorSessionHealPreview, OnlyTheNewestRequestPublishes) {
    DocFixture f;
    f.open(writePhoto(f.dir, "a.jpg", 240, 160, std::nullopt), 240, 160);
    int published = 0;
    QObject::connect(&f.session, &EditorSession::healPreviewChanged, [&] { ++published; });
    f.setSpots({f.spot(50, 50)});
    f.setSpots({f.spot(50, 50), f.spot(120, 80)});
    // Both requests raised the generation. A result that is no longer the newest must be dropped,
    // so one signal follows instead of two.
    EXPECT_EQ(f.session.healPreviewGeneration(), 2u);
    f.session.waitForBackgroundWork();
    ASSERT_EQ(published, 1);
    ASSERT_TRUE(f.session.hasHealPreview());
    // What was published is the photo with both spots.
    const QImage expected = ImageDocument::sharedQImage(
        HealEngine::applyHealSpots(f.session.editState().healState.spots, f.document.image()));
    EXPECT_EQ(f.session.healPreviewImage(), expected);

    // Under the heal tool the canvas draws the healed photo; elsewhere the photo.
    EXPECT_EQ(f.session.baseImage(), f.document.qimage());
    f.session.setActivePanel(InspectorPanel::heal);
    EXPECT_EQ(f.session.baseImage(), f.session.healPreviewImage());
    f.session.setShowOriginal(true);
    EXPECT_EQ(f.session.displayedImage(), f.document.qimage());
    f.session.setShowOriginal(false);

    // Removing every spot clears the preview at once, without a job.
    f.setSpots({});
    EXPECT_FALSE(f.session.hasHealPreview());
    // The generation did not move, which shows that clearing asked for no new job.
    EXPECT_EQ(f.session.healPreviewGeneration(), 2u);
}

TEST(EditorSessionHealPreview, FollowsSpotsByValueAndNewImages) {
    DocFixture f;
    f.open(writePhoto(f.dir, "a.jpg", 240, 160, std::nullopt), 240, 160);
    f.setSpots({f.spot(50, 50)});
    f.session.waitForBackgroundWork();
    const QImage first = f.session.healPreviewImage();
    // Same count, another spot: recomputed.
    f.setSpots({f.spot(150, 90)});
    f.session.waitForBackgroundWork();
    EXPECT_EQ(f.session.healPreviewGeneration(), 2u);
    EXPECT_NE(f.session.healPreviewImage(), first);

    // Another photo opened with spots in its edit: healed as soon as it is
    // decoded, even though the number of spots did not change.
    const QUrl b = writePhoto(f.dir, "b.jpg", 200, 200, std::nullopt);
    // The document is loaded directly, without startPhoto, so the edit keeps its spot; at (150,
    // 90), with its source at (180, 110), it fits inside the 200 x 200 photo.
    f.document.load(b);
    EXPECT_FALSE(f.session.hasHealPreview()); // the URL changed: cleared at once
    ASSERT_TRUE(waitForSession([&] { return f.document.hasImage(); }));
    f.session.waitForBackgroundWork();
    ASSERT_TRUE(f.session.hasHealPreview());
    EXPECT_EQ(f.session.healPreviewImage().size(), QSize(200, 200));
}

TEST(EditorSessionHealPreview, ResultForAnotherPhotoIsDropped) {
    DocFixture f;
    f.open(writePhoto(f.dir, "a.jpg", 240, 160, std::nullopt), 240, 160);
    const QUrl b = writePhoto(f.dir, "b.jpg", 100, 100, std::nullopt);
    EditState e = f.session.editState();
    e.healState.spots = {f.spot(60, 60)};
    f.session.setEditState(e); // job starts for a.jpg
    f.document.unload();
    f.document.load(b); // another photo before the result is delivered
    // The new edit has no spots, so a preview found afterwards could come from nothing but the job
    // started for a.jpg.
    f.session.startPhoto(EditState::forPhoto(100, 100));
    f.session.waitForBackgroundWork();
    EXPECT_FALSE(f.session.hasHealPreview());
}

TEST(EditorSessionHealSearch, SpotsLandOnlyOnThePhotoTheyWerePaintedOn) {
    DocFixture f;
    f.open(writePhoto(f.dir, "a.jpg", 240, 160, std::nullopt), 240, 160);
    // Builds a fresh stroke at each call, 20 pixels to the right, and returns the search job that
    // ending the stroke produces.
    auto strokeJob = [&] {
        HealStrokeBuilder b;
        b.begin(Point{100, 80}, false, 8, 1);
        b.extend(Point{120, 80});
        auto commit = b.end();
        EXPECT_EQ(commit.kind, HealStrokeBuilder::Commit::Kind::search);
        return commit.job;
    };
    f.session.startHealSearch(strokeJob());
    EXPECT_TRUE(f.session.isHealSearching());
    f.session.waitForBackgroundWork();
    EXPECT_FALSE(f.session.isHealSearching());
    EXPECT_FALSE(f.session.editState().healState.spots.empty());
    EXPECT_EQ(f.snapshots(), 1);

    // Painted on a.jpg, delivered after b.jpg opened: dropped.
    f.session.startHealSearch(strokeJob());
    // b.jpg has the size and the texture of a.jpg, so neither could tell the photos apart; the
    // result must be tied to the photo itself.
    f.open(writePhoto(f.dir, "b.jpg", 240, 160, std::nullopt), 240, 160);
    f.session.waitForBackgroundWork();
    EXPECT_TRUE(f.session.editState().healState.spots.empty());
    EXPECT_EQ(f.snapshots(), 0);
    EXPECT_FALSE(f.session.isHealSearching());
}

// The Auto angle eases in through several writes to the exact rounded value;
// a slider write while it runs wins and stops it.
TEST(EditorSessionAutoStraighten, EasesInAndYieldsToAnotherWrite) {
    DocFixture f;
    f.open(writePhoto(f.dir, "h.jpg", 800, 533, 3), 800, 533);
    std::vector<double> seen;
    QObject::connect(&f.session, &EditorSession::editStateChanged, [&] { seen.push_back(f.session.straightenDegrees()); });
    f.session.autoStraighten();
    f.session.waitForBackgroundWork();
    ASSERT_GE(seen.size(), 3u) << "animated, not written at once";
    // The tilt of 3 calls for about -3, so the values fall from 0. Reversed iterators turn "never
    // rises" into a plain ascending sort check.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << "moves one way towards the level";
    EXPECT_EQ(seen.back(), f.session.straightenDegrees());
    // Compared exactly: the last write must be the rounded value itself, with no residue from the
    // easing.
    EXPECT_EQ(std::round(seen.back() * 10) / 10, seen.back());
    EXPECT_EQ(f.snapshots(), 1);

    // Again from level: the slider moved during the animation keeps its value.
    ASSERT_TRUE(f.session.undo());
    // Undo changes the angle too and is heard by the same listener, so the list is emptied
    // afterwards; the wait below must see a write of the new animation.
    seen.clear();
    f.session.autoStraighten();
    ASSERT_TRUE(waitForSession([&] { return !seen.empty(); }));
    // 1.5 lies on the other side of level from the animation's target, so a single later frame
    // would visibly overwrite it.
    f.session.setStraightenDegrees(1.5);
    f.session.waitForBackgroundWork();
    EXPECT_EQ(f.session.straightenDegrees(), 1.5);
}

TEST(EditorSessionAutoStraighten, AppliesOnceForTheSamePhotoOnly) {
    const struct {
        // The correction is opposite to the tilt: 3 needs -3. A horizontal flip mirrors the
        // horizon, so the same photo then needs +3.
        double tilt;
        bool flipH;
        double expected;
    } cases[] = {{3, false, -3.0}, {-3, false, 3.0}, {3, true, 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tilt);
        DocFixture f;
        f.open(writePhoto(f.dir, "h.jpg", 800, 533, c.tilt), 800, 533);
        if (c.flipH) f.session.toggleFlipH();
        // The flip has already recorded a snapshot in the last case, so the count is compared with
        // this one and not with 0.
        const int before = f.snapshots();
        f.session.autoStraighten();
        f.session.waitForBackgroundWork();
        EXPECT_NEAR(f.session.straightenDegrees(), c.expected, 0.31);
        // One decimal: the applied angle is a whole number of tenths.
        EXPECT_NEAR(f.session.straightenDegrees() * 10, std::round(f.session.straightenDegrees() * 10), 1e-6);
        EXPECT_EQ(f.snapshots(), before + 1);
        ASSERT_TRUE(f.session.undo());
        EXPECT_EQ(f.session.straightenDegrees(), 0);
    }
    // Another photo opened while the detection runs: nothing is applied.
    DocFixture f;
    f.open(writePhoto(f.dir, "h.jpg", 800, 533, 3), 800, 533);
    const QUrl other = writePhoto(f.dir, "o.jpg", 300, 200, std::nullopt);
    f.session.autoStraighten();
    // Opening starts a new edit at level with an empty history, so a late result would show as an
    // angle or a snapshot.
    f.open(other, 300, 200);
    f.session.waitForBackgroundWork();
    EXPECT_EQ(f.session.straightenDegrees(), 0);
    EXPECT_EQ(f.snapshots(), 0);
    // No decoded photo: the click does nothing.
    f.document.unload();
    f.session.autoStraighten();
    f.session.waitForBackgroundWork();
    EXPECT_EQ(f.snapshots(), 0);
}
