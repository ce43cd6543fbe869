// The zarid executable.
#include <QGuiApplication>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>

#include "app/ZaridApp.hpp"
#include "core/StartupTimeline.hpp"
#include "library/DiskThumbnailStore.hpp"
#include "library/services/ThumbnailCache.hpp"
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

} // namespace

int main(int argc, char* argv[]) {
    const double mainEntered = zarid::startup::millisecondsSinceExec();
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
    zarid::startup::mark("main entered", mainEntered);
    zarid::startup::mark("application object made");

    int exitCode = 0;
    {
        zarid::ZaridApp zaridApp(app, QCoreApplication::arguments());
        switch (zaridApp.start()) {
        case zarid::ZaridApp::Start::handedOver: return 0;
        case zarid::ZaridApp::Start::failed: return 2;
        case zarid::ZaridApp::Start::running: break;
        }
        // Quitting stops the thumbnail decodes at once: they would only
        // compete with the teardown (the sidecar is written on the same
        // signal by the library's termination flush).
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { zarid::ThumbnailCache::shared().stopWork(); });
        exitCode = app.exec();
    } // The window, the services and their settings are gone: all they write is written.
    // What is left only gives memory back and closes the display connection
    // (software GL, fonts), which the system does at once and which took
    // seconds on a loaded machine. The shared pool's jobs and the thumbnail
    // files already queued are let finish first.
    QThreadPool::globalInstance()->waitForDone();
    zarid::DiskThumbnailStore::shared().waitForPendingWork();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
