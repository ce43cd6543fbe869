#pragma once
// The click-to-edit value label's rules: its display text, the typing
// filter, what a commit writes and what an arrow key writes. The locale
// gives the decimal separator (the user's by default).
#include <QLocale>
#include <QString>

#include <optional>

namespace zarid {

enum class ValueLabelFormat {
    bipolarDecimal, // signed; two decimals when the range lies within -5 ... 5
    percent,        // a whole number and "%"; digits only when typing
};

class ValueLabelLogic {
public:
    static constexpr int kMaxInputLength = 8;

    ValueLabelLogic(double lower, double upper, double step, ValueLabelFormat format, QLocale locale = QLocale());

    // The resting text; empty for a value that is not finite.
    QString displayText(double value) const;
    // The text to edit: blanks trimmed, every "+" and "%" removed.
    static QString editingText(const QString& display);

    struct Filtered {
        QString text;
        int caret = 0;
    };
    // The text kept while typing, and where the caret goes (the noted
    // caret, at most the new length). None when the text is already clean.
    std::optional<Filtered> filter(const QString& text, int caret) const;

    // The value a commit of `text` writes: parsed ("." always works as the
    // decimal point), snapped to the step, clamped. None when the text does
    // not parse or the value would not change.
    std::optional<double> commit(const QString& text, double current) const;
    // An arrow key: +-step (1 when the step is not positive), a tenth of it
    // with Alt, clamped, not snapped. None when nothing changes.
    std::optional<double> arrowStep(double current, bool up, bool alt) const;

    QChar decimalSeparator() const;

private:
    double clamp(double v) const;

    double lower_, upper_, step_;
    ValueLabelFormat format_;
    QLocale locale_;
};

} // namespace zarid
