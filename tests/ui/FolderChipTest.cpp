// The folder chip: verbatim name in the caller's colour, a #2F2F2F hairline
// whatever that colour is, and a width that never gives in to its row.
#include "ui/UiTestSupport.hpp"

#include <QFont>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace zarid::test;

namespace {

// Whether any pixel inside `rect` (logical) is close to `colour`.
bool containsColour(const QImage& grab, const QQuickWindow* window, QRectF rect, QColor colour, int tolerance) {
    const double dpr = double(grab.width()) / window->width();
    for (int y = int(rect.top() * dpr); y < int(rect.bottom() * dpr); ++y)
        for (int x = int(rect.left() * dpr); x < int(rect.right() * dpr); ++x)
            if (near(grab.pixelColor(x, y), colour, tolerance)) return true;
    return false;
}

} // namespace

TEST(FolderChip, OutlineStaysGreyAndOnlyTheTextTakesTheForeground) {
    UiHarness harness;
    auto root = harness.item(R"(
Rectangle {
    width: 200; height: 60; color: "black"
    property alias chip: chip
    FolderChip { id: chip; x: 20; y: 20; label: "edited Photos"; foreground: "#FF0000" }
})");
    ASSERT_NE(root, nullptr);
    const QImage grab = harness.render(root.get(), QSize(200, 60));
    auto* chip = root->property("chip").value<QQuickItem*>();
    auto* text = findItem(chip, "folderChipText");
    ASSERT_NE(text, nullptr);
    // Padding 5 left and right, 2 above and below.
    EXPECT_DOUBLE_EQ(chip->width(), text->implicitWidth() + 10);
    EXPECT_DOUBLE_EQ(chip->height(), text->implicitHeight() + 4);
    EXPECT_DOUBLE_EQ(text->x(), 5);
    EXPECT_DOUBLE_EQ(text->y(), 2);
    // Shown verbatim: no capitals, no translation.
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("edited Photos"));
    EXPECT_EQ(text->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    EXPECT_EQ(text->property("font").value<QFont>().family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 10);
    // The stroke is centred on the padded edge: the pixel just outside the left
    // edge is outline, the one just inside is background.
    const double midY = 20 + chip->height() / 2;
    EXPECT_TRUE(near(pixelAt(grab, root->window(), QPointF(19.75, midY)), QColor("#2F2F2F")))
        << describe(pixelAt(grab, root->window(), QPointF(19.75, midY)));
    EXPECT_TRUE(near(pixelAt(grab, root->window(), QPointF(20.25, midY)), QColor("#2F2F2F")));
    EXPECT_TRUE(near(pixelAt(grab, root->window(), QPointF(21, midY)), Qt::black));
    EXPECT_TRUE(near(pixelAt(grab, root->window(), QPointF(20 + chip->width() / 2, 19.75)), QColor("#2F2F2F")));
    // The glyphs are red; nothing inside the padding is.
    const QRectF textRect(20 + 5, 20 + 2, text->width(), text->height());
    EXPECT_TRUE(containsColour(grab, root->window(), textRect, QColor("#FF0000"), 40));
    EXPECT_FALSE(containsColour(grab, root->window(), QRectF(21, 21, 3, chip->height() - 2), QColor("#FF0000"), 80));
}

TEST(FolderChip, LongNameWidensTheChipInsteadOfWrappingOrTruncating) {
    UiHarness harness;
    auto root = harness.item(R"(
import QtQuick.Layouts
Rectangle {
    width: 160; height: 60; color: "black"
    property alias chip: chip
    property alias row: row
    RowLayout {
        id: row
        width: 160
        spacing: 6
        Text { text: "Save to"; color: "white" }
        FolderChip { id: chip; label: "a-very-long-export-folder-name-2026"; foreground: "white" }
        Text { text: "folder"; color: "white" }
    }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(160, 60));
    auto* chip = root->property("chip").value<QQuickItem*>();
    auto* text = findItem(chip, "folderChipText");
    ASSERT_NE(text, nullptr);
    // Far wider than the row would give it, on one line, uncut.
    EXPECT_GT(chip->width(), 160);
    EXPECT_DOUBLE_EQ(chip->width(), text->implicitWidth() + 10);
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    EXPECT_FALSE(text->property("truncated").toBool());
    EXPECT_DOUBLE_EQ(chip->height(), text->implicitHeight() + 4);
}
