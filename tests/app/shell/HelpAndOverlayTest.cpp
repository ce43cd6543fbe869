// The help window's texts and the shortcut overlay's table, then the help
// window, the overlay and the menu bar in the QML harness (any warning fails).
#include <gtest/gtest.h>

#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include "app/shell/HelpContent.hpp"
#include "app/shell/ShellSetup.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid::app {
namespace {

using test::centreOf;
using test::findItem;
using test::QmlHarness;

// A QML list property read from C++.
QStringList stringsOf(const QVariant& v) {
    // A `property var` holding a JavaScript array can reach C++ as a variant that wraps a
    // QJSValue. It is unwrapped to a plain variant first, and only then turned into strings; other
    // variants convert directly.
    if (v.metaType() == QMetaType::fromType<QJSValue>()) return v.value<QJSValue>().toVariant().toStringList();
    return v.toStringList();
}

// Every text the help window and the overlay show.
QStringList allTexts() {
    // Repeated and empty texts are kept: the callers search the list for words and never count it.
    QStringList out;
    for (const HelpSection& s : helpSections()) out << s.title << s.text;
    for (const ShortcutRow& r : helpShortcuts()) out << r.key << r.description;
    for (const auto& column : overlayColumns())
        for (const ShortcutGroup& g : column) {
            out << g.title;
            for (const ShortcutRow& r : g.rows) out << r.key << r.description;
        }
    return out;
}

TEST(HelpTexts, EightSectionsInOrderWithTheirParagraphs) {
    QStringList ids, titles;
    for (const HelpSection& s : helpSections()) {
        ids << s.id;
        titles << s.title;
    }
    EXPECT_EQ(ids, QStringList({"library", "metadata", "crop", "light", "heal", "recipes", "save", "shortcuts"}));
    EXPECT_EQ(titles, QStringList({"Library", "Metadata Inspector", "Crop & Straighten", "Light Adjustments", "Heal",
                                   "Recipes", "Save", "Keyboard Shortcuts"}));
    // One count per section, in the order of the ids above. The last is 0 because the shortcuts
    // section has no prose of its own; its rows come from helpShortcuts().
    const int paragraphs[] = {9, 8, 7, 4, 3, 6, 3, 0};
    // The loop runs over the sections and indexes `paragraphs` and `ids` with the same number, so
    // a new section needs its count added above too.
    for (size_t i = 0; i < helpSections().size(); ++i) {
        const QString& text = helpSections()[i].text;
        // Splitting an empty string gives one empty piece, not none, so an empty text is counted
        // as 0 apart from the split. Elsewhere 9 paragraphs mean 8 blank-line separators.
        EXPECT_EQ(text.isEmpty() ? 0 : text.split("\n\n").size(), paragraphs[i]) << ids[int(i)].toStdString();
        for (const QString& p : text.isEmpty() ? QStringList() : text.split("\n\n"))
            EXPECT_TRUE(p.contains(" — ")) << p.toStdString();
    }
    const QString library = helpSections()[0].text;
    // Ctrl+Delete moves to the Trash at once; only Delete asks.
    EXPECT_TRUE(library.contains("Delete — move images to Trash: Delete asks first, Ctrl+Delete moves them at once."));
    EXPECT_TRUE(library.contains("use \"Open With\" from the file manager."));
    // The newline between texts keeps a phrase from matching across the end of one and the start
    // of the next. Help and overlay are searched together, so it is enough that one of them has
    // the phrase.
    const QString all = allTexts().join('\n');
    for (const char* s : {"±2 EV", "-10° to +10°", "×0.1", "Ctrl+R / Ctrl+Shift+R"}) EXPECT_TRUE(all.contains(s)) << s;
}

// The search is a case-sensitive substring match: "options" in lower case passes, while "Options"
// or "Swapped" would fail. New help prose has to avoid these words even inside longer ones.
TEST(HelpTexts, SpellKeysAsOnALinuxKeyboardAndListNoCommandThatIsNotBound) {
    for (const QString& t : allTexts()) {
        for (const char* word : {"Cmd", "Option", "Finder", "⌘", "⌥", "Cmd+S", "Swap"})
            EXPECT_FALSE(t.contains(word)) << t.toStdString() << " has " << word;
    }
    // Keys are unique within the help list and within each overlay group.
    QSet<QString> keys;
    // insert() returns an iterator, so the comma operator turns the result into true. A key
    // already in the set stops at the first half and fails the expectation; a new one is recorded
    // for the rows that follow.
    for (const ShortcutRow& r : helpShortcuts()) EXPECT_TRUE(!keys.contains(r.key) && (keys.insert(r.key), true)) << r.key.toStdString();
    // Adding or removing a help shortcut means changing this count; the two checks after it pin
    // the ends of the list.
    EXPECT_EQ(helpShortcuts().size(), 42u);
    EXPECT_EQ(helpShortcuts().front().key, "Ctrl+O");
    EXPECT_EQ(helpShortcuts().back().key, "Ctrl+/");
}

TEST(OverlayTable, TwoColumnsOfGroupsWithTheArrowsInTwoGroups) {
    QStringList left, right;
    for (const ShortcutGroup& g : overlayColumns()[0]) left << g.title;
    for (const ShortcutGroup& g : overlayColumns()[1]) right << g.title;
    EXPECT_EQ(left, QStringList({"General", "Panels", "Before / After"}));
    EXPECT_EQ(right, QStringList({"Rating", "File", "Crop Mode", "Sliders & Focus", "Navigation", "Modifiers"}));
    int arrows = 0;
    size_t rows = 0;
    for (const auto& column : overlayColumns())
        for (const ShortcutGroup& g : column) {
            // A fresh set for each group: a key may come back in another group, as "↑ ↓" does, but
            // not twice in the same one.
            QSet<QString> keys;
            for (const ShortcutRow& r : g.rows) {
                EXPECT_FALSE(keys.contains(r.key)) << r.key.toStdString();
                keys.insert(r.key);
                // The comparison adds 1 for an arrow row and 0 for any other.
                arrows += r.key == "↑ ↓";
                ++rows;
            }
        }
    // Keys are unique within a group, so two arrow rows have to lie in two different groups.
    EXPECT_EQ(arrows, 2);
    EXPECT_EQ(rows, 51u);
    // Column 1, group 0 is "Rating" by the titles checked above, and this is its fourth row.
    EXPECT_EQ(overlayColumns()[1][0].rows[3].key, "0-5"); // an ASCII hyphen here, an en dash in the help list
}

class ShellQml : public ::testing::Test {
protected:
    // Each test gets a new fixture and so a new harness; its engine is set up here, before item()
    // creates anything from it.
    void SetUp() override {
        test::ensureGuiApplication();
        ui::setUpEngine(harness.engine());
        setUpShellEngine(harness.engine());
    }
    // Creates `body` as the root object and hands it to the caller. The result is null when
    // nothing was created or the root is no QQuickItem, so tests assert on it before use. The
    // imports take three lines, so line numbers in QML errors are three higher than in `body`.
    std::unique_ptr<QQuickItem> item(const QByteArray& body) {
        auto object = harness.createFromText("import QtQuick\nimport Zarid.Ui\nimport Zarid.Shell\n" + body);
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(object.release()));
    }
    // A fixture member outlives the `root` each test holds as a local, so the items are destroyed
    // before the harness and its engine.
    QmlHarness harness;
};

TEST_F(ShellQml, TheHelpWindowShowsLibraryFirstAndTheSidebarSwitchesSections) {
    auto root = item("HelpWindowView { width: 750; height: 550 }");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(750, 550));
    QQuickItem* title = findItem(root.get(), "helpTitle");
    QQuickItem* text = findItem(root.get(), "helpText");
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->property("text").toString(), "Library");
    EXPECT_TRUE(text->property("text").toString().startsWith("Multi-folder sources — "));

    // The sidebar entry's object name ends in the section's id from helpSections().
    QQuickItem* shortcuts = findItem(root.get(), "helpSection_shortcuts");
    ASSERT_NE(shortcuts, nullptr);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(shortcuts));
    EXPECT_EQ(root->property("selectedSection").toString(), "shortcuts");
    EXPECT_EQ(title->property("text").toString(), "Keyboard Shortcuts");
    // The shortcuts section has an empty text, so the prose item gives way to the list of keys.
    EXPECT_FALSE(text->isVisible());
    EXPECT_TRUE(findItem(root.get(), "helpShortcuts")->isVisible());
    // The long list scrolls rather than being cut.
    auto* detail = findItem(root.get(), "helpDetail");
    // The column lays its rows out when the scene is next polished.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return detail->property("contentHeight").toDouble() > detail->height(); }, 5000))
        << detail->property("contentHeight").toDouble() << " of " << detail->height();
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(ShellQml, TheOverlayLeavesNothingBehindWhenHiddenAndOnlyTheBackdropDismisses) {
    // The overlay is declared after the MouseArea and so lies above it; `contentClicks` counts
    // what gets through to the content. onDismiss only counts and leaves `shown` alone, so the
    // overlay stays up until the test clears it.
    auto root = item(R"(
Item {
    width: 900; height: 700
    property bool shown: false
    property int dismissals: 0
    property int contentClicks: 0
    MouseArea { anchors.fill: parent; onClicked: parent.contentClicks++ }
    KeyboardShortcutOverlay {
        isPresented: parent.shown
        onDismiss: parent.dismissals++
    }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(900, 700));
    QQuickWindow* window = root->window();
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(root->property("contentClicks").toInt(), 1);

    root->setProperty("shown", true);
    QQuickItem* card = nullptr;
    // The condition also stores the card it finds, which the checks below then use.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return (card = findItem(root.get(), "shortcutCard")) != nullptr; }));
    EXPECT_LE(card->width(), 560);
    // Both columns fit inside the card's padding.
    EXPECT_LE(findItem(root.get(), "shortcutColumns")->implicitWidth(), card->width() - 40);
    // A click on the card itself is no dismissal, while the next one, in the window's corner, is.
    // Neither reaches the content: `contentClicks` stays at 1 from the click made before the
    // overlay was shown.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(card));
    EXPECT_EQ(root->property("dismissals").toInt(), 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(root->property("dismissals").toInt(), 1);
    EXPECT_EQ(root->property("contentClicks").toInt(), 1);

    root->setProperty("shown", false);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return findItem(root.get(), "shortcutCard") == nullptr; }));
    // The same point that dismissed the overlay now belongs to the content again, taking its count
    // from 1 to 2.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(root->property("contentClicks").toInt(), 2);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(ShellQml, CtrlSlashRaisesTheOneHelpWindowAndTheMenuCommandsReachTheirOwner) {
    // The aliases let C++ reach the two objects by property name, as QML ids are not visible
    // there. log() assigns a new array from concat() because changing the old one in place would
    // not notify the property.
    auto root = item(R"(
Item {
    width: 900; height: 700
    property var commands: []
    function log(name) { commands = commands.concat([name]) }
    property alias help: helpWindow
    property alias menu: menuBar
    AppMenuBar {
        id: menuBar
        width: parent.width
        onOpenFolder: parent.log("open")
        onRotateClockwise: parent.log("cw")
        onRotateCounterClockwise: parent.log("ccw")
        onOpenHelp: { parent.log("help"); helpWindow.present() }
        onQuit: parent.log("quit")
    }
    HelpWindow { id: helpWindow; transientParent: null }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(900, 700));
    QQuickWindow* window = root->window();
    // Shortcuts act in the active window, so the main window asks for activation and gets up to a
    // second before keys are sent. The same is done each time the help window has taken the focus.
    window->requestActivate();
    QmlHarness::waitFor([&] { return window->isActive(); }, 1000);
    auto* help = qvariant_cast<QQuickWindow*>(root->property("help"));
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->isVisible());
    EXPECT_EQ(help->title(), "zarid Help");
    EXPECT_EQ(help->size(), QSize(750, 550));
    EXPECT_EQ(help->minimumSize(), QSize(700, 500));

    // The key goes through the menu bar's onOpenHelp, which logs "help" and then calls present().
    QTest::keyClick(window, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return help->isVisible(); }));
    window->requestActivate();
    QmlHarness::waitFor([&] { return window->isActive(); }, 1000);
    // The help window is already visible this time, so the wait is for it to become active.
    QTest::keyClick(window, Qt::Key_Slash, Qt::ControlModifier);
    // The help window took the focus; the main window's commands act when it has it again.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return help->isActive(); }));
    window->requestActivate();
    QmlHarness::waitFor([&] { return window->isActive(); }, 1000);
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    // Both presses of Ctrl+/ are logged, though they show the same window.
    EXPECT_EQ(stringsOf(root->property("commands")), QStringList({"help", "help", "open", "cw", "ccw", "quit"}));
    // One help window: the same one, still shown.
    int helpWindows = 0;
    // A second window created by the second press would share the title and make this 2.
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->title() == "zarid Help" && w->isVisible()) ++helpWindows;
    EXPECT_EQ(helpWindows, 1);

    // Check for Updates… follows the updater.
    QObject* menu = qvariant_cast<QObject*>(root->property("menu"));
    QObject* updates = menu->findChild<QObject*>("checkForUpdatesAction");
    ASSERT_NE(updates, nullptr);
    EXPECT_FALSE(updates->property("enabled").toBool());
    // The action starts disabled and must follow this property without the menu being rebuilt.
    menu->setProperty("canCheckForUpdates", true);
    EXPECT_TRUE(updates->property("enabled").toBool());
    help->close();
    // Checked last, so that warnings from closing the help window count too.
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

} // namespace
} // namespace zarid::app
