/*
 * Holds options, a selection and a placeholder, and works out the label and the rows anew on each
 * read. A setter that changes something emits its own signal and then displayLabelChanged, which
 * also notifies rows. Whether a value matches is left to SegmentedPickerLogic::sameValue.
 */
#include "ui/FilterDropdownLogic.hpp"

#include <QJSValue>

#include "ui/SegmentedPickerLogic.hpp"

namespace zarid {

namespace {

// Entries may arrive from QML wrapped in a QJSValue and are unwrapped first. An index outside the
// list gives an empty map, so labelAt() returns an empty text and valueAt() an invalid variant.
QVariantMap option(const QVariantList& options, int index) {
    if (index < 0 || index >= options.size()) return {};
    QVariant v = options.at(index);
    if (v.metaType() == QMetaType::fromType<QJSValue>()) v = v.value<QJSValue>().toVariant();
    return v.toMap();
}

} // namespace

FilterDropdownLogic::FilterDropdownLogic(QObject* parent) : QObject(parent) {}

void FilterDropdownLogic::setOptions(const QVariantList& options) {
    if (options == options_) return;
    options_ = options;
    emit optionsChanged();
    emit displayLabelChanged();
}

void FilterDropdownLogic::setSelection(const QVariant& selection) {
    QVariant value = selection;
    if (value.metaType() == QMetaType::fromType<QJSValue>()) value = value.value<QJSValue>().toVariant();
    // QVariant compares numbers across types, so int 1 equals double 1.0; checking the type as
    // well makes such a switch count as a change.
    if (value.metaType() == selection_.metaType() && value == selection_) return;
    selection_ = value;
    emit selectionChanged();
    emit displayLabelChanged();
}

void FilterDropdownLogic::setPlaceholder(const QString& placeholder) {
    if (placeholder == placeholder_) return;
    placeholder_ = placeholder;
    emit placeholderChanged();
    emit displayLabelChanged();
}

bool FilterDropdownLogic::isSelected(int index) const {
    // Keeps a missing option from being compared with the selection at all.
    if (index < 0 || index >= options_.size()) return false;
    return SegmentedPickerLogic::sameValue(option(options_, index).value(QStringLiteral("value")), selection_);
}

QVariantList FilterDropdownLogic::rows() const {
    QVariantList out;
    for (int i = 0; i < options_.size(); ++i)
        out.append(QVariantMap{{QStringLiteral("label"), labelAt(i)}, {QStringLiteral("selected"), isSelected(i)}});
    return out;
}

QString FilterDropdownLogic::labelAt(int index) const {
    return option(options_, index).value(QStringLiteral("label")).toString();
}

QVariant FilterDropdownLogic::valueAt(int index) const { return option(options_, index).value(QStringLiteral("value")); }

QString FilterDropdownLogic::displayLabelFor(const QVariantList& options, const QVariant& selection,
                                             const QString& placeholder) {
    // The first match wins: with the values 1, 2, 2 and the selection 2 the second option's label
    // is returned, although rows() marks both the second and the third.
    for (int i = 0; i < options.size(); ++i) {
        const QVariantMap o = option(options, i);
        if (SegmentedPickerLogic::sameValue(o.value(QStringLiteral("value")), selection))
            return o.value(QStringLiteral("label")).toString();
    }
    return placeholder;
}

} // namespace zarid
