// The click-to-edit value label in an offscreen window, driven by real
// clicks and keystrokes: typing with Return commits once (one hook call, one
// write), typing with Escape writes nothing, a click elsewhere commits, the
// arrows step at once and the filter rewrites what is typed.
#include "editor/views/EditorViewsSetup.hpp"
#include "support/QmlModules.hpp"
#include "support/QmlTestSupport.hpp"

#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace zarid::test;

namespace {

struct LabelFixture {
    bool app = (ensureGuiApplication(), QLocale::setDefault(QLocale::c()), true);
    QmlHarness harness;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* label = nullptr;
    QQuickWindow* window = nullptr;

    LabelFixture() {
        zarid::test::setUpEditorModules(harness.engine());
        auto object = harness.createFromText(R"(
            import QtQuick
            import Zarid.Editor
            Item {
                property real contrast: 0
                property int hooks: 0
                property int writes: 0
                width: 200; height: 60
                EditableValueLabel {
                    objectName: "label"
                    x: 20; y: 10
                    value: parent.contrast
                    from: -100; to: 100; step: 1
                    onBeforeEdit: parent.hooks++
                    onEdited: (v) => { parent.writes++; parent.contrast = v }
                }
                Rectangle { objectName: "elsewhere"; x: 120; y: 10; width: 60; height: 30; color: "black"
                    MouseArea { anchors.fill: parent; onClicked: parent.forceActiveFocus() } }
            }
        )");
        root.reset(qobject_cast<QQuickItem*>(object.release()));
        EXPECT_TRUE(root);
        if (!root) return;
        harness.render(root.get(), QSize(200, 60));
        window = root->window();
        label = root->findChild<QQuickItem*>(QStringLiteral("label"));
    }
    QString text() const { return label->property("text").toString(); }
    double contrast() const { return root->property("contrast").toDouble(); }
    int hooks() const { return root->property("hooks").toInt(); }
    int writes() const { return root->property("writes").toInt(); }
    void clickOn(const QString& name) {
        QQuickItem* i = name == QLatin1String("label") ? label : root->findChild<QQuickItem*>(name);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
        QCoreApplication::processEvents();
    }
    void type(const char* keys) {
        for (const char* k = keys; *k; ++k) QTest::keyClick(window, *k);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(EditableValueLabel, TypingWithReturnThenWithEscape) {
    LabelFixture f;
    ASSERT_TRUE(f.label);
    EXPECT_EQ(f.text(), QStringLiteral("0"));

    // Click: editing, the whole stripped text selected so typing replaces it.
    f.clickOn(QStringLiteral("label"));
    ASSERT_TRUE(f.label->hasActiveFocus());
    EXPECT_TRUE(f.label->property("editing").toBool());
    EXPECT_EQ(f.label->property("color").value<QColor>(), QColor(Qt::white));
    f.type("4a0");  // the letter is filtered out
    EXPECT_EQ(f.text(), QStringLiteral("40"));
    QTest::keyClick(f.window, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.contrast(), 40);
    EXPECT_EQ(f.hooks(), 1);
    EXPECT_EQ(f.writes(), 1);
    EXPECT_FALSE(f.label->hasActiveFocus());
    EXPECT_FALSE(f.label->property("editing").toBool());
    EXPECT_EQ(f.text(), QStringLiteral("+40"));
    EXPECT_EQ(f.label->property("color").value<QColor>(), QColor(0x88, 0x88, 0x88));

    // Typing, then Escape: the display comes back, nothing is written, and
    // the focus loss that follows commits nothing either.
    f.clickOn(QStringLiteral("label"));
    ASSERT_TRUE(f.label->hasActiveFocus());
    EXPECT_EQ(f.text(), QStringLiteral("40"));
    f.type("-7");
    EXPECT_EQ(f.text(), QStringLiteral("-7"));
    QTest::keyClick(f.window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.label->hasActiveFocus());
    EXPECT_EQ(f.text(), QStringLiteral("+40"));
    f.clickOn(QStringLiteral("elsewhere"));
    EXPECT_DOUBLE_EQ(f.contrast(), 40);
    EXPECT_EQ(f.hooks(), 1);
    EXPECT_EQ(f.writes(), 1);
}

TEST(EditableValueLabel, FocusLossCommitsAndArrowsStep) {
    LabelFixture f;
    ASSERT_TRUE(f.label);

    // A click elsewhere commits what was typed (clamped to the range).
    f.clickOn(QStringLiteral("label"));
    f.type("250");
    f.clickOn(QStringLiteral("elsewhere"));
    EXPECT_FALSE(f.label->hasActiveFocus());
    EXPECT_DOUBLE_EQ(f.contrast(), 100);
    EXPECT_EQ(f.hooks(), 1);
    EXPECT_EQ(f.text(), QStringLiteral("+100"));

    // Up at the top writes nothing; Down steps by 1, Alt+Down by 0.1; the
    // field keeps editing with the new display selected.
    f.clickOn(QStringLiteral("label"));
    QTest::keyClick(f.window, Qt::Key_Up);
    EXPECT_EQ(f.hooks(), 1);
    QTest::keyClick(f.window, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(f.contrast(), 99);
    EXPECT_EQ(f.text(), QStringLiteral("+99"));
    EXPECT_EQ(f.label->property("selectedText").toString(), QStringLiteral("+99"));
    QTest::keyClick(f.window, Qt::Key_Down, Qt::AltModifier);
    EXPECT_NEAR(f.contrast(), 98.9, 1e-9);
    EXPECT_EQ(f.text(), QStringLiteral("+99"));
    EXPECT_EQ(f.hooks(), 3);
    EXPECT_TRUE(f.label->property("editing").toBool());

    // Escape keeps the unsnapped 98.9; an empty commit changes nothing.
    QTest::keyClick(f.window, Qt::Key_Escape);
    EXPECT_NEAR(f.contrast(), 98.9, 1e-9);
    f.clickOn(QStringLiteral("label"));
    QTest::keyClick(f.window, Qt::Key_Backspace);
    QTest::keyClick(f.window, Qt::Key_Enter);
    EXPECT_NEAR(f.contrast(), 98.9, 1e-9);
    EXPECT_EQ(f.hooks(), 3);
    EXPECT_EQ(f.text(), QStringLiteral("+99"));

    // A value written elsewhere shows at rest.
    f.root->setProperty("contrast", -12);
    EXPECT_EQ(f.text(), QStringLiteral("-12"));
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.harness.warnings().join(QLatin1Char('\n')).toStdString();
}
