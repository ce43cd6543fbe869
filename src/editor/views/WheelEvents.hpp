/*
 * Copies a QWheelEvent into a plain WheelInput, widening both deltas to double and reducing phase,
 * device and modifiers to flags.
 */
#pragma once
// A Qt wheel event as the editor's wheel rules read it.
#include <QInputDevice>
#include <QWheelEvent>

#include "editor/ViewTransform.hpp"

namespace zarid {

inline WheelInput wheelInputOf(const QWheelEvent& event) {
    WheelInput in;
    in.angleDelta = {static_cast<double>(event.angleDelta().x()), static_cast<double>(event.angleDelta().y())};
    in.pixelDelta = {static_cast<double>(event.pixelDelta().x()), static_cast<double>(event.pixelDelta().y())};
    in.hasScrollPhase = event.phase() != Qt::NoScrollPhase;
    // An event without a device counts as not coming from a touchpad.
    in.fromTouchpad = event.device() && event.device()->type() == QInputDevice::DeviceType::TouchPad;
    in.zoomModifier = event.modifiers().testFlag(Qt::ControlModifier);
    return in;
}

} // namespace zarid
