#pragma once
// A small AT-SPI client: what a screen reader sees of an application. It
// reads the accessibility bus (its address from org.a11y.Bus on the session
// bus), walks an application's tree of accessible objects and finds them by
// name and role; their extents are in screen coordinates, where a pointer
// clicks.
#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zarid::e2e {

// The roles the journeys look for (AT-SPI's numbering).
enum class Role : unsigned {
    any = 0,
    checkBox = 7,
    dialog = 16,
    frame = 23,
    label = 29,
    list = 31,
    listItem = 32,
    menu = 33,
    menuBar = 34,
    menuItem = 35,
    pageTab = 37,
    pageTabList = 38,
    passwordText = 40,
    popupMenu = 41,
    pushButton = 43,
    radioButton = 44,
    slider = 51,
    text = 61,
    toggleButton = 62,
    window = 69,
    image = 27,
    table = 55,
    tableCell = 56,
    entry = 79,
    heading = 83,
};

// AT-SPI state bits (the first of the two words).
enum class State : unsigned {
    checked = 4,
    enabled = 8,
    focused = 12,
    selected = 23,
    showing = 25,
    visible = 30,
};

struct Node {
    QString service; // the application's bus name
    QString path;    // the object's path in it
    bool valid() const { return !service.isEmpty(); }
};

struct Found {
    Node node;
    QString name;
    unsigned role = 0;
    QRect extents; // on the screen
    quint64 states = 0;
    bool has(State s) const { return (states >> unsigned(s)) & 1u; }
    QPoint centre() const { return extents.center(); }
};

class AtSpi {
public:
    // Connects to the accessibility bus of the current session bus.
    bool connect(QString* error = nullptr);

    // The root of the application whose process is `pid`, or nothing.
    std::optional<Node> application(qint64 pid);

    // Every showing object under `root` (depth first), with name, role,
    // extents and states; objects off screen or of no size are left out
    // unless `all`.
    std::vector<Found> walk(const Node& root, bool all = false);

    // The first showing object named `name` (and of `role` unless any).
    std::optional<Found> find(const Node& root, const QString& name, Role role = Role::any);
    // The first showing object a screen reader announces as `label`: by
    // name, or by description where it has no name (a password field).
    std::optional<Found> findLabelled(const Node& root, const QString& label);
    // Every showing object that passes `test`.
    std::vector<Found> findAll(const Node& root, const std::function<bool(const Found&)>& test);

    // A readable dump of the showing tree, for a failed step's message.
    QString dump(const Node& root);

    // What a screen reader says after the name (Qt gives a password field
    // no name over AT-SPI; its label is said as its description).
    QString description(const Node& node);
    // The text of an editable or static text object (Text interface).
    QString text(const Node& node);
    // A value object's current value (Value interface).
    std::optional<double> value(const Node& node);
    // The names of the actions an object offers, in order (Action interface).
    QStringList actions(const Node& node);
    // Performs the action named `name`; false when the object has none of
    // that name or refused it.
    bool doAction(const Node& node, const QString& name);

private:
    QString name(const Node& node);
    unsigned role(const Node& node);
    quint64 states(const Node& node);
    QRect extents(const Node& node);
    std::vector<Node> children(const Node& node);
    void walkInto(const Node& node, int depth, bool all, std::vector<Found>& out, QString* dump);

    QDBusConnection bus_{QString()};
};

} // namespace zarid::e2e
