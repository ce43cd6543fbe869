// Modal overlay, alert and modal card: scrim clicks, focus cycle, keyboard
// shortcuts and title bar; the toggle and the slider driven by the pointer.
#include "ui/UiTestSupport.hpp"

#include <QAccessible>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zarid::test;


// Three counters tell where a click ends up: dismissCount for the scrim, cardClicks for the card's
// own MouseArea, and behindClicks for the MouseArea declared before the overlay and so stacked
// beneath it.
TEST(ModalOverlay, ScrimClickDismissesOnceAndCardClickDoesNot) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 400; height: 300
    property int dismissCount: 0
    property int cardClicks: 0
    property int behindClicks: 0
    MouseArea { anchors.fill: parent; onClicked: parent.behindClicks++ }
    ModalOverlay {
        dismissible: true
        accessibilityLabel: "Close Apply Edits"
        onDismiss: parent.dismissCount++
        Rectangle {
            objectName: "card"; width: 100; height: 80; color: "gray"
            MouseArea { anchors.fill: parent; onClicked: root.cardClicks++ }
        }
    }
    id: root
})");
    // item() can yield null, and everything below dereferences root, so the test has to stop here
    // rather than carry on.
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(400, 300));
    QQuickWindow* window = root->window();
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(root->property("dismissCount").toInt(), 1);
    // The card's centre is looked up instead of written out, so the test does not depend on where
    // the overlay places it. dismissCount must stay at 1: a click on the card may not fall through
    // to the scrim around it.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(root.get(), "card")));
    EXPECT_EQ(root->property("dismissCount").toInt(), 1);
    EXPECT_EQ(root->property("cardClicks").toInt(), 1);
    // A right click outside is taken but does not dismiss.
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(380, 280));
    EXPECT_EQ(root->property("dismissCount").toInt(), 1);
    // Checked once at the end, this covers all three clicks: left on the scrim, left on the card
    // and right on the scrim. None may reach the area beneath the overlay.
    EXPECT_EQ(root->property("behindClicks").toInt(), 0);
}

// Follows one whole transition: progress at 0 on creation, 1 once shown, then closed() after
// close(). The short duration of 100 keeps both waits brief.
TEST(ModalOverlay, BackdropDimsTheWindowAndCardGrowsIn) {
    UiHarness harness;
    auto root = harness.item(R"(
Rectangle {
    width: 200; height: 200; color: "white"
    property alias overlay: overlay
    ModalOverlay {
        id: overlay
        transitionDuration: 100
        Rectangle { objectName: "card"; width: 50; height: 50; color: "red" }
    }
})");
    // progress has to be read before render(), because the window brings the opening transition
    // with it and the starting value is then soon gone.
    auto* overlay = root->property("overlay").value<QQuickItem*>();
    // Starts at 0.96 and transparent, ends at full size.
    EXPECT_DOUBLE_EQ(overlay->property("progress").toDouble(), 0.0);
    harness.render(root.get(), QSize(200, 200));
    // The grab below needs the finished state. While the scrim is still fading in, the corner
    // pixel would be lighter than the expected grey.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return overlay->property("progress").toDouble() == 1.0; }));
    // The corner pixel lies well away from the 50-point card, so it shows only the scrim over the
    // white root: 255 × (1 − 0.5) = 127.5, hence 128. The tolerance of 2 absorbs rounding in the
    // blend.
    const QImage image = root->window()->grabWindow();
    // White under black at 0.5.
    EXPECT_TRUE(near(image.pixelColor(4, 4), QColor(128, 128, 128), 2)) << describe(image.pixelColor(4, 4));
    // The spy must exist before close() is called, or an early signal would be lost. The string
    // form SIGNAL() is used because the overlay is known here only as a QQuickItem, which has no
    // closed member to point to.
    QSignalSpy closed(overlay, SIGNAL(closed()));
    QMetaObject::invokeMethod(overlay, "close");
    // wait() succeeds only for a signal that arrives while it runs, so closed() has to come after
    // close() has returned, at the end of the closing transition.
    EXPECT_TRUE(closed.wait(1000));
}

// Switches presented at run time and checks both ends: hidden at first, then fully faded in with
// the scrim's own tint and rounded corners.
TEST(ScrimBackground, DrawsOnlyWhenPresented) {
    UiHarness harness;
    auto root = harness.item(R"(
Rectangle {
    width: 100; height: 100; color: "white"
    property alias scrim: scrim
    ScrimBackground { id: scrim; presented: false; cornerRadius: 14 }
})");
    harness.render(root.get(), QSize(100, 100));
    auto* scrim = root->property("scrim").value<QQuickItem*>();
    // Not presented means invisible, not merely transparent; Qt Quick neither draws an invisible
    // item nor delivers pointer events to it.
    EXPECT_FALSE(scrim->isVisible());
    scrim->setProperty("presented", true);
    // The fade has to be over before the grab, since a partial opacity would give a lighter grey
    // than the one expected.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return scrim->opacity() == 1.0; }));
    const QImage image = root->window()->grabWindow();
    // The middle is taken from the size of the image, not from the item's 100 points, because a
    // grabbed window is measured in device pixels and may be larger on a scaled screen.
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    // 255 × (1 − 0.45) = 140.25, hence 140 in each channel.
    EXPECT_TRUE(near(middle, QColor(140, 140, 140), 2)) << describe(middle); // white under black at 0.45
    EXPECT_TRUE(near(image.pixelColor(0, 0), Qt::white, 2));                 // outside the rounded corner
}

namespace {

// Shared scene for the shortcut test. Each action appends its own word to log, so the list shows
// which buttons ran and in what order. behindClicks counts clicks that get past the alert to the
// area beneath it.
const QByteArray kAlert = R"(
Item {
    id: root
    width: 500; height: 400
    property var log: []
    property int behindClicks: 0
    property alias alert: alert
    MouseArea { anchors.fill: parent; onClicked: root.behindClicks++ }
    ZaridAlert {
        id: alert
        title: "Delete recipe?"
        message: "This cannot be undone."
        buttons: [
            { label: "Delete", style: "danger", keyboardShortcut: "return", action: function () { root.log = root.log.concat(["delete"]) } },
            { label: "Cancel", style: "secondary", keyboardShortcut: "escape", action: function () { root.log = root.log.concat(["cancel"]) } }
        ]
    }
})";

} // namespace

// Goes through focus, keys and pointer in one sequence. Each step starts from the focus and the
// log the previous one left, so reordering the steps changes the expected values.
TEST(ZaridAlert, FocusCycleAndShortcuts) {
    UiHarness harness;
    auto root = harness.item(kAlert);
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(500, 400));
    QQuickWindow* window = root->window();
    // Active focus and shortcuts need an active window. Activation may arrive later than this
    // call, which is why the first focus check below waits for it.
    window->requestActivate();
    auto* alert = root->property("alert").value<QQuickItem*>();
    // The number in the object name is the button's index in the buttons list, the same index that
    // focusedIndex reports.
    auto* deleteButton = findItem(root.get(), "alertButton0");
    auto* cancelButton = findItem(root.get(), "alertButton1");
    // Both pointers are dereferenced straight away, so a missing button has to end the test here.
    ASSERT_TRUE(deleteButton && cancelButton);

    // The first of the list is the rightmost; focus starts on the danger button.
    EXPECT_GT(deleteButton->mapToScene({0, 0}).x(), cancelButton->mapToScene({0, 0}).x());
    // Index 0 is the danger button in this scene. The test with three buttons shows that the style
    // decides the starting focus and not the place in the list.
    EXPECT_EQ(alert->property("focusedIndex").toInt(), 0);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return deleteButton->hasActiveFocus(); }));

    // With two buttons the index goes 0 → 1 → 0: Tab wraps round at the end of the list and stays
    // inside the alert.
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(alert->property("focusedIndex").toInt(), 1);
    EXPECT_TRUE(cancelButton->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(alert->property("focusedIndex").toInt(), 0);
    EXPECT_TRUE(deleteButton->hasActiveFocus());
    // Qt usually reports Shift+Tab as Key_Backtab, but a plain Key_Tab with the Shift modifier is
    // possible too. Both have to step back: first from 0, wrapping to 1, then from 1 to 0.
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(alert->property("focusedIndex").toInt(), 1);
    QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(alert->property("focusedIndex").toInt(), 0);

    // Return and Escape act through the buttons' shortcuts, wherever the focus is.
    QTest::keyClick(window, Qt::Key_Tab); // focus on Cancel
    // Cancel has the focus here, yet Return has to run Delete, whose shortcut it is. If the
    // focused button took the key, the log would begin with "cancel".
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Escape);
    // Comparing the whole list checks the order as well, and that each key ran exactly one action.
    EXPECT_EQ(root->property("log").toStringList(), (QStringList{QStringLiteral("delete"), QStringLiteral("cancel")}));

    // Clicks outside the card go nowhere.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));
    // The alert both stops the click from reaching the area beneath and leaves its own buttons
    // alone: the log still holds the two entries made by the keys.
    EXPECT_EQ(root->property("behindClicks").toInt(), 0);
    EXPECT_EQ(root->property("log").toStringList().size(), 2);
}

// The danger button stands in the middle of the list here, which separates the rule for the
// starting focus from the rule for the order on screen.
TEST(ZaridAlert, ThreeButtonsFocusAndOrder) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 500; height: 400
    property alias alert: alert
    ZaridAlert {
        id: alert
        title: "Three"
        message: "A, B, C"
        buttons: [ { label: "A", style: "secondary" }, { label: "B", style: "danger" }, { label: "C", style: "primary" } ]
    }
})");
    harness.render(root.get(), QSize(500, 400));
    QQuickWindow* window = root->window();
    window->requestActivate();
    auto* alert = root->property("alert").value<QQuickItem*>();
    auto* a = findItem(root.get(), "alertButton0");
    auto* b = findItem(root.get(), "alertButton1");
    auto* c = findItem(root.get(), "alertButton2");
    // The list A, B, C is laid out from right to left, so the x positions rise from C through B to
    // A.
    EXPECT_LT(c->mapToScene({0, 0}).x(), b->mapToScene({0, 0}).x());
    EXPECT_LT(b->mapToScene({0, 0}).x(), a->mapToScene({0, 0}).x());
    // B has index 1 and is the danger button, so it gets the focus although A comes first.
    EXPECT_EQ(alert->property("focusedIndex").toInt(), 1);
    // Tab follows the order of the list, not the order on screen: 1 → 2, then past the end to 0.
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(alert->property("focusedIndex").toInt(), 2);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(alert->property("focusedIndex").toInt(), 0);
    // focusedIndex alone is only a number; this checks that the real keyboard focus went along
    // with it.
    EXPECT_TRUE(a->hasActiveFocus());
}

// Both alerts lie on top of each other in the same scene. That does no harm, since only their
// heights are compared and nothing is clicked or grabbed.
TEST(ZaridAlert, LongMessageGrowsTheCard) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 600; height: 900
    property alias shortAlert: s
    property alias longAlert: l
    ZaridAlert { id: s; title: "T"; message: "One line." }
    ZaridAlert { id: l; title: "T"; message: "Paragraph one is long enough to wrap over several lines of the card.\n\nParagraph two.\n\nParagraph three, also long enough to wrap at least once." }
})");
    harness.render(root.get(), QSize(600, 900));
    // Takes the name of an alias on the root and returns the first descendant that is exactly 320
    // wide, or null if there is none. A change to the card's width therefore has to be made here
    // as well.
    auto cardOf = [&](const char* name) {
        auto* alert = root->property(name).value<QQuickItem*>();
        // The card is the overlay's centred child: its FocusScope 320 wide.
        for (auto* item : alert->findChildren<QQuickItem*>())
            if (item->width() == 320) return item;
        // The cast gives both return statements the same type. With a bare nullptr the compiler
        // could not deduce a single return type for the lambda.
        return static_cast<QQuickItem*>(nullptr);
    };
    auto* shortCard = cardOf("shortAlert");
    auto* longCard = cardOf("longAlert");
    ASSERT_TRUE(shortCard && longCard);
    // The margin of 60 asks for several more lines of text, so a small difference in padding or
    // rounding cannot satisfy it.
    EXPECT_GT(longCard->height(), shortCard->height() + 60);
}

// Compares a card that has only a title with one that has a close action, a trailing component and
// a scrolling body. The second starts at x 320, clear of the first, which is 300 wide.
TEST(ZaridModal, TitleBarEndsAndHeight) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 700; height: 500
    property int closes: 0
    property alias plain: plain
    property alias closing: closing
    ZaridModal { id: plain; title: "Camera"; size: Qt.size(300, 200) }
    ZaridModal {
        id: closing; x: 320; title: "Account"; size: Qt.size(300, 200)
        closeAction: function () { parent.closes++ }
        trailing: Component { ZaridButton { objectName: "trailingButton"; title: "Save" } }
        embedsScrollView: true
        contentHorizontalPadding: 10
        bodyContent: Component { Rectangle { objectName: "body"; height: 600; color: "red" } }
    }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(700, 500));
    auto* plain = root->property("plain").value<QQuickItem*>();
    auto* closing = root->property("closing").value<QQuickItem*>();
    // size sets the outer measures of the card; the title bar takes its height from within the 200
    // and does not add to it.
    EXPECT_EQ(plain->width(), 300);
    EXPECT_EQ(plain->height(), 200);
    auto* plainBar = findItem(plain, "titleBar");
    auto* closingBar = findItem(closing, "titleBar");
    // Without a close icon the bar is only as high as its other content needs. With one it is 44:
    // the icon's square starts 10 from the top and is 24 high, which leaves 10 beneath it.
    EXPECT_LT(plainBar->height(), 40);
    EXPECT_EQ(closingBar->height(), 44); // the close icon counts 24
    // When closeAction is set, the trailing component gives way to the close icon, so its button
    // is not to be found anywhere in the card.
    EXPECT_EQ(findItem(closing, "trailingButton"), nullptr);
    // The scrolled body starts 10 points in.
    auto* body = findItem(closing, "body");
    // body sits inside a Component, so it exists only once the card has loaded it; its absence
    // would crash the two checks that follow.
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->mapToItem(closing, QPointF(0, 0)).x(), 10);
    // The body sets only its height. Its width comes from the card: 300 less 10 of padding on each
    // side is 280.
    EXPECT_EQ(body->width(), 280);
    // A click anywhere in the close icon's 24-point square closes.
    const QPointF topRight = closing->mapToScene(QPointF(closing->width() - 10 - 24 + 2, 10 + 2));
    // In the card the point is (300 − 10 − 24 + 2, 12) = (268, 12), and with the card at x 320 it
    // is (588, 12) in the scene. That is 2 points inside the square's top left corner, so the
    // whole square has to respond and not just the middle.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, topRight.toPoint());
    EXPECT_EQ(root->property("closes").toInt(), 1);
}

// The toggle stands at (10, 9) in the window, and that offset is added by hand wherever a pixel is
// read.
TEST(ZaridToggle, ClickAnywhereInTheCapsuleFlips) {
    UiHarness harness;
    auto root = harness.item(R"(
Rectangle {
    width: 100; height: 40; color: "black"
    property alias toggle: t
    ZaridToggle { id: t; x: 10; y: 9 }
})");
    harness.render(root.get(), QSize(100, 40));
    auto* toggle = root->property("toggle").value<QQuickItem*>();
    auto* knob = findItem(toggle, "knob");
    EXPECT_EQ(toggle->width(), 44);
    EXPECT_EQ(toggle->height(), 22);
    // Switched off, the knob's centre lies half the height in from the left end: 22 / 2 = 11.
    EXPECT_DOUBLE_EQ(knob->x() + knob->width() / 2, 11);
    // In the gap between the knob and the right end of the outline.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, toggle->mapToScene(QPointF(30, 11)).toPoint());
    // isOn is read straight after the click, without waiting: the state flips at once and only the
    // knob takes time to follow.
    EXPECT_TRUE(toggle->property("isOn").toBool());
    // 44 − 11 = 33 mirrors the resting place at the other end. The colours may be read only after
    // this, when the knob stands still.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return knob->x() + knob->width() / 2 == 33; }));
    const QImage image = root->window()->grabWindow();
    const QColor knobColour = pixelAt(image, root->window(), {10 + 33, 9 + 11});
    EXPECT_TRUE(near(knobColour, QColor("#FF9F00"))) << describe(knobColour);
    // Local x 20 is free of the knob: centred at 33, even a knob as wide as the capsule is high
    // would begin at 22. The black of the root has to show through there.
    const QColor gap = pixelAt(image, root->window(), {10 + 20, 9 + 11});
    EXPECT_TRUE(near(gap, Qt::black)) << describe(gap); // no track fill
}

// The width of 214 leaves 200 points of travel for the thumb, so with a range of 0 to 100 two
// points of drag are worth 1.
TEST(SingleTrackSlider, DragResetAndEditingReports) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 240; height: 40
    property var edits: []
    property alias slider: s
    SingleTrackSlider {
        id: s; x: 20; y: 13; width: 214
        from: 0; to: 100; value: 0; showsFill: true
        onEditingChanged: (editing) => parent.edits = parent.edits.concat([editing])
    }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(240, 40));
    QQuickWindow* window = root->window();
    auto* slider = root->property("slider").value<QQuickItem*>();
    auto* thumb = findItem(slider, "thumb");
    // Taken before the drag, because the thumb moves with the value. All later pointer positions
    // are counted from this fixed point.
    const QPoint start = centreOf(thumb);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, start + QPoint(100, 0));
    // 100 of 200 points is half of the range, so the value goes from 0 to 50.
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 50.0);
    // Fine adjustment (Alt): a quarter of the whole displacement since the press.
    const QPoint finePos = start + QPoint(102, 0);
    // This move is made without Alt and brings the value to 51, so the next event differs from it
    // only by the modifier.
    QTest::mouseMove(window, finePos);
    // QTest::mouseMove cannot carry a modifier, so the event is built by hand. A move during a
    // drag has no button of its own (NoButton) but reports the left one as held; without that it
    // would count as hovering.
    QMouseEvent fine(QEvent::MouseMove, QPointF(finePos), QPointF(finePos), Qt::NoButton, Qt::LeftButton,
                     Qt::AltModifier);
    QCoreApplication::sendEvent(window, &fine);
    // 102 points are worth 51, and a quarter of that is 12.75. Scaling only the movement since the
    // last event would leave the value at 51.
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 12.75);
    // The release happens at the same place and still with Alt, so it does not move the value
    // again.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::AltModifier, finePos);
    // One begin and one end for the whole drag, however many moves lie between them.
    EXPECT_EQ(root->property("edits").toList(), (QVariantList{true, false}));

    // Accessibility text follows the value.
    EXPECT_EQ(slider->property("valueText").toString(), QStringLiteral("13%"));

    // Double click springs back to the middle and reports begin and end.
    root->setProperty("edits", QVariantList{});
    // The thumb's centre is asked for again, since the drag has moved it. No reset value is set,
    // so the target is the middle of the range, 50.
    QTest::mouseDClick(window, Qt::LeftButton, {}, centreOf(thumb));
    EXPECT_TRUE(QmlHarness::waitFor([&] { return slider->property("value").toDouble() == 50.0; }, 2000));
    // The value can reach 50 before the end is reported, so the closing false is waited for
    // separately.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return root->property("edits").toList().endsWith(QVariant(false)); }, 2000));
    const QVariantList edits = root->property("edits").toList();
    ASSERT_FALSE(edits.isEmpty());
    // Only the balance is checked, not a fixed list: the presses of the double click may report
    // pairs of their own, but each begin needs its end.
    EXPECT_EQ(edits.count(QVariant(true)), edits.count(QVariant(false)));

    // Already there: a further reset reports nothing.
    root->setProperty("edits", QVariantList{});
    // The value is 50 already, so reset() finds nothing to do. The log is read straight after the
    // call, as no report is expected later either.
    QMetaObject::invokeMethod(slider, "reset");
    EXPECT_TRUE(root->property("edits").toList().isEmpty());
}

// What a screen reader sees: a slider under the panel that holds it,
// named "Slider" and described by its position, with its range and step,
// increase and decrease, and the named reset action when it has one.
TEST(SingleTrackSlider, AssistiveTechnologiesSeeItsValueStepsAndNamedReset) {
    // The harness also collects QML warnings, and the last check of this test requires that there
    // were none.
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 240; height: 80
    property int resets: 0
    property alias named: a
    property alias plain: b
    Item {
        objectName: "panel"
        width: 240; height: 80
        Accessible.role: Accessible.Pane
        Accessible.name: "Light"
        SingleTrackSlider {
            id: a; x: 20; y: 13; width: 200
            from: -100; to: 100; step: 5; value: 0
            resetActionName: "Reset Contrast"
            onResetActionTriggered: root.resets++
        }
        SingleTrackSlider { id: b; x: 20; y: 50; width: 200; from: 0; to: 1 }
    }
    id: root
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(240, 80));
    auto* named = root->property("named").value<QQuickItem*>();
    // Asks Qt for the same interface object that a platform's accessibility bridge works with, so
    // the checks below go through the public route and not through QML properties.
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(named);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), "Slider");
    // The description is the position within the range and not the raw value: 0 in −100 to 100
    // lies at (0 + 100) / 200 = 50%.
    EXPECT_EQ(slider->text(QAccessible::Description), "50%");
    EXPECT_FALSE(slider->state().invisible);
    const QRect onScreen = slider->rect();
    // The height of 14 comes from the slider itself, since the scene sets only its width. The
    // rectangle has to be in screen coordinates, hence mapToGlobal for the expected corner.
    EXPECT_EQ(onScreen.size(), QSize(200, 14));
    EXPECT_EQ(onScreen.topLeft(), root->window()->mapToGlobal(QPoint(20, 13)));

    // In the tree under the panel, where the panel lists it.
    QAccessibleInterface* panel = slider->parent();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(QAccessible::Name), "Light");
    // indexOfChild gives −1 for an unknown child. The link has to hold in both directions, or a
    // reader walking down from the panel would miss the slider.
    EXPECT_GE(panel->indexOfChild(slider), 0);

    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), -100);
    EXPECT_EQ(value->maximumValue().toDouble(), 100);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 5);
    // The accessibility route has to keep to the range just as a drag does, so 250 ends at 100.
    value->setCurrentValue(250);
    EXPECT_EQ(named->property("value").toDouble(), 100) << "a value past the range is clamped";

    QAccessibleActionInterface* actions = slider->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The whole list is compared, so the order counts: the two steps first, then the named reset.
    EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::increaseAction(),
                                                   QAccessibleActionInterface::decreaseAction(), "Reset Contrast"}));
    EXPECT_EQ(actions->localizedActionName("Reset Contrast"), "Reset Contrast");
    // Starts from the 100 left by the clamping above; one step of 5 down gives 95.
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(named->property("value").toDouble(), 95);
    // The first step returns to 100, and the second would go to 105 but is held at the upper
    // bound.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(named->property("value").toDouble(), 100);
    // Setting and stepping the value may not trigger the reset; the counter changes only with the
    // named action below.
    EXPECT_EQ(root->property("resets").toInt(), 0);
    actions->doAction("Reset Contrast");
    EXPECT_EQ(root->property("resets").toInt(), 1);
    // An action name the slider did not offer has to be ignored, not taken for its own reset.
    actions->doAction("Reset Tint"); // not this slider's
    EXPECT_EQ(root->property("resets").toInt(), 1);

    // Without a reset name: the two steps only.
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(root->property("plain").value<QQuickItem*>());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->actionInterface()->actionNames().size(), 2);
    // A failed binding in QML often shows up only as a warning, so the collected texts are checked
    // and printed if there are any.
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// Covers the two origins of the fill: the position of zero when the range spans it, otherwise the
// left edge.
TEST(SingleTrackSlider, FillRunsFromZeroOrFromTheLeftEdge) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 300; height: 60
    property alias centred: a
    property alias plain: b
    SingleTrackSlider { id: a; width: 214; from: -100; to: 100; value: -50; showsFill: true }
    SingleTrackSlider { id: b; y: 30; width: 214; from: 5; to: 150; value: 150; showsFill: true }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(300, 60));
    // Takes an alias on the root and returns that slider's fill item. Both sliders have a child of
    // this name, so the search has to start at the slider and not at the root.
    auto fillOf = [&](const char* name) { return findItem(root->property(name).value<QQuickItem*>(), "fill"); };
    auto* centredFill = fillOf("centred");
    // −50 lies a quarter of the way along the range: 0.25 × 200 + 7 (half the thumb) = 57. Zero
    // lies halfway: 100 + 7 = 107.
    EXPECT_TRUE(centredFill->isVisible());
    EXPECT_DOUBLE_EQ(centredFill->x(), 57);      // thumb centre at 57 …
    EXPECT_DOUBLE_EQ(centredFill->width(), 50);  // … to zero at 107
    auto* plainFill = fillOf("plain");
    // 5 to 150 does not include zero, so the fill starts at the very edge and ends at the thumb's
    // centre, 200 + 7 = 207, and not at the full width of 214.
    EXPECT_DOUBLE_EQ(plainFill->x(), 0);
    EXPECT_DOUBLE_EQ(plainFill->width(), 207);
    // At zero both ends of the fill meet at 107, which leaves it no width to draw.
    root->property("centred").value<QQuickItem*>()->setProperty("value", 0.0);
    EXPECT_FALSE(centredFill->isVisible()); // nothing at zero
}

// The first key press is the control: it proves that Return reaches the button, so a count that
// stays at 1 afterwards can only come from isDisabled.
TEST(ZaridButtonKeys, ShortcutRunsOnlyWhileEnabled) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 300; height: 100
    property int saves: 0
    property alias button: b
    ZaridButton { id: b; title: "Save"; keyboardShortcut: "return"; onClicked: parent.saves++ }
})");
    harness.render(root.get(), QSize(300, 100));
    QQuickWindow* window = root->window();
    window->requestActivate();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(root->property("saves").toInt(), 1);
    root->property("button").value<QQuickItem*>()->setProperty("isDisabled", true);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(root->property("saves").toInt(), 1);
}

// The text field accepts focus by Tab and stands ready to take it. The alert has no button to
// focus, yet it still has to keep the key from moving the focus behind it.
TEST(ZaridAlert, WithoutButtonsSwallowsTab) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 500; height: 400
    property alias alert: alert
    property alias field: field
    TextInput { id: field; width: 100; height: 20; activeFocusOnTab: true }
    ZaridAlert { id: alert; title: "Applying"; message: "Edits are being written." }
})");
    harness.render(root.get(), QSize(500, 400));
    QQuickWindow* window = root->window();
    window->requestActivate();
    auto* field = root->property("field").value<QQuickItem*>();
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_FALSE(field->hasActiveFocus());
    // −1 stands for no focused button; an index of 0 would point into an empty list.
    EXPECT_EQ(root->property("alert").value<QQuickItem*>()->property("focusedIndex").toInt(), -1);
}

// The card sits in an inactive Loader, so it appears while the field already has the focus, as a
// card opened over a window would.
TEST(ZaridModal, ShowingTheCardTakesFocusFromTheWindow) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    id: root
    width: 700; height: 500
    property alias field: field
    property bool showCard: false
    TextInput { id: field; width: 100; height: 20; focus: true }
    Loader {
        active: root.showCard
        sourceComponent: ZaridModal { title: "Picker"; size: Qt.size(300, 200) }
    }
})");
    harness.render(root.get(), QSize(700, 500));
    root->window()->requestActivate();
    auto* field = root->property("field").value<QQuickItem*>();
    field->forceActiveFocus();
    // A precondition and not the thing under test: if the field never had the focus, its loss
    // below would prove nothing.
    ASSERT_TRUE(field->hasActiveFocus());
    root->setProperty("showCard", true);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !field->hasActiveFocus(); }));
    // The focus goes back to the window's content item and not to some item in the card, so no
    // text field receives the next keys.
    EXPECT_EQ(root->window()->activeFocusItem(), root->window()->contentItem());
}

// The area fills a strip 60 points high, more than the 40 that count as title bar. The click at 50
// therefore hits the area and has to be turned down by its own limit.
TEST(TitlebarArea, DoubleClickInTheTopFortyPointsZooms) {
    // No desktop named: the action is the fallback, maximise and restore.
    qputenv("XDG_CURRENT_DESKTOP", "");
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 400; height: 300
    property int buttonClicks: 0
    Item {
        width: parent.width; height: 60
        TitlebarArea { anchors.fill: parent }
        ZaridButton { x: 300; y: 14; title: "Mode"; onClicked: buttonClicks++ }
    }
})");
    harness.render(root.get(), QSize(400, 300));
    QQuickWindow* window = root->window();
    // Were the window maximised from the start, a zoom could not be told from no zoom.
    ASSERT_NE(window->visibility(), QWindow::Maximized);
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(100, 50)); // 50 points down: not the title bar
    EXPECT_NE(window->visibility(), QWindow::Maximized);
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(100, 40)); // exactly 40: still the title bar
    // The platform may carry out the change of window state later, so the result is waited for.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return window->visibility() == QWindow::Maximized; }));
    // A double click on a control keeps its own meaning.
    const QWindow::Visibility before = window->visibility();
    // The point lies within the top 40 points, so it would zoom if the click reached the area. The
    // button is declared after the area, lies above it and has to keep the click.
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(320, 30));
    EXPECT_EQ(window->visibility(), before);
    // A double click may count as one click or two on the button; what matters is that it arrived.
    EXPECT_GE(root->property("buttonClicks").toInt(), 1);
}
