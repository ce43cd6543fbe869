#pragma once
// What assistive technologies see of the application's slider
// (SingleTrackSlider.qml): a slider named by its `accessibilityLabel` and
// described by its `valueText`, with its value, range and step, the
// increase and decrease actions, and, while its `resetActionName` is not
// empty, one more action of that name ("Reset Exposure") that emits its
// `resetActionTriggered`. Qt Quick's own interface for items offers only the
// standard actions and QML cannot name others, so the factory that
// setUpEngine installs gives the slider this interface instead.
#include <QAccessibleObject>

class QQuickItem;

namespace zarid::ui {

class SliderAccessible : public QAccessibleObject,
                         public QAccessibleActionInterface,
                         public QAccessibleValueInterface {
public:
    explicit SliderAccessible(QQuickItem* slider);

    // Whether `object` is the application's slider: an item with the
    // slider's `resetActionName` and `resetActionTriggered`.
    static bool isSlider(const QObject* object);
    // The factory for QAccessible::installFactory: this interface for a
    // slider (asked first for the most derived class, so before Qt Quick's
    // own), nothing for any other object.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    QWindow* window() const override;
    QRect rect() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // The reset action's name is the slider's own, already in the user's language.
    QString localizedActionName(const QString& actionName) const override;
    QString localizedActionDescription(const QString& actionName) const override;

    QVariant currentValue() const override;
    // Clamped to the slider's range.
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    QQuickItem* item() const;
    QString resetActionName() const;
};

} // namespace zarid::ui
