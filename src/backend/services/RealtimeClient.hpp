#pragma once
// The realtime socket (Phoenix channels 2.0.0) and its channels of row
// changes. Connects on the first subscription with the session's token,
// beats every 25 s, reconnects 7 s after a drop (five times), then every
// 60 s and whenever the network returns; joined channels rejoin and say so.
// Each refreshed token is pushed to the joined channels; signing out closes
// every channel. The socket closes 50 s after the last channel is removed.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/RealtimeMessage.hpp"
#include "backend/services/AuthClient.hpp"

class QWebSocket;

namespace zarid {

class BackendClient;

class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { closed, joining, joined, leaving };
    using ChangeHandler = std::function<void(const PostgresChange&)>;

    const QString& topic() const { return topic_; } // "realtime:<name>"
    State state() const { return state_; }

    // Registers a listener for row changes before subscribing. `event` is
    // "*", "INSERT", "UPDATE" or "DELETE"; `filter` is "column=eq.value" or
    // empty. Changes arrive on the channel's thread in order.
    void onPostgresChanges(const QString& event, const QString& schema, const QString& table, const QString& filter,
                           ChangeHandler handler);
    // Joins the channel; fails with BackendError when the server refuses or
    // does not answer within 10 s.
    QFuture<void> subscribe();

signals:
    // The channel joined again after the socket came back.
    void rejoined();
    // The server closed the channel or refused it after it had joined.
    void errored(const QString& message);

private:
    friend class RealtimeClient;
    RealtimeChannel(class RealtimeClient& client, QString topic);

    struct Binding {
        QString event, schema, table, filter;
        ChangeHandler handler;
        std::optional<std::int64_t> serverID;
    };

    class RealtimeClient& client_;
    QString topic_;
    State state_ = State::closed;
    bool wantJoined_ = false;
    bool everJoined_ = false;
    QString joinRef_;
    std::vector<Binding> bindings_;
    std::shared_ptr<class QPromise<void>> joinPromise_;
    QTimer joinTimer_;
};

class RealtimeClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kHeartbeatMs = 25000;
    static constexpr int kReconnectMs = 7000;
    static constexpr int kMaxQuickAttempts = 5;
    static constexpr int kSlowReconnectMs = 60000;
    static constexpr int kTimeoutMs = 10000;
    static constexpr int kIdleDisconnectMs = 50000;

    explicit RealtimeClient(BackendClient& client);
    ~RealtimeClient() override;

    // A new channel "realtime:<name>" with default options.
    RealtimeChannel* channel(const QString& name);
    // Leaves and forgets the channel; resolves once it is gone.
    QFuture<void> removeChannel(RealtimeChannel* channel);
    std::vector<RealtimeChannel*> channels() const;
    bool isConnected() const;

    // Timings for tests (milliseconds).
    void setTimings(int reconnectMs, int slowReconnectMs, int heartbeatMs);

signals:
    void connectedChanged(bool connected);

private:
    friend class RealtimeChannel;
    void connectSocket();
    void disconnectSocket();
    void onConnected();
    void onDisconnected();
    void onMessage(const QString& text);
    void sendJoin(RealtimeChannel* channel);
    void sendHeartbeat();
    void pushToken(const QString& token);
    void scheduleReconnect();
    void send(const PhoenixMessage& message);
    QString nextRef();
    void onAuthEvent(AuthChangeEvent event);

    BackendClient& client_;
    QWebSocket* socket_ = nullptr;
    bool connected_ = false;
    bool connecting_ = false;
    int attempts_ = 0;
    std::uint64_t ref_ = 0;
    std::optional<QString> pendingHeartbeat_;
    std::vector<std::unique_ptr<RealtimeChannel>> channels_;
    QTimer heartbeatTimer_;
    QTimer reconnectTimer_;
    QTimer idleTimer_;
    int reconnectMs_ = kReconnectMs;
    int slowReconnectMs_ = kSlowReconnectMs;
    QString token_;
};

} // namespace zarid
