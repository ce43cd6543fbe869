#include "support/BackendTestServer.hpp"
#include "support/QmlTestSupport.hpp"

int main(int argc, char** argv) {
    zarid::test::ensureGuiApplication(); // the views need a QGuiApplication
    return zarid::test::runTestsAgainstBackend(argc, argv);
}
