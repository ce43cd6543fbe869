/*
 * Mirrors Qt's accessibility activation in a notifying property: the constructor takes the current
 * state, then the observer callback updates it and signals real changes.
 */
#include "ui/AccessibilityState.hpp"

namespace zarid {

AccessibilityState::AccessibilityState(QObject* parent) : QObject(parent), active_(QAccessible::isActive()) {
    QAccessible::installActivationObserver(this);
}

AccessibilityState::~AccessibilityState() { QAccessible::removeActivationObserver(this); }

void AccessibilityState::accessibilityActiveChanged(bool active) {
    if (active == active_) return;
    active_ = active;
    emit activeChanged();
}

} // namespace zarid
