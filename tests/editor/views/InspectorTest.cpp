// The inspector in an offscreen window: the tab bar switches the panel and
// persists it, the active tab's highlight and tint, the outline's bulge
// following the tab, each panel's title and footer, Undo and Reset.
#include "InspectorFixture.hpp"

#include <QTest>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

TEST(Inspector, ClickingATabSwitchesThePanelAndStoresIt) {
    // The stored text matches no panel name, so the session falls back to Info. The fixture writes
    // it to the settings before the session receives them, which makes this the same path as a
    // start with a bad settings file.
    InspectorFixture f("no such panel");
    ASSERT_TRUE(f.inspector);
    EXPECT_EQ(f.session.activePanel(), InspectorPanel::info);
    // Info: no title, no footer.
    EXPECT_FALSE(f.item(QStringLiteral("panelTitle"))->isVisible());
    EXPECT_FALSE(f.item(QStringLiteral("footer"))->isVisible());

    f.click(QStringLiteral("tab_light"));
    EXPECT_EQ(f.session.activePanel(), InspectorPanel::light);
    EXPECT_EQ(f.storedPanel(), QStringLiteral("light"));
    EXPECT_EQ(f.item(QStringLiteral("panelTitle"))->property("text").toString(), QStringLiteral("Light"));
    EXPECT_TRUE(f.item(QStringLiteral("panelTitle"))->isVisible());
    EXPECT_TRUE(f.item(QStringLiteral("undoResetRow"))->isVisible());
    EXPECT_FALSE(f.item(QStringLiteral("exportButton"))->isVisible());
    QQuickItem* tab = f.item(QStringLiteral("tab_light"));
    EXPECT_TRUE(tab->property("isActive").toBool());
    // The outline's bulge slides to the Light tab (position 2: 35 + 94).
    QQuickItem* outline = f.item(QStringLiteral("outline"));
    // The tab centres lie 47 apart, so the bulge passes through values between 35 and 129 on its
    // way. The wait ends on the exact value, and with it the bulge is at rest before any pixels
    // are probed.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return outline->property("tabCenterY").toDouble() == 129; }));

    // Pixel probes: the highlight's trailing end and the accent icon on the
    // active tab; neither on another.
    const QPoint highlight = tab->mapToScene(QPointF(4 + 30, 4 + 16)).toPoint();
    // Declared outside the wait so that the last grab tried outlives the lambda: the failure
    // message and the probes below all read that same image.
    QImage shot;
    EXPECT_TRUE(QmlHarness::waitFor([&] {
        shot = f.grab();
        return near(f.pixel(shot, highlight), QColor(0x3A, 0x2E, 0x1F), 6);
    })) << f.pixel(shot, highlight).name().toStdString();
    // Only the icon can reach this count. accentPixels asks for red above 200, while the highlight
    // behind the icon has red 0x3A, which is 58.
    EXPECT_GT(f.accentPixels(shot, QStringLiteral("tab_light")), 10);
    EXPECT_EQ(f.accentPixels(shot, QStringLiteral("tab_effects")), 0);
    const QPointF plain = f.item(QStringLiteral("tab_effects"))->mapToScene(QPointF(4 + 30, 4 + 16));
    // This reference is not quite the colour awaited above, but it differs from it by at most 3
    // per channel, so the wider tolerance still rules out a highlight here.
    EXPECT_FALSE(near(f.pixel(shot, plain.toPoint()), QColor(0x37, 0x2C, 0x20), 12));

    // Every tab, by its place in the bar.
    struct Case {
        const char* tab;
        InspectorPanel panel;
        const char* footer; // visible footer item, or ""
    };
    // Light is left out because it was checked above and is still the active panel. The order
    // makes each click a real change of panel, and ending on Info shows that a footer which has
    // been visible is hidden again.
    const Case cases[] = {{"tab_recipes", InspectorPanel::recipes, ""},
                          {"tab_effects", InspectorPanel::effects, "undoResetRow"},
                          {"tab_crop", InspectorPanel::crop, "undoResetRow"},
                          {"tab_heal", InspectorPanel::heal, "undoResetRow"},
                          {"tab_border", InspectorPanel::border, "exportButton"},
                          {"tab_templates", InspectorPanel::templates, "exportButton"},
                          {"tab_info", InspectorPanel::info, ""}};
    for (const Case& c : cases) {
        f.click(QString::fromLatin1(c.tab));
        EXPECT_EQ(f.session.activePanel(), c.panel) << c.tab;
        // Dropping the four characters of "tab_" leaves the stored name, so "tab_crop" is compared
        // with "crop".
        EXPECT_EQ(f.storedPanel(), QString::fromLatin1(c.tab).mid(4)) << c.tab;
        EXPECT_EQ(f.item(QStringLiteral("footer"))->isVisible(), *c.footer != 0) << c.tab;
        if (*c.footer) {
            EXPECT_TRUE(f.item(QString::fromLatin1(c.footer))->isVisible()) << c.tab;
        }
    }
    // The harness has gathered QML warnings since the fixture was built, so checking last covers
    // every panel opened on the way.
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.harness.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(Inspector, StoredPanelOpensAndFooterUndoReset) {
    InspectorFixture f("effects");
    ASSERT_TRUE(f.inspector);
    EXPECT_EQ(f.session.activePanel(), InspectorPanel::effects);
    QQuickItem* undo = f.item(QStringLiteral("undoButton"));
    QQuickItem* reset = f.item(QStringLiteral("resetButton"));
    // Nothing has been recorded and no effect has been changed on the new photo, so neither button
    // has anything to act on.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(reset->isEnabled());

    // The snapshot has to come before the two writes, because setEffectValue takes none itself.
    // The count of 2 after Reset shows it: one from here and one that Reset takes.
    f.session.recordUndoSnapshot();
    f.session.setEffectValue(QStringLiteral("grainAmount"), 35);
    f.session.setEffectValue(QStringLiteral("grainSize"), 40);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(reset->isEnabled());

    f.click(QStringLiteral("resetButton"));
    EXPECT_EQ(f.session.editState().effectsState.grainAmount, 0);
    EXPECT_EQ(f.session.editState().effectsState.grainSize, 0);
    EXPECT_EQ(f.snapshots(), 2);
    EXPECT_FALSE(reset->isEnabled());
    // A disabled Reset is deaf.
    f.click(QStringLiteral("resetButton"));
    EXPECT_EQ(f.snapshots(), 2);

    // Undo goes back one step, to the state just before Reset and not to the untouched photo. The
    // grain is therefore 35 again, and Reset has something to clear.
    f.click(QStringLiteral("undoButton"));
    EXPECT_EQ(f.session.editState().effectsState.grainAmount, 35);
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.harness.warnings().join(QLatin1Char('\n')).toStdString();
}
