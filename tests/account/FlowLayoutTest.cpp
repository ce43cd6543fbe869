// The wrapping row layout: rows, measured size and places as pure rules,
// then the item re-wrapping its children in a window.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <limits>

#include "AccountTestSupport.hpp"
#include "account/FlowLayout.hpp"
#include "ui/UiTestSupport.hpp"

using zarid::FlowLayout;
using namespace zarid::test;

namespace {

// Passed as maxWidth when there is no limit: no sum of widths exceeds infinity, so nothing wraps.
constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();

// Keeps only the child indices of each row, so a whole wrapping compares with nested lists in one
// check; a row's width and height are checked separately.
QList<QList<int>> indices(const QList<FlowLayout::Row>& rows) {
    QList<QList<int>> out;
    for (const auto& row : rows) out.append(row.indices);
    return out;
}

} // namespace

TEST(FlowLayoutRules, RowsAndMeasuredSizes) {
    // `rows` lists the expected child indices row by row, and `size` is what measure() must give
    // for the same children and maxWidth.
    struct Case {
        const char* name;
        QList<QSizeF> sizes;
        qreal maxWidth;
        QList<QList<int>> rows;
        QSizeF size;
    };
    // The spacing, used both ways. Between neighbours: 45 + 10 + 45 = 100 fits into 100, while 45
    // + 10 + 46 = 101 wraps. Between rows: those two rows of 20 then measure 20 + 10 + 20 = 50
    // high and only 46 wide, the widest row.
    const qreal s = 10;
    const Case cases[] = {
        {"no children", {}, 100, {}, {0, 0}},
        {"unbounded: one row, spacing between pairs, tallest child", {{30, 20}, {40, 25}, {50, 10}}, kUnbounded,
         {{0, 1, 2}}, {140, 25}},
        {"exactly the remaining room stays", {{45, 20}, {45, 20}}, 100, {{0, 1}}, {100, 20}},
        {"one point more wraps", {{45, 20}, {46, 20}}, 100, {{0}, {1}}, {46, 50}},
        {"width 0: a row each, widest child, spacing between rows", {{30, 20}, {50, 10}, {40, 5}}, 0,
         {{0}, {1}, {2}}, {50, 55}},
        {"a child wider than the room keeps its row and width", {{150, 20}, {30, 20}}, 100, {{0}, {1}}, {150, 50}},
        {"mixed heights: the next row starts below the tallest", {{30, 40}, {30, 10}, {30, 10}, {30, 15}}, 75,
         {{0, 1}, {2, 3}}, {70, 65}},
        {"rows of height 0 add no spacing above the next", {{30, 0}, {30, 0}, {30, 12}}, 40, {{0}, {1}, {2}}, {30, 12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(indices(FlowLayout::computeRows(c.sizes, c.maxWidth, s)), c.rows) << c.name;
        EXPECT_EQ(FlowLayout::measure(c.sizes, c.maxWidth, s), c.size) << c.name;
    }
    // Two children take 30 + 10 + 30 = 70 of the 75, and a third would need 110. Row 0 is
    // therefore 70 wide and as high as its tallest child, 40.
    const auto rows = FlowLayout::computeRows({{30, 40}, {30, 10}, {30, 15}}, 75, s);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].width, 70);
    EXPECT_EQ(rows[0].height, 40);
}

TEST(FlowLayoutRules, PlacesAreLeftAndTopAligned) {
    // The child of 90 is wider than 75 and still gets a row. Row tops add up the heights and
    // spacing before them: 0, then 40 + 10 = 50, then 50 + 15 + 10 = 75.
    const QList<QSizeF> sizes{{30, 40}, {30, 10}, {30, 15}, {90, 5}};
    EXPECT_EQ(FlowLayout::place(sizes, 75, 10),
              (QList<QPointF>{{0, 0}, {40, 0}, {0, 50}, {0, 75}}));
}

TEST(FlowLayoutItem, WrapsItsVisibleChildrenForItsWidth) {
    ensureGuiApplication();
    AccountHarness harness;
    auto root = harness.item(R"(
Item {
    width: 300; height: 200
    property alias flow: flow
    property alias hidden: hidden
    FlowLayout {
        id: flow
        objectName: "flow"
        width: 100
        spacing: 10
        Rectangle { objectName: "a"; implicitWidth: 40; implicitHeight: 20 }
        Rectangle { id: hidden; objectName: "h"; implicitWidth: 40; implicitHeight: 20; visible: false }
        Rectangle { objectName: "b"; implicitWidth: 50; implicitHeight: 30 }
        Rectangle { objectName: "c"; implicitWidth: 60; implicitHeight: 20 }
    }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(300, 200));
    auto* flow = root->property("flow").value<QQuickItem*>();
    auto pos = [&](const char* name) { return findItem(root.get(), name)->position(); };
    // The hidden child takes neither room nor spacing: 40 + 10 + 50 fills the width of 100
    // exactly, so "c" wraps to y = 30 + 10 = 40.
    EXPECT_EQ(pos("a"), QPointF(0, 0));
    EXPECT_EQ(pos("b"), QPointF(50, 0));
    EXPECT_EQ(pos("c"), QPointF(0, 40));
    EXPECT_EQ(flow->implicitHeight(), 60);
    // The implicit width is that of a single unwrapped row, 40 + 10 + 50 + 10 + 60 = 170, although
    // the item is only 100 wide.
    EXPECT_EQ(flow->implicitWidth(), 170);
    EXPECT_EQ(findItem(root.get(), "c")->width(), 60);

    // Wider: everything on one row; the hidden child shown again takes its place.
    flow->setWidth(300);
    root->property("hidden").value<QQuickItem*>()->setVisible(true);
    // The new places are waited for, not read at once. With the hidden child back, "c" starts at
    // 40 + 10 + 40 + 10 + 50 + 10 = 160.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return pos("c") == QPointF(160, 0); }));
    EXPECT_EQ(pos("h"), QPointF(50, 0));
    EXPECT_EQ(pos("b"), QPointF(100, 0));
    EXPECT_EQ(flow->implicitHeight(), 30);
}
