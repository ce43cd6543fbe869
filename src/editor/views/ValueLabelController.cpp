/*
 * Connects a text field to the rules in ValueLabelLogic. The setters take in the bound value and
 * range and announce what changed, while the editing calls turn text or arrow keys into write
 * requests. A request is only signalled: value_ changes when the owner sets it.
 */
#include "ValueLabelController.hpp"

#include <cmath>

namespace zarid {

ValueLabelController::ValueLabelController(QObject* parent) : QObject(parent) {}

void ValueLabelController::setValue(double v) {
    // NaN never equals itself, so without the second test setting NaN again would signal a change
    // each time.
    if (v == value_ || (std::isnan(v) && std::isnan(value_))) return;
    value_ = v;
    emit valueChanged();
    emit displayTextChanged();
}

void ValueLabelController::setLower(double v) {
    if (v == lower_) return;
    lower_ = v;
    emit rangeChanged();
    emit displayTextChanged();
}

void ValueLabelController::setUpper(double v) {
    if (v == upper_) return;
    upper_ = v;
    emit rangeChanged();
    emit displayTextChanged();
}

void ValueLabelController::setStep(double v) {
    if (v == step_) return;
    // The step has no part in the display text, so only the range signal follows.
    step_ = v;
    emit rangeChanged();
}

void ValueLabelController::setFormat(Format f) {
    if (f == format_) return;
    format_ = f;
    emit rangeChanged();
    emit displayTextChanged();
}

void ValueLabelController::setLocale(const QLocale& locale) {
    locale_ = locale;
    emit displayTextChanged();
}

// Built anew for each call, so a change of range, step, format or locale needs no cache to be
// refreshed.
ValueLabelLogic ValueLabelController::logic() const {
    return ValueLabelLogic(lower_, upper_, step_,
                           format_ == Percent ? ValueLabelFormat::percent : ValueLabelFormat::bipolarDecimal, locale_);
}

QString ValueLabelController::displayText() const { return logic().displayText(value_); }

void ValueLabelController::setEditing(bool on) {
    if (on == editing_) return;
    editing_ = on;
    emit editingChanged();
}

void ValueLabelController::write(double v) {
    emit beforeEdit();
    emit valueEdited(v);
}

QString ValueLabelController::beginEditing() {
    setEditing(true);
    return ValueLabelLogic::editingText(displayText());
}

QVariantMap ValueLabelController::filterTyped(const QString& text, int caret) const {
    const auto filtered = logic().filter(text, caret);
    if (!filtered) return {};
    return {{QStringLiteral("text"), filtered->text}, {QStringLiteral("caret"), filtered->caret}};
}

void ValueLabelController::commitAndFinish(const QString& text) {
    if (!editing_) return;
    // Ended before the write, so a focus loss set off by these signals finds editing_ false and
    // returns without a second commit.
    setEditing(false);
    if (const auto v = logic().commit(text, value_)) write(*v);
    // Sent even when nothing was written, so rejected text can give way to the display text.
    emit displayTextChanged();
}

void ValueLabelController::focusLost(const QString& text) { commitAndFinish(text); }

void ValueLabelController::cancel() {
    setEditing(false);
    emit displayTextChanged();
}

QString ValueLabelController::arrow(bool up, bool alt) {
    if (const auto v = logic().arrowStep(value_, up, alt)) {
        write(*v);
        // Formatted from the new value because value_ still holds the old one if the owner has not
        // yet written it back.
        return logic().displayText(*v);
    }
    return displayText();
}

} // namespace zarid
