#include <QGuiApplication>
#include <QQuickWindow>

#include "support/BackendTestServer.hpp"

// The views' tests drive windows: the application is a QGuiApplication.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    return zarid::test::runTestsAgainstBackend(argc, argv);
}
