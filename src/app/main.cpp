// The zarid executable.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "BackendServices.hpp"
#include "camera/views/CameraViewsSetup.hpp"
#include "platform/QtLogSink.hpp"

namespace {

// A window needs a display. Qt aborts with a terse message when the platform
// plugin cannot connect, so say plainly what is missing before trying.
bool displayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true; // offscreen, vnc, … chosen explicitly
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char* argv[]) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "zarid: no display available. Run it in a desktop session "
                             "(DISPLAY or WAYLAND_DISPLAY must be set).\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("zarid");
    QGuiApplication::setOrganizationName("zarid");
    QGuiApplication::setOrganizationDomain("app.zarid");
    zarid::platform::installQtLogSink();
    switch (zarid::app::startBackendServices(app, QCoreApplication::arguments())) {
    case zarid::app::BackendStart::handedOver: return 0;
    case zarid::app::BackendStart::failed: return 2;
    case zarid::app::BackendStart::ready: break;
    }

    QQmlApplicationEngine engine;
    zarid::camera::startCameraLink(engine);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Zarid/App/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
