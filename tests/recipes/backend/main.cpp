#include "support/BackendTestServer.hpp"

int main(int argc, char** argv) { return zarid::test::runTestsAgainstBackend(argc, argv); }
