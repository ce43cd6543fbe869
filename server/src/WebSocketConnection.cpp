#include "WebSocketConnection.hpp"

#include <QCryptographicHash>
#include <QTcpSocket>

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zarid {

namespace {

const QByteArray kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Input is taken from the socket in pieces of this size, and the socket
// holds at most this much unread.
constexpr qint64 kReadPiece = 64 * 1024;
// A turn of reading takes at most this many frames, or one piece of input.
constexpr int kFramesPerTurn = 64;
// A message up to this size is read without asking the books.
constexpr qint64 kFreeMessageBytes = 16 * 1024;
// A closing connection ends when the client has neither taken any of its
// output nor sent anything (or, all sent, not closed its side) for this
// long, and at the latest after kCloseLimitMs.
constexpr int kCloseWaitMs = 5000;
constexpr qint64 kCloseLimitMs = 30000;

// The close codes a client may send (RFC 6455, 7.4): the protocol's own that
// may appear in a close frame, and those of libraries and applications.
bool allowedCloseCode(quint16 code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

bool hasToken(const std::string& list, const char* token) {
    for (const auto& item : headerListItems(list)) {
        std::string lower = item;
        for (auto& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower == token) return true;
    }
    return false;
}

HttpResponse plainRefusal(int status, const std::string& message) {
    return HttpResponse::json(status, "{\"message\":\"" + message + "\"}");
}

} // namespace

bool WebSocketBooks::holdInput(qint64 bytes) {
    if (input() + bytes > inputCap_) return false;
    input_.fetch_add(bytes, std::memory_order_relaxed);
    noteHeld();
    return true;
}

qint64 WebSocketBooks::takePeak() { return peak_.exchange(input() + output()); }

void WebSocketBooks::noteHeld() {
    qint64 held = input() + output();
    qint64 peak = peak_.load(std::memory_order_relaxed);
    while (held > peak && !peak_.compare_exchange_weak(peak, held)) {
    }
}

void WebSocketBooks::addOutput(qint64 bytes) {
    output_.fetch_add(bytes, std::memory_order_relaxed);
    noteHeld();
    if (onOverCap_ && output() > outputCap_ && !overCapTold_.exchange(true)) onOverCap_();
}

void WebSocketBooks::holdShared(const QByteArray& piece) {
    bool first;
    {
        std::lock_guard lock(sharedMutex_);
        auto& [size, holders] = shared_[piece.constData()];
        first = holders++ == 0;
        if (first) size = piece.size();
    }
    if (first) addOutput(piece.size());
}

void WebSocketBooks::releaseShared(const QByteArray& piece) {
    std::lock_guard lock(sharedMutex_);
    auto found = shared_.find(piece.constData());
    if (found == shared_.end() || --found->second.second > 0) return;
    releaseOutput(found->second.first);
    shared_.erase(found);
}

void WebSocketBooks::relieve() {
    overCapTold_ = false;
    if (relieving_ || output() <= outputCap_) return;
    relieving_ = true;
    for (int ended = 0; output() > outputCap_ && ended < 16; ++ended) {
        WebSocketConnection* most = nullptr;
        for (auto* connection : connections_)
            if (connection->isOpen() && (!most || connection->heldOutput() > most->heldOutput())) most = connection;
        if (!most || most->heldOutput() == 0) break;
        ++endedForOutput_;
        most->shed();
    }
    relieving_ = false;
}

std::optional<HttpResponse> WebSocketConnection::handshakeRefusal(const HttpRequest& request) {
    if (request.method != "GET" || request.http10) return plainRefusal(400, "a WebSocket handshake is a GET of HTTP/1.1");
    if (!hasToken(request.header("upgrade"), "websocket") || !hasToken(request.header("connection"), "upgrade"))
        return plainRefusal(400, "not a WebSocket handshake");
    if (request.header("sec-websocket-version") != "13") {
        HttpResponse refusal = plainRefusal(426, "WebSocket version 13 only");
        refusal.setHeader("Sec-WebSocket-Version", "13");
        return refusal;
    }
    QByteArray key = QByteArray::fromStdString(request.header("sec-websocket-key"));
    auto decoded = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != 24 || !decoded || decoded.decoded.size() != 16) return plainRefusal(400, "bad Sec-WebSocket-Key");
    return std::nullopt;
}

void WebSocketConnection::refuse(QTcpSocket* socket, const HttpResponse& refusal) {
    std::string text = "HTTP/1.1 " + std::to_string(refusal.status) + " " + httpReasonPhrase(refusal.status) + "\r\n";
    for (const auto& [name, value] : refusal.headers)
        if (isHttpToken(name) && isSafeHeaderValue(value)) text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(refusal.body.size()) + "\r\nConnection: close\r\n\r\n" + refusal.body;
    socket->write(text.data(), static_cast<qint64>(text.size()));
    socket->disconnectFromHost();
}

WebSocketConnection::WebSocketConnection(QTcpSocket* socket, const HttpRequest& request, Limits limits,
                                         std::shared_ptr<WebSocketBooks> books, WebSocketWriters& writers)
    : QObject(socket), socket_(socket), limits_(limits), books_(std::move(books)) {
    books_->connections_.insert(this);
    socket_->setReadBufferSize(kReadPiece);
    // The writer writes on a descriptor of its own: the socket object may
    // close its own (the client gone, the closing handshake done) while the
    // writer still finishes what is queued.
    int fd = socket_->socketDescriptor() >= 0 ? ::fcntl(static_cast<int>(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0) : -1;
    output_ = std::make_shared<WebSocketOutput>(fd, books_, limits_.maxPendingOutputBytes);
    // Told from a writer's thread: this object may be going meanwhile.
    output_->setOnOverflow([link = link_] {
        std::lock_guard lock(link->mutex);
        if (link->connection) QMetaObject::invokeMethod(link->connection, &WebSocketConnection::onOutputOverflow, Qt::QueuedConnection);
    });
    QByteArray key = QByteArray::fromStdString(request.header("sec-websocket-key"));
    QByteArray accept = QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
    output_->pushRaw("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                     accept + "\r\n\r\n");
    writers.attach(output_);
    closeTimer_.setSingleShot(true);
    connect(&closeTimer_, &QTimer::timeout, this, &WebSocketConnection::closeTimedOut);
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocketConnection::readFrames);
    connect(socket_, &QTcpSocket::disconnected, this, &WebSocketConnection::finish);
    // Frames that came with the request head, or a client already gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (socket_->state() != QAbstractSocket::ConnectedState) finish();
            else readFrames();
        },
        Qt::QueuedConnection);
}

WebSocketConnection::~WebSocketConnection() {
    {
        std::lock_guard lock(link_->mutex);
        link_->connection = nullptr;
    }
    socketGone_ = true;
    finish();
    releaseMessage();
    books_->connections_.erase(this);
}

void WebSocketConnection::waitForRoom(qint64 bytes) {
    waitingForRoom_ = true;
    ++books_->waitedForInput_;
    books_->waiting_.push_back({this, bytes - kFreeMessageBytes - messageHeld_});
}

void WebSocketBooks::releaseInput(qint64 bytes) {
    input_.fetch_sub(bytes, std::memory_order_relaxed);
    // The sockets waiting for room, in turn, as far as it goes.
    qint64 room = inputCap_ - input();
    while (!waiting_.empty() && room > 0) {
        auto [connection, need] = waiting_.front();
        waiting_.pop_front();
        if (!connection || !connection->waitingForRoom_) continue;
        if (need > room) {
            waiting_.push_front({connection, need});
            break;
        }
        room -= need;
        connection->waitingForRoom_ = false;
        QMetaObject::invokeMethod(connection, &WebSocketConnection::readFrames, Qt::QueuedConnection);
    }
}

bool WebSocketConnection::holdMessage(qint64 bytes) {
    qint64 more = bytes - kFreeMessageBytes - messageHeld_;
    if (more <= 0) return true;
    if (!books_->holdInput(more)) return false;
    messageHeld_ += more;
    return true;
}

void WebSocketConnection::releaseMessage() {
    books_->releaseInput(messageHeld_);
    messageHeld_ = 0;
}

void WebSocketConnection::finish() {
    state_ = State::Closed;
    closeTimer_.stop();
    if (finished_) return;
    finished_ = true;
    // Nothing more goes out (but the end of a closing handshake), nor is read.
    output_->finish();
    message_.clear();
    releaseMessage();
    emit closed();
}

void WebSocketConnection::abort() {
    if (socket_->state() == QAbstractSocket::ConnectedState && socket_->socketDescriptor() >= 0) {
        // Unsent output is dropped, also what the kernel still holds.
        linger hard{1, 0};
        ::setsockopt(static_cast<int>(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    state_ = State::Closed;
    output_->abort(true);
    socket_->abort();
    finish();
}

void WebSocketConnection::setReading(bool reading) {
    if (reading_ == reading) return;
    reading_ = reading;
    if (reading) QMetaObject::invokeMethod(this, &WebSocketConnection::readFrames, Qt::QueuedConnection);
}

void WebSocketConnection::writeFrame(quint8 opcode, QByteArray head, QByteArray body, QByteArray tail, bool urgent) {
    if (output_->pushFrame(opcode, std::move(head), std::move(body), std::move(tail), urgent) == WebSocketOutput::Pushed::Overflowed)
        onOutputOverflow();
    books_->relieve();
}

// Beyond its cap the output queued a close (1008) after the frame under way:
// what the client still sends is not read.
void WebSocketConnection::onOutputOverflow() {
    if (state_ != State::Open) return;
    std::fprintf(stderr, "realtime: closing a socket whose client does not read its output\n");
    state_ = State::Closing;
    closing_.start();
    stopReading();
}

void WebSocketConnection::shed() {
    std::fprintf(stderr, "realtime: closing the socket that holds the most output, the sockets' output being at its cap\n");
    output_->dropUnsent();
    fail(kTryAgainLater, "too much output waiting");
}

void WebSocketConnection::closeIfBehind(qint64 stalledMs) {
    if (state_ != State::Open || bytesToWrite() <= limits_.maxPendingOutputBytes ||
        WebSocketOutput::Clock::now() - output_->lastTaken() < std::chrono::milliseconds(stalledMs))
        return;
    std::fprintf(stderr, "realtime: closing a socket whose client does not read its output\n");
    output_->dropUnsent();
    fail(kPolicyViolation, "output not read");
}

// While closing, a client still taking what came before the close, or
// still sending, gets more time, up to a limit.
void WebSocketConnection::closingGoesOn() {
    if (state_ == State::Closing && closeTimer_.isActive() && closing_.elapsed() < kCloseLimitMs)
        closeTimer_.start(static_cast<int>(std::min<qint64>(kCloseWaitMs, kCloseLimitMs - closing_.elapsed())));
}

void WebSocketConnection::closeTimedOut() {
    auto sinceTaken = std::chrono::duration_cast<std::chrono::milliseconds>(WebSocketOutput::Clock::now() - output_->lastTaken()).count();
    if (state_ == State::Closing && closing_.elapsed() < kCloseLimitMs && sinceTaken < kCloseWaitMs) {
        // The client is still taking what came before the close.
        closeTimer_.start(static_cast<int>(std::min<qint64>(kCloseWaitMs - sinceTaken, kCloseLimitMs - closing_.elapsed())));
        return;
    }
    abort();
}

void WebSocketConnection::sendText(QByteArray head, QByteArray body, QByteArray tail, bool urgent) {
    if (state_ != State::Open) return;
    writeFrame(0x1, std::move(head), std::move(body), std::move(tail), urgent);
}

void WebSocketConnection::close(quint16 code, const QByteArray& reason) {
    if (state_ != State::Open) return;
    QByteArray payload;
    payload.append(static_cast<char>(code >> 8));
    payload.append(static_cast<char>(code & 0xFF));
    payload.append(reason.left(123));
    state_ = State::Closing;
    closing_.start();
    writeFrame(0x8, std::move(payload));
    closeTimer_.start(kCloseWaitMs);
}

// A broken stream cannot be read further: the close frame goes out, then
// the end of our side, and what the client still sends is dropped until it
// closes (closing with its data unread would reset the connection and could
// lose the close frame), or for a short while.
void WebSocketConnection::fail(quint16 code, const char* reason) {
    close(code, reason);
    state_ = State::Closing;
    if (!closing_.isValid()) closing_.start();
    stopReading();
}

void WebSocketConnection::stopReading() {
    input_.clear();
    inputPos_ = 0;
    message_.clear();
    releaseMessage();
    waitingForRoom_ = false;
    failed_ = true;
    closeTimer_.start(kCloseWaitMs);
    shutdownWhenWritten();
    QMetaObject::invokeMethod(this, &WebSocketConnection::readFrames, Qt::QueuedConnection);
}

void WebSocketConnection::shutdownWhenWritten() { output_->shutdownWhenWritten(); }

void WebSocketConnection::resumeSocket() {
    if (socket_->state() != QAbstractSocket::ConnectedState || socket_->bytesAvailable() >= kReadPiece) return;
    socket_->setReadBufferSize(0);
    socket_->setReadBufferSize(kReadPiece);
}

void WebSocketConnection::readFrames() {
    if (inRead_ || waitingForRoom_) return; // a slot of textMessage came back here, or woken when there is room
    if (failed_) {
        bool more = false;
        while (!socket_->read(kReadPiece).isEmpty()) more = true;
        if (more) closingGoesOn();
        resumeSocket();
        return;
    }
    inRead_ = true;
    framesThisTurn_ = 0;
    bool readPiece = false;
    bool yielded = false;
    while (reading_ && !failed_ && state_ != State::Closed) {
        if (framesThisTurn_ >= kFramesPerTurn) {
            yielded = true;
            break;
        }
        if (parseOne()) continue;
        if (waitingForRoom_) break;
        if (readPiece) {
            yielded = socket_->bytesAvailable() > 0;
            break;
        }
        QByteArray more = socket_->read(kReadPiece);
        if (more.isEmpty()) break;
        readPiece = true;
        if (inputPos_ > 0) {
            input_.remove(0, inputPos_);
            inputPos_ = 0;
        }
        input_ += more;
    }
    inRead_ = false;
    if (yielded && !turnQueued_) {
        // The other sockets' turns first; this one goes on after them.
        turnQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                turnQueued_ = false;
                readFrames();
            },
            Qt::QueuedConnection);
    }
    if ((reading_ && !waitingForRoom_) || failed_) resumeSocket();
}

bool WebSocketConnection::parseOne() {
    auto available = static_cast<quint64>(input_.size() - inputPos_);
    const auto* bytes = reinterpret_cast<const unsigned char*>(input_.constData()) + inputPos_;
    if (!haveHeader_) {
        if (available < 2) return false;
        quint64 need = 2;
        unsigned length7 = bytes[1] & 0x7F;
        if (length7 == 126) need += 2;
        if (length7 == 127) need += 8;
        bool masked = (bytes[1] & 0x80) != 0;
        if (masked) need += 4;
        if (available < need) return false;
        fin_ = (bytes[0] & 0x80) != 0;
        opcode_ = bytes[0] & 0x0F;
        bool control = (opcode_ & 0x8) != 0;
        if ((bytes[0] & 0x70) != 0) return fail(kProtocolError, "reserved bits set"), false;
        // Clients must mask every frame (RFC 6455, 5.1).
        if (!masked) return fail(kProtocolError, "unmasked client frame"), false;
        if (opcode_ != 0x0 && opcode_ != 0x1 && opcode_ != 0x2 && opcode_ != 0x8 && opcode_ != 0x9 && opcode_ != 0xA)
            return fail(kProtocolError, "unknown opcode"), false;
        quint64 length = length7;
        std::size_t at = 2;
        if (length7 == 126) {
            length = (quint64(bytes[2]) << 8) | bytes[3];
            at = 4;
        } else if (length7 == 127) {
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | bytes[2 + i];
            at = 10;
            if (length >> 63) return fail(kProtocolError, "bad frame length"), false;
        }
        if (control && (!fin_ || length > 125)) return fail(kProtocolError, "fragmented or long control frame"), false;
        // Beyond a small size, a message is read only once the sockets' input
        // has room for all of its frame; until then nothing more of this
        // socket is read (TCP slows its client down).
        if (!control && static_cast<quint64>(message_.size()) + length <= static_cast<quint64>(limits_.maxMessageBytes) &&
            !holdMessage(message_.size() + static_cast<qint64>(length))) {
            waitForRoom(message_.size() + static_cast<qint64>(length));
            return false;
        }
        if (!control) {
            if (opcode_ == 0x0 && !inMessage_) return fail(kProtocolError, "continuation without a message"), false;
            if (opcode_ != 0x0 && inMessage_) return fail(kProtocolError, "a new message inside a message"), false;
            if (static_cast<quint64>(message_.size()) + length > static_cast<quint64>(limits_.maxMessageBytes))
                return fail(kTooBig, "message too big"), false;
            if (opcode_ != 0x0) {
                inMessage_ = true;
                messageOpcode_ = opcode_;
                message_.clear();
            }
        }
        std::copy(bytes + at, bytes + at + 4, mask_);
        inputPos_ += static_cast<qsizetype>(need);
        remaining_ = length;
        maskOffset_ = 0;
        haveHeader_ = true;
        control_.clear();
        if (remaining_ == 0) onFrameComplete();
        return true;
    }
    auto take = static_cast<qsizetype>(std::min(remaining_, available));
    if (take == 0) return false;
    QByteArray& target = (opcode_ & 0x8) ? control_ : message_;
    qsizetype start = target.size();
    target.resize(start + take);
    char* out = target.data() + start;
    // Unmasked eight bytes at a time: the mask repeats every four.
    unsigned char phased[8];
    for (int k = 0; k < 8; ++k) phased[k] = mask_[(maskOffset_ + static_cast<quint64>(k)) & 3];
    std::uint64_t mask8 = 0;
    std::memcpy(&mask8, phased, 8);
    qsizetype i = 0;
    for (std::uint64_t word; i + 8 <= take; i += 8) {
        std::memcpy(&word, bytes + i, 8);
        word ^= mask8;
        std::memcpy(out + i, &word, 8);
    }
    for (; i < take; ++i) out[i] = static_cast<char>(bytes[i] ^ phased[i & 7]);
    maskOffset_ += static_cast<quint64>(take);
    inputPos_ += take;
    remaining_ -= static_cast<quint64>(take);
    if (remaining_ == 0) onFrameComplete();
    return true;
}

void WebSocketConnection::onFrameComplete() {
    haveHeader_ = false;
    ++framesThisTurn_;
    if (opcode_ & 0x8) {
        QByteArray payload = std::exchange(control_, {});
        if (opcode_ == 0x9) {
            if (state_ == State::Open) writeFrame(0xA, std::move(payload), {}, {}, true); // counted like any output
        } else if (opcode_ == 0x8) {
            if (payload.size() == 1) return fail(kProtocolError, "bad close frame");
            auto code = payload.isEmpty() ? quint16(0)
                                          : static_cast<quint16>((static_cast<unsigned char>(payload[0]) << 8) |
                                                                 static_cast<unsigned char>(payload[1]));
            if (!payload.isEmpty() && !allowedCloseCode(code)) return fail(kProtocolError, "close code not allowed");
            // The client's answer to our close, or its own close: answered
            // with the same status (messages not begun are not sent before
            // it), then the connection ends once what is queued is written.
            if (state_ == State::Open) {
                output_->dropUnsent();
                state_ = State::Closing;
                closing_.start();
                writeFrame(0x8, payload.left(2));
            }
            state_ = State::Closing;
            // The socket ends once its writer has written what is queued.
            output_->closeWhenWritten(std::chrono::milliseconds(kCloseWaitMs));
            if (!closeTimer_.isActive()) closeTimer_.start(kCloseWaitMs);
            socket_->disconnectFromHost();
        }
        return;
    }
    if (!fin_) return;
    QByteArray message = std::exchange(message_, {});
    inMessage_ = false;
    // binary messages are not part of this protocol
    if (state_ != State::Open || messageOpcode_ != 0x1) return releaseMessage();
    if (!isValidUtf8(std::string_view(message.constData(), static_cast<std::size_t>(message.size()))))
        return fail(kInvalidData, "text is not UTF-8");
    // Whoever takes the message holds it on the books before this socket lets go of it.
    emit textMessage(message);
    releaseMessage();
}

} // namespace zarid
