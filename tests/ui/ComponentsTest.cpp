// Every component of the kit loads without a QML warning.
#include "ui/UiTestSupport.hpp"

#include <QDir>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace zarid::test;

TEST(UiComponents, EveryComponentLoadsWithoutWarnings) {
    // The list comes from the compiled-in resources, so a component added to that directory is
    // covered without touching this test.
    const QDir dir(QStringLiteral(":/Zarid/Ui"));
    const QStringList files = dir.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    // With an empty list the loop below would run zero times and the test would pass without
    // having checked anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // A fresh harness per file keeps state from one component out of the next.
        UiHarness harness;
        QVariantMap props;
        // Buttons need a spoken name.
        if (file == QLatin1String("ZaridButton.qml")) props[QStringLiteral("title")] = QStringLiteral("OK");
        auto object = harness.create(QUrl(QStringLiteral("qrc:/Zarid/Ui/") + file), props);
        EXPECT_NE(object, nullptr);
        // Only visual items can be rendered. For a root object that isn't a QQuickItem the cast
        // gives null, and creating it is the whole check.
        if (auto* item = qobject_cast<QQuickItem*>(object.get())) harness.render(item, QSize(400, 300));
    }
}


TEST(BarIconButton, IconColourTable) {
    struct Case {
        bool active;
        const char* activeColor;
        bool hovered;
        const char* expected;
    };
    // Hovering an active button dims #FF9F00 to #724E17 but leaves #E85C5C as it is, so the hover
    // colour depends on activeColor. An inactive button ignores activeColor and goes from #484848
    // to #888888 under the pointer.
    const std::vector<Case> cases = {
        {true, "#FF9F00", false, "#FF9F00"}, {true, "#FF9F00", true, "#724E17"}, {true, "#E85C5C", false, "#E85C5C"},
        {true, "#E85C5C", true, "#E85C5C"},  {false, "#FF9F00", false, "#484848"}, {false, "#FF9F00", true, "#888888"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.active ? "active " : "inactive ") + c.activeColor + (c.hovered ? " hovered" : ""));
        UiHarness harness;
        // The two-argument arg() fills %1 and %2 in one pass: the first becomes a bare true or
        // false, the second goes inside the quotes as a colour text.
        const QByteArray qml = QStringLiteral(R"(
Rectangle {
    width: 60; height: 40; color: "black"
    property alias button: b
    BarIconButton { id: b; x: 10; y: 8; iconName: "zicon-pending-overlay"; isActive: %1; activeColor: "%2" }
})").arg(c.active ? QStringLiteral("true") : QStringLiteral("false"), QString::fromLatin1(c.activeColor)).toUtf8();
        auto root = harness.item(qml);
        ASSERT_NE(root, nullptr);
        harness.render(root.get(), QSize(60, 40));
        // The root's alias exposes the inner button, so no object name is needed to find it.
        auto* button = root->property("button").value<QQuickItem*>();
        EXPECT_EQ(button->width(), 24);
        EXPECT_EQ(button->height(), 24);
        if (c.hovered) {
            QTest::mouseMove(root->window(), QPoint(1, 1)); // the pointer may still be where an earlier case left it
            // The button is 24 × 24 at (10, 8), so its centre (12, 12) lands on (22, 20) in the
            // window. The move from (1, 1) makes sure the pointer really enters the button.
            QTest::mouseMove(root->window(), button->mapToScene(QPointF(12, 12)).toPoint());
        }
        const QColor expected(QString::fromLatin1(c.expected));
        // Polled rather than read once, so a colour that settles shortly after the pointer moves
        // still counts. On failure the message shows the colour reached.
        EXPECT_TRUE(QmlHarness::waitFor([&] { return button->property("iconColor").value<QColor>() == expected; }))
            << describe(button->property("iconColor").value<QColor>());
    }
}

TEST(Indicators, OfflinePillChevronAndSparkle) {
    UiHarness harness;
    auto root = harness.item(R"(
Rectangle {
    width: 300; height: 100; color: "black"
    property alias pill: pill
    property alias chevron: chevron
    property alias sparkle: sparkle
    OfflinePill { id: pill; x: 10; y: 10 }
    DropdownChevron { id: chevron; x: 200; y: 20; direction: "up" }
    PendingEditSparkle { id: sparkle; x: 220; y: 20; size: 18 }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(300, 100));
    auto* pill = root->property("pill").value<QQuickItem*>();
    auto* chevron = root->property("chevron").value<QQuickItem*>();
    auto* sparkle = root->property("sparkle").value<QQuickItem*>();
    EXPECT_EQ(pill->height(), 38);
    EXPECT_EQ(chevron->width(), 8);
    EXPECT_EQ(chevron->height(), 5);
    // Up is drawn by turning the down arrow half way round. Rotation in Qt Quick doesn't change an
    // item's width or height, so the box stays 8 × 5 and a layout around it doesn't shift.
    EXPECT_EQ(chevron->rotation(), 180);
    chevron->setProperty("direction", QStringLiteral("down"));
    EXPECT_EQ(chevron->rotation(), 0);
    EXPECT_EQ(chevron->width(), 8); // same box either way
    EXPECT_EQ(sparkle->width(), 18);
    // Taken after the chevron was flipped, which does no harm because only pixels of the pill are
    // read from it.
    const QImage image = root->window()->grabWindow();
    // Primary-button fill just inside the pill's left edge, border on it.
    const QColor fill = pixelAt(image, root->window(), {10 + 3, 10 + 19});
    EXPECT_TRUE(near(fill, QColor("#3C2F1F"))) << describe(fill);
    // The pill starts at (10, 10) and is 38 high, so y = 10 + 19 is its middle row, where rounded
    // corners can't affect the left edge.
    const QColor border = pixelAt(image, root->window(), {10, 10 + 19});
    EXPECT_TRUE(near(border, QColor("#724E17"))) << describe(border);
}

TEST(Surfaces, SizingAndChrome) {
    UiHarness harness;
    auto root = harness.item(R"(
Rectangle {
    width: 400; height: 300; color: "black"
    property alias free: free
    property alias fixed: fixed
    property alias chip: chip
    property alias header: header
    property alias underline: underline
    PopoverSurface { id: free; padding: 10; Rectangle { width: 50; height: 20 } }
    PopoverSurface { id: fixed; y: 60; padding: 10; fixedWidth: 200; Rectangle { objectName: "narrow"; width: 50; height: 20 } }
    ValueChip { id: chip; y: 120; text: "classic chrome" }
    SectionHeader { id: header; y: 150; text: "light" }
    ValueUnderline { id: underline; y: 180; lineWidth: 120; alignment: Qt.AlignRight; Text { text: "12" } }
    SurfaceContainer { y: 220; width: 100; height: 60; radius: 0 }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(400, 300));
    auto* free = root->property("free").value<QQuickItem*>();
    auto* fixed = root->property("fixed").value<QQuickItem*>();
    // Without a fixed width the surface wraps its content: 50 + 2 × 10 = 70 wide and 20 + 2 × 10 =
    // 40 high.
    EXPECT_EQ(free->width(), 70);
    EXPECT_EQ(free->height(), 40);
    EXPECT_EQ(fixed->width(), 200);
    auto* narrow = findItem(fixed, "narrow");
    ASSERT_NE(narrow, nullptr);
    // The fixed surface is 200 wide and its content 50, which leaves (200 - 50) / 2 = 75 on each
    // side; the padding of 10 alone would put it at 10.
    EXPECT_EQ(narrow->mapToItem(fixed, QPointF(0, 0)).x(), 75); // centred
    auto* chip = root->property("chip").value<QQuickItem*>();
    auto* underline = root->property("underline").value<QQuickItem*>();
    EXPECT_EQ(underline->width(), 120);
    // The line takes the full lineWidth, not the width of the short text above it.
    EXPECT_EQ(findItem(underline, "line")->width(), 120);
    const QImage image = root->window()->grabWindow();
    // The grab is in device pixels while the QML positions are logical. At a ratio of 2, logical x
    // = 5 is read from pixel 10.
    const double dpr = double(image.width()) / root->window()->width();
    // Popover fill.
    EXPECT_TRUE(near(image.pixelColor(int(5 * dpr), int(5 * dpr)), QColor("#232323")));
    // The chip has no fill, only its outline.
    EXPECT_TRUE(near(image.pixelColor(int(1 * dpr), int((120 + chip->height() / 2) * dpr)), Qt::black));
    // Column 0 is the chip's left edge, sampled at half its height; together with the black pixel
    // just inside, it shows an outline without a fill.
    EXPECT_TRUE(near(image.pixelColor(0, int((120 + chip->height() / 2) * dpr)), QColor("#2F2F2F")));
    // Uppercase is a display setting: the texts stay as given.
    EXPECT_EQ(chip->property("text").toString(), QStringLiteral("classic chrome"));
    auto* header = root->property("header").value<QQuickItem*>();
    // The capitals come from the font, so the label can look uppercase without its text being
    // rewritten.
    EXPECT_EQ(header->property("font").value<QFont>().capitalization(), QFont::AllUppercase);
    // A radius-0 container: half the border lies outside.
    EXPECT_TRUE(near(image.pixelColor(int(100 * dpr), int(250 * dpr)), QColor("#2F2F2F")));
    // The container's right edge is at x = 100 and y = 250 is its middle, 220 + 60 / 2. The steps
    // of -1 and +1 are device pixels, so they are added after scaling.
    EXPECT_TRUE(near(image.pixelColor(int(100 * dpr) - 1, int(250 * dpr)), QColor("#2F2F2F")));
    EXPECT_TRUE(near(image.pixelColor(int(100 * dpr) + 1, int(250 * dpr)), Qt::black));
}

TEST(ScrollEdgeFade, GradientAndClicksPassThrough) {
    UiHarness harness;
    auto root = harness.item(R"(
Rectangle {
    width: 100; height: 100; color: "white"
    property int clicks: 0
    MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }
    ScrollEdgeFade { y: 40; width: parent.width; surface: "black" }
})");
    harness.render(root.get(), QSize(100, 100));
    const QImage image = root->window()->grabWindow();
    // The fade starts at y = 40, so this sample sits just below its clear end. The tolerance of 12
    // allows for the little colour the gradient already has there.
    EXPECT_TRUE(near(pixelAt(image, root->window(), {50, 41}), Qt::white, 12));
    EXPECT_TRUE(near(pixelAt(image, root->window(), {50, 99.5}), Qt::black, 12));
    // The MouseArea is declared before the fade and so lies beneath it. A click at y = 90 reaches
    // it only if the fade lets mouse events through.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, QPoint(50, 90));
    EXPECT_EQ(root->property("clicks").toInt(), 1);
}

TEST(CompatPopover, ArrowEdgeAndPlacement) {
    UiHarness harness;
    auto root = harness.item(R"(
import QtQuick.Controls.Basic
Item {
    width: 400; height: 400
    property alias anchorBox: box
    property alias popover: pop
    Rectangle { id: box; x: 150; y: 50; width: 100; height: 30 }
    CompatPopover { id: pop; anchorItem: box; arrowEdge: "top"; Rectangle { width: 120; height: 60 } }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(400, 400));
    // Handled as a plain QObject: the test opens it and reads it by name, through invokeMethod and
    // property(), and needs no C++ type for it.
    auto* popover = root->property("popover").value<QObject*>();
    QMetaObject::invokeMethod(popover, "open");
    // Positions are read only after the popover reports itself opened, so an opening transition
    // can't disturb them.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return popover->property("opened").toBool(); }));
    // Arrow on the top edge: the popover opens below the anchor, centred on it.
    EXPECT_GT(popover->property("y").toDouble(), 80);
    // The anchor spans x = 150 to 250, so its centre is 200. Comparing centres holds for any
    // popover width, paddings included.
    EXPECT_DOUBLE_EQ(popover->property("x").toDouble() + popover->property("width").toDouble() / 2, 200);
    popover->setProperty("arrowEdge", QString());
    // An empty arrowEdge leaves the choice to the popover. The anchor spans y = 50 to 80 in a
    // window 400 high, which leaves 320 below and 50 above.
    EXPECT_EQ(popover->property("resolvedEdge").toString(), QStringLiteral("top")); // more room below
    popover->setProperty("arrowEdge", QStringLiteral("bottom"));
    // With the arrow on the bottom edge the popover sits above the anchor, whose top is at 50. The
    // edge is changed while it is open, so the position has to follow without reopening.
    EXPECT_LT(popover->property("y").toDouble(), 50);
}

TEST(UiKit, SelectionTagMatching) {
    UiHarness harness;
    // The root is a QtObject, not a visual item, so it is built from text and never rendered. Its
    // bindings are evaluated on creation and can be read at once.
    auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Ui
QtObject {
    property bool plain: UiKit.tagMatches("a", "a", false, false)
    property bool plainOther: UiKit.tagMatches("a", "b", false, true)
    property bool optionalAsked: UiKit.tagMatches(3, 3, true, true)
    property bool optionalNotAsked: UiKit.tagMatches(3, 3, true, false)
    property bool optionalUnset: UiKit.tagMatches(3, undefined, true, true)
})");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->property("plain").toBool());
    EXPECT_FALSE(object->property("plainOther").toBool());
    EXPECT_TRUE(object->property("optionalAsked").toBool());
    // Equal values aren't enough here: when the third argument is true, the fourth must be true as
    // well. With the third false, as in `plain`, the fourth may be false and the tags still match.
    EXPECT_FALSE(object->property("optionalNotAsked").toBool());
    EXPECT_FALSE(object->property("optionalUnset").toBool());
}

TEST(AuthBackgroundView, GlowIsLitAtTheTopRightAndStillWithReducedMotion) {
    UiHarness harness;
    auto root = harness.item(R"(
AuthBackgroundView { width: 200; height: 150; reduceMotion: true }
)");
    ASSERT_NE(root, nullptr);
    const QImage image = harness.render(root.get(), QSize(200, 150));
    // Both samples sit one pixel in from their corner. They are taken from the image's own size,
    // so they hold at any device pixel ratio.
    const QColor topRight = image.pixelColor(image.width() - 2, 1);
    const QColor bottomLeft = image.pixelColor(1, image.height() - 2);
    // State 0: the light amber corner top right, dark bottom left, both under the 40 % veil.
    EXPECT_GT(topRight.red(), 140) << describe(topRight);
    EXPECT_LT(bottomLeft.red(), 40) << describe(bottomLeft);
    // The glow is found by position, as the first child item. Putting another item ahead of it in
    // the view would make this test read the wrong one.
    auto* glow = root->childItems().value(0);
    ASSERT_NE(glow, nullptr);
    // The condition is never true, so this simply keeps the event loop running for 150 ms, time in
    // which a running animation would have moved on. The result is ignored on purpose.
    QmlHarness::waitFor([] { return false; }, 150);
    EXPECT_EQ(glow->property("time").toDouble(), 0.0); // reduce motion: never advanced
}
