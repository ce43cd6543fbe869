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
#include <thread>
#include <unordered_map>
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
    RealtimeHub& hub() { return *hub_; }
    // Test hook: the heartbeats answered so far.
    long long heartbeatsAnswered() const { return heartbeatsAnswered_; }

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
    void handOver(); // the delivering thread's
    // The closes the hub asked for, and the client whose message it answered.
    void onHubAnswered(const std::vector<RealtimeHub::Outgoing>& closings, RealtimeHub::ClientId answered);
    void readNotifications();
    void closeSilentSockets();
    void giveBackMemory();
    void trimMemory(); // the trimming thread's
    void connectListener();

    BackendContext& ctx_;
    std::unique_ptr<PgConnection> listener_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<WebSocketBooks> books_ = std::make_shared<WebSocketBooks>();
    std::unique_ptr<WebSocketWriters> writers_ = std::make_unique<WebSocketWriters>(kWriterThreads);
    std::map<RealtimeHub::ClientId, Client> clients_;
    long long heartbeatsAnswered_ = 0;
    RealtimeHub::ClientId nextClientId_ = 1;
    QTimer housekeeping_;
    // The hub's frames go, in the order it hands them over (under its
    // lock), to a thread of their own that hands them to the sockets'
    // writers: handing them on (a socket's output looked up for each frame)
    // held the lock the checking threads share. Beyond this many frames on
    // their way (handed over and not yet queued for their sockets), no more
    // changes are checked until they are (they wait in their lanes): this
    // bounds the memory of frames on their way, not the pace of the
    // sending, which each socket's own backlog bounds (kBehindFrames).
    static constexpr std::size_t kMaxWaitingFrames = 64000;
    struct HubBatch {
        std::vector<RealtimeHub::Outgoing> frames;
        RealtimeHub::ClientId answered = 0;
    };
    std::mutex handOverMutex_;
    std::condition_variable handOverReady_;
    std::deque<HubBatch> handOver_;
    bool handOverStopping_ = false;
    std::atomic<long long> handOverFrames_{0};
    std::thread handOverThread_;
    // The threads that hand the hub's frames to the sockets and write their
    // output: the writes, not the frames' making, are most of the sending.
    static constexpr int kWriterThreads = 4;
    // A socket with this many change frames queued and not yet written has
    // fallen too far behind: its channels are told (phx_error) rather than
    // sent more. (The hub asks from its threads: the outputs of the clients
    // are kept apart, under a lock of their own.) A check hands up to 128
    // changes to each follower at once and four checks run together, so a
    // socket whose client reads everything may hold 512 for a moment: told
    // at 512, each of 400 subscribers reading a flood of 200 accounts was
    // told within seconds, though none of them was behind.
    static constexpr std::size_t kBehindFrames = 2048;
    std::mutex outputsMutex_;
    std::unordered_map<RealtimeHub::ClientId, std::shared_ptr<WebSocketOutput>> outputs_;
    // Freed memory is handed back on a thread of its own.
    std::mutex trimMutex_;
    std::condition_variable trimAsked_;
    bool trimWanted_ = false, trimStopping_ = false;
    std::thread trimmer_;
    std::unique_ptr<RealtimeHub> hub_;
};

} // namespace zarid
