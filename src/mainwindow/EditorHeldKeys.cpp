/*
 * Turns the key filter's callbacks and the hand toggle into session state, keeping Space and the
 * toggle as separate flags that are combined on each change.
 */
#include "mainwindow/EditorHeldKeys.hpp"

#include "editor/services/EditorSession.hpp"
#include "mainwindow/HeldKeyFilter.hpp"

namespace zarid {

EditorHeldKeys::EditorHeldKeys(EditorSession& session, std::function<bool()> gate, QObject* parent)
    : QObject(parent), session_(session), filter_(std::make_unique<mainwindow::HeldKeyFilter>()) {
    filter_->setGate(std::move(gate));
    filter_->setOnSpaceHeld([this](bool held) { setSpaceHeld(held); });
    filter_->setOnShowOriginal([this](bool show) { session_.setShowOriginal(show); });
}

EditorHeldKeys::~EditorHeldKeys() {
    // The callbacks capture this, so they are emptied before detach(): nothing it might report can
    // then reach the session or emit changed during destruction.
    filter_->setOnSpaceHeld({});
    filter_->setOnShowOriginal({});
    filter_->setGate({});
    filter_->detach();
}

void EditorHeldKeys::attach(QQuickWindow* window) { filter_->attach(window); }

void EditorHeldKeys::detach() { filter_->detach(); }

void EditorHeldKeys::setSpaceHeld(bool held) {
    if (held == isSpaceHeld_) return;
    isSpaceHeld_ = held;
    // Releasing Space while the toggle is on gives false || true, so the hand stays active.
    session_.setHandActive(isSpaceHeld_ || isHandToggled_);
    emit changed();
}

void EditorHeldKeys::setHandToggled(bool on) {
    if (on == isHandToggled_) return;
    isHandToggled_ = on;
    session_.setHandActive(isSpaceHeld_ || isHandToggled_);
    emit changed();
}

} // namespace zarid
