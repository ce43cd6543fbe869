#pragma once
// A small HTTP/1.1 server over QTcpServer: one request at a time per
// connection, Content-Length and chunked bodies, keep-alive and pipelining,
// and a hand-off of WebSocket upgrade requests.
//
// It defends itself: a request head is checked (and may be refused) before
// its body is read, bodies are capped per request and held bytes per client
// and in all, a connection stops being read while its answers pile up, files
// are sent piece by piece as the client reads them, idle and slow
// connections are closed, and connections are capped per client address,
// per account, for WebSockets apart, and in all. A plain request from an
// address beyond its cap is refused as it is accepted, before any socket
// object exists for it.
//
// Threads: connections are accepted (and refused beyond their caps) on a
// thread that does nothing else; each accepted one is then read, parsed and
// written on one of a few I/O threads of its own, taken in turn. The counts
// behind the caps and the body budget are kept here under one lock, so they
// hold whichever threads the connections of one client land on. An upgraded
// socket is moved to the server object's thread before it is handed over.
// Handlers are called on the I/O threads and may answer from any thread.
#include "HttpMessage.hpp"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class QSocketNotifier;
class QThread;
class QTcpSocket;

namespace zarid {

// May be called from any thread, once.
using HttpResponder = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(HttpRequest, HttpResponder)>;

// What to do with a request whose head has arrived: refuse it at once, or
// read a body of at most `maxBodyBytes`.
struct HttpHeadDecision {
    std::optional<HttpResponse> refusal;
    qint64 maxBodyBytes = 1024 * 1024;
    // The subject of the request's verified access token: its connection and
    // its body count against this account instead of the client address.
    std::string account;
    // Served even on a connection taken beyond its address's cap (sign-in:
    // what a client needs to get the session that lifts it off that cap).
    bool admitBeyondAddressCap = false;
    // Does no work (a liveness probe): the connection counts as waiting for
    // its client since its last other request, however often it asks this.
    bool probe = false;
};
using HttpHeadCheck = std::function<HttpHeadDecision(const HttpRequest& head)>;
// Takes over the socket of an upgrade request; its head has been read from the socket.
// Called on the thread of the server object, which the socket then belongs to.
using WebSocketHandOver = std::function<void(QTcpSocket* socket, const HttpRequest& head)>;

struct HttpLimits {
    int idleTimeoutMs = 60'000;      // no request on a kept-alive connection; answers not read
    int requestTimeoutMs = 10'000;   // a request head must arrive within this; a body must not stall longer
    int connectionsPerAddress = 64;  // anonymous HTTP connections of one client address
    int connectionsPerAccount = 64;  // connections whose requests carry one account's token
    int socketsPerAddress = 64;      // WebSockets of one client address, counted apart
    int connections = 0;             // in all; 0: derived from the open-file limit
    // Of those, anonymous HTTP connections (of addresses, and beyond their
    // caps) hold at most this share in percent: the rest stays for sign-ins,
    // signed-in sessions and WebSockets.
    int anonymousSharePercent = 75;
    // And connections whose requests carry an account's token at most this
    // share (beyond it, or at the process's cap, an idle one of the account
    // holding the most is closed to make room); WebSockets at most this one.
    int signedInSharePercent = 75;
    int socketSharePercent = 50;
    qint64 pendingOutputBytes = 1024 * 1024; // unread answers beyond this stop the reading of requests and files
    qint64 bufferedBodyBytes = 256 * 1024 * 1024; // request bodies held at once, all connections together
    qint64 bodyBytesPerClient = 64 * 1024 * 1024;  // of those, by one account or one anonymous address
    qint64 minBodyBytesPerSecond = 32 * 1024;      // a body's average rate once the request time-out has passed
};

class HttpConnection;
class HttpIoThread;

// How soon a connection is closed to make room for a newer one of its
// address (or account), or for any newer one when the process is at its cap
// or its kind at its share (the lower first): its answers not
// read (the oldest first), its request head unfinished or none sent, idle
// (kept alive between requests, once without a request for a second; these
// two the one in that state longest first; liveness probes are no use of a
// connection: one that only sends those is idle since it last did
// anything else); never while a request of it is under way, a stream is
// being read or it closes after its answer.
enum class EvictRank { NotReading = 1, Unfinished = 2, Idle = 3, Never = 4 };

class HttpServer : public QObject {
    Q_OBJECT
public:
    // `ioThreads` threads read and write the connections (0: one per core, 2 to 6).
    explicit HttpServer(HttpHandler handler, QObject* parent = nullptr, int ioThreads = 0);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    // Stops listening and ends every connection and the I/O threads; answers
    // given after this are dropped. Call it before what the handler uses goes.
    void close();
    quint16 port() const;
    QString errorString() const;

    // Set before listen(): upgrade requests to this path are handed over.
    void setWebSocketHandOver(const std::string& path, WebSocketHandOver handOver);
    // Set before listen(): the largest body of a request the head check lets through (the default check).
    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes_ = bytes; }
    // Set before listen(); called on the I/O threads (and on the server object's).
    void setHeadCheck(HttpHeadCheck check) { headCheck_ = std::move(check); }
    // From any thread, at any time.
    void setLimits(const HttpLimits& limits);
    HttpLimits limits() const;
    int openConnections() const;
    qint64 bufferedBodyBytes() const;
    int ioThreads() const { return static_cast<int>(io_.size()); }

    // What the books count now, for tests: connections taken since the
    // start, open sockets, those counting against the process's cap, of
    // those the anonymous ones, and the open sockets per slot ("address:…",
    // "beyond:…", "signin:…", "account:…", "socket:…").
    struct Books {
        quint64 accepted = 0;
        int open = 0;
        int counted = 0;
        int anonymous = 0;
        int signedIn = 0;
        int sockets = 0;
        std::map<std::string, int> bySlot;
    };
    Books books() const;
    // For tests: the connections of these client addresses are not read, as
    // if their I/O threads had no time for them, until a call without them;
    // what their clients send waits. Everything else goes on: connections are
    // accepted, counted, closed to make room and answered. With `closing`,
    // their closing to make room waits as well, and follows their reading of
    // what waited once they are released.
    void holdReading(std::set<std::string> addresses, bool closing = false);

private:
    // On the accepting thread: takes up to a few waiting connections per
    // turn, however fast clients reconnect.
    void acceptSome();
    // Ends the accepting thread, if there is one; returns once it has ended.
    void stopAccepting();
    void onIncoming(int descriptor);
    // True when the request already waiting on `descriptor` is one that a
    // connection beyond its address's cap is refused anyway.
    bool refusedBeyondCap(int descriptor) const;
    // True when a whole request head is waiting on `descriptor` (or its first 8 KiB hold one).
    static bool headWaiting(int descriptor);
    // Request body bytes held for `client` (an account or an address key).
    bool reserveBody(const std::string& client, qint64 bytes);
    void releaseBody(const std::string& client, qint64 bytes);
    // Counts connection `id` under `slot` ("" for none) instead of its current
    // one; false, leaving it where it was, when that slot is full.
    bool moveSlot(quint64 id, const std::string& slot, int cap);
    // Counts connection `id` against account slot `slot` (see moveSlot),
    // first closing an idle connection to make room where the account, or
    // signed-in connections in all, are at their caps.
    bool admitSignedIn(quint64 id, const std::string& slot, int cap);
    // The connection's socket is gone: it counts nowhere any more.
    void forget(quint64 id);
    // Connection `id` was refused and closes at once: from now on it counts
    // nowhere (its socket is still open for a moment).
    void giveUp(quint64 id);
    // Connection `id` takes up the request whose head it has read: from now
    // on it is not closed to make room (until setEvictRank says otherwise).
    // False when it already was: the books count it nowhere, and its request
    // is refused. The check and the change are one step under the lock, so
    // the accepting thread never gives away the place of a request under way.
    bool takeUp(quint64 id);
    // Whether (and how soon) connection `id` may be closed to make room for its address (see evictIdle).
    // `used`: it has just answered a request other than a probe.
    void setEvictRank(quint64 id, EvictRank rank, bool used);
    // The following four with mutex_ held.
    bool moveSlotLocked(quint64 id, const std::string& slot, int cap);
    int slotCount(const std::string& slot) const;
    // Closes the connection counted in `slot` (an anonymous one's) that
    // waits for nothing but its client, by rank, the one in its rank longest
    // first; false when there is none.
    bool evictIdle(const std::string& slot);
    // The same among the anonymous connections of every address.
    bool evictAnyIdle();
    // The same among signed-in connections: one of the account that holds
    // the most connections (its excess first).
    bool evictSignedIn();
    bool evictFirst(const std::set<std::tuple<EvictRank, quint64, quint64>>& candidates);
    int anonymousCap() const;
    int signedInCap() const;
    int socketCap() const;
    void forgetLocked(quint64 id);
    // Takes open connection `id` off its slot and the process's count.
    void uncountLocked(quint64 id);
    // Keeps evictable_ in step with the connection's rank and slot.
    void indexEvictable(quint64 id);
    bool readingHeld(const QString& address) const;
    bool closingHeld(const QString& address) const;
    // Runs on the server object's thread.
    void handOver(QTcpSocket* socket, const HttpRequest& head);

    QTcpServer tcp_;                  // listens; connections are taken by acceptor_
    // The thread that takes connections and refuses those beyond their caps,
    // with nothing else to do; acceptor_ lives there, under acceptHome_.
    std::unique_ptr<QThread> acceptThread_;
    std::unique_ptr<QObject> acceptHome_;
    QSocketNotifier* acceptor_ = nullptr;
    HttpHandler handler_;
    HttpHeadCheck headCheck_;
    std::string webSocketPath_;
    WebSocketHandOver webSocketHandOver_;
    qint64 maxBodyBytes_ = 1024 * 1024;
    std::vector<std::unique_ptr<HttpIoThread>> io_;
    std::size_t nextIo_ = 0;

    // The books, shared by the I/O threads.
    struct Open {
        HttpIoThread* io = nullptr;
        std::string address;
        std::string slot;       // "address:…", "beyond:…", "signin:…", "account:…", "socket:…" or ""
        EvictRank rank = EvictRank::Never;
        quint64 order = 0;      // when it took that rank, as a count of changes
        std::chrono::steady_clock::time_point since; // and as a time
        quint64 usedOrder = 0;  // when it was last used (accepted, or a request other than a probe answered)
        std::chrono::steady_clock::time_point usedSince; // and as a time
        bool counted = true;    // counts against the process's cap (not once it is being closed to make room)
        std::string indexed;    // the slot it is listed under in evictable_, "" for none
        std::tuple<EvictRank, quint64, quint64> indexedAs; // and as what
    };
    mutable std::mutex mutex_;
    HttpLimits limits_;
    int maxConnections_ = 1000;
    int open_ = 0;
    int counted_ = 0;       // open ones counting against the cap: not those being closed to make room
    int anonymous_ = 0;     // of those, in slots of addresses or beyond their caps
    int signedIn_ = 0;      // in accounts' slots
    int sockets_ = 0;       // WebSockets
    qint64 bufferedBody_ = 0;
    std::map<std::string, qint64> bodyBytesByClient_;
    quint64 nextId_ = 1;
    std::map<quint64, Open> openById_;      // each open socket, by id: oldest first
    std::map<std::string, int> slots_;         // open sockets per slot
    // Per slot of anonymous connections (an address's, beyond its cap, its
    // sign-ins), the evictable ones by rank, then by how long they have had
    // it: a full address is looked up here as each connection arrives.
    using Evictable = std::tuple<EvictRank, quint64, quint64>; // rank, order within it, id
    std::map<std::string, std::set<Evictable>> evictable_;
    std::set<Evictable> evictableAll_; // all of those together
    quint64 nextChange_ = 1;
    std::set<std::string> readingHeld_; // see holdReading
    bool closingHeld_ = false;
    std::atomic<bool> holdingReads_{false};
    friend class HttpConnection;
    friend HttpIoThread;
};

} // namespace zarid
