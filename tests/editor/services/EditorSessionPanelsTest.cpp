// The editor session's inspector panels: the persisted active panel, Reset
// with one undo step per press, and the Light, Effects and Heal writes
// (sliders record nothing; resets and the Heal buttons one snapshot each),
// and the stop that ends every reset animation and tells the panels.
#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QPointF>
#include <QSettings>
#include <QVariantAnimation>

#include <functional>

#include "editor/services/EditorSession.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// startPhoto alone gives the session an edit, so tests built on this need no image file;
// snapshots() reads the undo steps afresh on every call.
struct Fixture {
    EditorSession session;
    Fixture() { session.startPhoto(EditState::forPhoto(6000, 4000)); }
    int snapshots() { return session.undoHistory()->undoCount(); }
};

HealSpot spotOf(const Uuid& stroke) {
    HealSpot s;
    s.strokeId = stroke;
    return s;
}

} // namespace

TEST(EditorSessionPanels, ActivePanelPersistsAsItsStoredText) {
    TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "settings.ini").string());
    struct Case {
        const char* stored; // nullptr: no value
        InspectorPanel read;
    };
    // The stored text has to match exactly: a capital letter, a leading space or an empty value
    // falls back to info, as a missing value does.
    const Case cases[] = {{nullptr, InspectorPanel::info}, {"light", InspectorPanel::light},
                          {"recipes", InspectorPanel::recipes}, {"Light", InspectorPanel::info},
                          {" crop", InspectorPanel::info}, {"", InspectorPanel::info}};
    for (const Case& c : cases) {
        QSettings settings(file, QSettings::IniFormat);
        settings.clear();
        if (c.stored) settings.setValue(QStringLiteral("activeInspectorPanel"), QString::fromUtf8(c.stored));
        EditorSession session;
        // Set before the settings are attached, so that info in the check below comes from reading
        // them and not from the session's starting value.
        session.setActivePanel(InspectorPanel::heal);
        session.setSettings(&settings);
        EXPECT_EQ(session.activePanel(), c.read) << (c.stored ? c.stored : "(none)");
    }
    QSettings settings(file, QSettings::IniFormat);
    EditorSession session;
    session.setSettings(&settings);
    session.setActivePanel(InspectorPanel::effects);
    EXPECT_EQ(settings.value(QStringLiteral("activeInspectorPanel")).toString(), QStringLiteral("effects"));
    // Detaching stops the writes: the panel moves to crop, but the stored text stays at effects.
    session.setSettings(nullptr);
    session.setActivePanel(InspectorPanel::crop);
    EXPECT_EQ(settings.value(QStringLiteral("activeInspectorPanel")).toString(), QStringLiteral("effects"));
}

TEST(EditorSessionPanels, ResetIsOneUndoStepOfTheActivePanel) {
    Fixture f;
    int hasChanges = 0;
    QObject::connect(&f.session, &EditorSession::activePanelHasChangesChanged, [&] { ++hasChanges; });
    f.session.setActivePanel(InspectorPanel::light);
    EXPECT_FALSE(f.session.activePanelHasChanges());
    // At the defaults there is nothing to reset: the call returns false and takes no snapshot,
    // which would be an empty undo step.
    EXPECT_FALSE(f.session.resetActivePanel());
    EXPECT_EQ(f.snapshots(), 0);

    f.session.setLightValue(QStringLiteral("Contrast"), 40);
    f.session.setEffectValue(QStringLiteral("grainAmount"), 30);
    EXPECT_TRUE(f.session.activePanelHasChanges());
    // One signal for two writes: it reports the active Light panel turning from unchanged to
    // changed, and grainAmount belongs to Effects.
    EXPECT_EQ(hasChanges, 1);
    EXPECT_EQ(f.snapshots(), 0);
    // Motion is left at the session's default here, and the reset has landed when the call
    // returns.
    ASSERT_TRUE(f.session.resetActivePanel());
    EXPECT_EQ(f.session.editState().levels.contrast, 0);
    EXPECT_EQ(f.session.editState().effectsState.grainAmount, 30); // another panel's
    EXPECT_EQ(f.snapshots(), 1);
    EXPECT_FALSE(f.session.activePanelHasChanges());
    ASSERT_TRUE(f.session.undo());
    EXPECT_EQ(f.session.editState().levels.contrast, 40);

    // Effects: sub-settings alone enable nothing.
    f.session.setActivePanel(InspectorPanel::effects);
    // The undo kept grainAmount at 30, so it goes back to 0 before grainSize is tried alone.
    f.session.setEffectValue(QStringLiteral("grainAmount"), 0);
    f.session.setEffectValue(QStringLiteral("grainSize"), 40);
    EXPECT_FALSE(f.session.activePanelHasChanges());
    // Info has no Reset.
    f.session.setActivePanel(InspectorPanel::info);
    EXPECT_FALSE(f.session.resetActivePanel());
}

// Reset and the curve's reset glide on the panel spring: the snapshot at the
// press, the edit moving from where it was, exactly the reset at the end.
// The spring's clock is set by hand; a straight line stands in for its curve.
TEST(EditorSessionPanels, ResetsGlideOnTheSpringAndLandBeforeAnyOtherChange) {
    Fixture f;
    f.session.setReduceMotion(false);
    // 200 ms on a straight line makes progress equal to time / 200, which gives the expected
    // values below.
    f.session.setResetSpring(200, QEasingCurve(QEasingCurve::Linear));
    // The session's own animation, found by its object name. setCurrentTime moves it at once, so
    // the test waits for no timer.
    auto* spring = f.session.findChild<QVariantAnimation*>(QStringLiteral("resetSpring"));
    ASSERT_TRUE(spring);
    int changes = 0;
    QObject::connect(&f.session, &EditorSession::editStateChanged, [&] { ++changes; });

    f.session.setActivePanel(InspectorPanel::light);
    f.session.setLightValue(QStringLiteral("Contrast"), 40);
    // Only the middle point leaves the diagonal, so its y shows how far the curve has glided.
    f.session.setManualCurve({QPointF(0, 0), QPointF(0.25, 0.25), QPointF(0.5, 0.9), QPointF(0.75, 0.75), QPointF(1, 1)});
    changes = 0;
    ASSERT_TRUE(f.session.resetActivePanel());
    EXPECT_EQ(f.snapshots(), 1);
    EXPECT_TRUE(f.session.isResetGliding());
    // Half-way: contrast, going from 40 to 0, stands at 20, and the middle point, going from 0.9
    // to 0.5, at 0.7.
    spring->setCurrentTime(100);
    EXPECT_NEAR(f.session.editState().levels.contrast, 20, 1e-9);
    EXPECT_NEAR(f.session.editState().levels.manualCurve[2].y, 0.7, 1e-9);
    spring->setCurrentTime(200);
    EXPECT_FALSE(f.session.isResetGliding());
    // Compared exactly, because the end has to be the reset itself and not a value close to it.
    EXPECT_EQ(f.session.editState().levels, LevelsState{});
    EXPECT_GE(changes, 2);
    // The glide's steps record nothing; the one snapshot is the press.
    EXPECT_EQ(f.snapshots(), 1);
    // One undo step back to where the reset started.
    ASSERT_TRUE(f.session.undo());
    EXPECT_EQ(f.session.editState().levels.contrast, 40);

    // The curve's reset glides only the curve.
    ASSERT_TRUE(f.session.resetToneCurve());
    // A quarter of the way: 0.9 - 0.4 * 0.25 = 0.8.
    spring->setCurrentTime(50);
    EXPECT_NEAR(f.session.editState().levels.manualCurve[2].y, 0.8, 1e-9);
    EXPECT_EQ(f.session.editState().levels.contrast, 40);
    spring->setCurrentTime(200);
    EXPECT_EQ(f.session.editState().levels.manualCurve, LevelsState::identityCurve());
    EXPECT_EQ(f.snapshots(), 1); // the undo above took the first one back

    // Any other change made half-way starts from the reset's end: a slider
    // gesture, undo (whose redo is the reset), a button without a snapshot.
    const struct {
        const char* name;
        std::function<void(EditorSession&)> write;
        std::function<void(const EditState&)> check;
    } writers[] = {
        {"slider gesture",
         [](EditorSession& s) {
             // The snapshot comes before the value, as a gesture begins; contrast then has to be
             // 0, not the 20 it had half-way.
             s.recordUndoSnapshot();
             s.setLightValue(QStringLiteral("Tint"), 5);
         },
         [](const EditState& e) {
             EXPECT_EQ(e.levels.contrast, 0);
             EXPECT_EQ(e.levels.tint, 5);
         }},
        {"undo", [](EditorSession& s) { s.undo(); },
         [&](const EditState& e) {
             // Undo goes back to the 40 before the press, and redo leads to the finished reset, 0,
             // not to the half-way 20.
             EXPECT_EQ(e.levels.contrast, 40);
             ASSERT_TRUE(f.session.redo());
             EXPECT_EQ(f.session.editState().levels.contrast, 0);
         }},
        {"grid", [](EditorSession& s) { s.setGridType(GridType::goldenRatio); },
         [](const EditState& e) {
             EXPECT_EQ(e.levels.contrast, 0);
             EXPECT_EQ(e.gridType, GridType::goldenRatio);
         }},
        {"reset again", [](EditorSession& s) { EXPECT_FALSE(s.resetActivePanel()); },
         [](const EditState& e) { EXPECT_EQ(e.levels.contrast, 0); }},
        {"less motion", [](EditorSession& s) { s.setReduceMotion(true); },
         [](const EditState& e) { EXPECT_EQ(e.levels.contrast, 0); }},
    };
    // Each pass prepares its own start, since the writers leave different edits and one turns
    // motion off.
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        f.session.setReduceMotion(false);
        f.session.setLightValue(QStringLiteral("Contrast"), 40);
        ASSERT_TRUE(f.session.resetActivePanel());
        spring->setCurrentTime(100);
        // Proof that the glide is really half-way; a reset that had already landed would pass the
        // checks for 0 too.
        ASSERT_NEAR(f.session.editState().levels.contrast, 20, 1e-9);
        w.write(f.session);
        // The reset lands before the writer's own change takes effect. That is also why "reset
        // again" expects false: by then nothing is left to reset.
        EXPECT_FALSE(f.session.isResetGliding());
        w.check(f.session.editState());
    }

    // Another photo replaces a gliding reset; with less motion a reset lands at once.
    f.session.setLightValue(QStringLiteral("Contrast"), 40);
    ASSERT_TRUE(f.session.resetActivePanel());
    spring->setCurrentTime(100);
    f.session.startPhoto(EditState::forPhoto(3000, 2000));
    EXPECT_FALSE(f.session.isResetGliding());
    // The whole edit is compared, so no value of the old photo's glide may reach the new one.
    EXPECT_EQ(f.session.editState(), EditState::forPhoto(3000, 2000));
    f.session.setReduceMotion(true);
    f.session.setLightValue(QStringLiteral("Contrast"), 40);
    ASSERT_TRUE(f.session.resetActivePanel());
    EXPECT_FALSE(f.session.isResetGliding());
    EXPECT_EQ(f.session.editState().levels.contrast, 0);
}

TEST(EditorSessionPanels, LightAndEffectValues) {
    Fixture f;
    f.session.setLightValue(QStringLiteral("Exposure"), 0.5);
    // An unknown name and a NaN are dropped without an error: the map keeps its 10 entries and the
    // tint its 0.
    f.session.setLightValue(QStringLiteral("Nope"), 3);
    f.session.setLightValue(QStringLiteral("Tint"), std::nan(""));
    EXPECT_EQ(f.session.lightValues().value(QStringLiteral("Exposure")).toDouble(), 0.5);
    EXPECT_EQ(f.session.lightValues().size(), 10);
    EXPECT_EQ(f.session.editState().levels.tint, 0);
    EXPECT_EQ(f.snapshots(), 0);

    f.session.setManualCurve({QPointF(0, 0.1), QPointF(0.5, 0.6), QPointF(1, 1)});
    EXPECT_EQ(f.session.editState().levels.manualCurve, (std::vector<Point>{{0, 0.1}, {0.5, 0.6}, {1, 1}}));
    EXPECT_EQ(f.session.manualCurve().at(1).toPointF(), QPointF(0.5, 0.6));
    // One NaN coordinate refuses the whole list, and the three points set before stay.
    f.session.setManualCurve({QPointF(0, std::nan(""))});
    EXPECT_EQ(f.session.editState().levels.manualCurve.size(), 3u);
    EXPECT_TRUE(f.session.curveModified());
    // The curve's reset: one step, the identity, the sliders kept; none at the identity.
    ASSERT_TRUE(f.session.resetToneCurve());
    EXPECT_EQ(f.session.editState().levels.manualCurve, LevelsState::identityCurve());
    EXPECT_EQ(f.session.editState().levels.exposure, 0.5);
    EXPECT_FALSE(f.session.curveModified());
    // A curve already at the identity gives false and no snapshot, so the count below stays at 1.
    EXPECT_FALSE(f.session.resetToneCurve());
    EXPECT_EQ(f.snapshots(), 1);

    EXPECT_EQ(f.session.effectValues().size(), 11);
    EXPECT_EQ(f.session.effectValues().value(QStringLiteral("halationWarmth")).toDouble(), 50);
    f.session.setEffectValue(QStringLiteral("grainRoughness"), 70);
    f.session.setEffectValue(QStringLiteral("nope"), 70);
    EXPECT_EQ(f.session.editState().effectsState.grainRoughness, 70);
    // Still the 1 of the curve's reset: neither effect write recorded a step.
    EXPECT_EQ(f.snapshots(), 1);
}

TEST(EditorSessionPanels, HealBrushRecordsNothingButtonsOneStepEach) {
    Fixture f;
    f.session.setHealBrushRadius(80);
    f.session.setHealOpacity(0.5);
    EXPECT_EQ(f.snapshots(), 0);
    EXPECT_FALSE(f.session.undoLastHealStroke());
    EXPECT_FALSE(f.session.clearHealSpots());
    EXPECT_EQ(f.snapshots(), 0);

    const Uuid a = Uuid::random(), b = Uuid::random();
    // Both spots carry stroke a, so the three spots of the two calls count as 2 strokes.
    f.session.appendHealSpots({spotOf(a), spotOf(a)});
    f.session.appendHealSpots({spotOf(b)});
    EXPECT_EQ(f.session.healStrokeCount(), 2);
    // Taken after the spots, so the check at the end counts the two buttons and nothing else.
    const int before = f.snapshots();
    ASSERT_TRUE(f.session.undoLastHealStroke());
    EXPECT_EQ(f.session.healStrokeCount(), 1);
    // The last stroke, b, took its single spot with it; both spots of a remain.
    EXPECT_EQ(f.session.editState().healState.spots.size(), 2u);
    // Clearing also puts the brush back to radius 15 and opacity 1, from the 80 and 0.5 set above.
    ASSERT_TRUE(f.session.clearHealSpots());
    EXPECT_EQ(f.session.healStrokeCount(), 0);
    EXPECT_EQ(f.session.healBrushRadius(), 15);
    EXPECT_EQ(f.session.healOpacity(), 1);
    EXPECT_EQ(f.snapshots(), before + 2);
}

TEST(EditorSessionPanels, StoppedAnimationsEndWhereTheyAreAndThePanelsAreTold) {
    Fixture f;
    ImageDocument document;
    f.session.setDocument(&document);
    f.session.setReduceMotion(false);
    f.session.setResetSpring(200, QEasingCurve(QEasingCurve::Linear));
    auto* spring = f.session.findChild<QVariantAnimation*>(QStringLiteral("resetSpring"));
    ASSERT_TRUE(spring);
    int told = 0;
    QObject::connect(&f.session, &EditorSession::animationsStopped, [&] { ++told; });

    // The folder switch's stop: the footer's glide ends half-way and
    // writes nothing more.
    f.session.setActivePanel(InspectorPanel::light);
    f.session.setLightValue(QStringLiteral("Contrast"), 40);
    ASSERT_TRUE(f.session.resetActivePanel());
    spring->setCurrentTime(100);
    // Unlike another change, a stop does not land the reset: contrast stays at the half-way 20.
    f.session.stopAnimations();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(f.session.isResetGliding());
    // Moves the stopped animation to its end; the session may no longer write from it, or contrast
    // would be 0.
    spring->setCurrentTime(200);
    EXPECT_NEAR(f.session.editState().levels.contrast, 20, 1e-9);

    // Every step that puts another edit in place tells the panels first.
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"undo", [&] { f.session.undo(); }},
        {"redo", [&] { f.session.redo(); }},
        {"another photo", [&] { f.session.startPhoto(EditState::forPhoto(3000, 2000)); }},
        {"another document", [&] { document.load(QUrl::fromLocalFile(QStringLiteral("/nonexistent/b.jpg"))); }},
    };
    // The order matters: undo needs the snapshot of the reset above, and redo needs that undo.
    for (const auto& s : steps) {
        told = 0;
        s.step();
        // Exactly one signal per step, checked as soon as the step returns, with no wait for a
        // load to finish.
        EXPECT_EQ(told, 1) << s.name;
    }
}
