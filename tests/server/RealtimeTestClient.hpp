#pragma once
// A Phoenix v2 WebSocket client for the realtime tests: sends frames and
// waits, bounded in time, for frames that match.
#include "support/BackendTestServer.hpp"

#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarid::test {

class RealtimeTestClient {
public:
    explicit RealtimeTestClient(const std::string& baseUrl);
    ~RealtimeTestClient();

    bool open(int timeoutMs = kPatienceMs);
    bool isOpen() const;
    void send(const nlohmann::json& frame);
    // Joins a channel for postgres changes of one table; returns the reply.
    std::optional<nlohmann::json> join(const std::string& topic, const std::string& table, const std::string& filter,
                                       const std::string& token);
    // The first frame (received earlier and not yet taken, or arriving
    // within the time limit) that matches; it is taken from the queue.
    std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& match, int timeoutMs = kPatienceMs);
    std::optional<nlohmann::json> waitForChange(const std::string& topic, int timeoutMs = kPatienceMs);
    bool waitForDisconnect(int timeoutMs = kPatienceMs);
    std::string nextRef() { return std::to_string(++ref_); }

private:
    std::string url_;
    QWebSocket socket_;
    std::vector<nlohmann::json> frames_;
    int ref_ = 0;
};

} // namespace zarid::test
