#pragma once
// A small HTTP/1.1 server over QTcpServer: one request at a time per
// connection, Content-Length and chunked bodies, keep-alive and pipelining,
// and a hand-off of WebSocket upgrade requests.
//
// It defends itself: a request head is checked (and may be refused) before
// its body is read, bodies are capped per request, a connection stops being
// read while its answers pile up, idle and slow connections are closed, and
// connections are capped per client address and in all. Everything runs on
// the thread of the server object; handlers may answer from any thread.
#include "HttpMessage.hpp"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <map>
#include <optional>
#include <string>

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
};
using HttpHeadCheck = std::function<HttpHeadDecision(const HttpRequest& head)>;
// Takes over the socket of an upgrade request; its head has been read from the socket.
using WebSocketHandOver = std::function<void(QTcpSocket* socket, const HttpRequest& head)>;

struct HttpLimits {
    int idleTimeoutMs = 60'000;      // no request on a kept-alive connection; answers not read
    int requestTimeoutMs = 10'000;   // a request head must arrive within this; a body must not stall longer
    int connectionsPerAddress = 64;
    int connections = 0;             // in all; 0: derived from the open-file limit
    qint64 pendingOutputBytes = 1024 * 1024; // unread answers beyond this stop the reading of requests
    qint64 bufferedBodyBytes = 256 * 1024 * 1024; // request bodies held at once, all connections together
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

private:
    void onNewConnection();
    void deliver(quint64 connectionId, HttpResponse response);
    bool reserveBody(qint64 bytes);
    void releaseBody(qint64 bytes) { bufferedBody_ -= bytes; }

    QTcpServer tcp_;
    HttpHandler handler_;
    HttpHeadCheck headCheck_;
    std::string webSocketPath_;
    WebSocketHandOver webSocketHandOver_;
    qint64 maxBodyBytes_ = 1024 * 1024;
    HttpLimits limits_;
    int maxConnections_ = 1000;
    int open_ = 0;
    qint64 bufferedBody_ = 0;
    quint64 nextId_ = 1;
    std::map<quint64, HttpConnection*> connections_;
    std::map<QString, int> perAddress_;
    friend class HttpConnection;
};

} // namespace zarid
