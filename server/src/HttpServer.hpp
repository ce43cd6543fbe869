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
// object exists for it. Everything runs on the thread of the server object;
// handlers may answer from any thread.
#include "HttpMessage.hpp"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QSocketNotifier;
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
};
using HttpHeadCheck = std::function<HttpHeadDecision(const HttpRequest& head)>;
// Takes over the socket of an upgrade request; its head has been read from the socket.
using WebSocketHandOver = std::function<void(QTcpSocket* socket, const HttpRequest& head)>;

struct HttpLimits {
    int idleTimeoutMs = 60'000;      // no request on a kept-alive connection; answers not read
    int requestTimeoutMs = 10'000;   // a request head must arrive within this; a body must not stall longer
    int connectionsPerAddress = 64;  // anonymous HTTP connections of one client address
    int connectionsPerAccount = 64;  // connections whose requests carry one account's token
    int socketsPerAddress = 64;      // WebSockets of one client address, counted apart
    int connections = 0;             // in all; 0: derived from the open-file limit
    qint64 pendingOutputBytes = 1024 * 1024; // unread answers beyond this stop the reading of requests and files
    qint64 bufferedBodyBytes = 256 * 1024 * 1024; // request bodies held at once, all connections together
    qint64 bodyBytesPerClient = 64 * 1024 * 1024;  // of those, by one account or one anonymous address
    qint64 minBodyBytesPerSecond = 32 * 1024;      // a body's average rate once the request time-out has passed
};

class HttpConnection;

class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    // Upgrade requests to this path are handed over.
    void setWebSocketHandOver(const std::string& path, WebSocketHandOver handOver);
    // The largest body of a request the head check lets through (the default check).
    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes_ = bytes; }
    void setHeadCheck(HttpHeadCheck check) { headCheck_ = std::move(check); }
    void setLimits(const HttpLimits& limits);
    HttpLimits limits() const { return limits_; }
    int openConnections() const { return open_; }
    qint64 bufferedBodyBytes() const { return bufferedBody_; }

private:
    // Takes up to a few waiting connections: the event loop turns to the
    // connections it has between batches, however fast clients reconnect.
    void acceptSome();
    void onIncoming(int descriptor);
    // True when the request already waiting on `descriptor` is one that a
    // connection beyond its address's cap is refused anyway.
    bool refusedBeyondCap(int descriptor) const;
    void deliver(quint64 connectionId, HttpResponse response);
    // Request body bytes held for `client` (an account or an address key).
    bool reserveBody(const std::string& client, qint64 bytes);
    void releaseBody(const std::string& client, qint64 bytes);
    // Counts `socket` under `slot` ("" for none) instead of its current one;
    // false, leaving it where it was, when that slot is full.
    bool moveSlot(QObject* socket, const std::string& slot, int cap);
    int slotCount(const std::string& slot) const;
    // Closes the address's oldest connection that has answered and waits
    // for nothing but its client; false when there is none.
    bool evictIdle(const QString& address);

    QTcpServer tcp_;                  // listens; connections are taken by acceptor_
    QSocketNotifier* acceptor_ = nullptr;
    HttpHandler handler_;
    HttpHeadCheck headCheck_;
    std::string webSocketPath_;
    WebSocketHandOver webSocketHandOver_;
    qint64 maxBodyBytes_ = 1024 * 1024;
    HttpLimits limits_;
    int maxConnections_ = 1000;
    int open_ = 0;
    qint64 bufferedBody_ = 0;
    std::map<std::string, qint64> bodyBytesByClient_;
    quint64 nextId_ = 1;
    std::map<quint64, HttpConnection*> connections_; // by id: oldest first
    std::map<std::string, int> slots_;       // open sockets per slot: "address:…", "beyond:…", "account:…", "socket:…"
    std::map<QObject*, std::string> slotOf_; // each open socket's slot
    friend class HttpConnection;
};

} // namespace zarid
