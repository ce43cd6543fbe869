// Starts the test server as a test program does, tells its folder and the
// backend's process id on one line, and waits to be killed (it ends by
// itself after two minutes). For the check that nothing of the server
// outlives a killed test program.
#include <QCoreApplication>
#include <QThread>

#include <cstdio>

#include "support/BackendTestServer.hpp"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto& server = zarid::test::BackendTestServer::instance();
    if (!server.start()) {
        std::fprintf(stderr, "backend test server: %s\n", server.error().c_str());
        server.stop();
        return 1;
    }
    std::printf("%s %lld\n", server.folder().c_str(), static_cast<long long>(server.pid()));
    std::fflush(stdout);
    QThread::sleep(120);
    server.stop();
    return 0;
}
