// The held keys of the editor canvas: Space, backslash and M over the main
// window, the text field that keeps its keys, the gate and other windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "mainwindow/HeldKeyFilter.hpp"
#include "support/QmlTestSupport.hpp"

using zarid::mainwindow::HeldKeyFilter;
using zarid::test::QmlHarness;

namespace {

struct Held : ::testing::Test {
    void SetUp() override {
        zarid::test::ensureGuiApplication();
        window = std::make_unique<QQuickWindow>();
        other = std::make_unique<QQuickWindow>();
        filter.setGate([this] { return gate; });
        filter.setOnSpaceHeld([this](bool h) { space = h; });
        filter.setOnShowOriginal([this](bool s) { original = s; });
        filter.attach(window.get());
    }
    // True when the window's own delivery did not see the key (swallowed).
    bool send(QQuickWindow* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
        QKeyEvent e(type, key, mods, QString(), repeat);
        e.setAccepted(false);
        return !QCoreApplication::sendEvent(to, &e) ? false : true;
    }
    void press(int key, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
        send(window.get(), QEvent::KeyPress, key, mods, repeat);
    }
    void release(int key, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
        send(window.get(), QEvent::KeyRelease, key, mods, repeat);
    }

    // An item of `qml` in the window, holding the keyboard focus.
    QQuickItem* focusedItem(const QByteArray& qml) {
        if (!engine) engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\n" + qml, QUrl());
        item.reset(component.create());
        auto* quickItem = qobject_cast<QQuickItem*>(item.get());
        if (!quickItem) return nullptr;
        quickItem->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        quickItem->forceActiveFocus();
        if (!QmlHarness::waitFor([&] { return window->activeFocusItem() == quickItem; })) return nullptr;
        return quickItem;
    }
    void TearDown() override {
        if (auto* quickItem = qobject_cast<QQuickItem*>(item.get())) quickItem->setParentItem(nullptr);
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> item;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickWindow> other;
    HeldKeyFilter filter;
    bool gate = false;
    bool space = false;
    bool original = false;
};

} // namespace

TEST_F(Held, SpacePressRepeatRelease) {
    press(Qt::Key_Space);
    EXPECT_TRUE(space);
    press(Qt::Key_Space, {}, true);
    release(Qt::Key_Space, {}, true); // X11 auto-repeat pairs change nothing
    EXPECT_TRUE(space);
    release(Qt::Key_Space);
    EXPECT_FALSE(space);
}

TEST_F(Held, BackslashAndMTogether) {
    press(Qt::Key_Backslash);
    EXPECT_TRUE(original);
    press(Qt::Key_M);
    release(Qt::Key_Backslash);
    EXPECT_TRUE(original);
    release(Qt::Key_M);
    EXPECT_FALSE(original);
}

TEST_F(Held, ModifiedKeysPass) {
    press(Qt::Key_M, Qt::ShiftModifier);
    EXPECT_FALSE(original);
    release(Qt::Key_M, Qt::ShiftModifier);
    press(Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_FALSE(original);
}

TEST_F(Held, TheGateAndOtherWindowsKeepTheirKeys) {
    gate = true;
    press(Qt::Key_Space);
    press(Qt::Key_M);
    EXPECT_FALSE(space);
    EXPECT_FALSE(original);
    gate = false;
    send(other.get(), QEvent::KeyPress, Qt::Key_Space);
    send(other.get(), QEvent::KeyPress, Qt::Key_Backslash);
    EXPECT_FALSE(space);
    EXPECT_FALSE(original);
}

// Space pressed on a dialog's button over the editor (the gate up): the
// button sees the press and the release, so it clicks; the hand tool stays off.
TEST_F(Held, AGatedSpaceReachesTheFocusedControlWholly) {
    QQuickItem* button = focusedItem("Item { property int presses; property int releases; focus: true; width: 50; height: 20\n"
                                     "Keys.onPressed: presses++; Keys.onReleased: (event) => { if (!event.isAutoRepeat) releases++ } }");
    ASSERT_NE(button, nullptr);
    gate = true;
    press(Qt::Key_Space);
    release(Qt::Key_Space);
    EXPECT_EQ(button->property("presses").toInt(), 1);
    EXPECT_EQ(button->property("releases").toInt(), 1);
    EXPECT_FALSE(space);
    // Without the gate the window holds the hand tool and the button sees neither.
    gate = false;
    press(Qt::Key_Space);
    EXPECT_TRUE(space);
    gate = true; // a dialog opened while Space is held: its release still ends the hold
    release(Qt::Key_Space);
    EXPECT_FALSE(space);
    EXPECT_EQ(button->property("presses").toInt(), 1);
    EXPECT_EQ(button->property("releases").toInt(), 1);
}

TEST_F(Held, AFocusedTextFieldKeepsTheKeys) {
    ASSERT_NE(focusedItem("TextInput { width: 100; height: 20 }"), nullptr);
    press(Qt::Key_Space);
    press(Qt::Key_M);
    EXPECT_FALSE(space);
    EXPECT_FALSE(original);
}

TEST_F(Held, LeavingTheEditorWritesFalse) {
    press(Qt::Key_Space);
    press(Qt::Key_M);
    filter.detach();
    EXPECT_FALSE(space);
    EXPECT_FALSE(original);
    press(Qt::Key_Space);
    EXPECT_FALSE(space);
}
