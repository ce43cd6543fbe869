#pragma once
// What the apply dialogs share: exactly one of two options chosen (the first
// whenever the dialog is presented), and the user's decision reported once as
// `applied` or `cancelled`. The host takes the dialog away in both cases.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class TwoOptionDialogModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)

public:
    using QObject::QObject;

    int selectedIndex() const { return selectedIndex_; }
    // Back to the first option.
    void reset() { select(0); }
    // 0 or 1; choosing the chosen option changes nothing.
    Q_INVOKABLE void select(int index) {
        const int next = index == 1 ? 1 : 0;
        if (next == selectedIndex_) return;
        selectedIndex_ = next;
        emit selectionChanged();
    }
    Q_INVOKABLE void apply() { emit applied(); }
    Q_INVOKABLE void cancel() { emit cancelled(); }

signals:
    void selectionChanged();
    void applied();
    void cancelled();

private:
    int selectedIndex_ = 0;
};

} // namespace zarid
