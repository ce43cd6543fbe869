/*
 * Feeds inputs from QML into the slider arithmetic and one drag session, and announces changes.
 * Thumb, fill and text are computed when read, so each input setter ends in geometryChanged to
 * have them read again. A drag only returns its new value: the owner has to set it as the value
 * before the drawing follows.
 */
#include "ui/SliderController.hpp"


namespace zarid {

SliderController::SliderController(QObject* parent) : QObject(parent) {}

void SliderController::setLower(double v) {
    if (v == lower()) return;
    // Replaces the whole arithmetic object; a running drag lives in the session and continues from
    // its start value under the new range.
    arithmetic_ = SliderArithmetic(v, upper(), step());
    emit rangeChanged();
    emit geometryChanged();
}

void SliderController::setUpper(double v) {
    if (v == upper()) return;
    arithmetic_ = SliderArithmetic(lower(), v, step());
    emit rangeChanged();
    emit geometryChanged();
}

void SliderController::setStep(double v) {
    if (v == step()) return;
    arithmetic_ = SliderArithmetic(lower(), upper(), v);
    emit rangeChanged();
    emit geometryChanged();
}

void SliderController::setValue(double v) {
    if (v == value_) return;
    value_ = v;
    emit geometryChanged();
}

void SliderController::setWidth(double w) {
    if (w == width_) return;
    width_ = w;
    emit geometryChanged();
}

double SliderController::fillCenterX() const {
    const auto segment = arithmetic_.fill(value_, width_);
    return segment ? segment->centerX : 0.0;
}

double SliderController::fillWidth() const {
    const auto segment = arithmetic_.fill(value_, width_);
    return segment ? segment->width : 0.0;
}

QVariant SliderController::dragMove(double pressX, double x, double width, double currentValue, bool fine) {
    const auto move = session_.move(arithmetic_, pressX, x, width, currentValue, fine);
    if (!move) return {};
    // The session is already active here, so handlers of both signals read dragging as true.
    if (move->began) {
        emit draggingChanged();
        emit editingChanged(true);
    }
    return move->value;
}

void SliderController::release() {
    // A release without a running drag is silent, so no edit end is reported without a begin.
    if (!session_.release()) return;
    emit draggingChanged();
    emit editingChanged(false);
}

QVariant SliderController::resetTarget(const QVariant& resetValue, double currentValue) const {
    std::optional<double> reset;
    // Undefined or null means no reset value; converting it would give 0 instead of the middle.
    if (resetValue.isValid() && !resetValue.isNull()) reset = resetValue.toDouble();
    const auto target = arithmetic_.resetTarget(reset, currentValue);
    if (!target) return {};
    return *target;
}

QString SliderController::valueText() const { return QString::fromStdString(arithmetic_.valueText(value_)); }

} // namespace zarid
