/*
 * Queues parsed frames from a QWebSocket and lets a test block until one it wants is there. Frames
 * arrive only while a Qt event loop runs, so open, waitFor and waitForDisconnect each spin a local
 * one with a timer as its bound. join and waitForChange are built on waitFor, which takes out the
 * frame it matched and leaves the others queued in arrival order for later waits.
 */
#include "RealtimeTestClient.hpp"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

namespace zarid::test {

using json = nlohmann::json;

RealtimeTestClient::RealtimeTestClient(const std::string& baseUrl) {
    url_ = "ws" + baseUrl.substr(4) + "/realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0";
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
        try {
            frames_.push_back(json::parse(text.toStdString()));
        } catch (const json::exception&) {
        }
    });
}

// frames_ is destroyed before socket_, so the socket is cut off first, while the message handler's
// target still exists.
RealtimeTestClient::~RealtimeTestClient() { socket_.abort(); }

bool RealtimeTestClient::open(int timeoutMs) {
    frames_.clear();
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    auto done = QObject::connect(&socket_, &QWebSocket::connected, &loop, &QEventLoop::quit);
    auto failed = QObject::connect(&socket_, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    socket_.open(QUrl(QString::fromStdString(url_)));
    loop.exec();
    QObject::disconnect(done);
    QObject::disconnect(failed);
    // The loop ends on connection, on failure or on the timeout alike, so the socket's state
    // decides.
    return isOpen();
}

bool RealtimeTestClient::isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

void RealtimeTestClient::send(const json& frame) { socket_.sendTextMessage(QString::fromStdString(frame.dump())); }

std::optional<json> RealtimeTestClient::join(const std::string& topic, const std::string& table, const std::string& filter,
                                             const std::string& token) {
    // One ref serves as both join ref and message ref; the reply is recognised by it and returned
    // whether it accepts or refuses the join.
    std::string ref = nextRef();
    json change{{"event", "*"}, {"schema", "public"}, {"table", table}};
    if (!filter.empty()) change["filter"] = filter;
    json payload{{"config", {{"broadcast", {{"ack", false}, {"self", false}}}, {"presence", {{"key", ""}}},
                             {"postgres_changes", json::array({change})}, {"private", false}}},
                 {"access_token", token}};
    send(json::array({ref, ref, topic, "phx_join", payload}));
    return waitFor([&](const json& f) { return f[1] == ref && f[3] == "phx_reply"; });
}

std::optional<json> RealtimeTestClient::waitFor(const std::function<bool(const json&)>& match, int timeoutMs) {
    auto take = [&]() -> std::optional<json> {
        for (auto it = frames_.begin(); it != frames_.end(); ++it) {
            // Only arrays of five elements reach match, which may therefore index f[0] to f[4]
            // unchecked.
            if (it->is_array() && it->size() == 5 && match(*it)) {
                json frame = *it;
                frames_.erase(it);
                return frame;
            }
        }
        return std::nullopt;
    };
    if (auto frame = take()) return frame;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The zero timer ends the loop on a later pass, after the constructor's handler has queued the
    // frame that take() will look for.
    auto arrived = QObject::connect(&socket_, &QWebSocket::textMessageReceived, &loop, [&] {
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    deadline.start(timeoutMs);
    std::optional<json> result;
    while (deadline.isActive()) {
        loop.exec();
        if ((result = take())) break;
    }
    QObject::disconnect(arrived);
    return result;
}

std::optional<json> RealtimeTestClient::waitForChange(const std::string& topic, int timeoutMs) {
    return waitFor([&](const json& f) { return f[2] == topic && f[3] == "postgres_changes"; }, timeoutMs);
}

bool RealtimeTestClient::waitForDisconnect(int timeoutMs) {
    if (!isOpen()) return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&socket_, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    loop.exec();
    return !isOpen();
}

} // namespace zarid::test
