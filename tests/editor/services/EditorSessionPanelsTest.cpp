// The editor session's inspector panels: the persisted active panel, Reset
// with one undo step per press, and the Light, Effects and Heal writes
// (sliders record nothing; resets and the Heal buttons one snapshot each).
#include <gtest/gtest.h>

#include <QPointF>
#include <QSettings>

#include "editor/services/EditorSession.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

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
    const Case cases[] = {{nullptr, InspectorPanel::info}, {"light", InspectorPanel::light},
                          {"recipes", InspectorPanel::recipes}, {"Light", InspectorPanel::info},
                          {" crop", InspectorPanel::info}, {"", InspectorPanel::info}};
    for (const Case& c : cases) {
        QSettings settings(file, QSettings::IniFormat);
        settings.clear();
        if (c.stored) settings.setValue(QStringLiteral("activeInspectorPanel"), QString::fromUtf8(c.stored));
        EditorSession session;
        session.setActivePanel(InspectorPanel::heal);
        session.setSettings(&settings);
        EXPECT_EQ(session.activePanel(), c.read) << (c.stored ? c.stored : "(none)");
    }
    QSettings settings(file, QSettings::IniFormat);
    EditorSession session;
    session.setSettings(&settings);
    session.setActivePanel(InspectorPanel::effects);
    EXPECT_EQ(settings.value(QStringLiteral("activeInspectorPanel")).toString(), QStringLiteral("effects"));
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
    EXPECT_FALSE(f.session.resetActivePanel());
    EXPECT_EQ(f.snapshots(), 0);

    f.session.setLightValue(QStringLiteral("Contrast"), 40);
    f.session.setEffectValue(QStringLiteral("grainAmount"), 30);
    EXPECT_TRUE(f.session.activePanelHasChanges());
    EXPECT_EQ(hasChanges, 1);
    EXPECT_EQ(f.snapshots(), 0);
    ASSERT_TRUE(f.session.resetActivePanel());
    EXPECT_EQ(f.session.editState().levels.contrast, 0);
    EXPECT_EQ(f.session.editState().effectsState.grainAmount, 30); // another panel's
    EXPECT_EQ(f.snapshots(), 1);
    EXPECT_FALSE(f.session.activePanelHasChanges());
    ASSERT_TRUE(f.session.undo());
    EXPECT_EQ(f.session.editState().levels.contrast, 40);

    // Effects: sub-settings alone enable nothing.
    f.session.setActivePanel(InspectorPanel::effects);
    f.session.setEffectValue(QStringLiteral("grainAmount"), 0);
    f.session.setEffectValue(QStringLiteral("grainSize"), 40);
    EXPECT_FALSE(f.session.activePanelHasChanges());
    // Info has no Reset.
    f.session.setActivePanel(InspectorPanel::info);
    EXPECT_FALSE(f.session.resetActivePanel());
}

TEST(EditorSessionPanels, LightAndEffectValues) {
    Fixture f;
    f.session.setLightValue(QStringLiteral("Exposure"), 0.5);
    f.session.setLightValue(QStringLiteral("Nope"), 3);
    f.session.setLightValue(QStringLiteral("Tint"), std::nan(""));
    EXPECT_EQ(f.session.lightValues().value(QStringLiteral("Exposure")).toDouble(), 0.5);
    EXPECT_EQ(f.session.lightValues().size(), 10);
    EXPECT_EQ(f.session.editState().levels.tint, 0);
    EXPECT_EQ(f.snapshots(), 0);

    f.session.setManualCurve({QPointF(0, 0.1), QPointF(0.5, 0.6), QPointF(1, 1)});
    EXPECT_EQ(f.session.editState().levels.manualCurve, (std::vector<Point>{{0, 0.1}, {0.5, 0.6}, {1, 1}}));
    EXPECT_EQ(f.session.manualCurve().at(1).toPointF(), QPointF(0.5, 0.6));
    f.session.setManualCurve({QPointF(0, std::nan(""))});
    EXPECT_EQ(f.session.editState().levels.manualCurve.size(), 3u);
    EXPECT_TRUE(f.session.curveModified());
    // The curve's reset: one step, the identity, the sliders kept; none at the identity.
    ASSERT_TRUE(f.session.resetToneCurve());
    EXPECT_EQ(f.session.editState().levels.manualCurve, LevelsState::identityCurve());
    EXPECT_EQ(f.session.editState().levels.exposure, 0.5);
    EXPECT_FALSE(f.session.curveModified());
    EXPECT_FALSE(f.session.resetToneCurve());
    EXPECT_EQ(f.snapshots(), 1);

    EXPECT_EQ(f.session.effectValues().size(), 11);
    EXPECT_EQ(f.session.effectValues().value(QStringLiteral("halationWarmth")).toDouble(), 50);
    f.session.setEffectValue(QStringLiteral("grainRoughness"), 70);
    f.session.setEffectValue(QStringLiteral("nope"), 70);
    EXPECT_EQ(f.session.editState().effectsState.grainRoughness, 70);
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
    f.session.appendHealSpots({spotOf(a), spotOf(a)});
    f.session.appendHealSpots({spotOf(b)});
    EXPECT_EQ(f.session.healStrokeCount(), 2);
    const int before = f.snapshots();
    ASSERT_TRUE(f.session.undoLastHealStroke());
    EXPECT_EQ(f.session.healStrokeCount(), 1);
    EXPECT_EQ(f.session.editState().healState.spots.size(), 2u);
    ASSERT_TRUE(f.session.clearHealSpots());
    EXPECT_EQ(f.session.healStrokeCount(), 0);
    EXPECT_EQ(f.session.healBrushRadius(), 15);
    EXPECT_EQ(f.session.healOpacity(), 1);
    EXPECT_EQ(f.snapshots(), before + 2);
}
