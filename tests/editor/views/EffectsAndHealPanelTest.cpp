// The Effects and Heal panels in the inspector with real input: rows open
// and close on their own and start closed after a panel switch, a drag and
// a title reset are one undo step each, a reset at the default does
// nothing; the heal brush records nothing, Undo Last and Clear All one step
// each, and the count and the buttons follow the strokes.
#include "InspectorFixture.hpp"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

namespace {

QQuickItem* child(QQuickItem* under, const char* name) {
    return InspectorFixture::find(under, QString::fromLatin1(name));
}

QString textOf(QQuickItem* i) { return i ? i->property("text").toString() : QStringLiteral("<missing>"); }

HealSpot spotOf(const Uuid& stroke) {
    HealSpot s;
    s.strokeId = stroke;
    return s;
}

} // namespace

TEST(EffectsPanel, RowsExpandOnTheirOwnAndStartClosedAfterAPanelSwitch) {
    InspectorFixture f("effects", 1100);
    ASSERT_TRUE(f.inspector);
    // Rows with sub-settings have a chevron; Black Mist and Fade none.
    struct Case {
        const char* row;
        bool chevron;
    };
    const Case cases[] = {{"effect_sharpnessAmount", true}, {"effect_blackMist", false},
                          {"effect_halationAmount", true},  {"effect_fadeAmount", false},
                          {"effect_grainAmount", true},     {"effect_vignetteAmount", true}};
    for (const Case& c : cases) {
        QQuickItem* row = f.item(QString::fromLatin1(c.row));
        ASSERT_TRUE(row) << c.row;
        EXPECT_EQ(child(row, "chevron") != nullptr, c.chevron) << c.row;
        EXPECT_FALSE(child(row, "subSettings")->isVisible()) << c.row;
    }

    QQuickItem* halation = f.item(QStringLiteral("effect_halationAmount"));
    QQuickItem* chevron = child(halation, "chevron");
    auto accessibleName = [](QQuickItem* i) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(i);
        return a ? a->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(accessibleName(chevron), QStringLiteral("Expand Halation options"));
    f.clickAt(f.centreOf(chevron));
    EXPECT_EQ(accessibleName(chevron), QStringLiteral("Collapse Halation options"));
    f.clickAt(f.centreOf(child(f.item(QStringLiteral("effect_grainAmount")), "chevron")));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return child(halation, "setting_halationWarmth") != nullptr; }));
    EXPECT_TRUE(QmlHarness::waitFor([&] { return child(f.item(QStringLiteral("effect_grainAmount")), "setting_grainRoughness") != nullptr; }));
    EXPECT_FALSE(child(f.item(QStringLiteral("effect_sharpnessAmount")), "subSettings")->isVisible());
    // The open row's dark ground.
    QQuickItem* ground = child(halation, "ground");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return ground->opacity() == 1; }));
    const QPoint inside = halation->mapToScene(QPointF(halation->width() - 6, halation->height() / 2)).toPoint();
    EXPECT_TRUE(near(f.pixel(f.grab(), inside), QColor(0x19, 0x19, 0x19), 6));

    // The sub-setting's title reset: Size goes to 0 (one step), Roughness at 50 does nothing.
    f.session.setEffectValue(QStringLiteral("grainSize"), 40);
    QQuickItem* grain = f.item(QStringLiteral("effect_grainAmount"));
    QQuickItem* size = child(grain, "setting_grainSize");
    ASSERT_TRUE(size);
    f.doubleClickAt(f.centreOf(child(size, "title")));
    EXPECT_TRUE(QmlHarness::waitFor([&] { return f.session.editState().effectsState.grainSize == 0; }));
    f.doubleClickAt(f.centreOf(child(child(grain, "setting_grainRoughness"), "title")));
    EXPECT_EQ(f.snapshots(), 1);

    // After another panel and back every row is closed again.
    f.click(QStringLiteral("tab_light"));
    f.click(QStringLiteral("tab_effects"));
    for (const Case& c : cases)
        EXPECT_FALSE(child(f.item(QString::fromLatin1(c.row)), "subSettings")->isVisible()) << c.row;
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
}

TEST(EffectsPanel, DragIsOneStepTitleResetAtDefaultDoesNothingValuesAreWhole) {
    InspectorFixture f("effects", 1100);
    ASSERT_TRUE(f.inspector);
    QQuickItem* halation = f.item(QStringLiteral("effect_halationAmount"));
    QQuickItem* thumb = child(halation, "thumb");
    const double perUnit = (child(halation, "slider")->width() - 14) / 100;
    const QPoint start = f.centreOf(thumb);
    f.drag(start, {start + QPoint(int(std::lround(20 * perUnit)), 0), start + QPoint(int(std::lround(70 * perUnit)), 0)});
    EXPECT_EQ(f.session.editState().effectsState.halationAmount, 70);
    EXPECT_EQ(f.snapshots(), 1);

    // "Fade" at 0: no step.
    f.doubleClickAt(f.centreOf(child(f.item(QStringLiteral("effect_fadeAmount")), "title")));
    QTest::qWait(50);
    EXPECT_EQ(f.snapshots(), 1);
    // Halation's title: one step back to 0.
    f.doubleClickAt(f.centreOf(child(halation, "title")));
    EXPECT_TRUE(QmlHarness::waitFor([&] { return f.session.editState().effectsState.halationAmount == 0; }));
    EXPECT_EQ(f.snapshots(), 2);

    const struct {
        double value;
        const char* shown;
    } values[] = {{12.5, "13"}, {0.4, "0"}, {99.5, "100"}};
    for (const auto& v : values) {
        f.session.setEffectValue(QStringLiteral("fadeAmount"), v.value);
        EXPECT_EQ(textOf(child(f.item(QStringLiteral("effect_fadeAmount")), "valueLabel")), QString::fromLatin1(v.shown))
            << v.value;
    }
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
}

// Each slider of the Light and Effects rows is announced as "Slider" and
// offers "Reset " with its row's name, which resets as a double-click on the
// name does: one undo step back to the row's reset value, nothing when the
// value is there already.
TEST(InspectorSliders, AnnouncedAsSliderWithTheirRowsNamedReset) {
    struct Case {
        const char* panel;
        const char* row;      // the row's object name
        const char* expander; // the main row whose chevron shows it; none
        const char* key;      // in the session's light or effect values
        double value;
        const char* action;
    };
    const Case cases[] = {
        {"light", "row_Exposure", nullptr, "Exposure", 0.8, "Reset Exposure"},
        {"effects", "setting_halationAmount", nullptr, "halationAmount", 40, "Reset Halation"},
        {"effects", "setting_halationWarmth", "effect_halationAmount", "halationWarmth", 90, "Reset Warmth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        InspectorFixture f(c.panel, 1100);
        ASSERT_TRUE(f.inspector);
        const bool light = std::string(c.panel) == "light";
        if (c.expander) {
            f.clickAt(f.centreOf(child(f.item(QString::fromLatin1(c.expander)), "chevron")));
            ASSERT_TRUE(QmlHarness::waitFor([&] { return f.item(QString::fromLatin1(c.row)) != nullptr; }));
        }
        QQuickItem* slider = child(f.item(QString::fromLatin1(c.row)), "slider");
        ASSERT_NE(slider, nullptr);
        const double reset = slider->property("resetValue").toDouble();
        const auto current = [&] {
            return (light ? f.session.lightValues() : f.session.effectValues()).value(QString::fromLatin1(c.key)).toDouble();
        };
        light ? f.session.setLightValue(c.key, c.value) : f.session.setEffectValue(c.key, c.value);
        ASSERT_EQ(current(), c.value);

        QAccessibleInterface* said = QAccessible::queryAccessibleInterface(slider);
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->role(), QAccessible::Slider);
        EXPECT_EQ(said->text(QAccessible::Name), "Slider");
        ASSERT_NE(said->actionInterface(), nullptr);
        EXPECT_TRUE(said->actionInterface()->actionNames().contains(c.action)) << said->actionInterface()->actionNames().join(", ").toStdString();

        said->actionInterface()->doAction(c.action);
        EXPECT_TRUE(QmlHarness::waitFor([&] { return current() == reset; })) << current();
        EXPECT_EQ(f.snapshots(), 1);
        said->actionInterface()->doAction(c.action);
        QTest::qWait(50);
        EXPECT_EQ(f.snapshots(), 1) << "a reset at the reset value is no step";
        EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
    }
}

TEST(HealPanel, BrushRecordsNothingUndoLastAndClearAllOneStepEach) {
    InspectorFixture f("heal", 900);
    ASSERT_TRUE(f.inspector);
    QQuickItem* undoLast = f.item(QStringLiteral("undoLastButton"));
    QQuickItem* clearAll = f.item(QStringLiteral("clearAllButton"));
    EXPECT_EQ(textOf(f.item(QStringLiteral("strokeCount"))), QStringLiteral("0 spots"));
    EXPECT_FALSE(undoLast->isEnabled());
    EXPECT_DOUBLE_EQ(undoLast->opacity(), 0.3);
    f.clickAt(f.centreOf(clearAll));
    EXPECT_EQ(f.snapshots(), 0);

    // Brush Size dragged fully right, Opacity fully left: no undo step.
    QQuickItem* size = f.item(QStringLiteral("brushSize"));
    const QPoint sizeThumb = f.centreOf(child(size, "thumb"));
    f.drag(sizeThumb, {QPoint(340, sizeThumb.y())});
    QQuickItem* opacity = f.item(QStringLiteral("opacity"));
    const QPoint opacityThumb = f.centreOf(child(opacity, "thumb"));
    f.drag(opacityThumb, {QPoint(2, opacityThumb.y())});
    EXPECT_EQ(f.session.healBrushRadius(), 150);
    EXPECT_EQ(textOf(child(size, "valueText")), QStringLiteral("150px"));
    EXPECT_EQ(f.session.healOpacity(), 0);
    EXPECT_EQ(textOf(child(opacity, "valueText")), QStringLiteral("0%"));
    EXPECT_EQ(f.snapshots(), 0);

    const Uuid a = Uuid::random(), b = Uuid::random();
    f.session.appendHealSpots({spotOf(a), spotOf(a), spotOf(a)});
    EXPECT_EQ(textOf(f.item(QStringLiteral("strokeCount"))), QStringLiteral("1 spot"));
    f.session.appendHealSpots({spotOf(b)});
    EXPECT_EQ(textOf(f.item(QStringLiteral("strokeCount"))), QStringLiteral("2 spots"));
    EXPECT_TRUE(undoLast->isEnabled());
    EXPECT_DOUBLE_EQ(undoLast->opacity(), 1);
    const int strokes = f.snapshots(); // a stroke on the canvas is a step of its own

    f.clickAt(f.centreOf(undoLast));
    EXPECT_EQ(f.session.editState().healState.spots.size(), 3u);
    EXPECT_EQ(f.snapshots(), strokes + 1);
    f.clickAt(f.centreOf(clearAll));
    EXPECT_TRUE(f.session.editState().healState.spots.empty());
    EXPECT_EQ(f.session.healBrushRadius(), 15);
    EXPECT_EQ(f.session.healOpacity(), 1);
    EXPECT_EQ(f.snapshots(), strokes + 2);
    EXPECT_EQ(textOf(f.item(QStringLiteral("strokeCount"))), QStringLiteral("0 spots"));
    EXPECT_FALSE(clearAll->isEnabled());
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
}
