#pragma once
// The realtime feed: a WebSocket endpoint speaking the Phoenix channel
// protocol version 2 (frames [join_ref, ref, topic, event, payload]) that
// delivers row changes of "recipes", "favorites" and "profiles" captured
// by row triggers (LISTEN on "zarid_realtime"), filtered per subscription
// and checked against row-level security as the subscriber.
#include "AuthEndpoints.hpp"
#include "BackendContext.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QWebSocket;
class QWebSocketServer;

namespace zarid {

class RealtimeServer : public QObject {
    Q_OBJECT
public:
    RealtimeServer(BackendContext& context, AuthEndpoints& auth, QObject* parent = nullptr);
    ~RealtimeServer() override;

    // Opens the notification connection; false with a message on failure.
    bool start(std::string* error);
    QWebSocketServer* webSocketServer() { return server_.get(); }

    // Test hooks: close every socket at once; stop or resume answering heartbeats.
    void dropAllSockets();
    void setAnswerHeartbeats(bool answer) { answerHeartbeats_ = answer; }

private:
    struct Binding {
        int id = 0;
        std::string table;
        std::string event;  // "*", "INSERT", "UPDATE" or "DELETE"
        std::string filterColumn;
        std::string filterValue;
        std::string filterType; // the column's type
        nlohmann::json echo;    // the configuration as the reply repeats it
    };
    struct Channel {
        std::string topic;
        nlohmann::json joinRef;
        Caller caller;
        std::vector<Binding> bindings;
        long long afterChange = 0; // changes up to this id were committed before the join
    };
    struct Client {
        QWebSocket* socket = nullptr;
        std::map<std::string, Channel> channels; // by topic
        QElapsedTimer lastMessage;
    };
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;
    static constexpr std::size_t kMaxChannelsPerSocket = 100;
    static constexpr qint64 kSilenceMs = 60'000;

    void onNewConnection();
    void onMessage(QWebSocket* socket, const QString& text);
    void handleFrame(Client& client, const nlohmann::json& frame);
    void closeSilentSockets();
    void join(Client& client, const nlohmann::json& joinRef, const nlohmann::json& ref, const std::string& topic,
              const nlohmann::json& payload);
    void send(QWebSocket* socket, const nlohmann::json& joinRef, const nlohmann::json& ref, const std::string& topic,
              const std::string& event, const nlohmann::json& payload);
    void reply(QWebSocket* socket, const nlohmann::json& joinRef, const nlohmann::json& ref, const std::string& topic,
               const std::string& status, const nlohmann::json& response);
    std::optional<Caller> callerFor(const std::string& token);
    void readNotifications();
    void deliver(long long changeId);
    bool visibleTo(const Caller& caller, const std::string& table, const std::string& type, const nlohmann::json& row);
    void expireChannels();
    void connectListener();

    BackendContext& ctx_;
    AuthEndpoints& auth_;
    std::unique_ptr<QWebSocketServer> server_;
    std::unique_ptr<PgConnection> listener_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<QWebSocket*, Client> clients_;
    QTimer housekeeping_;
    int nextBindingId_ = 1;
    bool answerHeartbeats_ = true;
};

} // namespace zarid
