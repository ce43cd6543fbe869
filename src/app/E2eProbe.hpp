#pragma once
// A window's state for end-to-end tests: with ZARID_E2E_PROBE naming a file,
// the application writes there, a few times a second, the window geometry of
// every visible item that has an objectName (in window coordinates) and the
// library's state, as one JSON object. The tests drive the real executable
// with real input and read where to click and what happened from it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QQuickWindow;

namespace zarid {

class AppViewModel;

class E2eProbe : public QObject {
    Q_OBJECT
public:
    E2eProbe(QString file, QQuickWindow& window, AppViewModel& app, QObject* parent = nullptr);

private:
    void write();
    QString file_;
    QPointer<QQuickWindow> window_;
    AppViewModel& app_;
    QTimer timer_;
};

} // namespace zarid
