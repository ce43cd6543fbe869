/*
 * Builds QML items from inline text and inspects the result as a tree, as pixels and as
 * accessibility data. Coordinates stay logical until a grab is sampled, where they are scaled to
 * device pixels. Lookups return null or an empty list when nothing matches.
 */
#include "ui/UiTestSupport.hpp"

#include "ui/UiSetup.hpp"

#include <QAccessible>

#include <cstdlib>
#include <functional>

namespace zarid::test {

namespace {
// Two device pixels per point for every test of this program, set before the
// application object exists, so strokes centred on an outline cover whole pixels.
const bool scaleFactorSet = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();
} // namespace

UiHarness::UiHarness() { ui::setUpEngine(engine()); }

std::unique_ptr<QQuickItem> UiHarness::item(const QByteArray& body, const QVariantMap& properties) {
    auto object = createFromText("import QtQuick\nimport Zarid.Ui\n" + body, properties);
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) return nullptr;
    // Ownership moves to the returned pointer; without the release both would delete the item.
    // When the cast fails, the object is still owned here and destroyed on return.
    object.release();
    return std::unique_ptr<QQuickItem>(item);
}

QQuickItem* findItem(QQuickItem* root, const char* name) {
    // Depth first, so a match inside an earlier sibling wins over a later sibling; root itself is
    // not tested.
    for (QQuickItem* item : root->childItems()) {
        if (item->objectName() == QLatin1String(name)) return item;
        if (QQuickItem* found = findItem(item, name)) return found;
    }
    return nullptr;
}

QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QColor pixelAt(const QImage& grab, const QQuickWindow* window, QPointF logical) {
    // An 800 pixel wide grab of a 400 wide window gives 2, so logical (10.5, 3) reads pixel (21,
    // 6).
    const double dpr = double(grab.width()) / window->width();
    return grab.pixelColor(int(logical.x() * dpr), int(logical.y() * dpr));
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(QColor c) { return c.name(QColor::HexArgb).toStdString(); }

std::vector<std::pair<QString, QRect>> accessibleShowing(QQuickItem* under) {
    std::vector<std::pair<QString, QRect>> out;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
        if (!a) return;
        const QString name = a->text(QAccessible::Name);
        auto* item = qobject_cast<QQuickItem*>(a->object());
        // This filters only what is recorded: the walk starts at the window, so children are
        // visited even below unnamed, invisible or outside objects.
        if (!name.isEmpty() && !a->state().invisible && item && (item == under || under->isAncestorOf(item)))
            out.emplace_back(name, a->rect());
        for (int i = 0; i < a->childCount(); ++i) walk(a->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(under->window()));
    return out;
}

} // namespace zarid::test
