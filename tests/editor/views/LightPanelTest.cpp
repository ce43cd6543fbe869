// The Light panel in the inspector with real input: a slider drag is one
// undo step, typed values commit on Return and not on Escape, a name's
// double-click springs the value back, the tone curve drags (slowly with
// Alt), resets a point on a double-click and draws its handles over the
// histogram backdrop; a spring still running stops on undo and on another
// photo.
#include "InspectorFixture.hpp"
#include "ui/Theme.hpp"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

namespace {

struct LightFixture : InspectorFixture {
    LightFixture() : InspectorFixture("light", 1300) {}
    QQuickItem* curve() { return item(QStringLiteral("curveEditor")); }
    // A curve point's place in the window.
    QPoint curvePoint(double x, double y) {
        QPointF local;
        QMetaObject::invokeMethod(curve(), "screenPosition", Q_RETURN_ARG(QPointF, local), Q_ARG(double, x),
                                  Q_ARG(double, y));
        return curve()->mapToScene(local).toPoint();
    }
    Point manualPoint(size_t i) { return session.editState().levels.manualCurve.at(i); }
};

} // namespace

TEST(LightPanel, SliderDragIsOneUndoStepAndNameResetSpringsBack) {
    LightFixture f;
    ASSERT_TRUE(f.inspector);
    QQuickItem* thumb = f.item(QStringLiteral("row_Contrast"), QStringLiteral("thumb"));
    ASSERT_TRUE(thumb);
    // The thumb's centre travels the slider's width less the thumb over 200 units.
    const double perUnit = (f.item(QStringLiteral("row_Contrast"), QStringLiteral("slider"))->width() - 14) / 200;
    const QPoint start = f.centreOf(thumb);
    f.drag(start, {start + QPoint(int(std::lround(40 * perUnit)), 0), start + QPoint(int(std::lround(10 * perUnit)), 0)});
    EXPECT_EQ(f.session.editState().levels.contrast, 10);
    EXPECT_EQ(f.snapshots(), 1);

    // The name's double-click: one step, the value springs to 0; at 0 nothing.
    QQuickItem* title = f.item(QStringLiteral("row_Contrast"), QStringLiteral("title"));
    f.doubleClickAt(f.centreOf(title));
    EXPECT_TRUE(QmlHarness::waitFor([&] { return f.session.editState().levels.contrast == 0; }));
    EXPECT_EQ(f.snapshots(), 2);
    f.doubleClickAt(f.centreOf(title));
    QTest::qWait(50);
    EXPECT_EQ(f.snapshots(), 2);
    EXPECT_EQ(f.item(QStringLiteral("row_Contrast"), QStringLiteral("valueLabel"))->property("text").toString(),
              QStringLiteral("0"));
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
}

TEST(LightPanel, TypedValueCommitsOnReturnAndNotOnEscape) {
    LightFixture f;
    ASSERT_TRUE(f.inspector);
    QQuickItem* label = f.item(QStringLiteral("row_Exposure"), QStringLiteral("valueLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("+0.00"));

    f.clickAt(f.centreOf(label));
    f.type("1.234");
    QTest::keyClick(f.window, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(f.session.editState().levels.exposure, 1.23);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("+1.23"));
    EXPECT_EQ(f.snapshots(), 1);

    f.clickAt(f.centreOf(label));
    f.type("-0.5");
    QTest::keyClick(f.window, Qt::Key_Escape);
    // A click elsewhere after Escape writes nothing either.
    f.clickAt(f.centreOf(f.item(QStringLiteral("row_Tint"), QStringLiteral("title"))));
    EXPECT_DOUBLE_EQ(f.session.editState().levels.exposure, 1.23);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("+1.23"));
    EXPECT_EQ(f.snapshots(), 1);
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
}

TEST(LightPanel, CurveDragsSlowlyWithAltAndDoubleClickPutsThePointBack) {
    LightFixture f;
    ASSERT_TRUE(f.inspector);
    ASSERT_TRUE(f.curve());
    QQuickItem* resetButton = f.item(QStringLiteral("curveResetButton"));
    EXPECT_FALSE(resetButton->isVisible());
    const double plotWidth = f.curve()->width() - 18;

    // Half the plot width with Alt moves the middle point an eighth.
    const QPoint middle = f.curvePoint(0.5, 0.5);
    f.drag(middle, {middle + QPoint(int(std::lround(plotWidth / 2)), 0)}, Qt::AltModifier);
    EXPECT_NEAR(f.manualPoint(2).x, 0.625, 0.005);
    EXPECT_NEAR(f.manualPoint(2).y, 0.5, 0.005);
    EXPECT_EQ(f.snapshots(), 1);
    EXPECT_TRUE(resetButton->isVisible());

    // Without Alt the pointer is followed one to one, up to 0.01 short of the
    // next point.
    const QPoint moved = f.curvePoint(f.manualPoint(2).x, 0.5);
    f.drag(moved, {moved + QPoint(100, -150)});
    EXPECT_NEAR(f.manualPoint(2).x, 0.74, 1e-9);
    EXPECT_NEAR(f.manualPoint(2).y, 1, 1e-9);
    EXPECT_EQ(f.snapshots(), 2);

    // A double-click near it springs it back onto the diagonal.
    f.doubleClickAt(f.curvePoint(0.74, 0.98));
    EXPECT_TRUE(QmlHarness::waitFor([&] { return f.manualPoint(2) == Point{0.5, 0.5}; }));
    EXPECT_FALSE(f.session.curveModified());
    EXPECT_FALSE(resetButton->isVisible());
    EXPECT_EQ(f.session.editState().levels.manualCurve, LevelsState::identityCurve());
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
}

TEST(LightPanel, CurveResetButtonAndPixelsOfHandleAndHistogram) {
    LightFixture f;
    ASSERT_TRUE(f.inspector);
    // Below the curve, between grid lines: the panel's surface until bins arrive.
    const QPoint backdrop = f.curvePoint(0.6, 0.1);
    const QPoint handle = f.curvePoint(0.25, 0.25);
    QImage shot = f.grab();
    EXPECT_TRUE(near(f.pixel(shot, backdrop), QColor(0x23, 0x23, 0x23), 6)) << f.pixel(shot, backdrop).name().toStdString();
    EXPECT_TRUE(near(f.pixel(shot, handle), QColor(0x88, 0x88, 0x88), 6)) << f.pixel(shot, handle).name().toStdString();

    f.curve()->setProperty("histogram", QVariantList(256, 1.0));
    EXPECT_TRUE(QmlHarness::waitFor([&] {
        shot = f.grab();
        return near(f.pixel(shot, backdrop), QColor(0x2F, 0x2F, 0x2F), 6);
    })) << f.pixel(shot, backdrop).name().toStdString();
    // Above 70 % of the plot there is no backdrop.
    const QPoint above = f.curvePoint(0.1, 0.85);
    EXPECT_TRUE(near(f.pixel(shot, above), QColor(0x23, 0x23, 0x23), 6)) << f.pixel(shot, above).name().toStdString();

    // The curve's reset: one step, the identity back, the sliders kept.
    f.session.recordUndoSnapshot();
    f.session.setLightValue(QStringLiteral("Saturation"), 30);
    f.session.setManualCurve({QPointF(0, 0.2), QPointF(0.5, 0.5), QPointF(1, 1)});
    QQuickItem* resetButton = f.item(QStringLiteral("curveResetButton"));
    ASSERT_TRUE(resetButton->isVisible());
    f.click(QStringLiteral("curveResetButton"));
    EXPECT_EQ(f.session.editState().levels.manualCurve, LevelsState::identityCurve());
    EXPECT_EQ(f.session.editState().levels.saturation, 30);
    EXPECT_EQ(f.snapshots(), 2);
    EXPECT_FALSE(resetButton->isVisible());
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
}

// A reset still springing when its edit is undone or another photo opens
// stops where it is: nothing more lands on the restored value or on the
// new photo's edit, and the undo step taken for it stays undone.
TEST(LightPanel, ResetSpringsStopOnUndoAndOnAnotherPhoto) {
    struct Spring {
        const char* name;
        std::function<QPoint(LightFixture&)> where;
        std::function<double(const EditState&)> value;
    };
    const auto exposure = [](const EditState& e) { return e.levels.exposure; };
    const Spring springs[] = {
        {"the name's double-click",
         [](LightFixture& f) { return f.centreOf(f.item(QStringLiteral("row_Exposure"), QStringLiteral("title"))); },
         exposure},
        {"the slider's double-click",
         [](LightFixture& f) { return f.centreOf(f.item(QStringLiteral("row_Exposure"), QStringLiteral("thumb"))); },
         exposure},
        {"a curve point's double-click", [](LightFixture& f) { return f.curvePoint(0.6, 0.8); },
         [](const EditState& e) { return e.levels.manualCurve.at(2).y; }},
    };
    EditState shown = EditState::forPhoto(6000, 4000);
    shown.levels.exposure = 1.2;
    shown.levels.manualCurve[2] = {0.6, 0.8};
    EditState next = EditState::forPhoto(3000, 2000);
    next.levels.exposure = -0.7;
    next.levels.manualCurve[2] = {0.4, 0.3};
    for (const Spring& spring : springs) {
        for (const bool undo : {true, false}) {
            const std::string label = std::string(spring.name) + (undo ? ", then Undo" : ", then another photo");
            LightFixture f;
            ASSERT_TRUE(f.inspector);
            f.session.startPhoto(shown);
            QCoreApplication::processEvents();
            f.doubleClickAt(spring.where(f));
            // The reset began (the thumb's two presses are steps of their own).
            const int taken = f.snapshots();
            ASSERT_GE(taken, 1) << label;
            if (undo) ASSERT_TRUE(f.session.undo()) << label;
            else f.session.startPhoto(next);
            const EditState& expected = undo ? shown : next;
            QTest::qWait(Theme::panelSpring().duration + 150);
            EXPECT_DOUBLE_EQ(spring.value(f.session.editState()), spring.value(expected)) << label;
            EXPECT_EQ(f.session.editState(), expected) << label;
            EXPECT_EQ(f.snapshots(), undo ? taken - 1 : 0) << label;
            EXPECT_EQ(f.session.undoHistory()->redoCount(), undo ? 1 : 0) << label;
            EXPECT_TRUE(f.harness.warnings().isEmpty()) << label << f.warnings();
        }
    }
}
