#include "RealtimeServer.hpp"

#include "Priority.hpp"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <libpq-fe.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace zarid {

using json = nlohmann::json;

namespace {
constexpr const char* kChangesChannel = "zarid_realtime";
constexpr const char* kSessionsChannel = "zarid_sessions";

// A change's notice: [id, account or null, table, type, primary key, bytes
// logged, short values], or the bare id.
RealtimeHub::Change changeOf(const char* notice) {
    RealtimeHub::Change change;
    auto parsed = notice[0] == '[' ? parseJsonText(notice) : std::nullopt;
    if (!parsed || !parsed->is_array() || parsed->size() < 5 || parsed->size() > 7 || !(*parsed)[0].is_number_integer()) {
        change.id = std::atoll(notice);
        return change;
    }
    const json& fields = *parsed;
    change.id = fields[0].get<long long>();
    if (fields[1].is_string()) change.account = lowerAscii(fields[1].get<std::string>());
    if (fields[2].is_string()) change.table = fields[2].get<std::string>();
    if (fields[3].is_string()) change.type = fields[3].get<std::string>();
    change.key = fields[4].dump();
    if (fields.size() > 5 && fields[5].is_number_integer()) change.bytes = fields[5].get<long long>();
    if (fields.size() > 6 && fields[6].is_object()) change.values = fields[6].dump();
    return change;
}
} // namespace

RealtimeServer::RealtimeServer(BackendContext& context, AuthEndpoints& auth, QObject* parent)
    : QObject(parent), ctx_(context) {
    hub_ = std::make_unique<RealtimeHub>(
        context, auth,
        [this](std::vector<RealtimeHub::Outgoing> frames, RealtimeHub::ClientId answered) {
            // From the hub's threads, under its lock (so in the order of the
            // subscriptions' changes): queued for the delivering thread,
            // which hands them on in that order without the lock.
            std::lock_guard lock(handOverMutex_);
            handOverFrames_ += static_cast<long long>(frames.size());
            handOver_.push_back({std::move(frames), answered});
            handOverReady_.notify_one();
        },
        [this](const std::atomic<bool>& stopping) {
            while (handOverFrames_.load(std::memory_order_relaxed) + writers_->undelivered() > static_cast<long long>(kMaxWaitingFrames) &&
                   !stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [this](RealtimeHub::ClientId client) {
            std::lock_guard lock(outputsMutex_);
            auto found = outputs_.find(client);
            return found != outputs_.end() && found->second->queuedData() >= kBehindFrames;
        });
    connect(&housekeeping_, &QTimer::timeout, this, [this] {
        closeSilentSockets();
        giveBackMemory();
        hub_->tick();
        if (!listener_ || !listener_->connected()) connectListener();
    });
}

RealtimeServer::~RealtimeServer() {
    hub_.reset(); // its thread stops before the sockets go
    {
        std::lock_guard lock(handOverMutex_);
        handOverStopping_ = true;
        handOverReady_.notify_one();
    }
    if (handOverThread_.joinable()) handOverThread_.join();
    for (auto& [id, client] : clients_) {
        if (!client.socket) continue;
        client.socket->disconnect(this);
        client.socket->abort();
    }
    writers_.reset(); // what is still queued is dropped
    {
        std::lock_guard lock(trimMutex_);
        trimStopping_ = true;
        trimAsked_.notify_one();
    }
    if (trimmer_.joinable()) trimmer_.join();
}

bool RealtimeServer::start(std::string* error) {
    handOverThread_ = std::thread([this] { handOver(); });
    if (!hub_->start(error)) return false;
    connectListener();
    if (!listener_ || !listener_->connected()) {
        if (error) *error = "cannot listen for row changes";
        return false;
    }
    housekeeping_.start(1000);
    trimmer_ = std::thread([this] { trimMemory(); });
    return true;
}

void RealtimeServer::connectListener() {
    notifier_.reset();
    listener_ = std::make_unique<PgConnection>(ctx_.settings.database);
    if (!listener_->connect() || !listener_->exec(std::string("LISTEN ") + kChangesChannel).ok ||
        !listener_->exec(std::string("LISTEN ") + kSessionsChannel).ok)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(listener_->socket(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readNotifications(); });
}

// Changes go to the hub's queue of checks and ended sessions to its thread,
// each in the order of their commits. Each check confirms its subscribers'
// sessions in its own snapshot, so a change committed after a logout never
// reaches the ended session.
void RealtimeServer::readNotifications() {
    pg_conn* conn = listener_->raw();
    if (!PQconsumeInput(conn)) {
        notifier_.reset(); // reconnected by the housekeeping timer
        return;
    }
    std::vector<RealtimeHub::Change> changes;
    std::vector<std::string> sessions;
    auto flushChanges = [&] {
        if (!changes.empty()) hub_->changes(std::exchange(changes, {}));
    };
    auto flushSessions = [&] {
        if (!sessions.empty()) hub_->sessionsEnded(std::exchange(sessions, {}));
    };
    while (PGnotify* note = PQnotifies(conn)) {
        if (std::strcmp(note->relname, kSessionsChannel) == 0) {
            flushChanges();
            sessions.push_back(lowerAscii(note->extra));
        } else {
            flushSessions();
            changes.push_back(changeOf(note->extra));
        }
        PQfreemem(note);
    }
    flushChanges();
    flushSessions();
}

void RealtimeServer::dropAllSockets() {
    for (auto& [id, client] : clients_)
        if (client.socket) client.socket->abort();
}

void RealtimeServer::adopt(QTcpSocket* socket, const HttpRequest& request) {
    if (auto refusal = WebSocketConnection::handshakeRefusal(request)) {
        WebSocketConnection::refuse(socket, *refusal);
        return;
    }
    auto* connection = new WebSocketConnection(socket, request, WebSocketConnection::Limits{}, books_, *writers_);
    std::string apikey = request.queryValue("apikey");
    std::string vsn = request.queryValue("vsn");
    if ((!ctx_.settings.publishableKey.empty() && apikey != ctx_.settings.publishableKey) || (!vsn.empty() && vsn != "2.0.0")) {
        connection->close(WebSocketConnection::kPolicyViolation, "invalid apikey or protocol version");
        return;
    }
    RealtimeHub::ClientId id = nextClientId_++;
    Client& client = clients_[id];
    client.socket = connection;
    {
        std::lock_guard lock(outputsMutex_);
        outputs_[id] = connection->output();
    }
    client.lastMessage.start();
    connect(connection, &WebSocketConnection::textMessage, this, [this, id](const QByteArray& text) { onMessage(id, text); });
    // Queued, so that a socket failing while frames are sent is not
    // forgotten in the middle of that loop.
    connect(
        connection, &WebSocketConnection::closed, this,
        [this, id] {
            auto found = clients_.find(id);
            if (found != clients_.end()) {
                found->second.closed = true;
                if (found->second.pending.empty()) clients_.erase(found);
            }
            {
                std::lock_guard lock(outputsMutex_);
                outputs_.erase(id);
            }
            hub_->clientGone(id);
        },
        Qt::QueuedConnection);
}

void RealtimeServer::onMessage(RealtimeHub::ClientId id, const QByteArray& text) {
    auto found = clients_.find(id);
    if (found == clients_.end() || !found->second.socket) return;
    Client& client = found->second;
    client.lastMessage.start();
    if (text.size() <= kSmallMessageBytes) {
        auto frame = parseJsonText(text.toStdString());
        if (!frame || !frame->is_array() || frame->size() != 5 || !(*frame)[2].is_string() || !(*frame)[3].is_string()) {
            // Not a message of this protocol: the client is broken or hostile,
            // and each one it might send costs a turn of this thread.
            client.socket->fail(WebSocketConnection::kInvalidData, "invalid message");
            return;
        }
        if ((*frame)[2] == "phoenix" && (*frame)[3] == "heartbeat") {
            // Answered here, before the frames queued for the socket.
            if (hub_->answerHeartbeats) {
                client.socket->sendText(phoenixFrame(nullptr, (*frame)[1], "phoenix", "phx_reply",
                                                     {{"status", "ok"}, {"response", json::object()}}),
                                        {}, {}, true);
                ++heartbeatsAnswered_;
            }
            return;
        }
        hub_->message(id, std::move(*frame));
    } else {
        // Large messages are read on the hub's thread.
        hub_->message(id, text.toStdString());
    }
    client.pending.push_back(text.size());
    client.pendingBytes += text.size();
    books_->holdInputAnyway(text.size());
    if (client.pending.size() >= kMaxPendingMessages || client.pendingBytes > kMaxPendingBytes) client.socket->setReading(false);
}

// The hub's frames to the sockets' writers, in the order the hub handed
// them over; closes and the answers' bookkeeping to the event loop.
void RealtimeServer::handOver() {
    std::deque<HubBatch> batches;
    for (;;) {
        {
            std::unique_lock lock(handOverMutex_);
            handOverReady_.wait(lock, [this] { return handOverStopping_ || !handOver_.empty(); });
            if (handOverStopping_) return;
            batches.swap(handOver_);
        }
        for (auto& batch : batches) {
            std::vector<WebSocketWriters::Delivery> deliveries;
            deliveries.reserve(batch.frames.size());
            std::vector<RealtimeHub::Outgoing> closings;
            {
                std::lock_guard lock(outputsMutex_);
                for (auto& frame : batch.frames) {
                    if (frame.closeCode) {
                        closings.push_back(std::move(frame));
                        continue;
                    }
                    auto found = outputs_.find(frame.client);
                    if (found == outputs_.end()) continue;
                    deliveries.push_back(
                        {found->second, std::move(frame.text), std::move(frame.shared), std::move(frame.tail), frame.urgent});
                }
            }
            writers_->deliver(std::move(deliveries));
            handOverFrames_.fetch_sub(static_cast<long long>(batch.frames.size()), std::memory_order_relaxed);
            if (closings.empty() && !batch.answered) continue;
            QMetaObject::invokeMethod(
                this, [this, closings = std::move(closings), answered = batch.answered] { onHubAnswered(closings, answered); },
                Qt::QueuedConnection);
        }
        batches.clear();
    }
}

void RealtimeServer::onHubAnswered(const std::vector<RealtimeHub::Outgoing>& closings, RealtimeHub::ClientId answered) {
    for (const auto& closing : closings) {
        auto client = clients_.find(closing.client);
        if (client != clients_.end() && client->second.socket) client->second.socket->fail(closing.closeCode, closing.text.constData());
    }
    auto found = answered ? clients_.find(answered) : clients_.end();
    if (found == clients_.end() || found->second.pending.empty()) return;
    Client& client = found->second;
    // The hub answers a client's messages in the order they came.
    client.pendingBytes -= client.pending.front();
    books_->releaseInput(client.pending.front());
    client.pending.pop_front();
    if (client.closed || !client.socket) {
        if (client.pending.empty()) clients_.erase(found);
        return;
    }
    if (client.pending.size() < kMaxPendingMessages / 2 && client.pendingBytes <= kMaxPendingBytes / 2) client.socket->setReading(true);
}

// After a burst (large messages read, output for many sockets) the freed
// memory stays with the allocator, in pieces other allocations may never
// reuse; handed back, the resident size falls to what is in use.
void RealtimeServer::giveBackMemory() {
    books_->releaseInput(0); // wakes sockets waiting for room there is
    qint64 peak = books_->takePeak();
    if (peak - (books_->input() + books_->output()) <= kTrimAfterBytes) return;
    // On a thread of its own: handing back a large heap took the event loop
    // for a third of a second (heartbeats waited).
    std::lock_guard lock(trimMutex_);
    trimWanted_ = true;
    trimAsked_.notify_one();
}

void RealtimeServer::trimMemory() {
    lowerThisThreadPriority(kBackgroundNiceness);
    std::unique_lock lock(trimMutex_);
    for (;;) {
        trimAsked_.wait(lock, [this] { return trimWanted_ || trimStopping_; });
        if (trimStopping_) return;
        trimWanted_ = false;
        lock.unlock();
        malloc_trim(0);
        lock.lock();
    }
}

// Clients send a heartbeat every 25 s or so: a socket silent for a minute is
// gone or not a client, and is closed; so is one that has fallen behind.
void RealtimeServer::closeSilentSockets() {
    for (auto& [id, client] : clients_) {
        if (!client.socket) continue;
        if (client.lastMessage.hasExpired(kSilenceMs)) client.socket->close(WebSocketConnection::kGoingAway, "no heartbeat");
        else client.socket->closeIfBehind(kStalledMs);
    }
}

} // namespace zarid
