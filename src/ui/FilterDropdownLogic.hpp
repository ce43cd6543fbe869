#pragma once
// The decisions behind FilterDropdown.qml: the text the closed field shows
// and which option rows carry the radio dot. Options are {label, value}
// objects; values match like the segmented picker's (numbers by value, an
// unset selection matches nothing).
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class FilterDropdownLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder NOTIFY placeholderChanged)
    Q_PROPERTY(QString displayLabel READ displayLabel NOTIFY displayLabelChanged)
    // One entry per option, in order: {label, selected}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY displayLabelChanged)

public:
    explicit FilterDropdownLogic(QObject* parent = nullptr);

    const QVariantList& options() const { return options_; }
    void setOptions(const QVariantList& options);
    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& selection);
    const QString& placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);
    QString displayLabel() const { return displayLabelFor(options_, selection_, placeholder_); }
    QVariantList rows() const;

    // Whether the row of the option at `index` is the selection.
    Q_INVOKABLE bool isSelected(int index) const;
    Q_INVOKABLE QString labelAt(int index) const;
    Q_INVOKABLE QVariant valueAt(int index) const;

    // The label of the first option whose value is the selection; the
    // placeholder without a selection or without a match.
    static QString displayLabelFor(const QVariantList& options, const QVariant& selection, const QString& placeholder);

signals:
    void optionsChanged();
    void selectionChanged();
    void placeholderChanged();
    void displayLabelChanged();

private:
    QVariantList options_;
    QVariant selection_;
    QString placeholder_;
};

} // namespace zarid
