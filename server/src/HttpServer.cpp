#include "HttpServer.hpp"

#include <QPointer>
#include <QTcpSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace zarid {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentDecode(const std::string& text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        if (c == '+' && plusAsSpace) {
            out.push_back(' ');
            continue;
        }
        out.push_back(c);
    }
    return out;
}

std::string HttpRequest::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

std::string HttpRequest::queryValue(const std::string& name) const {
    for (const auto& [key, value] : query)
        if (key == name) return value;
    return {};
}

bool HttpRequest::hasQuery(const std::string& name) const {
    return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == name; });
}

HttpResponse HttpResponse::json(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::empty(int status) {
    HttpResponse response;
    response.status = status;
    return response;
}

void HttpResponse::setHeader(const std::string& name, const std::string& value) {
    auto key = lower(name);
    for (auto& [n, v] : headers) {
        if (lower(n) == key) {
            v = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

const char* httpReasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 302: return "Found";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One client connection: reads a request head (peeked, so that an upgrade
// request can be handed over untouched), then its body, answers, repeats.
class HttpConnection : public QObject {
public:
    HttpConnection(HttpServer* server, QTcpSocket* socket) : QObject(socket), server_(server), socket_(socket) {
        connect(socket_, &QTcpSocket::readyRead, this, [this] { onReadable(); });
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    }

private:
    void onReadable() {
        if (busy_) return;
        if (!haveHead_) {
            QByteArray peeked = socket_->peek(std::min<qint64>(socket_->bytesAvailable(), kMaxHeaderBytes + 4));
            int end = peeked.indexOf("\r\n\r\n");
            if (end < 0) {
                if (peeked.size() > kMaxHeaderBytes) fail(431);
                return;
            }
            if (!parseHead(peeked.left(end))) {
                fail(400);
                return;
            }
            if (isUpgrade()) {
                handOver();
                return;
            }
            socket_->read(end + 4);
            haveHead_ = true;
            if (remaining_ > server_->maxBodyBytes_) {
                fail(413);
                return;
            }
        }
        if (remaining_ > 0) {
            QByteArray chunk = socket_->read(remaining_);
            request_.body.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            remaining_ -= chunk.size();
            if (remaining_ > 0) return;
        }
        dispatch();
    }

    bool parseHead(const QByteArray& head) {
        request_ = HttpRequest{};
        remaining_ = 0;
        std::string text(head.constData(), static_cast<std::size_t>(head.size()));
        std::size_t lineEnd = text.find("\r\n");
        std::string requestLine = text.substr(0, lineEnd);
        auto sp1 = requestLine.find(' ');
        auto sp2 = requestLine.rfind(' ');
        if (sp1 == std::string::npos || sp2 == sp1) return false;
        request_.method = requestLine.substr(0, sp1);
        std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        if (requestLine.compare(sp2 + 1, 7, "HTTP/1.") != 0) return false;
        auto qmark = target.find('?');
        request_.rawPath = target.substr(0, qmark);
        request_.path = percentDecode(request_.rawPath);
        if (qmark != std::string::npos) {
            std::string query = target.substr(qmark + 1);
            std::size_t pos = 0;
            while (pos <= query.size()) {
                auto amp = query.find('&', pos);
                std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
                if (!pair.empty()) {
                    auto eq = pair.find('=');
                    std::string key = percentDecode(pair.substr(0, eq), true);
                    std::string value = eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1), false);
                    request_.query.emplace_back(std::move(key), std::move(value));
                }
                if (amp == std::string::npos) break;
                pos = amp + 1;
            }
        }
        std::size_t pos = lineEnd == std::string::npos ? text.size() : lineEnd + 2;
        while (pos < text.size()) {
            auto next = text.find("\r\n", pos);
            std::string line = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
            pos = next == std::string::npos ? text.size() : next + 2;
            auto colon = line.find(':');
            if (colon == std::string::npos) return false;
            std::string name = lower(trim(line.substr(0, colon)));
            std::string value = trim(line.substr(colon + 1));
            auto [it, inserted] = request_.headers.emplace(name, value);
            if (!inserted) it->second += ", " + value;
        }
        if (!request_.header("transfer-encoding").empty()) return false;
        std::string length = request_.header("content-length");
        if (!length.empty()) {
            long long value = -1;
            auto [ptr, ec] = std::from_chars(length.data(), length.data() + length.size(), value);
            if (ec != std::errc() || ptr != length.data() + length.size() || value < 0) return false;
            remaining_ = value;
        }
        return true;
    }

    bool isUpgrade() const {
        return server_->webSocketServer_ && lower(request_.header("upgrade")) == "websocket" &&
               request_.path == server_->webSocketPath_ && request_.method == "GET";
    }

    void handOver() {
        disconnect(socket_, nullptr, this, nullptr);
        server_->webSocketServer_->handleConnection(socket_);
        deleteLater();
    }

    void dispatch() {
        busy_ = true;
        haveHead_ = false;
        bool keepAlive = lower(request_.header("connection")) != "close";
        QPointer<HttpConnection> self(this);
        server_->handler_(request_, [self, keepAlive](HttpResponse response) {
            if (!self) return;
            self->send(response, keepAlive);
        });
    }

    void send(const HttpResponse& response, bool keepAlive) {
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + httpReasonPhrase(response.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : response.headers) {
            if (lower(name) == "content-length") hasLength = true;
            head += name + ": " + value + "\r\n";
        }
        if (!hasLength) head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        socket_->write(head.data(), static_cast<qint64>(head.size()));
        if (!response.body.empty()) socket_->write(response.body.data(), static_cast<qint64>(response.body.size()));
        busy_ = false;
        request_ = HttpRequest{};
        if (!keepAlive) {
            socket_->disconnectFromHost();
            return;
        }
        if (socket_->bytesAvailable() > 0) onReadable();
    }

    void fail(int status) {
        HttpResponse response = HttpResponse::json(status, R"({"message":")" + std::string(httpReasonPhrase(status)) + "\"}");
        busy_ = true;
        send(response, false);
    }

    HttpServer* server_;
    QTcpSocket* socket_;
    HttpRequest request_;
    qint64 remaining_ = 0;
    bool haveHead_ = false;
    bool busy_ = false;
};

HttpServer::HttpServer(HttpHandler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    connect(&tcp_, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return tcp_.listen(address, port); }

quint16 HttpServer::port() const { return tcp_.serverPort(); }

QString HttpServer::errorString() const { return tcp_.errorString(); }

void HttpServer::setWebSocketServer(const std::string& path, QWebSocketServer* server) {
    webSocketPath_ = path;
    webSocketServer_ = server;
}

void HttpServer::onNewConnection() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) new HttpConnection(this, socket);
}

} // namespace zarid
