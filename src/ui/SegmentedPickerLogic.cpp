/*
 * Keeps the index of the selected option in step with the option list and the selection, and works
 * out segment texts on demand. A change of options or selection stores the new input, announces it
 * and only then recomputes the index, so a directly connected handler of that first signal still
 * reads the old index. Labels affect texts alone.
 */
#include "ui/SegmentedPickerLogic.hpp"

#include <QJSValue>
#include <QMetaType>

namespace zarid {

namespace {

// A value handed over from JavaScript may arrive wrapped.
QVariant unwrapped(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QJSValue>()) return v.value<QJSValue>().toVariant();
    return v;
}

bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        // Enumeration values registered with the meta-object system count as numbers.
        return v.metaType().flags().testFlag(QMetaType::IsEnumeration);
    }
}

bool isUnsetChoice(const QVariant& v) { return !v.isValid() || v.isNull(); }

} // namespace

SegmentedPickerLogic::SegmentedPickerLogic(QObject* parent) : QObject(parent) {}

void SegmentedPickerLogic::setOptions(const QVariantList& options) {
    if (options == options_) return;
    options_ = options;
    emit optionsChanged();
    emit segmentLabelsChanged();
    update();
}

void SegmentedPickerLogic::setLabels(const QStringList& labels) {
    if (labels == labels_) return;
    labels_ = labels;
    emit labelsChanged();
    emit segmentLabelsChanged();
}

void SegmentedPickerLogic::setSelection(const QVariant& selection) {
    const QVariant value = unwrapped(selection);
    // The type is compared too because QVariant equality works across numeric types: replacing an
    // int 1 by a double 1.0 is still stored and announced.
    if (value.metaType() == selection_.metaType() && value == selection_) return;
    selection_ = value;
    emit selectionChanged();
    update();
}

QStringList SegmentedPickerLogic::segmentLabels() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) out.append(labelFor(options_, labels_, i));
    return out;
}

QVariant SegmentedPickerLogic::optionAt(int index) const {
    if (index < 0 || index >= count()) return {};
    return options_.at(index);
}

bool SegmentedPickerLogic::sameValue(const QVariant& x, const QVariant& y) {
    const QVariant a = unwrapped(x), b = unwrapped(y);
    // An unset value matches nothing, not even another unset one, so a cleared selection cannot
    // pick a null option.
    if (isUnsetChoice(a) || isUnsetChoice(b)) return false;
    // Through double, an int 2 matches a 2.0 that came from JavaScript.
    if (isNumber(a) && isNumber(b)) return a.toDouble() == b.toDouble();
    if (isNumber(a) != isNumber(b)) return false; // 1 is not "1"
    return a == b;
}

int SegmentedPickerLogic::indexOf(const QVariantList& options, const QVariant& selection) {
    for (int i = 0; i < options.size(); ++i)
        if (sameValue(options.at(i), selection)) return i;
    return -1;
}

QString SegmentedPickerLogic::labelFor(const QVariantList& options, const QStringList& labels, int index) {
    if (index < 0 || index >= options.size()) return {};
    // Labels may be fewer than options: with options 10 and 20 and the single label "Low", index 1
    // falls through and yields "20".
    if (index < labels.size()) return labels.at(index);
    return unwrapped(options.at(index)).toString();
}

void SegmentedPickerLogic::update() {
    const int index = indexOf(options_, selection_);
    // New options can leave the index as it was, for example when only an unselected entry
    // changes; then nothing is announced.
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    emit selectedIndexChanged();
}

} // namespace zarid
