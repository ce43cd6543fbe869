// The Crop panel in an offscreen window, driven with real mouse clicks and
// drags: the aspect menu and the orientation buttons, the rotate and flip
// buttons, the lock and grid, the straighten slider, its label's double-click
// reset and the Auto button. Each action leaves the undo snapshots the editor
// expects.
#include "editor/CropCommands.hpp"
#include "editor/services/EditorCommands.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "support/QmlModules.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "ui/Theme.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

namespace {

// Builds a crop panel bound to a real session, sends it mouse events, and checks the session, the
// undo count and the panel's own items after each one. The fixture wires document, commands and
// session together before it creates the panel, then renders it to obtain the window that receives
// the events. Clicks go through the item tree by object name, and their effects are read back from
// the session or from item properties. A test must assert that the panel exists before it uses a
// helper, since the window stays null when creation fails. Each test makes its own fixture, so
// undo counts start at zero.
struct PanelFixture {
    TempDir dir;
    // Members initialise in declaration order, so the comma expression creates the application
    // before the harness and its QML engine are constructed. Keep it above them.
    bool app = (ensureGuiApplication(), true);
    QmlHarness harness;
    ImageDocument document;
    EditorSession session;
    EditorCommands commands;
    // Declared after the session, commands and harness so that it is destroyed before them: the
    // panel holds pointers to the first two. The window below is only borrowed.
    std::unique_ptr<QQuickItem> panel;
    QQuickWindow* window = nullptr;

    // With false, only the panel goes without the commands object; the session is still connected
    // to it.
    explicit PanelFixture(bool withCommands = true) {
        test::setUpEditorModules(harness.engine());
        session.setDocument(&document);
        session.setCommands(&commands);
        session.startPhoto(EditState::forPhoto(6000, 4000));
        QVariantMap properties{{QStringLiteral("session"), QVariant::fromValue(&session)}};
        if (withCommands) properties.insert(QStringLiteral("commands"), QVariant::fromValue(&commands));
        auto object = harness.create(QUrl(QStringLiteral("qrc:/Zarid/Editor/CropPanel.qml")), properties);
        panel.reset(qobject_cast<QQuickItem*>(object.release()));
        // A constructor cannot use ASSERT_TRUE, which returns a value expression, so the failure
        // is recorded here and the next line leaves early.
        EXPECT_TRUE(panel);
        if (!panel) return;
        panel->setWidth(260);
        harness.render(panel.get(), QSize(300, 420));
        window = panel->window();
    }

    // Items of the panel and of its open menus (which live in the window's
    // overlay), by the item tree.
    static QQuickItem* find(QQuickItem* under, const QString& name) {
        // Depth first: a child's name is tested before its descendants, and the first match wins.
        // A name used in several places must therefore be searched for under the right parent.
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = find(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* item(const QString& name) { return find(window->contentItem(), name); }
    QPoint centreOf(QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    void click(const QString& name) {
        QQuickItem* i = item(name);
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(i) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(i));
        QCoreApplication::processEvents();
    }
    void choose(const QString& menu, const QString& key) {
        click(menu);
        // The click only asks for the menu to open, so the state is polled instead of being read
        // once.
        ASSERT_TRUE(QmlHarness::waitFor([&] { return item(menu)->property("menuOpen").toBool(); }));
        // Let the popup lay out before clicking into it.
        ASSERT_TRUE(QmlHarness::waitFor([&] {
            // Looked up again on every poll, because the entry may not exist yet when the first
            // one runs.
            QQuickItem* e = item(QStringLiteral("entry_") + key);
            return e && e->isVisible() && e->width() > 0;
        }));
        click(QStringLiteral("entry_") + key);
        // Waits for the menu to close, so that the next click meets the panel and not a popup
        // still lying over it.
        ASSERT_TRUE(QmlHarness::waitFor([&] { return !item(menu)->property("menuOpen").toBool(); }));
    }
    // A missing item counts as not shown, so a false result does not prove that the item exists.
    bool shown(const QString& name) { return item(name) && item(name)->isVisible(); }
    QString menuLabel(const QString& menu) {
        // Searched for inside the given menu, since the aspect and grid menus each have a label of
        // this name.
        return find(item(menu), QStringLiteral("currentLabel"))->property("text").toString();
    }
    QColor symbolColour(const QString& button) {
        return find(item(button), QStringLiteral("symbol"))->property("color").value<QColor>();
    }
    // The number of steps that can still be undone: it goes down again after an undo, so it is not
    // a running total.
    int snapshots() { return session.undoHistory()->undoCount(); }
};

const QColor kAccent(0xFF, 0x9F, 0x00), kGrey(0x88, 0x88, 0x88);

} // namespace

TEST(CropPanel, AspectMenuAndOrientation) {
    PanelFixture f;
    ASSERT_TRUE(f.panel);
    EXPECT_EQ(f.menuLabel(QStringLiteral("aspectMenu")), QStringLiteral("Original"));
    EXPECT_FALSE(f.shown(QStringLiteral("orientationRow")));

    f.choose(QStringLiteral("aspectMenu"), QStringLiteral("16:9"));
    EXPECT_EQ(f.session.editState().crop.aspect, AspectRatio::makeFixed(16, 9));
    EXPECT_EQ(f.snapshots(), 1);
    EXPECT_EQ(f.menuLabel(QStringLiteral("aspectMenu")), QStringLiteral("16:9"));
    ASSERT_TRUE(f.shown(QStringLiteral("orientationRow")));
    EXPECT_EQ(f.symbolColour(QStringLiteral("landscapeButton")), kAccent);
    EXPECT_EQ(f.symbolColour(QStringLiteral("portraitButton")), kGrey);
    EXPECT_TRUE(f.item(QStringLiteral("portraitButton"))->isEnabled());

    // 16:9 → Portrait: 9:16, the largest centred 9:16 crop, one snapshot.
    f.click(QStringLiteral("portraitButton"));
    const CropState& crop = f.session.editState().crop;
    EXPECT_EQ(crop.aspect, AspectRatio::makeFixed(9, 16));
    EXPECT_NEAR(crop.cropPixels.size.height, 4000, 1);
    // For the 6000 x 4000 photo the full height is kept: 4000 * 9 / 16 = 2250 wide, which puts the
    // left edge at (6000 - 2250) / 2 = 1875.
    EXPECT_NEAR(crop.cropPixels.size.width, 4000 * 9.0 / 16, 1);
    EXPECT_NEAR(crop.cropPixels.origin.x, (6000 - crop.cropPixels.size.width) / 2, 1);
    EXPECT_EQ(f.snapshots(), 2);
    EXPECT_EQ(f.menuLabel(QStringLiteral("aspectMenu")), QStringLiteral("Reels / Story (9:16)"));
    EXPECT_EQ(f.symbolColour(QStringLiteral("portraitButton")), kAccent);
    EXPECT_TRUE(f.item(QStringLiteral("portraitButton"))->property("isSelected").toBool());
    // The selected orientation again: nothing.
    f.click(QStringLiteral("portraitButton"));
    EXPECT_EQ(f.snapshots(), 2);

    // The open menu checks the current entry only.
    f.click(QStringLiteral("aspectMenu"));
    // The entries must be there before the lambda below looks inside them, as it uses the found
    // items without a null check.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return f.shown(QStringLiteral("entry_9:16")); }));
    auto checked = [&](const char* key) {
        return PanelFixture::find(f.item(QStringLiteral("entry_") + QLatin1String(key)), QStringLiteral("check"))
            ->isVisible();
    };
    EXPECT_TRUE(checked("9:16"));
    EXPECT_FALSE(checked("16:9"));
    EXPECT_FALSE(checked("original"));
    QTest::keyClick(f.window, Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !f.item(QStringLiteral("aspectMenu"))->property("menuOpen").toBool(); }));

    // 4:5: Portrait selected, Landscape disabled at 0.3 and deaf to clicks.
    f.choose(QStringLiteral("aspectMenu"), QStringLiteral("4:5"));
    EXPECT_EQ(f.snapshots(), 3);
    QQuickItem* landscape = f.item(QStringLiteral("landscapeButton"));
    EXPECT_FALSE(landscape->isEnabled());
    EXPECT_DOUBLE_EQ(landscape->opacity(), 0.3);
    f.click(QStringLiteral("landscapeButton"));
    // The click went to the middle of the disabled button, so an unchanged aspect and undo count
    // show that it was ignored.
    EXPECT_EQ(f.session.editState().crop.aspect, AspectRatio::makeFixed(4, 5));
    EXPECT_EQ(f.snapshots(), 3);

    // The aspect in effect: a snapshot, no change.
    const EditState before = f.session.editState();
    f.choose(QStringLiteral("aspectMenu"), QStringLiteral("4:5"));
    // Unlike a click on the selected orientation button, choosing the current menu entry does add
    // an undo step.
    EXPECT_EQ(f.snapshots(), 4);
    EXPECT_EQ(f.session.editState(), before);

    // No orientation row for free, original or equal sides.
    for (const char* key : {"free", "1:1", "original"}) {
        SCOPED_TRACE(key);
        f.choose(QStringLiteral("aspectMenu"), QLatin1String(key));
        EXPECT_FALSE(f.shown(QStringLiteral("orientationRow")));
    }

    // A stored 5:4: no entry marked, Landscape selected, Portrait offered.
    EditState stored = f.session.editState();
    // Written straight into the state, because the menu is not the way to reach this ratio.
    stored.crop.aspect = AspectRatio::makeFixed(5, 4);
    f.session.setEditState(stored);
    EXPECT_EQ(f.menuLabel(QStringLiteral("aspectMenu")), QString());
    EXPECT_EQ(f.symbolColour(QStringLiteral("landscapeButton")), kAccent);
    // The reverse of the 4:5 case above: there Landscape was disabled, while from 5:4 the turn to
    // Portrait is available.
    EXPECT_TRUE(f.item(QStringLiteral("portraitButton"))->isEnabled());
}

TEST(CropPanel, RotateFlipLockAndGrid) {
    PanelFixture f;
    ASSERT_TRUE(f.panel);
    // The rotate buttons announce the turn; the session turns once.
    f.click(QStringLiteral("rotateRight"));
    EXPECT_EQ(f.session.rotation90(), 1);
    EXPECT_EQ(f.snapshots(), 1);
    f.click(QStringLiteral("rotateLeft"));
    EXPECT_EQ(f.session.rotation90(), 0);
    // Turning back to the starting position is a step of its own, not a cancelled one.
    EXPECT_EQ(f.snapshots(), 2);
    ASSERT_TRUE(f.session.undo());
    // Only the left turn was undone, so the flips below act on a photo that is still turned once.
    EXPECT_EQ(f.session.rotation90(), 1);

    f.click(QStringLiteral("flipHorizontal"));
    EXPECT_TRUE(f.session.flipH());
    f.click(QStringLiteral("flipVertical"));
    EXPECT_TRUE(f.session.flipV());
    // Taken as a baseline, so the check at the end does not depend on how many steps the undo and
    // the flips left.
    const int afterFlips = f.snapshots();

    // Lock and grid record nothing.
    const Rect crop = f.session.editState().crop.cropPixels;
    ASSERT_TRUE(f.session.aspectLocked()); // a new photo's crop starts locked
    EXPECT_EQ(f.symbolColour(QStringLiteral("lockButton")), kAccent);
    EXPECT_EQ(f.item(QStringLiteral("lockButton"))->property("symbol").toString(), QStringLiteral("lock.fill"));
    f.click(QStringLiteral("lockButton"));
    EXPECT_FALSE(f.session.aspectLocked());
    EXPECT_EQ(f.symbolColour(QStringLiteral("lockButton")), kGrey);
    EXPECT_EQ(f.item(QStringLiteral("lockButton"))->property("symbol").toString(), QStringLiteral("lock.open"));
    EXPECT_EQ(f.item(QStringLiteral("lockButton"))->property("accessibilityLabel").toString(),
              QStringLiteral("Lock aspect ratio"));
    // Unlocking frees the ratio for later edits but leaves the present crop rectangle as it was.
    EXPECT_EQ(f.session.editState().crop.cropPixels, crop);
    f.choose(QStringLiteral("gridMenu"), QStringLiteral("Diagonal"));
    EXPECT_EQ(f.session.editState().gridType, GridType::diagonal);
    EXPECT_EQ(f.menuLabel(QStringLiteral("gridMenu")), QStringLiteral("Diagonal"));
    EXPECT_EQ(f.snapshots(), afterFlips);
}

TEST(CropPanel, RotateButtonsWithNobodyListeningDoNothing) {
    PanelFixture f(false);
    ASSERT_TRUE(f.panel);
    f.click(QStringLiteral("rotateRight"));
    f.click(QStringLiteral("rotateLeft"));
    EXPECT_EQ(f.session.rotation90(), 0);
    // The two turns would cancel out to a rotation of 0 even if both had worked. The undo count
    // tells the cases apart: it would then be 2.
    EXPECT_EQ(f.snapshots(), 0);
}

TEST(CropPanel, StraightenSliderLabelAndReadout) {
    PanelFixture f;
    ASSERT_TRUE(f.panel);
    auto readout = [&] { return f.item(QStringLiteral("straightenReadout"))->property("text").toString(); };
    EXPECT_EQ(readout(), QStringLiteral("+0.0\u00B0"));
    QQuickItem* slider = f.item(QStringLiteral("straightenSlider"));
    QQuickItem* thumb = PanelFixture::find(slider, QStringLiteral("thumb"));
    // The track's full width stands for 20 degrees, so a slider 200 points wide would give 10
    // points per degree.
    const double pointsPerDegree = slider->width() / 20;

    // A drag: one snapshot at its start; released beyond 0.2° the angle stays.
    auto dragBy = [&](double dx) {
        // Read at each call, since the thumb has moved after an earlier drag.
        const QPoint from = f.centreOf(thumb);
        QTest::mousePress(f.window, Qt::LeftButton, {}, from);
        // Four moves in equal parts, each rounded to a whole pixel: a dx of 30 gives 8, 15, 23 and
        // 30. Negative distances work the same way.
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(f.window, from + QPoint(int(std::lround(dx * i / 4)), 0));
        QTest::mouseRelease(f.window, Qt::LeftButton, {}, from + QPoint(int(std::lround(dx)), 0));
        QCoreApplication::processEvents();
    };
    dragBy(3 * pointsPerDegree);
    // (The thumb travels a little less than the track: about 3°, on a tenth.)
    EXPECT_NEAR(f.session.straightenDegrees(), 3, 0.4);
    // Tests for whole tenths: 3.1 gives 31 and passes, while 3.14 gives 31.4, which is 0.4 away
    // from 31.
    EXPECT_NEAR(f.session.straightenDegrees() * 10, std::round(f.session.straightenDegrees() * 10), 1e-6);
    EXPECT_EQ(f.snapshots(), 1);
    // The exact angle depends on the slider's width, so the expected text comes from the formatter
    // and not from a fixed string.
    EXPECT_EQ(readout(), QString::fromStdString(CropCommands::straightenReadout(f.session.straightenDegrees())));
    EXPECT_NEAR(slider->property("value").toDouble(), f.session.straightenDegrees(), 1e-9);

    // Back to a tenth of a degree: it snaps level on release, no second snapshot.
    const double now = f.session.straightenDegrees();
    // From 3.1 degrees, say, this drags back by 3.0, aiming at 0.1, inside the 0.2 degree band
    // that snaps to level.
    dragBy(-(now - 0.1) * pointsPerDegree);
    EXPECT_EQ(f.session.editState().crop.angle, 0);
    // The second step belongs to the start of this drag; the snap on release adds none.
    EXPECT_EQ(f.snapshots(), 2);
    EXPECT_EQ(readout(), QStringLiteral("+0.0\u00B0"));

    // The label's double click: nothing at 0.01°, at 3.5° one snapshot and
    // a spring back to exactly level.
    QQuickItem* label = f.item(QStringLiteral("straightenLabel"));
    // Setting the angle directly records no undo step, so the count checked below can only change
    // through the double click.
    f.session.setStraightenDegrees(0.01);
    QTest::mouseDClick(f.window, Qt::LeftButton, {}, f.centreOf(label));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.snapshots(), 2);
    EXPECT_NEAR(f.session.straightenDegrees(), 0.01, 1e-9);
    f.session.setStraightenDegrees(3.5);
    QTest::mouseDClick(f.window, Qt::LeftButton, {}, f.centreOf(label));
    // Checked before the spring has finished: the step is recorded at the start, while the angle
    // to be restored is still known.
    EXPECT_EQ(f.snapshots(), 3);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return f.session.editState().crop.angle == 0; }, 3000));
    EXPECT_EQ(readout(), QStringLiteral("+0.0\u00B0"));
    EXPECT_NEAR(slider->property("value").toDouble(), 0, 1e-9);
    // Undo brings the slider back with the angle.
    ASSERT_TRUE(f.session.undo());
    // The step holds the 3.5 degrees from before the double click, not a value from the middle of
    // the spring.
    EXPECT_NEAR(slider->property("value").toDouble(), 3.5, 1e-9);
}

// The label's level and the slider's reset, still springing when the edit
// is undone, stop there: the angle stays the one undo brought back.
TEST(CropPanel, StraightenSpringsStopOnUndo) {
    for (const char* where : {"straightenLabel", "straightenSlider"}) {
        PanelFixture f;
        ASSERT_TRUE(f.panel);
        // Set without an undo step, so undoing everything below must end at 3.5 and not at level.
        f.session.setStraightenDegrees(3.5);
        QQuickItem* target = f.item(QString::fromLatin1(where));
        // The slider's reset is double-clicked on its thumb, the label's on the label itself.
        if (std::string(where) == "straightenSlider") target = PanelFixture::find(target, QStringLiteral("thumb"));
        QTest::mouseDClick(f.window, Qt::LeftButton, {}, f.centreOf(target));
        QCoreApplication::processEvents();
        // Without at least one step the undo loop below would do nothing and prove nothing.
        ASSERT_GE(f.snapshots(), 1) << where;
        while (f.snapshots() > 0) ASSERT_TRUE(f.session.undo()) << where;
        // Waits past the spring's whole duration, so that one still running would have moved the
        // angle by now.
        QTest::qWait(Theme::panelSpring().duration + 150);
        EXPECT_NEAR(f.session.straightenDegrees(), 3.5, 1e-9) << where;
        // A spring that was stopped must not record a step of its own afterwards either.
        EXPECT_EQ(f.snapshots(), 0) << where;
    }
}

TEST(CropPanel, AutoLevelsATiltedHorizon) {
    PanelFixture f;
    ASSERT_TRUE(f.panel);
    QImage photo(480, 320, QImage::Format_RGB32);
    // tan 3° is about 0.052, so the horizon runs from about y = 147 at the left edge to about 173
    // at the right, through the centre at 160.
    const double slope = std::tan(3 * 3.141592653589793 / 180);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const bool sky = y < photo.height() / 2.0 + slope * (x - photo.width() / 2.0);
            // A repeating grain from -4 to 4; at x = 1, y = 1 it is 20 % 9 - 4 = -2. The base
            // colours are far enough from 0 and 255 that no channel leaves its range.
            const int g = (x * 7 + y * 13) % 9 - 4;
            photo.setPixelColor(x, y, sky ? QColor(190 + g, 205 + g, 230 + g) : QColor(60 + g, 75 + g, 50 + g));
        }
    const QString path = QString::fromStdString((f.dir.path() / "tilted.jpg").string());
    ASSERT_TRUE(photo.save(path, "JPEG", 95));
    f.document.load(QUrl::fromLocalFile(path));
    // Replaces the 6000 x 4000 state from the fixture, so that the crop matches the size of this
    // photo.
    f.session.startPhoto(EditState::forPhoto(480, 320));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return f.document.hasImage() && !f.document.isLoading(); }));

    f.click(QStringLiteral("autoButton"));
    f.session.waitForBackgroundWork();
    // The wait ends at the first angle beyond 2 degrees and the next line then wants 2.7 to 3.3 at
    // once, so an angle arriving gradually would fail there.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return std::abs(f.session.straightenDegrees()) > 2; }));
    // Compares the size of the correction only; its direction is not checked.
    EXPECT_NEAR(std::abs(f.session.straightenDegrees()), 3, 0.3);
    EXPECT_EQ(f.snapshots(), 1);
}
