#pragma once
// What the tests against the test program's zarid-backend share: the
// server, its port and the test-only switch of its limits.
#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "support/BackendTestServer.hpp"

namespace zarid::test {

inline BackendTestServer& server() { return BackendTestServer::instance(); }

inline quint16 backendPort() { return static_cast<quint16>(QUrl(QString::fromStdString(server().baseUrl())).port()); }

// Sets the server's limits for what follows; the server must accept them.
inline void setLimits(const nlohmann::json& limits) {
    ASSERT_EQ(server().postJson("/__test/limits", limits).status, 204);
}

} // namespace zarid::test
