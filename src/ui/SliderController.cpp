#include "ui/SliderController.hpp"

#include <QVariantMap>

namespace zarid {

SliderController::SliderController(QObject* parent) : QObject(parent) {}

void SliderController::setLower(double v) {
    if (v == lower()) return;
    arithmetic_ = SliderArithmetic(v, upper(), step());
    emit rangeChanged();
}

void SliderController::setUpper(double v) {
    if (v == upper()) return;
    arithmetic_ = SliderArithmetic(lower(), v, step());
    emit rangeChanged();
}

void SliderController::setStep(double v) {
    if (v == step()) return;
    arithmetic_ = SliderArithmetic(lower(), upper(), v);
    emit rangeChanged();
}

double SliderController::thumbCenter(double value, double width) const {
    return arithmetic_.thumbCenter(value, width);
}

QVariant SliderController::fill(double value, double width) const {
    const auto segment = arithmetic_.fill(value, width);
    if (!segment) return {};
    return QVariantMap{{QStringLiteral("centerX"), segment->centerX}, {QStringLiteral("width"), segment->width}};
}

QVariant SliderController::dragMove(double pressX, double x, double width, double currentValue, bool fine) {
    const auto move = session_.move(arithmetic_, pressX, x, width, currentValue, fine);
    if (!move) return {};
    if (move->began) {
        emit draggingChanged();
        emit editingChanged(true);
    }
    return move->value;
}

void SliderController::release() {
    if (!session_.release()) return;
    emit draggingChanged();
    emit editingChanged(false);
}

QVariant SliderController::resetTarget(const QVariant& resetValue, double currentValue) const {
    std::optional<double> reset;
    if (resetValue.isValid() && !resetValue.isNull()) reset = resetValue.toDouble();
    const auto target = arithmetic_.resetTarget(reset, currentValue);
    if (!target) return {};
    return *target;
}

QString SliderController::valueText(double value) const { return QString::fromStdString(arithmetic_.valueText(value)); }

} // namespace zarid
