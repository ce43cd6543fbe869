#include "HttpServer.hpp"

#include "HttpParser.hpp"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace zarid {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Unparsed input held per connection: one request head fits; the rest of a
// pipelined burst waits in the kernel, and the client is slowed down.
constexpr qint64 kReadBufferBytes = 2 * kMaxHeaderBytes;
constexpr qint64 kBodyPiece = 256 * 1024;
// Files are read in pieces of this size while the client takes them, at
// most kStreamAhead ahead of it (besides what the kernel holds).
constexpr std::size_t kFilePiece = 64 * 1024;
constexpr qint64 kStreamAhead = 256 * 1024;
// What the kernel may hold of one connection's answers: a client that
// stops reading costs this much, not the kernel's own growing buffer.
constexpr int kSendBufferBytes = 256 * 1024;
constexpr int kLingerMs = 2000;
// Connections the kernel completes before the accepting thread takes them up: a
// burst of reconnecting clients must not make others' connection attempts
// wait for a retransmission.
constexpr int kListenBacklog = 1024;
// What is looked at of a request waiting on a connection beyond its
// address's cap, and what is dropped of it before refusing it.
constexpr std::size_t kPeekBytes = 8 * 1024;
constexpr int kDrainReads = 4;
// Connections taken up per turn of the accepting thread.
constexpr int kAcceptsPerTurn = 16;
// A kept-alive connection counts as idle, to be closed for a newer one of
// its address, once it has had no request for this long: a client that
// uses its connection keeps it.
constexpr auto kIdleAfter = std::chrono::seconds(1);
// A connection without a whole request head counts as unfinished, to be
// closed before idle ones, once it has been so for this long.
constexpr auto kFreshHead = std::chrono::milliseconds(250);

const char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n";

std::string lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool hasToken(const std::string& list, const std::string& token) {
    for (const auto& item : headerListItems(lower(list)))
        if (item == token) return true;
    return false;
}

HttpResponse errorResponse(int status, const std::string& message) {
    std::string text;
    for (char c : message) text += c == '"' || c == '\\' ? ' ' : c; // our own texts, kept plain
    HttpResponse response = HttpResponse::json(status, "{\"message\":\"" + text + "\"}");
    if (status == 503) response.setHeader("Retry-After", "1");
    return response;
}

QString addressText(const QHostAddress& address) {
    bool mapped = false;
    quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

bool asksUpgrade(const HttpRequest& request, const std::string& path) {
    return lower(request.header("upgrade")) == "websocket" && request.path == path && request.method == "GET";
}

// Answers 503 on a connection no socket object was made for, and closes it.
// What the client has sent is dropped first (up to a few reads), so that
// the close reaches it as an end, not a reset, for any ordinary request.
void refuseAccepted(int descriptor) {
    char sink[16 * 1024];
    for (int i = 0; i < kDrainReads && ::recv(descriptor, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    (void)::send(descriptor, kBusy, sizeof(kBusy) - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(descriptor, SHUT_WR);
    ::close(descriptor);
}

int connectionCeiling() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1000;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(limit.rlim_max, 65536);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    rlim_t files = limit.rlim_cur == RLIM_INFINITY ? 65536 : limit.rlim_cur;
    // Leave room for the database connections and the log, and for one
    // stored file being sent per connection.
    return static_cast<int>(std::max<rlim_t>(16, (files > 256 ? files - 128 : files / 2) / 2));
}

// Slots of anonymous HTTP connections: counted against their share of the cap.
bool anonymousSlot(const std::string& slot) { return slot.rfind("address:", 0) == 0 || slot.rfind("beyond:", 0) == 0; }
bool accountSlot(const std::string& slot) { return slot.rfind("account:", 0) == 0; }
bool socketSlot(const std::string& slot) { return slot.rfind("socket:", 0) == 0; }

// One per core, up to six: under load each thread then has fewer
// connections' bytes to move ahead of a short request.
int defaultIoThreads() { return std::clamp(QThread::idealThreadCount(), 2, 6); }

} // namespace

// One I/O thread: the sockets it was given, their connections and timers
// live on it. Everything but the constructor, stop() and the posting
// functions runs on the thread.
class HttpIoThread {
public:
    HttpIoThread(HttpServer* server, int index) : server_(server) {
        thread_.setObjectName(QStringLiteral("http-io-%1").arg(index));
        home_.moveToThread(&thread_);
        thread_.start();
    }
    ~HttpIoThread() { stop(); }

    // Ends the thread's connections (their books are kept by the server,
    // which must still exist) and the thread.
    void stop() {
        if (!thread_.isRunning()) return;
        QMetaObject::invokeMethod(
            &home_,
            [this] {
                const auto sockets = home_.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
                for (QTcpSocket* socket : sockets) delete socket;
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    // Posted from the accepting thread: takes up accepted connection `id`,
    // which the books count with `rank`.
    void adopt(int descriptor, quint64 id, QString address, bool beyondCap, EvictRank rank);
    // Posted from any thread.
    void deliver(quint64 id, HttpResponse response);
    // Posted from the accepting thread, whose books already count the connection nowhere.
    void evict(quint64 id);
    // Posted from any thread: the connections whose reading was held look again.
    void resumeHeld();

    std::map<quint64, HttpConnection*> connections; // on this thread only

private:
    // Posts `act` to this thread, to be run on connection `id` if it is still open.
    template <typename Act>
    void onConnection(quint64 id, Act act) {
        QMetaObject::invokeMethod(
            &home_,
            [this, id, act = std::move(act)]() mutable {
                auto it = connections.find(id);
                if (it != connections.end()) act(*it->second);
            },
            Qt::QueuedConnection);
    }

    HttpServer* server_;
    QThread thread_;
    QObject home_; // lives on thread_, parent of its sockets
};

// One client connection. Reads a request head (an upgrade request is handed
// over once its head is read), lets the server check it, reads the
// body, hands the request on and waits for the answer; the next request is
// taken up from the event loop once the answer is written.
class HttpConnection : public QObject {
public:
    HttpConnection(HttpServer* server, HttpIoThread* io, QTcpSocket* socket, quint64 id, QString address, bool beyondCap,
                   EvictRank rank)
        : QObject(socket), server_(server), io_(io), socket_(socket), id_(id), address_(std::move(address)), beyondCap_(beyondCap),
          evictNoted_(rank) {
        socket_->setReadBufferSize(kReadBufferBytes);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { onTimeout(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] {
            pump();
            noteEvictable();
        });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            onBytesWritten();
            noteEvictable();
        });
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        io_->connections[id_] = this;
        armIdle();
    }

    ~HttpConnection() override {
        io_->connections.erase(id_);
        releaseBody();
    }

    // Closes to make room for a newer connection; the server has already
    // stopped counting it, and takes up no request of it any more (takeUp).
    // Unread answers are dropped; a request that came meanwhile (the books
    // looked before this thread read it) is refused with 503 and the
    // connection closed: its place is the newer one's, and served it would
    // be held counted nowhere, beyond every cap, for as long as its body
    // takes to come and its answer to be made.
    void evict() {
        // An upgrade taken up meanwhile: the socket is the WebSocket's now,
        // on another thread, counted as one.
        if (handedOver_) return;
        if (server_->closingHeld(address_)) {
            evictHeld_ = true;
            return;
        }
        switch (state_) {
        case State::Waiting:
            // (Not reached: a request is taken up only while its connection
            // counts, and from then on it is not closed to make room.)
            keepAlive_ = false;
            return;
        case State::Idle:
        case State::Head:
            if (socket_->bytesToWrite() < limits().pendingOutputBytes / 2 && requestArrived()) {
                refuse(503, "Service Unavailable");
                return;
            }
            break;
        case State::Body:
        case State::Streaming:
            dropUnread();
            return;
        case State::Closing:
            return;
        }
        if (socket_->bytesToWrite() >= limits().pendingOutputBytes / 2) {
            dropUnread();
            return;
        }
        state_ = State::Closing;
        timer_.start(kLingerMs);
        socket_->disconnectFromHost();
    }

    void send(HttpResponse response) {
        sendNow(std::move(response));
        noteEvictable();
    }

    // Its reading (and closing) was held (holdReading): it reads what waits,
    // then closes to make room, if it may now.
    void resumeHeld() {
        if (held_ && !server_->readingHeld(address_)) {
            held_ = false;
            pump();
            noteEvictable();
        }
        if (evictHeld_ && !server_->closingHeld(address_)) {
            evictHeld_ = false;
            evict();
        }
    }

private:
    enum class State { Idle, Head, Body, Waiting, Streaming, Closing };

    // Whether a whole request head has come, read or still in the kernel.
    bool requestArrived() const {
        if (socket_->peek(std::min<qint64>(socket_->bytesAvailable(), kPeekBytes)).contains("\r\n\r\n")) return true;
        return HttpServer::headWaiting(static_cast<int>(socket_->socketDescriptor()));
    }

    // Whether (and how soon) it may be closed to make room for a newer
    // connection of its address: anonymous, and waiting for nothing but its
    // client. Its answers not read first, then its request head unfinished
    // (or none sent at all), then kept alive between requests. Never a
    // request under way, a stream its client reads, nor one closing after
    // its answer: that one ends by itself, and while it lingers it keeps its
    // client's next connection waiting its turn like any other.
    EvictRank evictRank() const {
        switch (state_) {
        case State::Closing:
            return EvictRank::Never;
        case State::Streaming:
            return socket_->bytesToWrite() >= kStreamAhead / 2 ? EvictRank::NotReading : EvictRank::Never;
        case State::Idle:
            if (socket_->bytesToWrite() >= limits().pendingOutputBytes / 2) return EvictRank::NotReading;
            return answered_ ? EvictRank::Idle : EvictRank::Unfinished;
        case State::Head:
            return EvictRank::Unfinished;
        case State::Body:
        case State::Waiting:
            return EvictRank::Never;
        }
        return EvictRank::Never;
    }

    // Tells the server's books when that changes: the accepting thread
    // picks a connection to close from them.
    void noteEvictable() {
        if (handedOver_) return;
        EvictRank now = evictRank();
        if (now == evictNoted_) return;
        evictNoted_ = now;
        server_->setEvictRank(id_, now, used_ && now == EvictRank::Idle);
        if (now == EvictRank::Idle) used_ = false;
    }

    void sendNow(HttpResponse response) {
        if (state_ != State::Waiting && state_ != State::Head && state_ != State::Body) return;
        for (const auto& [name, value] : response.headers) {
            if (!isHttpToken(name) || !isSafeHeaderValue(value)) {
                // Never let a value split into header lines of its own.
                std::fprintf(stderr, "refusing to send a header that is not one line: %s\n", name.c_str());
                bool keep = keepAlive_;
                response = errorResponse(500, "Internal Server Error");
                keepAlive_ = keep;
                break;
            }
        }
        answered_ = true;
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + httpReasonPhrase(response.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : response.headers) {
            if (lower(name) == "content-length" || lower(name) == "connection") {
                hasLength = hasLength || lower(name) == "content-length";
                if (lower(name) == "connection") continue;
            }
            head += name + ": " + value + "\r\n";
        }
        bool fromFile = response.fileBody.file != nullptr;
        long long length = fromFile ? response.fileBody.size : static_cast<long long>(response.body.size());
        if (!hasLength) head += "Content-Length: " + std::to_string(length) + "\r\n";
        head += keepAlive_ ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        socket_->write(head.data(), static_cast<qint64>(head.size()));
        // A small answer is queued behind the head at once; a large one is
        // sent piece by piece as the client takes it, like a file: never
        // copied whole on this thread, nor held twice.
        bool streamsMemory = !fromFile && !headRequest_ && length > kStreamAhead;
        if (!response.body.empty() && !headRequest_ && !fromFile && !streamsMemory)
            socket_->write(response.body.data(), static_cast<qint64>(response.body.size()));
        releaseBody();
        request_ = HttpRequest{};
        decoder_.reset();
        bool streams = (fromFile && !headRequest_ && length > 0) || streamsMemory;
        headRequest_ = false;
        if (streams) {
            if (fromFile) {
                file_ = std::move(response.fileBody.file);
            } else {
                memoryBody_ = std::move(response.body);
                memoryAt_ = 0;
            }
            fileLeft_ = length;
            state_ = State::Streaming;
            armIdle();
            streamBody();
            return;
        }
        finishExchange();
    }

    // The answer is out (or queued whole): take the next request, or close.
    void finishExchange() {
        if (!keepAlive_) {
            closeAfterWrite();
            return;
        }
        state_ = State::Idle;
        armIdle();
        schedulePump();
    }

    // Queues the next pieces of the file or large answer being sent while
    // the client's unread output stays under its cap; nothing more is read
    // from disk while it does not read.
    void streamBody() {
        char piece[kFilePiece];
        while (fileLeft_ > 0 && socket_->bytesToWrite() < std::min(kStreamAhead, limits().pendingOutputBytes)) {
            std::size_t want = static_cast<std::size_t>(std::min<long long>(fileLeft_, static_cast<long long>(kFilePiece)));
            if (!file_) {
                socket_->write(memoryBody_.data() + memoryAt_, static_cast<qint64>(want));
                memoryAt_ += want;
                fileLeft_ -= static_cast<long long>(want);
                continue;
            }
            std::size_t got = std::fread(piece, 1, want, file_.get());
            if (got == 0) {
                // The file ended early: the promised length cannot be kept.
                std::fprintf(stderr, "a file being sent ended %lld bytes early\n", fileLeft_);
                file_.reset();
                fileLeft_ = 0;
                state_ = State::Closing;
                socket_->abort();
                return;
            }
            socket_->write(piece, static_cast<qint64>(got));
            fileLeft_ -= static_cast<long long>(got);
        }
        if (fileLeft_ > 0) return;
        file_.reset();
        memoryBody_ = std::string();
        finishExchange();
    }

    // Closes at once, dropping the answers not yet read, also those in the kernel.
    void dropUnread() {
        file_.reset();
        memoryBody_ = std::string();
        state_ = State::Closing;
        linger hard{1, 0};
        ::setsockopt(static_cast<int>(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket_->abort();
    }

    std::string bodyClient() const {
        return account_.empty() ? "address:" + address_.toStdString() : "account:" + account_;
    }

    void releaseBody() {
        if (reserved_ > 0) server_->releaseBody(bodyClient(), reserved_);
        reserved_ = 0;
    }

    // How long the body may go without progress: the request time-out, or
    // less when its average rate would otherwise fall below the minimum.
    qint64 bodyWait() const {
        qint64 rate = std::max<qint64>(1, limits().minBodyBytesPerSecond);
        qint64 received = decoder_ ? static_cast<qint64>(decoder_->bodySize()) : 0;
        qint64 due = limits().requestTimeoutMs + received * 1000 / rate;
        return std::clamp<qint64>(due - bodyClock_.elapsed(), 0, limits().requestTimeoutMs);
    }

    // Drops bytes of the read buffer. Through read(): only reading lets the
    // socket take more from the kernel once its buffer was full.
    void discard(qint64 bytes) {
        while (bytes > 0) {
            QByteArray dropped = socket_->read(std::min<qint64>(bytes, kBodyPiece));
            if (dropped.isEmpty()) break;
            bytes -= dropped.size();
        }
    }

    void schedulePump() {
        if (pumpScheduled_) return;
        pumpScheduled_ = true;
        QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
    }

    void pump() {
        pumpScheduled_ = false;
        if (server_->readingHeld(address_)) {
            held_ = true;
            return;
        }
        step();
        if (handedOver_) return; // the socket is not this connection's any more
        if (state_ != State::Waiting && state_ != State::Streaming) resumeReading();
    }

    // A socket whose read buffer was full stops taking data from the kernel
    // and does not notice by itself when the buffer has room again: setting
    // the buffer size makes it look.
    void resumeReading() {
        if (socket_->bytesAvailable() >= kReadBufferBytes || socket_->state() != QAbstractSocket::ConnectedState) return;
        socket_->setReadBufferSize(0);
        socket_->setReadBufferSize(kReadBufferBytes);
    }

    void step() {
        if (state_ == State::Closing) {
            discard(socket_->bytesAvailable());
            return;
        }
        if (state_ == State::Waiting || state_ == State::Streaming) return;
        const HttpLimits limits = server_->limits();
        if (state_ == State::Idle) {
            // Answers the client does not read: take no further request until they drain.
            if (socket_->bytesToWrite() > limits.pendingOutputBytes) return;
            while (socket_->bytesAvailable() >= 2 && socket_->peek(2) == "\r\n") discard(2);
            if (socket_->bytesAvailable() == 0) return;
            if (socket_->bytesAvailable() == 1 && socket_->peek(1) == "\r") return;
            state_ = State::Head;
            timer_.start(limits.requestTimeoutMs);
        }
        if (state_ == State::Head && !readHead()) return;
        if (state_ == State::Body) readBody();
    }

    // True when the head was read and a body follows.
    bool readHead() {
        // Most heads are short: look at a little first.
        QByteArray peeked = socket_->peek(std::min<qint64>(socket_->bytesAvailable(), 8 * 1024));
        int end = peeked.indexOf("\r\n\r\n");
        if (end < 0 && socket_->bytesAvailable() > peeked.size()) {
            peeked = socket_->peek(std::min<qint64>(socket_->bytesAvailable(), kMaxHeaderBytes + 4));
            end = peeked.indexOf("\r\n\r\n");
        }
        if (end < 0) {
            if (peeked.size() > kMaxHeaderBytes) refuse(431, "Request Header Fields Too Large");
            return false;
        }
        auto parsed = parseRequestHead(std::string_view(peeked.constData(), static_cast<std::size_t>(end)));
        if (auto* error = std::get_if<HeadError>(&parsed)) {
            refuse(error->status, error->message);
            return false;
        }
        // Taken up only while the connection counts: one closed to make room
        // before this thread read its head (the books gave its place to a
        // newer connection) refuses it instead. From here on the books do not
        // close it to make room, whatever they last heard of it.
        if (!server_->takeUp(id_)) {
            refuse(503, "Service Unavailable");
            return false;
        }
        evictNoted_ = EvictRank::Never;
        ParsedHead& head = std::get<ParsedHead>(parsed);
        request_ = std::move(head.request);
        request_.peerAddress = address_.toStdString();
        headRequest_ = request_.method == "HEAD";
        keepAlive_ = request_.http10 ? hasToken(request_.header("connection"), "keep-alive")
                                     : !hasToken(request_.header("connection"), "close");
        discard(end + 4);
        if (isUpgrade()) {
            // WebSockets are counted apart from requests: held ones never
            // take the connections other clients of the address need.
            if (!server_->moveSlot(id_, "socket:" + address_.toStdString(), limits().socketsPerAddress)) {
                refuseBeyondCap();
                return false;
            }
            handOver();
            return false;
        }
        HttpHeadDecision decision;
        decision.maxBodyBytes = server_->maxBodyBytes_;
        try {
            if (server_->headCheck_) decision = server_->headCheck_(request_);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "internal error checking %s %s: %s\n", request_.method.c_str(), request_.rawPath.c_str(), failure.what());
            refuse(500, "Internal Server Error");
            return false;
        }
        request_.account = decision.account;
        probe_ = decision.probe;
        if (!decision.account.empty() && decision.account != account_) {
            // A signed-in client counts against its account, not its address.
            if (!server_->admitSignedIn(id_, "account:" + decision.account, limits().connectionsPerAccount)) {
                refuseBeyondCap();
                return false;
            }
            account_ = decision.account;
            beyondCap_ = false;
        } else if (decision.account.empty() && account_.empty() && beyondCap_) {
            // Beyond the cap only sign-in is served, and counted apart: the
            // place beyond the cap holds connections whose heads are not in yet.
            if (!decision.admitBeyondAddressCap ||
                !server_->moveSlot(id_, "signin:" + address_.toStdString(), limits().connectionsPerAddress)) {
                refuseBeyondCap();
                return false;
            }
        }
        if (head.framing == BodyFraming::Length && head.contentLength > decision.maxBodyBytes) {
            refuse(413, "Payload Too Large");
            return false;
        }
        if (decision.refusal) {
            keepAlive_ = keepAlive_ && head.framing == BodyFraming::None;
            sendRefusal(std::move(*decision.refusal));
            return false;
        }
        // Body bytes are reserved as they arrive (readBody), not as announced.
        // A client that waits before sending its body learns now that it may.
        if (head.framing != BodyFraming::None && !request_.http10 && hasToken(request_.header("expect"), "100-continue"))
            socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        decoder_.emplace(head.framing, head.contentLength, static_cast<std::size_t>(std::max<qint64>(0, decision.maxBodyBytes)));
        state_ = State::Body;
        bodyClock_.start();
        timer_.start(bodyWait());
        return true;
    }

    void readBody() {
        bool progressed = false;
        while (decoder_->state() == BodyDecoder::State::NeedMore && socket_->bytesAvailable() > 0) {
            // A body of known length is taken as it is read; a chunked one
            // is looked at first, since what follows it stays for the next request.
            qint64 take = std::min<qint64>(socket_->bytesAvailable(), kBodyPiece);
            if (decoder_->remainingLength() > 0) take = std::min<qint64>(take, decoder_->remainingLength());
            QByteArray piece = decoder_->remainingLength() > 0 ? socket_->read(take) : socket_->peek(take);
            std::size_t before = decoder_->body().size();
            bool taken = decoder_->remainingLength() > 0;
            std::size_t used = decoder_->feed(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
            if (!taken) discard(static_cast<qint64>(used));
            progressed = progressed || used > 0;
            qint64 grown = static_cast<qint64>(decoder_->body().size() - before);
            if (grown > 0 && static_cast<qint64>(decoder_->body().size()) > reserved_) {
                qint64 more = static_cast<qint64>(decoder_->body().size()) - reserved_;
                if (!server_->reserveBody(bodyClient(), more)) {
                    refuse(503, "Service Unavailable");
                    return;
                }
                reserved_ += more;
            }
            if (used == 0) break;
        }
        if (decoder_->state() == BodyDecoder::State::Failed) {
            int status = decoder_->errorStatus();
            refuse(status, httpReasonPhrase(status));
            return;
        }
        if (decoder_->state() == BodyDecoder::State::NeedMore) {
            if (progressed) timer_.start(bodyWait());
            return;
        }
        request_.body = std::move(decoder_->body());
        decoder_.reset();
        dispatch();
    }

    void dispatch() {
        state_ = State::Waiting;
        if (!probe_) used_ = true;
        timer_.stop();
        HttpIoThread* io = io_;
        quint64 id = id_;
        std::string what = request_.method + " " + request_.rawPath;
        try {
            server_->handler_(std::move(request_), [io, id](HttpResponse response) { io->deliver(id, std::move(response)); });
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "internal error handing on %s: %s\n", what.c_str(), failure.what());
            keepAlive_ = false;
            send(errorResponse(500, "Internal Server Error"));
        }
    }

    bool isUpgrade() const { return server_->webSocketHandOver_ && asksUpgrade(request_, server_->webSocketPath_); }

    // The socket moves to the server object's thread, where the WebSocket
    // lives; this connection stays behind and ends. The move waits until
    // this thread is out of the socket's own code (this runs in its
    // readyRead), which still uses the socket's notifiers after the signal.
    void handOver() {
        timer_.stop();
        disconnect(socket_, nullptr, this, nullptr);
        socket_->setReadBufferSize(0);
        setParent(nullptr);
        handedOver_ = true;
        state_ = State::Closing;
        QMetaObject::invokeMethod(
            socket_,
            [server = server_, socket = socket_, head = std::move(request_)] {
                socket->setParent(nullptr);
                socket->moveToThread(server->thread());
                // A socket whose client left meanwhile deletes itself.
                QMetaObject::invokeMethod(
                    server,
                    [server, socket = QPointer<QTcpSocket>(socket), head] {
                        if (socket) server->handOver(socket, head);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        deleteLater();
    }

    // A request beyond its address's cap (or its account's, or beyond the
    // share of signed-in connections or WebSockets) is answered and its
    // connection ended at once, counted nowhere from the refusal on: neither
    // its body nor a lingering close is waited for, so a client that
    // reconnects as fast as it is refused holds no place, neither of its
    // address nor of the process's cap.
    void refuseBeyondCap() {
        server_->giveUp(id_);
        state_ = State::Closing;
        timer_.start(kLingerMs);
        socket_->write(kBusy, sizeof(kBusy) - 1);
        socket_->flush();
        discard(socket_->bytesAvailable());
        socket_->disconnectFromHost();
    }

    void refuse(int status, const std::string& message) {
        keepAlive_ = false;
        sendRefusal(errorResponse(status, message));
    }

    void sendRefusal(HttpResponse response) {
        if (state_ == State::Idle) state_ = State::Head;
        send(std::move(response));
    }

    // Closes after the answer is out, reading (and dropping) what the client
    // still sends for a moment, so that its unread request does not reset
    // the connection before the answer arrives.
    void closeAfterWrite() {
        state_ = State::Closing;
        timer_.start(kLingerMs);
        if (socket_->bytesToWrite() == 0) shutdownWrite();
        discard(socket_->bytesAvailable());
    }

    void shutdownWrite() {
        if (shutDown_) return;
        shutDown_ = true;
        socket_->flush();
        if (socket_->bytesToWrite() == 0 && socket_->socketDescriptor() >= 0)
            ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
        else
            shutDown_ = false;
    }

    void onBytesWritten() {
        if (state_ == State::Closing) {
            if (socket_->bytesToWrite() == 0) shutdownWrite();
            return;
        }
        if (state_ == State::Streaming) {
            armIdle(); // the client reads: it is not idle
            streamBody();
            return;
        }
        if (state_ == State::Idle) {
            armIdle(); // the client reads: it is not idle
            if (socket_->bytesToWrite() <= limits().pendingOutputBytes) schedulePump();
        }
    }

    void armIdle() { timer_.start(limits().idleTimeoutMs); }

    void onTimeout() {
        switch (state_) {
        case State::Idle:
            if (socket_->bytesToWrite() > 0)
                dropUnread(); // answers nobody reads
            else
                socket_->disconnectFromHost();
            break;
        case State::Streaming:
            dropUnread();
            break;
        case State::Head:
            refuse(408, "Request Timeout");
            break;
        case State::Body:
            refuse(408, "Request Timeout");
            break;
        case State::Waiting:
            break;
        case State::Closing:
            socket_->abort();
            break;
        }
    }

    HttpLimits limits() const { return server_->limits(); }

    HttpServer* server_;
    HttpIoThread* io_;
    QTcpSocket* socket_;
    quint64 id_;
    QString address_;
    State state_ = State::Idle;
    HttpRequest request_;
    std::optional<BodyDecoder> decoder_;
    qint64 reserved_ = 0;          // body bytes held, counted against bodyClient()
    QElapsedTimer bodyClock_;      // since the body began
    std::string account_;          // the account this connection counts against, once a request showed one
    bool beyondCap_ = false;       // taken beyond its address's cap: only a few kinds of requests are served
    std::shared_ptr<std::FILE> file_; // the file being sent
    std::string memoryBody_;          // or the large answer being sent, from memoryAt_ on
    std::size_t memoryAt_ = 0;
    long long fileLeft_ = 0;          // what is left of either
    QTimer timer_;
    bool keepAlive_ = true;
    bool headRequest_ = false;
    bool pumpScheduled_ = false;
    bool shutDown_ = false;
    EvictRank evictNoted_;        // what the server's books say
    bool probe_ = false;          // the request under way is a liveness probe
    bool used_ = false;           // a request other than a probe was taken up since the books last heard
    bool answered_ = false;       // an answer was sent: between requests it is kept alive
    bool handedOver_ = false;     // the socket went to a WebSocket
    bool held_ = false;           // not read while its address's reading is held (tests)
    bool evictHeld_ = false;      // and closing to make room once it is released
};

void HttpIoThread::adopt(int descriptor, quint64 id, QString address, bool beyondCap, EvictRank rank) {
    QMetaObject::invokeMethod(
        &home_,
        [this, descriptor, id, address = std::move(address), beyondCap, rank] {
            auto* socket = new QTcpSocket(&home_);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                ::close(descriptor);
                server_->forget(id);
                return;
            }
            // Counted while the socket lives, also after an upgrade to a
            // WebSocket, on whichever thread it then ends.
            HttpServer* server = server_;
            QObject::connect(socket, &QObject::destroyed, server, [server, id] { server->forget(id); }, Qt::DirectConnection);
            // Answers go out whole at once: no waiting for the client's
            // delayed acknowledgement of a previous segment.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
            new HttpConnection(server_, this, socket, id, address, beyondCap, rank);
        },
        Qt::QueuedConnection);
}

void HttpIoThread::deliver(quint64 id, HttpResponse response) {
    onConnection(id, [response = std::move(response)](HttpConnection& connection) mutable {
        connection.send(std::move(response));
    });
}

void HttpIoThread::evict(quint64 id) {
    onConnection(id, [](HttpConnection& connection) { connection.evict(); });
}

void HttpIoThread::resumeHeld() {
    QMetaObject::invokeMethod(
        &home_,
        [this] {
            for (auto& entry : connections) entry.second->resumeHeld();
        },
        Qt::QueuedConnection);
}

HttpServer::HttpServer(HttpHandler handler, QObject* parent, int ioThreads) : QObject(parent), handler_(std::move(handler)) {
    maxConnections_ = connectionCeiling();
    tcp_.setListenBacklogSize(kListenBacklog);
    int threads = ioThreads > 0 ? ioThreads : defaultIoThreads();
    for (int i = 0; i < threads; ++i) io_.push_back(std::make_unique<HttpIoThread>(this, i));
}

HttpServer::~HttpServer() {
    close();
    io_.clear();
}

void HttpServer::stopAccepting() {
    if (!acceptThread_) return;
    QMetaObject::invokeMethod(
        acceptHome_.get(),
        [this] {
            delete acceptor_;
            acceptor_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    acceptThread_->quit();
    acceptThread_->wait();
    acceptThread_.reset();
    acceptHome_.reset();
}

void HttpServer::close() {
    stopAccepting();
    tcp_.close();
    // End the connections while the books they keep here still exist.
    for (auto& io : io_) io->stop();
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) {
    if (!tcp_.listen(address, port)) return false;
    // Connections are taken by this server, a few per turn, instead of by
    // Qt's, which takes every waiting one before anything else runs; on a
    // thread of its own, so that a new connection waits for nothing the
    // event loop does (the realtime feed), only for that thread to get a core.
    tcp_.pauseAccepting();
    stopAccepting();
    acceptHome_ = std::make_unique<QObject>();
    acceptThread_ = std::make_unique<QThread>();
    acceptThread_->setObjectName(QStringLiteral("http-accept"));
    acceptHome_->moveToThread(acceptThread_.get());
    acceptThread_->start();
    QMetaObject::invokeMethod(
        acceptHome_.get(),
        [this] {
            acceptor_ = new QSocketNotifier(tcp_.socketDescriptor(), QSocketNotifier::Read, acceptHome_.get());
            connect(acceptor_, &QSocketNotifier::activated, acceptHome_.get(), [this] { acceptSome(); });
        },
        Qt::BlockingQueuedConnection);
    return true;
}

void HttpServer::acceptSome() {
    int listening = static_cast<int>(tcp_.socketDescriptor());
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
        int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            onIncoming(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors: try again shortly instead of spinning.
            acceptor_->setEnabled(false);
            QTimer::singleShot(100, acceptor_, [notifier = acceptor_] { notifier->setEnabled(true); });
        }
        return;
    }
}

quint16 HttpServer::port() const { return tcp_.serverPort(); }

QString HttpServer::errorString() const { return tcp_.errorString(); }

void HttpServer::setWebSocketHandOver(const std::string& path, WebSocketHandOver handOver) {
    webSocketPath_ = path;
    webSocketHandOver_ = std::move(handOver);
}

void HttpServer::setLimits(const HttpLimits& limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
    if (limits.connections > 0) maxConnections_ = limits.connections;
}

HttpLimits HttpServer::limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

int HttpServer::openConnections() const {
    std::lock_guard lock(mutex_);
    return open_;
}

HttpServer::Books HttpServer::books() const {
    std::lock_guard lock(mutex_);
    return Books{nextId_ - 1, open_, counted_, anonymous_, signedIn_, sockets_, slots_};
}

void HttpServer::holdReading(std::set<std::string> addresses, bool closing) {
    {
        std::lock_guard lock(mutex_);
        readingHeld_ = std::move(addresses);
        closingHeld_ = closing && !readingHeld_.empty();
        holdingReads_ = !readingHeld_.empty();
    }
    for (auto& io : io_) io->resumeHeld();
}

bool HttpServer::readingHeld(const QString& address) const {
    if (!holdingReads_.load(std::memory_order_relaxed)) return false;
    std::lock_guard lock(mutex_);
    return readingHeld_.count(address.toStdString()) > 0;
}

bool HttpServer::closingHeld(const QString& address) const {
    if (!holdingReads_.load(std::memory_order_relaxed)) return false;
    std::lock_guard lock(mutex_);
    return closingHeld_ && readingHeld_.count(address.toStdString()) > 0;
}

qint64 HttpServer::bufferedBodyBytes() const {
    std::lock_guard lock(mutex_);
    return bufferedBody_;
}

bool HttpServer::reserveBody(const std::string& client, qint64 bytes) {
    std::lock_guard lock(mutex_);
    qint64& byClient = bodyBytesByClient_[client];
    if (bytes > 0 && (bufferedBody_ + bytes > limits_.bufferedBodyBytes || byClient + bytes > limits_.bodyBytesPerClient)) {
        if (byClient == 0) bodyBytesByClient_.erase(client);
        return false;
    }
    bufferedBody_ += bytes;
    byClient += bytes;
    return true;
}

void HttpServer::releaseBody(const std::string& client, qint64 bytes) {
    std::lock_guard lock(mutex_);
    bufferedBody_ -= bytes;
    auto it = bodyBytesByClient_.find(client);
    if (it != bodyBytesByClient_.end() && (it->second -= bytes) <= 0) bodyBytesByClient_.erase(it);
}

int HttpServer::slotCount(const std::string& slot) const {
    auto it = slots_.find(slot);
    return it == slots_.end() ? 0 : it->second;
}

bool HttpServer::moveSlot(quint64 id, const std::string& slot, int cap) {
    std::lock_guard lock(mutex_);
    return moveSlotLocked(id, slot, cap);
}

bool HttpServer::moveSlotLocked(quint64 id, const std::string& slot, int cap) {
    auto it = openById_.find(id);
    if (it == openById_.end()) return false;
    std::string& current = it->second.slot;
    if (current == slot) return true;
    // A connection closed to make room takes no place again.
    if (!slot.empty() && !it->second.counted) return false;
    if (!slot.empty() && slotCount(slot) >= cap) return false;
    // The shares of the process's cap of signed-in connections and WebSockets.
    if (accountSlot(slot) && !accountSlot(current) && signedIn_ >= signedInCap()) return false;
    if (socketSlot(slot) && !socketSlot(current) && sockets_ >= socketCap()) return false;
    if (!current.empty()) {
        auto count = slots_.find(current);
        if (count != slots_.end() && --count->second <= 0) slots_.erase(count);
        if (anonymousSlot(current)) --anonymous_;
        if (accountSlot(current)) --signedIn_;
        if (socketSlot(current)) --sockets_;
    }
    current = slot;
    if (!slot.empty()) ++slots_[slot];
    if (anonymousSlot(slot)) ++anonymous_;
    if (accountSlot(slot)) ++signedIn_;
    if (socketSlot(slot)) ++sockets_;
    indexEvictable(id);
    return true;
}

void HttpServer::indexEvictable(quint64 id) {
    auto it = openById_.find(id);
    if (it == openById_.end()) return;
    Open& open = it->second;
    // The places of anonymous and signed-in connections make room by
    // closing one (not WebSockets'); only anonymous ones are in evictableAll_.
    bool anonymous = open.slot.rfind("address:", 0) == 0 || open.slot.rfind("beyond:", 0) == 0 ||
                     open.slot.rfind("signin:", 0) == 0;
    std::string indexed = open.rank != EvictRank::Never && (anonymous || accountSlot(open.slot)) ? open.slot : std::string();
    // Unread answers go the oldest connection first; unfinished ones the one
    // in that state longest first, idle ones the one unused longest.
    quint64 order = open.rank == EvictRank::NotReading ? id : open.rank == EvictRank::Idle ? open.usedOrder : open.order;
    Evictable entry{open.rank, order, id};
    if (indexed == open.indexed && entry == open.indexedAs) return;
    if (!open.indexed.empty()) {
        auto bySlot = evictable_.find(open.indexed);
        if (bySlot != evictable_.end()) {
            bySlot->second.erase(open.indexedAs);
            if (bySlot->second.empty()) evictable_.erase(bySlot);
        }
        evictableAll_.erase(open.indexedAs);
    }
    if (!indexed.empty()) {
        evictable_[indexed].insert(entry);
        if (!accountSlot(indexed)) evictableAll_.insert(entry);
    }
    open.indexed = std::move(indexed);
    open.indexedAs = entry;
}

void HttpServer::forget(quint64 id) {
    std::lock_guard lock(mutex_);
    forgetLocked(id);
}

void HttpServer::forgetLocked(quint64 id) {
    auto it = openById_.find(id);
    if (it == openById_.end()) return;
    // Out of its slot, and so out of the index of evictable connections.
    it->second.rank = EvictRank::Never;
    moveSlotLocked(id, std::string(), 0);
    if (it->second.counted) --counted_;
    openById_.erase(it);
    --open_;
}

bool HttpServer::takeUp(quint64 id) {
    std::lock_guard lock(mutex_);
    auto it = openById_.find(id);
    if (it == openById_.end() || !it->second.counted) return false;
    Open& open = it->second;
    if (open.rank != EvictRank::Never) {
        open.rank = EvictRank::Never;
        open.order = nextChange_++;
        open.since = std::chrono::steady_clock::now();
        indexEvictable(id);
    }
    return true;
}

void HttpServer::setEvictRank(quint64 id, EvictRank rank, bool used) {
    std::lock_guard lock(mutex_);
    auto it = openById_.find(id);
    if (it == openById_.end() || it->second.slot.empty()) return;
    Open& open = it->second;
    open.rank = rank;
    open.order = nextChange_++;
    open.since = std::chrono::steady_clock::now();
    if (used) {
        open.usedOrder = open.order;
        open.usedSince = open.since;
    }
    indexEvictable(id);
}

int HttpServer::anonymousCap() const {
    return std::max(1, static_cast<int>(static_cast<long long>(maxConnections_) * std::clamp(limits_.anonymousSharePercent, 1, 100) / 100));
}

int HttpServer::signedInCap() const {
    return std::max(1, static_cast<int>(static_cast<long long>(maxConnections_) * std::clamp(limits_.signedInSharePercent, 1, 100) / 100));
}

int HttpServer::socketCap() const {
    return std::max(1, static_cast<int>(static_cast<long long>(maxConnections_) * std::clamp(limits_.socketSharePercent, 1, 100) / 100));
}

bool HttpServer::evictSignedIn() {
    // The accounts with a connection that may be closed, the one holding the most first.
    std::vector<std::pair<int, const std::string*>> accounts;
    for (auto it = evictable_.lower_bound("account:"); it != evictable_.end() && accountSlot(it->first); ++it)
        accounts.emplace_back(slotCount(it->first), &it->first);
    std::sort(accounts.begin(), accounts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, slot] : accounts)
        if (evictIdle(*slot)) return true;
    return false;
}

bool HttpServer::admitSignedIn(quint64 id, const std::string& slot, int cap) {
    std::lock_guard lock(mutex_);
    auto it = openById_.find(id);
    if (it == openById_.end()) return false;
    if (it->second.slot != slot) {
        // The account's own idle connection makes room for it first, then the
        // account that holds the most.
        if (slotCount(slot) >= cap) evictIdle(slot);
        if (!accountSlot(it->second.slot) && signedIn_ >= signedInCap()) evictSignedIn();
    }
    return moveSlotLocked(id, slot, cap);
}

bool HttpServer::evictIdle(const std::string& slot) {
    auto bySlot = evictable_.find(slot);
    return bySlot != evictable_.end() && evictFirst(bySlot->second);
}

bool HttpServer::evictAnyIdle() { return evictFirst(evictableAll_); }

bool HttpServer::evictFirst(const std::set<Evictable>& candidates) {
    if (candidates.empty()) return false;
    auto now = std::chrono::steady_clock::now();
    auto chosen = candidates.begin();
    // A connection whose head has not come for a moment only (its client
    // has just connected) goes after idle ones: its request is likely on
    // its way. (The first of its rank has been in it longest.)
    const Open& first = openById_.at(std::get<2>(*chosen));
    if (first.rank == EvictRank::Unfinished && now - first.since < kFreshHead) {
        auto idle = candidates.lower_bound(Evictable{EvictRank::Idle, 0, 0});
        if (idle != candidates.end() && std::get<0>(*idle) == EvictRank::Idle &&
            now - openById_.at(std::get<2>(*idle)).usedSince >= kIdleAfter)
            chosen = idle;
    }
    quint64 id = std::get<2>(*chosen);
    Open& open = openById_.at(id);
    // A kept-alive connection only once it is idle (the first of that rank
    // has gone unused longest).
    if (open.rank == EvictRank::Idle && now - open.usedSince < kIdleAfter) return false;
    // Counted nowhere from now on; closed on its own thread.
    uncountLocked(id);
    open.io->evict(id);
    return true;
}

void HttpServer::uncountLocked(quint64 id) {
    Open& open = openById_.at(id);
    open.rank = EvictRank::Never;
    moveSlotLocked(id, std::string(), 0);
    if (open.counted) --counted_;
    open.counted = false;
}

void HttpServer::giveUp(quint64 id) {
    std::lock_guard lock(mutex_);
    auto it = openById_.find(id);
    if (it != openById_.end()) uncountLocked(id);
}

void HttpServer::handOver(QTcpSocket* socket, const HttpRequest& head) { webSocketHandOver_(socket, head); }

bool HttpServer::headWaiting(int descriptor) {
    char peeked[kPeekBytes];
    ssize_t got = ::recv(descriptor, peeked, sizeof peeked, MSG_PEEK | MSG_DONTWAIT);
    return got > 0 && std::string_view(peeked, static_cast<std::size_t>(got)).find("\r\n\r\n") != std::string_view::npos;
}

bool HttpServer::refusedBeyondCap(int descriptor) const {
    char peeked[kPeekBytes];
    ssize_t got = ::recv(descriptor, peeked, sizeof peeked, MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0) return false; // nothing yet: it is taken up like any connection beyond the cap
    std::string_view text(peeked, static_cast<std::size_t>(got));
    std::size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) return false;
    auto parsed = parseRequestHead(text.substr(0, end));
    auto* head = std::get_if<ParsedHead>(&parsed);
    if (!head) return false; // answered as malformed by the connection
    if (webSocketHandOver_ && asksUpgrade(head->request, webSocketPath_)) return false;
    if (!headCheck_) return true;
    try {
        HttpHeadDecision decision = headCheck_(head->request);
        return decision.account.empty() && !decision.admitBeyondAddressCap;
    } catch (const std::exception&) {
        return false;
    }
}

// A new connection counts against its address. At the address's cap, one of
// its connections that waits for nothing but its client is closed to make
// room (its answers unread, else its head unfinished or not begun, else kept
// alive without a request for a second; the one in that state longest
// first); failing that, a request already waiting that would be refused
// beyond the cap is refused at once, before a socket object is made for it
// (a client reconnecting as fast as it is refused then costs little). Any
// other is still taken "beyond the cap" (capped as well, and making room
// there the same way): its first request is served only when it shows an
// account (then it counts there), opens a WebSocket (counted apart) or signs
// in (counted apart too). What stays beyond the cap is only connections
// whose heads have not come (and refused ones on their way out), so one
// address's idle, unfinished or signing-in connections never keep out a
// request with a session.
void HttpServer::onIncoming(int fd) {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        ::close(fd);
        return;
    }
    QString address = addressText(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)));
    const std::string key = address.toStdString();
    std::string slot = "address:" + key;
    bool beyondCap = false;
    // A whole request head already waiting is a request about to begin; any
    // other new connection has its head unfinished (or none sent).
    EvictRank rank = headWaiting(fd) ? EvictRank::Never : EvictRank::Unfinished;
    std::unique_lock lock(mutex_);
    // At the process's cap, or with anonymous connections at their share,
    // the anonymous connection of any address that waits longest for
    // nothing but its client makes room: one crowd of addresses cannot
    // hold every place, nor the places kept for sign-ins, sessions and
    // WebSockets.
    if (counted_ >= maxConnections_ || anonymous_ >= anonymousCap()) {
        // At the process's cap, the larger crowd of idle connections gives
        // one first: signed-in connections are closed to make room too.
        if (counted_ >= maxConnections_ && signedIn_ > anonymous_) {
            if (!evictSignedIn()) evictAnyIdle();
        } else if (!evictAnyIdle() && counted_ >= maxConnections_)
            evictSignedIn();
    }
    bool addressFull = slotCount(slot) >= limits_.connectionsPerAddress && !evictIdle(slot);
    if (counted_ < maxConnections_ && (addressFull || anonymous_ >= anonymousCap())) {
        lock.unlock(); // the head check may take a while
        if (refusedBeyondCap(fd)) {
            refuseAccepted(fd);
            return;
        }
        lock.lock();
        slot = "beyond:" + key;
        beyondCap = true;
        if (slotCount(slot) >= limits_.connectionsPerAddress) evictIdle(slot);
    }
    if (counted_ >= maxConnections_ || slotCount(slot) >= limits_.connectionsPerAddress) {
        lock.unlock();
        refuseAccepted(fd);
        return;
    }
    // The connections are spread over the I/O threads in turn.
    quint64 id = nextId_++;
    HttpIoThread* io = io_[nextIo_++ % io_.size()].get();
    ++open_;
    ++counted_;
    Open& open = openById_[id];
    open.io = io;
    open.address = key;
    open.rank = rank;
    open.order = nextChange_++;
    open.since = std::chrono::steady_clock::now();
    open.usedOrder = open.order;
    open.usedSince = open.since;
    moveSlotLocked(id, slot, limits_.connectionsPerAddress);
    lock.unlock();
    io->adopt(fd, id, address, beyondCap, rank);
}

} // namespace zarid
