#pragma once
// Helpers of the backend service tests: a client over the test backend with
// an in-memory session store and an injected clock, and waiting for futures
// while the event loop runs.
#include <QFuture>

#include <functional>
#include <memory>
#include <source_location>

#include "backend/services/AuthClient.hpp"
#include "backend/services/BackendClient.hpp"
#include "backend/services/SessionStore.hpp"
#include "support/BackendTestServer.hpp"
#include "support/Waiting.hpp"

namespace zarid::test {

// The future's value, the event loop running meanwhile; a future that does
// not finish in time fails the test where it was awaited.
template <typename T>
T await(QFuture<T> future, std::source_location where = std::source_location::current()) {
    return awaitResult(std::move(future), kWaitMs, where);
}

struct TestClient {
    std::shared_ptr<InMemorySessionStore> store = std::make_shared<InMemorySessionStore>();
    double offset = 0;   // seconds added to the clock
    double frozenAt = 0; // when set, the clock stands still at this time (plus offset)
    QUrl opened;       // the last address the client asked the browser to open
    std::unique_ptr<BackendClient> client;

    explicit TestClient(std::shared_ptr<InMemorySessionStore> sharedStore = nullptr, bool startNow = true) {
        if (sharedStore) store = sharedStore;
        QString error;
        auto config = BackendConfig::make(QString::fromStdString(BackendTestServer::instance().baseUrl()), "local-test-key", &error);
        BackendClient::Options options;
        options.sessionStore = store;
        options.clock = [this] { return (frozenAt > 0 ? frozenAt : QDateTime::currentMSecsSinceEpoch() / 1000.0) + offset; };
        options.openUrl = [this](const QUrl& url) {
            opened = url;
            return true;
        };
        client = std::make_unique<BackendClient>(*config, options);
        if (startNow) client->auth().start();
    }
};

// The request log of the test backend (method and path), emptied by clearRequests.
inline void clearRequests() { BackendTestServer::instance().request("DELETE", "/__test/requests"); }
inline int countRequests(const std::string& pathPrefix) {
    int n = 0;
    for (const auto& r : BackendTestServer::instance().get("/__test/requests").json())
        if (r["path"].get<std::string>().rfind(pathPrefix, 0) == 0) ++n;
    return n;
}

} // namespace zarid::test
