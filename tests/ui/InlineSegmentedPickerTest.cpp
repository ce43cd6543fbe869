// The inline segmented picker: selection matching and segment texts, layout,
// the sliding pill, clicks, and a caller's binding that survives them.
#include "ui/SegmentedPickerLogic.hpp"
#include "ui/UiTestSupport.hpp"

#include <QJSValue>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

TEST(SegmentedPickerLogic, SelectionMatchesOptionsByValue) {
    const QVariantList texts{QStringLiteral("day"), QStringLiteral("month"), QStringLiteral("year")};
    // An int, a double and a long long, as numbers may arrive from QML or C++ in different types.
    const QVariantList numbers{1, 2.0, qlonglong(3)};
    struct Case {
        const char* what;
        QVariantList options;
        QVariant selection;
        int expected;
    };
    // Numbers match across types, so the int 2 finds the double 2.0 at index 1. A number and its
    // text don't match in either direction, and unset, null or unknown values give -1.
    const std::vector<Case> cases = {
        {"text", texts, QStringLiteral("month"), 1},
        {"text case matters", texts, QStringLiteral("Month"), -1},
        {"not among the options", texts, QStringLiteral("week"), -1},
        {"unset", texts, QVariant(), -1},
        {"null", texts, QVariant::fromValue(nullptr), -1},
        {"int against double", numbers, 2, 1},
        {"double against int", numbers, 1.0, 0},
        {"long long against int", numbers, qlonglong(3), 2},
        {"number is not its text", numbers, QStringLiteral("1"), -1},
        {"text is not a number", QVariantList{QStringLiteral("1")}, 1, -1},
        {"wrapped JavaScript value", texts, QVariant::fromValue(QJSValue(QStringLiteral("year"))), 2},
        {"no options", QVariantList{}, QStringLiteral("day"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Checked twice, through the static lookup and through the object's setters, so the two
        // ways can't drift apart.
        EXPECT_EQ(SegmentedPickerLogic::indexOf(c.options, c.selection), c.expected);
        SegmentedPickerLogic logic;
        logic.setOptions(c.options);
        logic.setSelection(c.selection);
        EXPECT_EQ(logic.selectedIndex(), c.expected);
    }
}

TEST(SegmentedPickerLogic, LabelsFallBackToTheOptionsText) {
    SegmentedPickerLogic logic;
    logic.setOptions({QStringLiteral("day"), QStringLiteral("month"), 7});
    EXPECT_EQ(logic.segmentLabels(), (QStringList{"day", "month", "7"}));
    logic.setLabels({QStringLiteral("Day"), QStringLiteral("Month")});
    // Labels are paired with options by index. With two labels for three options, the third
    // segment falls back to its option's text, "7".
    EXPECT_EQ(logic.segmentLabels(), (QStringList{"Day", "Month", "7"}));
    // An index out of range on either side gives an empty text or an invalid value; 3 is one past
    // the last option here.
    EXPECT_EQ(logic.labelAt(-1), QString());
    EXPECT_EQ(logic.labelAt(3), QString());
    EXPECT_FALSE(logic.optionAt(3).isValid());
    // Replacing the options re-matches the selection.
    logic.setSelection(QStringLiteral("year"));
    EXPECT_EQ(logic.selectedIndex(), -1);
    // The selection was kept even though nothing matched it, so it takes effect as soon as an
    // option with that value appears. Options and selection can thus be set in either order.
    logic.setOptions({QStringLiteral("year")});
    EXPECT_EQ(logic.selectedIndex(), 0);
}

namespace {

// Segments are found by object name, "segment0" for the first, so the index here is the option's
// index.
QQuickItem* segment(QQuickItem* root, int i) {
    return findItem(root, ("segment" + std::to_string(i)).c_str());
}

} // namespace

TEST(InlineSegmentedPicker, TwoOptionsShareTheTrackAndThePillMarksTheSelection) {
    UiHarness harness;
    auto root = harness.item(R"(
Rectangle {
    width: 300; height: 60; color: "black"
    property alias picker: picker
    InlineSegmentedPicker {
        id: picker; x: 20; y: 15; width: 206
        options: ["a", "b"]; labels: ["On", "Off"]; selection: "b"
    }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(300, 60));
    auto* picker = root->property("picker").value<QQuickItem*>();
    EXPECT_EQ(picker->height(), 30);
    ASSERT_NE(segment(root.get(), 0), nullptr);
    ASSERT_NE(segment(root.get(), 1), nullptr);
    EXPECT_EQ(segment(root.get(), 0)->width(), 100); // (206 - 2 × 3) / 2
    // The 30 high track less 3 above and 3 below.
    EXPECT_EQ(segment(root.get(), 1)->height(), 24);
    // The first segment begins after the inset of 3 and is 100 wide, so the second starts at 103
    // with no gap between them.
    EXPECT_EQ(segment(root.get(), 1)->mapToItem(picker, QPointF(0, 0)), QPointF(103, 3));
    auto* pill = findItem(root.get(), "pill");
    EXPECT_TRUE(pill->isVisible());
    // The pill lies exactly over the second segment, whose value "b" is selected. It is already
    // there after the first render.
    EXPECT_EQ(pill->x(), 103);
    EXPECT_EQ(pill->width(), 100);

    const QImage image = root->window()->grabWindow();
    // Pill fill beside the text of the selected segment, track fill in the other one.
    const QColor pillFill = pixelAt(image, root->window(), {20 + 103 + 8, 15 + 15});
    EXPECT_TRUE(near(pillFill, QColor("#232323"))) << describe(pillFill);
    // Eight pixels from the picker's left edge is five inside the first segment, clear of the
    // border and left of the centred text. The row is the middle of the 30 high track.
    const QColor trackFill = pixelAt(image, root->window(), {20 + 8, 15 + 15});
    EXPECT_TRUE(near(trackFill, QColor("#191919"))) << describe(trackFill);
    // Read on the top edge, away from the rounded ends; the wider tolerance leaves room for
    // blending at the border.
    const QColor stroke = pixelAt(image, root->window(), {20 + 100, 15});
    EXPECT_TRUE(near(stroke, QColor("#2F2F2F"), 12)) << describe(stroke);
}

TEST(InlineSegmentedPicker, ASelectionOutsideTheOptionsShowsNoPill) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 300; height: 60
    InlineSegmentedPicker { width: 300; options: ["day", "month"]; selection: "year" }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(300, 60));
    // An unmatched selection hides the pill, so it can't rest on a segment that isn't chosen.
    EXPECT_FALSE(findItem(root.get(), "pill")->isVisible());
    for (int i = 0; i < 2; ++i) {
        // Assistive technology must agree with the picture: without a pill, no segment may report
        // itself as selected.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(segment(root.get(), i));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->state().selected);
    }
}

TEST(InlineSegmentedPicker, AClickSlidesThePillAndKeepsTheCallersBinding) {
    UiHarness harness;
    // The width of 306 leaves 300 inside the insets, so the three segments are 100 wide and start
    // at 3, 103 and 203. The handler writes `owned`, which `selection` is bound to.
    auto root = harness.item(R"(
Item {
    width: 306; height: 40
    property string owned: "day"
    property int activations: 0
    property var lastActivated
    property alias picker: picker
    InlineSegmentedPicker {
        id: picker; width: 306
        options: ["day", "month", "year"]; labels: ["Day", "Month", "Year"]
        selection: parent.owned
        onActivated: (option) => { parent.activations++; parent.lastActivated = option; parent.owned = option }
    }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(306, 40));
    auto* pill = findItem(root.get(), "pill");
    // "day" is the first option, so the pill rests at the inset of 3 before any click.
    EXPECT_EQ(pill->x(), 3);

    // The click is delivered before the call returns, so the handler's effects can be checked
    // without waiting; only the pill's movement takes time.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(segment(root.get(), 2)));
    EXPECT_EQ(root->property("activations").toInt(), 1);
    EXPECT_EQ(root->property("lastActivated").toString(), QStringLiteral("year"));
    EXPECT_EQ(root->property("owned").toString(), QStringLiteral("year"));
    // The pill is on its way, not there yet, and arrives.
    EXPECT_LT(pill->x(), 203);
    // The exact comparison holds once the slide has ended on the third segment. The generous limit
    // of 2000 ms keeps a slow machine from failing it.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return pill->x() == 203; }, 2000)) << pill->x();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(segment(root.get(), 2));
    EXPECT_TRUE(a->state().selected);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Year"));

    // Clicking the selected segment reports the same value again.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(segment(root.get(), 2)));
    // The count has to go up because the value can't show it: `lastActivated` is "year" after both
    // clicks.
    EXPECT_EQ(root->property("activations").toInt(), 2);
    EXPECT_EQ(root->property("lastActivated").toString(), QStringLiteral("year"));

    // The binding still holds: a change made elsewhere moves the pill.
    root->setProperty("owned", QStringLiteral("month"));
    // Had the click assigned `selection` directly in place of the binding, changing `owned` would
    // no longer reach the picker and the pill would stay at 203.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return pill->x() == 103; }, 2000)) << pill->x();
    EXPECT_EQ(root->property("picker").value<QQuickItem*>()->property("selectedIndex").toInt(), 1);
}

TEST(InlineSegmentedPicker, ABarePickerKeepsItsOwnSelection) {
    UiHarness harness;
    // Neither a selection nor a handler is given, so nothing outside the picker can store the
    // choice.
    auto root = harness.item(R"(
Item {
    width: 206; height: 40
    property alias picker: picker
    InlineSegmentedPicker { id: picker; width: 206; options: [1, 2] }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(206, 40));
    auto* picker = root->property("picker").value<QQuickItem*>();
    // No selection has been set yet, so nothing matches and no segment is preselected.
    EXPECT_EQ(picker->property("selectedIndex").toInt(), -1);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(segment(root.get(), 1)));
    // The picker stores the clicked option's value, 2, and not its index, 1. With the binding case
    // above this covers both uses: it keeps its own state when nobody else does, and leaves a
    // caller's binding alone.
    EXPECT_EQ(picker->property("selection").toInt(), 2);
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 1);
    EXPECT_TRUE(findItem(root.get(), "pill")->isVisible());
}
