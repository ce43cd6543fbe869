/*
 * Turns plain Left and Right presses into signals through one event filter that follows the item
 * from window to window. A scene change reaches watch(), which moves the filter; eventFilter()
 * then passes the window's key presses to handleKeyPress(), whose result decides whether the
 * window still gets the event.
 */
#include "recipes/views/RecipeArrowKeyMonitor.hpp"

#include <QKeyEvent>

namespace zarid {

RecipeArrowKeyMonitor::RecipeArrowKeyMonitor(QQuickItem* parent) : QQuickItem(parent) {}

RecipeArrowKeyMonitor::~RecipeArrowKeyMonitor() {
    // The pointer is already null when the window was destroyed first.
    if (watched_) watched_->removeEventFilter(this);
}

void RecipeArrowKeyMonitor::setBlocked(bool blocked) {
    if (blocked == blocked_) return;
    blocked_ = blocked;
    emit blockedChanged();
}

void RecipeArrowKeyMonitor::watch(QQuickWindow* window) {
    if (window == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = window;
    if (watched_) watched_->installEventFilter(this);
    emit installedChanged();
}

void RecipeArrowKeyMonitor::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // The window is null when the item leaves its scene, so watch() then just takes the filter off
    // the old one.
    if (change == ItemSceneChange) watch(value.window);
}

bool RecipeArrowKeyMonitor::handleKeyPress(QQuickWindow* window, const QKeyEvent& event) {
    if (!window || window != watched_ || blocked_ || !isEnabled() || !isVisible()) return false;
    const int key = event.key();
    if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
    // Typing and caret moves keep working in text inputs.
    if (const QQuickItem* focus = window->activeFocusItem(); focus && (focus->flags() & ItemAcceptsInputMethod))
        return false;
    constexpr Qt::KeyboardModifiers held =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event.modifiers() & held) return false;
    if (key == Qt::Key_Left)
        emit leftPressed();
    else
        emit rightPressed();
    return true;
}

bool RecipeArrowKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // Returning true here stops the press before the window handles it.
    if (watched == watched_ && event->type() == QEvent::KeyPress)
        return handleKeyPress(watched_, *static_cast<QKeyEvent*>(event));
    return QQuickItem::eventFilter(watched, event);
}

} // namespace zarid
