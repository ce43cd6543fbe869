/*
 * Answers accessibility queries for a slider item by reading its QML properties by name at each
 * query, so no copy of its state can go stale. Actions and value changes travel the other way, as
 * invoked methods and property writes on the same item. The factory accepts an object by the
 * members it declares, and renaming one of those in QML makes the slider fall back to another
 * interface. Screen geometry is computed per query, and the reported state builds on it.
 */
#include "ui/SliderAccessible.hpp"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace zarid::ui {

SliderAccessible::SliderAccessible(QQuickItem* slider) : QAccessibleObject(slider) {}

bool SliderAccessible::isSlider(const QObject* object) {
    if (!qobject_cast<const QQuickItem*>(object)) return false;
    const QMetaObject* meta = object->metaObject();
    // The signal is looked up by its full signature, so giving it a parameter would stop the
    // slider from being recognised.
    return meta->indexOfProperty("resetActionName") >= 0 && meta->indexOfSignal("resetActionTriggered()") >= 0;
}

QAccessibleInterface* SliderAccessible::create(const QString&, QObject* object) {
    return isSlider(object) ? new SliderAccessible(static_cast<QQuickItem*>(object)) : nullptr;
}

// The constructor takes nothing but an item, so a static cast is enough. The object turns null
// once the item is destroyed, hence callers have to check isValid() first.
QQuickItem* SliderAccessible::item() const { return static_cast<QQuickItem*>(object()); }

QString SliderAccessible::resetActionName() const { return item()->property("resetActionName").toString(); }

QWindow* SliderAccessible::window() const { return item()->window(); }

QRect SliderAccessible::rect() const {
    const QQuickItem* slider = item();
    if (!slider->window()) return {};
    const QPoint topLeft = slider->window()->mapToGlobal(slider->mapToScene(QPointF(0, 0)).toPoint());
    return QRect(topLeft, QSize(int(slider->width()), int(slider->height())));
}

// As for any item: the nearest ancestor that assistive technologies see,
// or the window at the top.
QAccessibleInterface* SliderAccessible::parent() const {
    QQuickWindow* w = item()->window();
    for (QQuickItem* up = item()->parentItem(); up; up = up->parentItem()) {
        // The content item is the window's own root, so reaching it ends the walk and the window
        // is reported as parent.
        if (w && up == w->contentItem()) break;
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(up)) return iface;
    }
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

QString SliderAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name: return item()->property("accessibilityLabel").toString();
    case QAccessible::Description: return item()->property("valueText").toString();
    default: return {};
    }
}

QAccessible::State SliderAccessible::state() const {
    QAccessible::State s;
    const QQuickItem* slider = item();
    const QQuickWindow* w = slider->window();
    const QRect r = rect();
    // An empty rectangle covers an item without a window and also one under a pixel in size, since
    // rect() truncates: a width of 0.6 becomes 0.
    if (!w || !w->isVisible() || !slider->isVisible() || qFuzzyIsNull(slider->opacity()) || r.isEmpty())
        s.invisible = true;
    // Both rectangles are in global coordinates; a slider scrolled out of its window is off-screen
    // even while it counts as visible.
    if (!w || !QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).intersects(r)) s.offscreen = true;
    s.focusable = slider->activeFocusOnTab();
    s.focused = slider->hasActiveFocus();
    // Has to follow the focus lines above, because a disabled slider overrides the focusable flag
    // they set.
    if (!slider->isEnabled()) {
        s.focusable = false;
        s.disabled = true;
    }
    return s;
}

void* SliderAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast to the exact base matters: each base lies at its own offset in the object, and the
    // caller turns the bare pointer straight back into the requested type.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return nullptr;
}

QStringList SliderAccessible::actionNames() const {
    QStringList names{increaseAction(), decreaseAction()};
    if (const QString reset = resetActionName(); !reset.isEmpty()) names << reset;
    return names;
}

void SliderAccessible::doAction(const QString& actionName) {
    if (actionName == increaseAction())
        QMetaObject::invokeMethod(item(), "increase");
    else if (actionName == decreaseAction())
        QMetaObject::invokeMethod(item(), "decrease");
    else if (!actionName.isEmpty() && actionName == resetActionName())
        QMetaObject::invokeMethod(item(), "resetActionTriggered");
}

QString SliderAccessible::localizedActionName(const QString& actionName) const {
    if (actionName == resetActionName()) return actionName;
    return QAccessibleActionInterface::localizedActionName(actionName);
}

QString SliderAccessible::localizedActionDescription(const QString& actionName) const {
    if (actionName == resetActionName()) return actionName;
    return QAccessibleActionInterface::localizedActionDescription(actionName);
}

QVariant SliderAccessible::currentValue() const { return item()->property("value"); }

void SliderAccessible::setCurrentValue(const QVariant& value) {
    const double from = item()->property("from").toDouble();
    const double to = item()->property("to").toDouble();
    // std::clamp requires ordered bounds, so they are sorted first: from 10 to 0, a value of 12
    // becomes 10.
    item()->setProperty("value", std::clamp(value.toDouble(), std::min(from, to), std::max(from, to)));
}

QVariant SliderAccessible::maximumValue() const { return item()->property("to"); }

QVariant SliderAccessible::minimumValue() const { return item()->property("from"); }

QVariant SliderAccessible::minimumStepSize() const { return item()->property("step"); }

} // namespace zarid::ui
