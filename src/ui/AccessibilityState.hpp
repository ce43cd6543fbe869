#pragma once
// Whether an assistive technology (a screen reader) is listening, for QML
// (the singleton `AccessibilityState` of Zarid.Ui). Views hide the delegates
// they keep in reserve only then: Qt announces every visible item, culled or
// not, and hiding them on every scroll would cost frame time for nobody.
#include <QAccessible>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class AccessibilityState : public QObject, public QAccessible::ActivationObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    explicit AccessibilityState(QObject* parent = nullptr);
    ~AccessibilityState() override;
    AccessibilityState(const AccessibilityState&) = delete;
    AccessibilityState& operator=(const AccessibilityState&) = delete;

    bool active() const { return active_; }
    void accessibilityActiveChanged(bool active) override;

signals:
    void activeChanged();

private:
    bool active_ = false;
};

} // namespace zarid
