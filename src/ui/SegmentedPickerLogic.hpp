#pragma once
// The decisions behind InlineSegmentedPicker.qml: which option the selection
// is (if any) and the text of each segment. Options are plain values
// (texts, numbers, enumeration values); the selection matches the option
// equal to it, numbers compared by value whatever their type.
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class SegmentedPickerLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList options READ options WRITE setOptions NOTIFY optionsChanged)
    // Segment texts in option order; an option without one shows its own text form.
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY labelsChanged)
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection NOTIFY selectionChanged)
    // The position of the selected option, -1 when the selection is none of them.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int count READ count NOTIFY optionsChanged)
    // The text of every segment, in option order.
    Q_PROPERTY(QStringList segmentLabels READ segmentLabels NOTIFY segmentLabelsChanged)

public:
    explicit SegmentedPickerLogic(QObject* parent = nullptr);

    const QVariantList& options() const { return options_; }
    void setOptions(const QVariantList& options);
    const QStringList& labels() const { return labels_; }
    void setLabels(const QStringList& labels);
    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& selection);
    int selectedIndex() const { return selectedIndex_; }
    int count() const { return static_cast<int>(options_.size()); }
    QStringList segmentLabels() const;

    Q_INVOKABLE QString labelAt(int index) const { return labelFor(options_, labels_, index); }
    Q_INVOKABLE QVariant optionAt(int index) const;

    // Pure forms, for tests and other controls.
    static bool sameValue(const QVariant& a, const QVariant& b);
    // The first option equal to the selection, or -1 (also for an unset selection).
    static int indexOf(const QVariantList& options, const QVariant& selection);
    static QString labelFor(const QVariantList& options, const QStringList& labels, int index);

signals:
    void optionsChanged();
    void labelsChanged();
    void selectionChanged();
    void selectedIndexChanged();
    void segmentLabelsChanged();

private:
    void update();

    QVariantList options_;
    QStringList labels_;
    QVariant selection_;
    int selectedIndex_ = -1;
};

} // namespace zarid
