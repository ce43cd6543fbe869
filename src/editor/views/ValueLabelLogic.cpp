/*
 * Holds the text and number rules of a value label, with no editing state of its own. Display text
 * is formatted from a number, stripped for editing, filtered while it is typed, and parsed back
 * into a number on commit. Range, step, format and locale are fixed at construction, and an empty
 * optional means there is nothing to change or write.
 */
#include "ValueLabelLogic.hpp"

#include <algorithm>
#include <cmath>

namespace zarid {

ValueLabelLogic::ValueLabelLogic(double lower, double upper, double step, ValueLabelFormat format, QLocale locale)
    : lower_(lower), upper_(upper), step_(step), format_(format), locale_(std::move(locale)) {
    // Grouping is off in both directions: none is written, and a typed group separator makes the
    // parse fail instead of being skipped.
    locale_.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
}

QChar ValueLabelLogic::decimalSeparator() const {
    const QString sep = locale_.decimalPoint();
    return sep.isEmpty() ? QLatin1Char('.') : sep.front();
}

QString ValueLabelLogic::displayText(double value) const {
    if (!std::isfinite(value)) return {};
    if (format_ == ValueLabelFormat::percent) return QString::number(std::round(value), 'f', 0) + QLatin1Char('%');
    if (upper_ <= 5 && lower_ >= -5) {
        if (value == 0) value = 0; // no "-0.00"
        QString text = locale_.toString(value, 'f', 2);
        if (value >= 0) text.prepend(QLatin1Char('+'));
        return text;
    }
    const double whole = std::round(value);
    if (whole > 0) return QLatin1Char('+') + QString::number(whole, 'f', 0);
    // Also catches negative zero: -0.3 rounds to -0.0, which equals 0 and so shows no sign.
    if (whole == 0) return QStringLiteral("0");
    return QString::number(whole, 'f', 0);
}

QString ValueLabelLogic::editingText(const QString& display) {
    qsizetype begin = 0, end = display.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(display[begin])) ++begin;
    while (end > begin && blank(display[end - 1])) --end;
    QString text = display.mid(begin, end - begin);
    text.remove(QLatin1Char('+'));
    text.remove(QLatin1Char('%'));
    return text;
}

// Rebuilds the text from the characters allowed. In the decimal format "1-2.5.3" becomes "12.53":
// the minus is not in first place and the second separator is dropped. In the percent format both
// characters fall through to the number test and are dropped.
std::optional<ValueLabelLogic::Filtered> ValueLabelLogic::filter(const QString& text, int caret) const {
    const QChar sep = decimalSeparator();
    QString kept;
    bool separatorKept = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (format_ == ValueLabelFormat::bipolarDecimal) {
            if (c == QLatin1Char('-')) {
                if (i == 0) kept += c;
                continue;
            }
            if (c == sep || c == QLatin1Char('.')) {
                if (!separatorKept) kept += c;
                separatorKept = true;
                continue;
            }
        }
        if (c.isNumber()) kept += c;
    }
    // Cut after filtering, so dropped characters do not count towards the limit.
    if (kept.size() > kMaxInputLength) kept.truncate(kMaxInputLength);
    if (kept == text) return std::nullopt;
    return Filtered{kept, std::min(static_cast<int>(kept.size()), caret)};
}

// With crossed bounds the upper one wins, whereas std::clamp would be undefined.
double ValueLabelLogic::clamp(double v) const { return std::min(std::max(v, lower_), upper_); }

std::optional<double> ValueLabelLogic::commit(const QString& text, double current) const {
    QString normalised = text;
    normalised.replace(QLatin1Char('.'), decimalSeparator());
    bool ok = false;
    double n = locale_.toDouble(normalised.trimmed(), &ok);
    if (!ok || !std::isfinite(n)) return std::nullopt;
    // With step 5, 12 gives round(2.4) * 5 = 10. The clamp comes after the snap because rounding
    // can step past a bound that is no multiple of the step.
    if (step_ > 0) n = std::round(n / step_) * step_;
    n = clamp(n);
    if (n == current) return std::nullopt;
    return n;
}

std::optional<double> ValueLabelLogic::arrowStep(double current, bool up, bool alt) const {
    if (!std::isfinite(current)) return std::nullopt;
    const double amount = (step_ > 0 ? step_ : 1.0) * (alt ? 0.1 : 1.0);
    // At a bound the clamp gives back the current value, so a further press yields nothing to
    // write.
    const double n = clamp(up ? current + amount : current - amount);
    if (n == current) return std::nullopt;
    return n;
}

} // namespace zarid
