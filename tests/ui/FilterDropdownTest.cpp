// The filter dropdown: the field's text, opening and closing with real
// clicks, a choice reported once, the radio marks, the popover's width and
// the elided label.
#include "ui/FilterDropdownLogic.hpp"
#include "ui/UiTestSupport.hpp"

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

namespace {

// Builds an option in the same shape as the QML object literals, a map with a label and a value.
QVariantMap opt(const QString& label, const QVariant& value) { return {{"label", label}, {"value", value}}; }

} // namespace

TEST(FilterDropdownLogic, LabelTable) {
    // Two options share the value "name" on purpose, to tell the first match from every match, and
    // 2 is an int so that numbers can be compared across types.
    const QVariantList options{opt("Newest", "newest"), opt("Name", "name"), opt("Also name", "name"), opt("Two", 2)};
    struct Case {
        const char* what;
        QVariantList options;
        QVariant selection;
        QString expected;
    };
    // Values are compared, not their texts: the double 2.0 finds the int 2, but the string "2"
    // finds nothing and gives the placeholder.
    const std::vector<Case> cases = {
        {"no selection", options, QVariant(), "Sort by"},
        {"a value no option has", options, "oldest", "Sort by"},
        {"a match", options, "newest", "Newest"},
        {"the first of two matches", options, "name", "Name"},
        {"a number by value", options, 2.0, "Two"},
        {"a number is not its text", options, "2", "Sort by"},
        {"no options", QVariantList{}, "newest", "Sort by"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FilterDropdownLogic::displayLabelFor(c.options, c.selection, "Sort by"), c.expected);
    }
    FilterDropdownLogic logic;
    logic.setOptions(options);
    logic.setSelection("name");
    QStringList marked;
    // The field shows only the first match, "Name", but the rows mark each option whose value
    // equals the selection, so duplicates are marked together.
    for (const QVariant& row : logic.rows())
        if (row.toMap()["selected"].toBool()) marked << row.toMap()["label"].toString();
    EXPECT_EQ(marked, (QStringList{"Name", "Also name"}));
}

namespace {

// The selection makes a round trip: onSelect writes `owned`, and `selection` is bound to it.
// `owned` starts undefined, which means no selection. `chosen` is replaced by a longer array on
// each report, so it records how often and in which order choices arrive.
const char* kDropdown = R"(
Item {
    width: 400; height: 300
    property real fieldWidth: 240
    property alias dropdown: dropdown
    property var chosen: []
    property var owned
    FilterDropdown {
        id: dropdown; x: 20; y: 20; width: fieldWidth
        placeholder: "Sort by"; accessibilityLabel: "Sort recipes"; popoverWidth: 164
        options: [{label: "Newest", value: "newest"}, {label: "Most liked", value: "liked"}, {label: "Name", value: 3}]
        selection: parent.owned
        onSelect: (value) => { parent.chosen = parent.chosen.concat([value]); parent.owned = value }
    }
})";

// Loads the scene above and gives the tests short names for its parts. A test must check `root`
// first, as the other members rely on it.
struct Dropdown {
    explicit Dropdown(int fieldWidth = 240) {
        root = harness.item(kDropdown, {{"fieldWidth", fieldWidth}});
        // A fatal gtest assertion can't be used in a constructor, so a failed load just leaves
        // `root` and `dropdown` null for the test to assert on.
        if (!root) return;
        harness.render(root.get(), QSize(400, 300));
        dropdown = root->property("dropdown").value<QQuickItem*>();
    }
    QObject* popover() const { return dropdown->findChild<QObject*>("popover"); }
    // Not the opposite of closed(): while a popup is still animating it is visible but not yet
    // fully opened, so both can be false. Tests therefore wait for the state they need.
    bool opened() const { return popover()->property("opened").toBool(); }
    bool closed() const { return !popover()->property("visible").toBool(); }
    void click(QQuickItem* item) { QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(item)); }
    // Searched from the window's content item, because an open popup's contents are placed in the
    // window and not under the dropdown.
    QQuickItem* option(int i) const { return findItem(root->window()->contentItem(), ("option" + std::to_string(i)).c_str()); }
    // Declared before `root` so that it is destroyed after it: members go in reverse order, and
    // the item must not outlive the harness it was made with.
    UiHarness harness;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* dropdown = nullptr;
};

} // namespace

TEST(FilterDropdown, OpensChoosesOnceAndCloses) {
    Dropdown d;
    ASSERT_NE(d.root, nullptr);
    auto* chevron = findItem(d.dropdown, "chevron");
    EXPECT_EQ(d.dropdown->height(), 32);
    EXPECT_EQ(d.dropdown->property("displayLabel").toString(), "Sort by");
    EXPECT_EQ(chevron->rotation(), 0);

    // The field opens the popover and turns the chevron.
    d.click(d.dropdown);
    // Fatal, since the lookups that follow need the popover's rows to exist.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return d.opened(); }));
    EXPECT_TRUE(d.dropdown->property("isOpen").toBool());
    EXPECT_EQ(chevron->rotation(), 180);
    // 164 wide whatever the field's width; rows under the field.
    auto* surface = findItem(d.root->window()->contentItem(), "surface");
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->width(), 164);
    ASSERT_NE(d.option(2), nullptr);
    EXPECT_EQ(d.option(0)->height(), 32);
    // The field starts at y = 20 and is 32 high, so its bottom edge is at 52 and the first row
    // must begin below that.
    EXPECT_GT(d.option(0)->mapToScene({0, 0}).y(), 20 + 32);
    // Nothing selected: no radio dot.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(findItem(d.option(i), "dot")->isVisible());

    // A click on the field again closes it.
    d.click(d.dropdown);
    // The press lands outside the popover yet on the field; if it both dismissed the popover and
    // toggled the field, the popover would be open again and this wait would fail.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return d.closed(); }));
    EXPECT_FALSE(d.dropdown->property("isOpen").toBool());
    EXPECT_EQ(chevron->rotation(), 0);

    // A choice is reported once and closes the popover.
    d.click(d.dropdown);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return d.opened(); }));
    d.click(d.option(2));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return d.closed(); }));
    // Option 2 carries the value 3, so this also shows that the value is reported and not the
    // index.
    EXPECT_EQ(d.root->property("chosen").toList(), (QVariantList{3}));
    // The new label has come the whole way round: the report set `owned`, the binding passed it to
    // `selection`, and the label was looked up from there.
    EXPECT_EQ(d.dropdown->property("displayLabel").toString(), "Name");
    EXPECT_FALSE(d.dropdown->property("isOpen").toBool());

    // The chosen option is marked; choosing it again reports it again.
    d.click(d.dropdown);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return d.opened(); }));
    EXPECT_TRUE(findItem(d.option(2), "dot")->isVisible());
    EXPECT_FALSE(findItem(d.option(0), "dot")->isVisible());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d.option(2));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Name");
    EXPECT_TRUE(a->state().checked);
    d.click(d.option(2));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return d.closed(); }));
    // The second 3 proves that an unchanged choice isn't swallowed.
    EXPECT_EQ(d.root->property("chosen").toList(), (QVariantList{3, 3}));

    // A press outside dismisses it.
    d.click(d.dropdown);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return d.opened(); }));
    QTest::mouseClick(d.root->window(), Qt::LeftButton, {}, QPoint(390, 290));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return d.closed(); }));
    EXPECT_FALSE(d.dropdown->property("isOpen").toBool());
    // Still the two earlier choices: dismissing reports nothing.
    EXPECT_EQ(d.root->property("chosen").toList().size(), 2);

    // The control's label and value.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(d.dropdown);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), "Sort recipes");
    // The name stays the caller's label while the description follows the selection.
    EXPECT_EQ(field->text(QAccessible::Description), "Name");
}

TEST(FilterDropdown, ALongLabelIsElidedBeforeTheChevron) {
    Dropdown d(90);
    ASSERT_NE(d.root, nullptr);
    // Set from outside with no click, so the label must follow the binding alone.
    d.root->setProperty("owned", "liked");
    auto* label = findItem(d.dropdown, "label");
    auto* chevron = findItem(d.dropdown, "chevron");
    EXPECT_EQ(label->property("text").toString(), "Most liked");
    EXPECT_TRUE(label->property("truncated").toBool());
    // The implicit width is what the full text would need; a smaller actual width confirms that
    // the text was really cut.
    EXPECT_LT(label->width(), label->implicitWidth());
    EXPECT_GE(chevron->x() - (label->x() + label->width()), 7);
    // The chevron keeps its 10 pixel margin from the right edge, ending at x = 80, so it is the
    // label that gives up space.
    EXPECT_EQ(chevron->x() + chevron->width(), 90 - 10);
    // The popover keeps its own width under a narrow field.
    d.click(d.dropdown);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return d.opened(); }));
    EXPECT_EQ(findItem(d.root->window()->contentItem(), "surface")->width(), 164);
}
