// The zarid executable.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "account/AccountSetup.hpp"
#include "app/AppViewModel.hpp"
#include "app/BackendServices.hpp"
#include "app/E2eProbe.hpp"
#include "camera/views/CameraViewsSetup.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "library/views/LibraryViewsSetup.hpp"
#include "mainwindow/MainWindowSetup.hpp"
#include "platform/HeapTuning.hpp"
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

bool envFlag(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::string(v) != "0";
}

} // namespace

int main(int argc, char* argv[]) {
    zarid::platform::heap::tuneForLargeBuffers();
    if (!displayAvailable()) {
        std::fprintf(stderr, "zarid: no display available. Run it in a desktop session "
                             "(DISPLAY or WAYLAND_DISPLAY must be set).\n");
        return 2;
    }
    // Debian's Qt Multimedia defaults to GStreamer, which crashes creating a
    // player when its plugins are missing; FFmpeg is always there.
    if (!std::getenv("QT_MEDIA_BACKEND")) setenv("QT_MEDIA_BACKEND", "ffmpeg", 1);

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

    // ---- Services and the interim shell's state ----
    zarid::AppViewModel::Options shellOptions;
    shellOptions.audioEnabled = !envFlag("ZARID_NO_AUDIO");
    zarid::AppViewModel shell(shellOptions);

    // ---- The window ----
    QQmlApplicationEngine engine;
    zarid::editor::setUpEngine(engine);
    zarid::camera::startCameraLink(engine);
    zarid::library::setUpEngine(engine);
    zarid::account::setUpEngine(engine);
    zarid::mainwindow::setUpEngine(engine);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&shell)}});
    engine.load(QUrl(QStringLiteral("qrc:/Zarid/App/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;

    std::unique_ptr<zarid::E2eProbe> probe;
    if (const char* file = std::getenv("ZARID_E2E_PROBE"); file && *file)
        if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first()))
            probe = std::make_unique<zarid::E2eProbe>(QString::fromLocal8Bit(file), *window, shell);

    // ---- Launch argument: a folder, or a photo in its folder ----
    shell.start(QCoreApplication::arguments());
    return app.exec();
}
