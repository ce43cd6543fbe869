/*
 * Watches key events for the whole application and turns presses and releases of three keys into
 * two on/off callbacks. attach() installs the filter, eventFilter() narrows an event down to the
 * attached window and a known key, and the held flags remember which presses were taken so that
 * their releases can be matched. Returning true swallows an event; false lets it travel on.
 */
#include "mainwindow/HeldKeyFilter.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace zarid::mainwindow {

HeldKeyFilter::HeldKeyFilter() = default;

HeldKeyFilter::~HeldKeyFilter() { detach(); }

void HeldKeyFilter::attach(QQuickWindow* window) {
    window_ = window;
    // The window is stored before this test, so a later call only swaps the window and the filter
    // is not installed twice.
    if (attached_ || !window) return;
    QCoreApplication::instance()->installEventFilter(this);
    attached_ = true;
}

void HeldKeyFilter::detach() {
    // The application object may already be gone when the destructor calls this, hence the check.
    if (attached_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    attached_ = false;
    window_ = nullptr;
    backslashHeld_ = false;
    mHeld_ = false;
    spaceTaken_ = false;
    if (onSpaceHeld_) onSpaceHeld_(false);
    if (onShowOriginal_) onShowOriginal_(false);
}

// A non-zero scan code decides alone: 65 gives space, while an unlisted code gives none even if
// the key's text would match. Only code 0 falls through to the logical key.
HeldKeyFilter::HeldKey HeldKeyFilter::keyOf(const QKeyEvent& event) {
    switch (event.nativeScanCode()) {
    case kSpaceScanCode: return HeldKey::space;
    case kBackslashScanCode: return HeldKey::backslash;
    case kMScanCode: return HeldKey::m;
    case 0: break;
    default: return HeldKey::none; // a physical key elsewhere
    }
    switch (event.key()) {
    case Qt::Key_Space: return HeldKey::space;
    case Qt::Key_Backslash: return HeldKey::backslash;
    case Qt::Key_M: return HeldKey::m;
    default: return HeldKey::none;
    }
}

bool HeldKeyFilter::textEditing() const {
    const QQuickItem* focus = window_ ? window_->activeFocusItem() : nullptr;
    return focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
}

void HeldKeyFilter::setOriginal() {
    // Two keys share one callback: with backslash and M both down, releasing M still reports true
    // until backslash is released too.
    if (onShowOriginal_) onShowOriginal_(backslashHeld_ || mHeld_);
}

bool HeldKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    // Only the main window's own keys: the application delivers each key to
    // its window first, then to the focused item.
    if (!window_ || watched != window_.data()) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const HeldKey held = keyOf(key);
    if (held == HeldKey::none || textEditing()) return false;
    const bool press = type == QEvent::KeyPress;
    if (held == HeldKey::space) {
        if (press) {
            // Repeats of a press already taken are swallowed before the gate is asked, so a dialog
            // opening meanwhile does not receive them.
            if (spaceTaken_) return true;
            if (gate_ && gate_()) return false;
            spaceTaken_ = true;
            if (onSpaceHeld_) onSpaceHeld_(true);
            return true;
        }
        // A press the gate let through ends where it went: a dialog's
        // button clicks on its release.
        if (key.isAutoRepeat() || !spaceTaken_) return spaceTaken_;
        spaceTaken_ = false;
        if (onSpaceHeld_) onSpaceHeld_(false);
        return true;
    }
    bool& flag = held == HeldKey::m ? mHeld_ : backslashHeld_;
    if (press) {
        if (gate_ && gate_()) return false;
        // Only the plain key counts; the mask leaves out others such as the keypad modifier.
        const auto mods = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (mods) return false;
        // A repeat is swallowed but does not set the flag, so the callback runs once per real
        // press.
        if (!key.isAutoRepeat()) {
            flag = true;
            setOriginal();
        }
        return true;
    }
    if (key.isAutoRepeat()) return flag;
    if (!flag) return false;
    flag = false;
    setOriginal();
    return true;
}

} // namespace zarid::mainwindow
