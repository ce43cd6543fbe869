#pragma once
// A small HTTP/1.1 server over QTcpServer: one request at a time per
// connection, Content-Length bodies, keep-alive, and a hand-off of WebSocket
// upgrade requests to a QWebSocketServer.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QTcpSocket;
class QWebSocketServer;

namespace zarid {

struct HttpRequest {
    std::string method;
    std::string path;                 // percent-decoded
    std::string rawPath;              // as sent
    std::vector<std::pair<std::string, std::string>> query; // decoded, in order
    std::map<std::string, std::string> headers;              // lower-case names
    std::string body;

    std::string header(const std::string& lowerName) const;
    // The first query value of a name, or "" when absent.
    std::string queryValue(const std::string& name) const;
    bool hasQuery(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    static HttpResponse json(int status, std::string body);
    static HttpResponse empty(int status);
    void setHeader(const std::string& name, const std::string& value);
};

using HttpResponder = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(const HttpRequest&, HttpResponder)>;

class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler handler, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    // Upgrade requests to this path go to the given WebSocket server.
    void setWebSocketServer(const std::string& path, QWebSocketServer* server);
    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes_ = bytes; }

private:
    void onNewConnection();

    QTcpServer tcp_;
    HttpHandler handler_;
    std::string webSocketPath_;
    QWebSocketServer* webSocketServer_ = nullptr;
    qint64 maxBodyBytes_ = 32 * 1024 * 1024;
    friend class HttpConnection;
};

const char* httpReasonPhrase(int status);
std::string percentDecode(const std::string& text, bool plusAsSpace = false);

} // namespace zarid
