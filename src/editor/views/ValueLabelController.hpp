#pragma once
// The editing state of one click-to-edit value label, for the QML text
// field: it shows the display text at rest, the stripped text while
// editing, filters typing, and reports each write as beforeEdit() then
// valueEdited(v). The owner binds `value` and writes what it is told.
// One editing session commits at most once: Return commits and ends it, a
// focus loss commits, Escape ends it without writing anything.
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "ValueLabelLogic.hpp"

namespace zarid {

class ValueLabelController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double lower READ lower WRITE setLower NOTIFY rangeChanged)
    Q_PROPERTY(double upper READ upper WRITE setUpper NOTIFY rangeChanged)
    Q_PROPERTY(double step READ step WRITE setStep NOTIFY rangeChanged)
    Q_PROPERTY(Format format READ format WRITE setFormat NOTIFY rangeChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY displayTextChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)

public:
    enum Format { BipolarDecimal, Percent };
    Q_ENUM(Format)

    explicit ValueLabelController(QObject* parent = nullptr);

    double value() const { return value_; }
    void setValue(double v);
    double lower() const { return lower_; }
    void setLower(double v);
    double upper() const { return upper_; }
    void setUpper(double v);
    double step() const { return step_; }
    void setStep(double v);
    Format format() const { return format_; }
    void setFormat(Format f);
    QString displayText() const;
    bool editing() const { return editing_; }

    // For tests: a fixed locale instead of the user's.
    void setLocale(const QLocale& locale);

    // Focus came in: the text to put into the field (then select all).
    Q_INVOKABLE QString beginEditing();
    // After a keystroke: {text, caret} when the field must be rewritten,
    // an empty map when the typed text stands.
    Q_INVOKABLE QVariantMap filterTyped(const QString& text, int caret) const;
    // Return or Enter: commit, then the session ends.
    Q_INVOKABLE void commitAndFinish(const QString& text);
    // Focus left the field: commit unless the session already ended.
    Q_INVOKABLE void focusLost(const QString& text);
    // Escape: the session ends, nothing is written.
    Q_INVOKABLE void cancel();
    // Up or down: writes at once; returns the new text for the field.
    Q_INVOKABLE QString arrow(bool up, bool alt);

signals:
    void valueChanged();
    void rangeChanged();
    void displayTextChanged();
    void editingChanged();
    void beforeEdit();
    void valueEdited(double value);

private:
    ValueLabelLogic logic() const;
    void write(double v);
    void setEditing(bool on);

    double value_ = 0;
    double lower_ = 0;
    double upper_ = 1;
    double step_ = 0;
    Format format_ = BipolarDecimal;
    bool editing_ = false;
    QLocale locale_;
};

} // namespace zarid
