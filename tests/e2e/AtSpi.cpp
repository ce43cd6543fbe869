/*
 * Reads and operates the user interface of another process over the AT-SPI accessibility bus. The
 * order of use is connect, then application to turn a process id into a root node, then searches
 * and queries on the nodes below it. Requests go through one blocking helper, and a failed one
 * shows up as an empty, zero or false result instead of an error. Nothing is cached: a Found is a
 * snapshot from the moment of the walk, while its node can be queried again for the current state.
 */
#include "e2e/AtSpi.hpp"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace zarid::e2e {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr int kTimeoutMs = 3000;

// Blocks until the answer or the timeout. A timeout or a D-Bus error comes back as a message of
// another type, which is why callers test for ReplyMessage before they touch the arguments.
QDBusMessage call(const QDBusConnection& bus, const Node& node, const char* interface, const char* method,
                  const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(node.service, node.path, QString::fromLatin1(interface),
                                                    QString::fromLatin1(method));
    m.setArguments(args);
    return bus.call(m, QDBus::Block, kTimeoutMs);
}

QVariant property(const QDBusConnection& bus, const Node& node, const char* interface, const char* name) {
    const QDBusMessage reply = call(bus, node, "org.freedesktop.DBus.Properties", "Get",
                                    {QString::fromLatin1(interface), QString::fromLatin1(name)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    QVariant v = reply.arguments().first();
    // Properties.Get wraps its answer in a D-Bus variant, so the real value has to be unpacked or
    // the conversions in the callers would yield nothing. An invalid QVariant means that the read
    // failed.
    if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

// The accessibility bus is separate from the session bus, which is only asked for its address.
// Must succeed before any other method is used, as they all talk through bus_. The error text is
// written only on failure and only if the caller passed a string.
bool AtSpi::connect(QString* error) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error) *error = "org.a11y.Bus.GetAddress: " + reply.errorMessage();
        return false;
    }
    const QString address = reply.arguments().first().toString();
    bus_ = QDBusConnection::connectToBus(address, QStringLiteral("zarid-e2e-a11y"));
    if (!bus_.isConnected()) {
        if (error) *error = "cannot connect to the accessibility bus at " + address;
        return false;
    }
    return true;
}

std::optional<Node> AtSpi::application(qint64 pid) {
    QDBusConnectionInterface* names = bus_.interface();
    if (!names) return std::nullopt;
    const QStringList services = names->registeredServiceNames().value();
    for (const QString& service : services) {
        // Unique connection names start with a colon. Well-known names are aliases of such
        // connections, so skipping them avoids asking about the same process twice.
        if (!service.startsWith(':')) continue;
        const QDBusReply<uint> owner = names->servicePid(service);
        if (!owner.isValid() || qint64(owner.value()) != pid) continue;
        const Node root{service, QString::fromLatin1(kRootPath)};
        // The application object answers with its windows as children.
        if (role(root) != 0) return root;
    }
    // Reached when the process has no connection that answers yet, so a caller waiting for a
    // program to start can simply ask again.
    return std::nullopt;
}

QString AtSpi::name(const Node& node) { return property(bus_, node, kAccessible, "Name").toString(); }

// Returns 0 when the call fails, which application uses to tell whether a connection has an
// accessible root at all.
unsigned AtSpi::role(const Node& node) {
    const QDBusMessage reply = call(bus_, node, kAccessible, "GetRole");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    return reply.arguments().first().toUInt();
}

quint64 AtSpi::states(const Node& node) {
    const QDBusMessage reply = call(bus_, node, kAccessible, "GetState");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    // The state set travels as an array of 32-bit words, low word first. State 33, for instance,
    // is bit 1 of the second word and ends up as bit 33 of the result.
    QList<uint> words;
    const QVariant v = reply.arguments().first();
    // Qt hands over container types it has not unpacked as a QDBusArgument to be streamed; the
    // other branch takes a list that is already unpacked.
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        arg >> words;
    } else {
        for (const QVariant& w : v.toList()) words << w.toUInt();
    }
    quint64 out = 0;
    if (!words.isEmpty()) out |= words[0];
    if (words.size() > 1) out |= quint64(words[1]) << 32;
    return out;
}

QRect AtSpi::extents(const Node& node) {
    // The argument has to be unsigned to match the method's signature. In AT-SPI, coordinate type
    // 0 means positions relative to the screen.
    const QDBusMessage reply = call(bus_, node, "org.a11y.atspi.Component", "GetExtents", {QVariant::fromValue(uint(0))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    return QRect(x, y, w, h);
}

std::vector<Node> AtSpi::children(const Node& node) {
    std::vector<Node> out;
    const QDBusMessage reply = call(bus_, node, kAccessible, "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    // The reply is an array of structures, each a bus name and an object path. They must be read
    // in exactly this nesting and order.
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        // AT-SPI uses this path for a reference to no object, so such entries are dropped rather
        // than queried.
        if (!service.isEmpty() && path.path() != QLatin1String("/org/a11y/atspi/null")) out.push_back({service, path.path()});
    }
    arg.endArray();
    return out;
}

// Visits the tree depth first, parents before children, and adds to out as it goes. The root is
// always entered but never reported, and its extents are not asked for. Without all, a node that
// is not showing ends its branch: its children are not visited either.
void AtSpi::walkInto(const Node& node, int depth, bool all, std::vector<Found>& out, QString* dump) {
    // Bounds the recursion, should the other process report a very deep tree or one that loops
    // back on itself.
    if (depth > 60) return;
    Found f;
    f.node = node;
    f.role = role(node);
    f.states = states(node);
    // Role and states are fetched first, so a hidden node is dropped before the calls for its name
    // and extents are spent on it.
    const bool showing = f.has(State::showing) || depth == 0;
    if (!showing && !all) return;
    f.name = name(node);
    if (depth > 0) f.extents = extents(node);
    // Written before the size test below, so the dump also shows the root and nodes of zero size
    // that the result leaves out. An unnamed node gets its description in brackets.
    if (dump)
        *dump += QString(depth * 2, ' ') + QStringLiteral("[%1] \"%2\" %3,%4 %5x%6%7\n")
                                               .arg(f.role)
                                               .arg(f.name)
                                               .arg(f.extents.x())
                                               .arg(f.extents.y())
                                               .arg(f.extents.width())
                                               .arg(f.extents.height())
                                               .arg((f.has(State::focused) ? " focused" : "") +
                                                    (f.name.isEmpty() ? " (" + description(node) + ")" : QString()));
    // A node without area is not reported, yet its children are still visited, since a container
    // may have no size of its own.
    if (depth > 0 && (all || (f.extents.width() > 0 && f.extents.height() > 0))) out.push_back(f);
    for (const Node& child : children(node)) walkInto(child, depth + 1, all, out, dump);
}

std::vector<Found> AtSpi::walk(const Node& root, bool all) {
    std::vector<Found> out;
    walkInto(root, 0, all, out, nullptr);
    return out;
}

// The name must match exactly, case included. With several matches, the first in tree order wins.
std::optional<Found> AtSpi::find(const Node& root, const QString& wanted, Role wantedRole) {
    const auto found = findAll(root, [&](const Found& f) {
        return f.name == wanted && (wantedRole == Role::any || f.role == unsigned(wantedRole));
    });
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<Found> AtSpi::findLabelled(const Node& root, const QString& label) {
    const auto found = findAll(root, [&](const Found& f) {
        // The description counts only when the name is empty, and the order of the tests saves a
        // bus call for each named node.
        return f.name == label || (f.name.isEmpty() && description(f.node) == label);
    });
    if (found.empty()) return std::nullopt;
    return found.front();
}

// The walk is complete before the first test runs, so a test may make bus calls of its own, as
// findLabelled does.
std::vector<Found> AtSpi::findAll(const Node& root, const std::function<bool(const Found&)>& test) {
    std::vector<Found> out;
    for (Found& f : walk(root))
        if (test(f)) out.push_back(std::move(f));
    return out;
}

QString AtSpi::dump(const Node& root) {
    std::vector<Found> ignored;
    QString out;
    walkInto(root, 0, false, ignored, &out);
    return out;
}

QString AtSpi::description(const Node& node) { return property(bus_, node, kAccessible, "Description").toString(); }

QString AtSpi::text(const Node& node) {
    // An end offset of -1 stands for the end of the text, so the range covers all of it.
    const QDBusMessage reply = call(bus_, node, "org.a11y.atspi.Text", "GetText", {0, -1});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().toString();
}

std::optional<double> AtSpi::value(const Node& node) {
    const QVariant v = property(bus_, node, "org.a11y.atspi.Value", "CurrentValue");
    // Keeps a node without a readable value apart from one whose value is 0.
    if (!v.isValid()) return std::nullopt;
    return v.toDouble();
}

QStringList AtSpi::actions(const Node& node) {
    QStringList names;
    const int count = property(bus_, node, "org.a11y.atspi.Action", "NActions").toInt();
    for (int i = 0; i < count; ++i) {
        const QDBusMessage reply = call(bus_, node, "org.a11y.atspi.Action", "GetName", {i});
        // A name that cannot be read still takes a place as an empty string. The position in this
        // list is the action's index on the bus, and doAction depends on that.
        names << (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                      ? reply.arguments().first().toString()
                      : QString());
    }
    return names;
}

// The protocol runs actions by index, so the name is looked up first, which costs one call per
// action. The result is true only if the other side answered and reported success; an unknown name
// gives false without running anything.
bool AtSpi::doAction(const Node& node, const QString& name) {
    const int index = int(actions(node).indexOf(name));
    if (index < 0) return false;
    const QDBusMessage reply = call(bus_, node, "org.a11y.atspi.Action", "DoAction", {index});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && reply.arguments().first().toBool();
}

} // namespace zarid::e2e
