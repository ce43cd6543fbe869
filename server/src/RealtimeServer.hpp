#pragma once
// The realtime feed: a WebSocket endpoint speaking the Phoenix channel
// protocol version 2 (frames [join_ref, ref, topic, event, payload]) that
// delivers row changes of "recipes", "favorites" and "profiles" captured
// by row triggers (LISTEN on "zarid_realtime"), filtered per subscription
// and checked against row-level security as the subscriber.
//
// The event loop keeps the sockets, answers heartbeats and moves frames;
// the subscriptions and every database check live in the RealtimeHub on
// threads of its own. A channel ends with its session: the database
// announces ended sessions (LISTEN on "zarid_sessions").
#include "AuthEndpoints.hpp"
#include "BackendContext.hpp"
#include "RealtimeHub.hpp"
#include "WebSocketConnection.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QSocketNotifier;
class QTcpSocket;

namespace zarid {

class RealtimeServer : public QObject {
    Q_OBJECT
public:
    RealtimeServer(BackendContext& context, AuthEndpoints& auth, QObject* parent = nullptr);
    ~RealtimeServer() override;

    // Opens the notification connection and starts the hub; false with a message on failure.
    bool start(std::string* error);
    // Takes over a socket whose WebSocket upgrade request the HTTP layer has read.
    void adopt(QTcpSocket* socket, const HttpRequest& request);

    // Test hooks: close every socket at once; stop or resume answering heartbeats.
    void dropAllSockets();
    void setAnswerHeartbeats(bool answer) { hub_->answerHeartbeats = answer; }
    // Test hook: what the sockets hold in all, and its caps.
    WebSocketBooks& books() { return *books_; }

private:
    struct Client {
        QPointer<WebSocketConnection> socket; // gone with its socket; the client is forgotten once its messages are answered
        QElapsedTimer lastMessage;
        std::deque<qsizetype> pending; // sizes of the messages handed to the hub and not yet answered (on the books)
        qint64 pendingBytes = 0;
        bool closed = false;
    };
    static constexpr qint64 kSilenceMs = 60'000;
    // A socket with more output waiting than its cap whose client has taken
    // none of it for this long has fallen behind and is closed.
    static constexpr qint64 kStalledMs = 10'000;
    // A client with this many messages, or bytes of them, in the hub's queue
    // is not read until some are done.
    static constexpr std::size_t kMaxPendingMessages = 8;
    static constexpr qint64 kMaxPendingBytes = 2 * 1024 * 1024;
    // Messages up to this size are read here, so that heartbeats are answered at once.
    static constexpr qsizetype kSmallMessageBytes = 4096;
    // When the sockets held this much more at their peak of the last second
    // than they hold now, the freed memory is handed back to the system.
    static constexpr qint64 kTrimAfterBytes = 32 * 1024 * 1024;

    void onMessage(RealtimeHub::ClientId id, const QByteArray& text);
    void onHubFrames(const std::vector<RealtimeHub::Outgoing>& frames, RealtimeHub::ClientId answered);
    // Sends what the hub handed over, a slice per turn of the event loop.
    void sendHubFrames();
    void readNotifications();
    void closeSilentSockets();
    void giveBackMemory();
    void connectListener();

    BackendContext& ctx_;
    std::unique_ptr<PgConnection> listener_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<WebSocketBooks> books_ = std::make_shared<WebSocketBooks>();
    std::map<RealtimeHub::ClientId, Client> clients_;
    RealtimeHub::ClientId nextClientId_ = 1;
    QTimer housekeeping_;
    // The hub's frames on their way to the event loop, in order.
    struct HubBatch {
        std::vector<RealtimeHub::Outgoing> frames;
        RealtimeHub::ClientId answered = 0;
    };
    // A turn of the event loop sends at most this many frames, so that the
    // sockets are read (and heartbeats answered) between slices; beyond
    // kMaxWaitingFrames waiting, no more changes are checked until they are sent.
    // Each socket's frames of a turn go to the kernel in one write (when the
    // loop next polls), and on loopback that write's cost, not its bytes, is
    // most of the sending: with a change going to hundreds of sockets, a
    // turn of a few frames per socket spent half of the event loop in writes.
    static constexpr std::size_t kFramesPerTurn = 4000;
    static constexpr std::size_t kMaxWaitingFrames = 4000;
    std::mutex outboxMutex_;
    std::condition_variable outboxRoom_;
    std::deque<HubBatch> outbox_;
    std::size_t outboxFrames_ = 0;
    bool sendPosted_ = false;
    std::unique_ptr<RealtimeHub> hub_;
};

} // namespace zarid
