/*
 * Runs one web socket shared by all realtime channels and turns its frames into join results and
 * row-change callbacks. Subscribing marks a channel as wanted and opens the socket if needed; once
 * connected, each wanted channel sends its join, and the matching reply settles the promise the
 * subscriber waits on. Incoming text is routed by topic, then by the ids the server gave the
 * channel's listeners. The wish to be joined outlives a dropped connection, so reconnecting
 * repeats the joins from the stored bindings and the latest token. Sign-out clears that wish
 * before closing the socket, which keeps the close from starting a reconnect.
 */
#include "backend/services/RealtimeClient.hpp"

#include <QNetworkInformation>
#include <QPromise>
#include <QWebSocket>

#include "backend/BackendError.hpp"
#include "backend/services/BackendClient.hpp"
#include "backend/services/FutureSupport.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

using Json = nlohmann::json;
constexpr const char* kRealtimeClientCategory = "Realtime";

// A heartbeat belongs to no channel and passes no joinRef; channel frames pass the ref of their
// current join.
PhoenixMessage frame(const std::optional<QString>& joinRef, const QString& ref, const QString& topic, const char* event,
                     Json payload) {
    PhoenixMessage m;
    if (joinRef) m.joinRef = joinRef->toStdString();
    m.ref = ref.toStdString();
    m.topic = topic.toStdString();
    m.event = event;
    m.payload = std::move(payload);
    return m;
}

} // namespace

RealtimeChannel::RealtimeChannel(RealtimeClient& client, QString topic) : client_(client), topic_(std::move(topic)) {
    joinTimer_.setSingleShot(true);
    connect(&joinTimer_, &QTimer::timeout, this, [this] {
        if (state_ != State::joining) return;
        if (joinPromise_) {
            // The member is cleared before the rejection because a continuation may run inside it
            // and subscribe again, which has to create a new promise instead of getting this one
            // back. The same order is used wherever a join promise is settled. wantJoined_ stays
            // set here, so a late positive reply still joins the channel.
            auto p = joinPromise_;
            joinPromise_.reset();
            reject(p, std::make_exception_ptr(BackendError::network("The realtime channel did not answer in time.")));
        }
    });
}

// The position in bindings_ matters: the join lists the bindings in this order and the reply's ids
// are matched by index. A listener added after a join reaches the server with the next join.
void RealtimeChannel::onPostgresChanges(const QString& event, const QString& schema, const QString& table,
                                        const QString& filter, ChangeHandler handler) {
    bindings_.push_back({event, schema, table, filter, std::move(handler), std::nullopt});
}

QFuture<void> RealtimeChannel::subscribe() {
    if (state_ == State::joined) return readyFuture();
    // A second call during a pending join shares the same future instead of sending another join.
    if (joinPromise_) return joinPromise_->future();
    // Must be set before connecting, since onConnected sends joins just for the channels that want
    // one.
    wantJoined_ = true;
    joinPromise_ = makePromise<void>();
    // Taken before connecting, because the failure path of connectSocket clears joinPromise_.
    QFuture<void> future = joinPromise_->future();
    joinTimer_.start(RealtimeClient::kTimeoutMs);
    if (client_.isConnected()) client_.sendJoin(this);
    else client_.connectSocket();
    return future;
}

RealtimeClient::RealtimeClient(BackendClient& client) : client_(client) {
    heartbeatTimer_.setInterval(kHeartbeatMs);
    connect(&heartbeatTimer_, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &RealtimeClient::connectSocket);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(kIdleDisconnectMs);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        if (channels_.empty()) disconnectSocket();
    });
    connect(&client_.auth(), &AuthClient::authEvent, this, &RealtimeClient::onAuthEvent);
    // instance() is null until a backend is loaded. Where none can be loaded, reconnecting relies
    // on the timer alone.
    if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend()) {
        if (auto* info = QNetworkInformation::instance()) {
            connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
                if (r == QNetworkInformation::Reachability::Online && !connected_ && !connecting_) {
                    for (const auto& c : channels_)
                        if (c->wantJoined_) {
                            // The network is back, so the count restarts and further failures get
                            // the quick delay again. One wanted channel is enough, as a single
                            // socket serves them all. A reconnect timer still running does no
                            // harm: connectSocket returns when an attempt is under way or has
                            // succeeded.
                            attempts_ = 0;
                            connectSocket();
                            break;
                        }
                }
            });
        }
    }
}

RealtimeClient::~RealtimeClient() {
    if (socket_) {
        // Detached first, so that the abort cannot call onDisconnected on a client that is being
        // destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
    for (auto& c : channels_)
        if (c->joinPromise_) {
            // Destroying an unfinished QPromise would cancel its future; finishing it completes
            // the waiters instead.
            c->joinPromise_->finish();
            c->joinPromise_.reset();
        }
}

// The reconnect delays apply from the next scheduled attempt; reconnectMs also sets the wait
// before a rejoin after phx_error.
void RealtimeClient::setTimings(int reconnectMs, int slowReconnectMs, int heartbeatMs) {
    reconnectMs_ = reconnectMs;
    slowReconnectMs_ = slowReconnectMs;
    heartbeatTimer_.setInterval(heartbeatMs);
}

// The client owns the channel, and the pointer stays valid until removeChannel, even when the
// vector grows. Each call makes a new channel, also for a name already in use. Stopping the idle
// timer keeps the socket open for it.
RealtimeChannel* RealtimeClient::channel(const QString& name) {
    idleTimer_.stop();
    channels_.push_back(std::unique_ptr<RealtimeChannel>(new RealtimeChannel(*this, "realtime:" + name)));
    return channels_.back().get();
}

std::vector<RealtimeChannel*> RealtimeClient::channels() const {
    std::vector<RealtimeChannel*> out;
    for (const auto& c : channels_) out.push_back(c.get());
    return out;
}

bool RealtimeClient::isConnected() const { return connected_; }

QFuture<void> RealtimeClient::removeChannel(RealtimeChannel* channel) {
    // Compared by address alone, so a pointer that was already removed is not dereferenced and the
    // call resolves at once.
    const auto it = std::find_if(channels_.begin(), channels_.end(), [channel](const auto& c) { return c.get() == channel; });
    if (it == channels_.end()) return readyFuture();
    std::unique_ptr<RealtimeChannel> owned = std::move(*it);
    channels_.erase(it);
    owned->wantJoined_ = false;
    if (owned->joinPromise_) {
        auto p = owned->joinPromise_;
        owned->joinPromise_.reset();
        reject(p, std::make_exception_ptr(BackendError::network("The realtime channel was removed.")));
    }
    if (connected_ && owned->state_ == RealtimeChannel::State::joined)
        send(frame(owned->joinRef_, nextRef(), owned->topic_, "phx_leave", Json::object()));
    // Deleted from the event loop, because this can be called from a change handler or signal
    // while onMessage is still using the channel.
    owned.release()->deleteLater();
    if (channels_.empty()) idleTimer_.start();
    return readyFuture();
}

// One counter serves all frames and is not reset on reconnect, so a reply to an older join or beat
// does not match a newer one.
QString RealtimeClient::nextRef() { return QString::number(++ref_); }

// Frames are dropped while disconnected, not queued. A join lost this way is sent again by
// onConnected.
void RealtimeClient::send(const PhoenixMessage& message) {
    if (socket_ && connected_) socket_->sendTextMessage(QString::fromStdString(message.encode()));
}

void RealtimeClient::connectSocket() {
    if (connected_ || connecting_) return;
    // Set before the session is asked for, as that answer comes later and a second call in between
    // must not open the socket twice. Cleared on connect, on disconnect or when no session is
    // obtained.
    connecting_ = true;
    client_.auth()
        .session()
        .then(this,
              [this](const AuthSession& session) {
                  token_ = session.accessToken;
                  QString base = client_.config().baseText();
                  // Replaces just the scheme: in a base starting with "https" the colon is at
                  // index 5, so those five letters become "wss" and the rest stays. Any other
                  // scheme becomes "ws".
                  base.replace(0, base.indexOf(':'), base.startsWith("https") ? "wss" : "ws");
                  const QUrl url(base + "/realtime/v1/websocket?apikey=" +
                                 QString::fromLatin1(QUrl::toPercentEncoding(client_.config().publishableKey)) +
                                 "&vsn=2.0.0");
                  // The socket is created once and reopened on later attempts; connecting its
                  // signals again each time would run every slot several times per signal.
                  if (!socket_) {
                      socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
                      connect(socket_, &QWebSocket::connected, this, &RealtimeClient::onConnected);
                      connect(socket_, &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
                      connect(socket_, &QWebSocket::textMessageReceived, this, &RealtimeClient::onMessage);
                  }
                  socket_->open(url);
              })
        .onFailed(this, [this] {
            connecting_ = false;
            // Nobody is signed in: the waiting channels fail.
            for (auto& c : channels_)
                if (c->joinPromise_) {
                    // Only channels with a pending promise give up. One that had joined before
                    // holds none and keeps wantJoined_, so a returning network or another
                    // subscription can bring it back.
                    auto p = c->joinPromise_;
                    c->joinPromise_.reset();
                    c->wantJoined_ = false;
                    reject(p, std::make_exception_ptr(BackendError::noSession()));
                }
        });
}

// Closing leads to onDisconnected, which reconnects if any channel is still wanted. Callers
// therefore make sure none is: the idle timer checks for an empty list, and sign-out clears
// wantJoined_ first.
void RealtimeClient::disconnectSocket() {
    reconnectTimer_.stop();
    heartbeatTimer_.stop();
    if (socket_) socket_->close();
}

void RealtimeClient::onConnected() {
    connecting_ = false;
    connected_ = true;
    attempts_ = 0;
    // A beat left unanswered on the previous connection must not make the first beat abort this
    // one.
    pendingHeartbeat_.reset();
    heartbeatTimer_.start();
    emit connectedChanged(true);
    for (auto& c : channels_)
        if (c->wantJoined_) sendJoin(c.get());
}

void RealtimeClient::onDisconnected() {
    // Remembered so that an attempt that never connected does not emit connectedChanged(false).
    const bool was = connected_;
    connected_ = false;
    connecting_ = false;
    heartbeatTimer_.stop();
    bool wanted = false;
    for (auto& c : channels_) {
        // A joined channel goes back to joining, so nothing treats it as live until the server
        // answers the new join.
        if (c->state_ != RealtimeChannel::State::closed) c->state_ = RealtimeChannel::State::joining;
        wanted = wanted || c->wantJoined_;
    }
    if (was) emit connectedChanged(false);
    if (wanted) scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
    ++attempts_;
    // With the default values, attempts 1 to 5 wait 7 s each and the sixth and later ones 60 s. A
    // successful connection resets the count.
    const int delay = attempts_ <= kMaxQuickAttempts ? reconnectMs_ : slowReconnectMs_;
    log::info(kRealtimeClientCategory, "Realtime connection lost; trying again in " + std::to_string(delay / 1000) + " s.");
    reconnectTimer_.start(delay);
}

void RealtimeClient::sendJoin(RealtimeChannel* channel) {
    channel->state_ = RealtimeChannel::State::joining;
    // A new ref for each join, also used as the frame's own ref. The reply repeats it, which is
    // how onMessage tells the answer to this join from other replies.
    channel->joinRef_ = nextRef();
    Json changes = Json::array();
    for (const auto& b : channel->bindings_) {
        Json entry{{"event", b.event.toStdString()}, {"schema", b.schema.toStdString()}, {"table", b.table.toStdString()}};
        if (!b.filter.isEmpty()) entry["filter"] = b.filter.toStdString();
        changes.push_back(entry);
    }
    Json payload{{"config",
                  {{"broadcast", {{"ack", false}, {"self", false}}},
                   {"presence", {{"key", ""}}},
                   {"postgres_changes", changes},
                   {"private", false}}},
                 {"access_token", token_.toStdString()}};
    send(frame(channel->joinRef_, channel->joinRef_, channel->topic_, "phx_join", payload));
}

void RealtimeClient::sendHeartbeat() {
    // A beat sent at 25 s and still pending at 50 s counts as a dead connection. Abort is used
    // because a close would wait for a handshake with a peer that no longer answers.
    if (pendingHeartbeat_) {
        // The last beat was never answered: the connection is gone.
        pendingHeartbeat_.reset();
        if (socket_) socket_->abort();
        return;
    }
    const QString ref = nextRef();
    pendingHeartbeat_ = ref;
    send(frame(std::nullopt, ref, "phoenix", "heartbeat", Json::object()));
}

void RealtimeClient::pushToken(const QString& token) {
    // Stored even if no channel is joined, because the next join sends it.
    token_ = token;
    for (auto& c : channels_)
        if (c->state_ == RealtimeChannel::State::joined)
            send(frame(c->joinRef_, nextRef(), c->topic_, "access_token", {{"access_token", token.toStdString()}}));
}

void RealtimeClient::onAuthEvent(AuthChangeEvent event) {
    switch (event) {
    case AuthChangeEvent::tokenRefreshed:
    case AuthChangeEvent::signedIn:
    case AuthChangeEvent::userUpdated:
    case AuthChangeEvent::passwordRecovery:
        // Several events can carry the same token; comparing avoids sending it again.
        if (auto s = client_.auth().currentSession(); s && s->accessToken != token_) pushToken(s->accessToken);
        break;
    case AuthChangeEvent::signedOut:
        // The session is gone: every channel stops.
        for (auto& c : channels_) {
            c->wantJoined_ = false;
            c->state_ = RealtimeChannel::State::closed;
            if (c->joinPromise_) {
                auto p = c->joinPromise_;
                c->joinPromise_.reset();
                reject(p, std::make_exception_ptr(BackendError::noSession()));
            }
        }
        token_.clear();
        disconnectSocket();
        break;
    default:
        break;
    }
}

void RealtimeClient::onMessage(const QString& text) {
    const auto message = PhoenixMessage::decode(text.toStdString());
    if (!message) return;
    if (message->topic == "phoenix") {
        if (message->event == "phx_reply" && pendingHeartbeat_ && message->ref &&
            QString::fromStdString(*message->ref) == *pendingHeartbeat_)
            pendingHeartbeat_.reset();
        return;
    }
    RealtimeChannel* channel = nullptr;
    // Closed channels are skipped, so late frames for them are dropped. If several open channels
    // share a topic, the last one created gets the message.
    for (auto& c : channels_)
        if (c->topic_.toStdString() == message->topic && c->state_ != RealtimeChannel::State::closed) channel = c.get();
    if (!channel) return;

    if (message->event == "phx_reply" && message->ref && QString::fromStdString(*message->ref) == channel->joinRef_) {
        const Json& payload = message->payload;
        const bool ok = payload.value("status", "") == "ok";
        if (!ok) {
            channel->state_ = RealtimeChannel::State::closed;
            std::string reason = "The realtime channel was refused.";
            if (payload.contains("response") && payload["response"].is_object() &&
                payload["response"].value("reason", Json()).is_string())
                reason = payload["response"]["reason"].get<std::string>();
            if (channel->joinPromise_) {
                auto p = channel->joinPromise_;
                channel->joinPromise_.reset();
                reject(p, std::make_exception_ptr(BackendError(BackendError::Kind::http, 0, std::nullopt, reason)));
            } else {
                // Nobody waits on a promise when a rejoin is refused, so the reason goes out as a
                // signal.
                emit channel->errored(QString::fromStdString(reason));
            }
            return;
        }
        if (payload.contains("response") && payload["response"].is_object()) {
            const Json& response = payload["response"];
            if (response.contains("postgres_changes") && response["postgres_changes"].is_array()) {
                const Json& ids = response["postgres_changes"];
                // Ids pair with bindings by position: for two bindings and the ids 11 and 12, the
                // first binding gets 11 and the second 12. The loop stops at the shorter list, and
                // an entry without an integer id leaves its binding as it was.
                for (std::size_t i = 0; i < ids.size() && i < channel->bindings_.size(); ++i)
                    if (ids[i].is_object() && ids[i].contains("id") && ids[i]["id"].is_number_integer())
                        channel->bindings_[i].serverID = ids[i]["id"].get<std::int64_t>();
            }
        }
        channel->state_ = RealtimeChannel::State::joined;
        channel->joinTimer_.stop();
        // Read before the flag is set: the first join gives false and emits no rejoined, every
        // later one gives true. The state is already joined when the waiters and listeners run.
        const bool again = channel->everJoined_;
        channel->everJoined_ = true;
        if (channel->joinPromise_) {
            auto p = channel->joinPromise_;
            channel->joinPromise_.reset();
            resolve(p);
        }
        if (again) emit channel->rejoined();
        return;
    }
    if (message->event == "postgres_changes") {
        const auto change = PostgresChange::decode(message->payload);
        if (!change) return;
        const char* type = change->type == PostgresChange::Type::insert   ? "INSERT"
                           : change->type == PostgresChange::Type::update ? "UPDATE"
                                                                          : "DELETE";
        // Copy the handlers: one may remove the channel.
        std::vector<RealtimeChannel::ChangeHandler> handlers;
        for (const auto& b : channel->bindings_) {
            // When the change names ids, they alone decide. Without ids, table, schema and event
            // are compared, with "*" matching every event type.
            const bool byID = b.serverID && std::find(change->ids.begin(), change->ids.end(), *b.serverID) != change->ids.end();
            const bool byShape = change->ids.empty() && b.table.toStdString() == change->table &&
                                 b.schema.toStdString() == change->schema && (b.event == "*" || b.event == type);
            if (byID || byShape) handlers.push_back(b.handler);
        }
        for (const auto& h : handlers) h(*change);
        return;
    }
    if (message->event == "phx_close" || message->event == "phx_error") {
        // Read before the state is overwritten, so errored is emitted just for a channel that had
        // been joined.
        const bool wasJoined = channel->state_ == RealtimeChannel::State::joined;
        channel->state_ = RealtimeChannel::State::closed;
        if (wasJoined) emit channel->errored(QString::fromStdString(message->event));
        if (channel->wantJoined_ && message->event == "phx_error") {
            // The channel may be deleted or unwanted by the time the delay ends, hence the guard
            // and the second check. If the socket has dropped meanwhile, onConnected does the
            // rejoin. After phx_close no retry is planned here.
            QPointer<RealtimeChannel> guard(channel);
            QTimer::singleShot(reconnectMs_, this, [this, guard] {
                if (guard && guard->wantJoined_ && connected_) sendJoin(guard);
            });
        }
    }
}

} // namespace zarid
