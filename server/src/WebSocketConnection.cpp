#include "WebSocketConnection.hpp"

#include <QCryptographicHash>
#include <QTcpSocket>

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

namespace zarid {

namespace {

const QByteArray kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Input is taken from the socket in pieces of this size, and the socket
// holds at most this much unread.
constexpr qint64 kReadPiece = 64 * 1024;
constexpr int kCloseWaitMs = 2000;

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

WebSocketConnection::WebSocketConnection(QTcpSocket* socket, const HttpRequest& request, Limits limits)
    : QObject(socket), socket_(socket), limits_(limits) {
    socket_->setReadBufferSize(kReadPiece);
    QByteArray key = QByteArray::fromStdString(request.header("sec-websocket-key"));
    QByteArray accept = QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
    socket_->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                   accept + "\r\n\r\n");
    closeTimer_.setSingleShot(true);
    connect(&closeTimer_, &QTimer::timeout, this, &WebSocketConnection::abort);
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocketConnection::readFrames);
    connect(socket_, &QTcpSocket::disconnected, this, &WebSocketConnection::finish);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (failed_) shutdownWhenWritten();
    });
    // Frames that came with the request head, or a client already gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (socket_->state() != QAbstractSocket::ConnectedState) finish();
            else readFrames();
        },
        Qt::QueuedConnection);
}

WebSocketConnection::~WebSocketConnection() { finish(); }

qint64 WebSocketConnection::bytesToWrite() const { return socket_->bytesToWrite(); }

void WebSocketConnection::finish() {
    state_ = State::Closed;
    closeTimer_.stop();
    if (finished_) return;
    finished_ = true;
    emit closed();
}

void WebSocketConnection::abort() {
    if (socket_->state() == QAbstractSocket::ConnectedState && socket_->socketDescriptor() >= 0) {
        // Unsent output is dropped, also what the kernel still holds.
        linger hard{1, 0};
        ::setsockopt(static_cast<int>(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    state_ = State::Closed;
    socket_->abort();
    finish();
}

void WebSocketConnection::setReading(bool reading) {
    if (reading_ == reading) return;
    reading_ = reading;
    if (reading) QMetaObject::invokeMethod(this, &WebSocketConnection::readFrames, Qt::QueuedConnection);
}

void WebSocketConnection::writeFrame(quint8 opcode, const QByteArray& payload) {
    QByteArray frame;
    frame.reserve(payload.size() + 10);
    frame.append(static_cast<char>(0x80 | opcode));
    auto size = static_cast<quint64>(payload.size());
    if (size < 126) {
        frame.append(static_cast<char>(size));
    } else if (size <= 0xFFFF) {
        frame.append(static_cast<char>(126));
        frame.append(static_cast<char>(size >> 8));
        frame.append(static_cast<char>(size & 0xFF));
    } else {
        frame.append(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) frame.append(static_cast<char>((size >> shift) & 0xFF));
    }
    frame.append(payload);
    socket_->write(frame);
}

void WebSocketConnection::sendText(const QByteArray& utf8) {
    if (state_ != State::Open) return;
    writeFrame(0x1, utf8);
    if (socket_->bytesToWrite() <= limits_.maxPendingOutputBytes) return;
    // Hand what the kernel takes to the kernel; what stays here beyond the
    // cap belongs to a client that does not read.
    socket_->flush();
    if (socket_->bytesToWrite() > limits_.maxPendingOutputBytes) {
        std::fprintf(stderr, "realtime: dropping a client that does not read its messages\n");
        abort();
    }
}

void WebSocketConnection::close(quint16 code, const QByteArray& reason) {
    if (state_ != State::Open) return;
    QByteArray payload;
    payload.append(static_cast<char>(code >> 8));
    payload.append(static_cast<char>(code & 0xFF));
    payload.append(reason.left(123));
    writeFrame(0x8, payload);
    state_ = State::Closing;
    closeTimer_.start(kCloseWaitMs);
}

// A broken stream cannot be read further: the close frame goes out, then
// the end of our side, and what the client still sends is dropped until it
// closes (closing with its data unread would reset the connection and could
// lose the close frame), or for a short while.
void WebSocketConnection::fail(quint16 code, const char* reason) {
    close(code, reason);
    state_ = State::Closing;
    input_.clear();
    inputPos_ = 0;
    failed_ = true;
    closeTimer_.start(kCloseWaitMs);
    shutdownWhenWritten();
    QMetaObject::invokeMethod(this, &WebSocketConnection::readFrames, Qt::QueuedConnection);
}

void WebSocketConnection::shutdownWhenWritten() {
    if (shutDown_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    socket_->flush();
    if (socket_->bytesToWrite() > 0 || socket_->socketDescriptor() < 0) return; // again on bytesWritten
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
    shutDown_ = true;
}

void WebSocketConnection::resumeSocket() {
    if (socket_->state() != QAbstractSocket::ConnectedState || socket_->bytesAvailable() >= kReadPiece) return;
    socket_->setReadBufferSize(0);
    socket_->setReadBufferSize(kReadPiece);
}

void WebSocketConnection::readFrames() {
    if (inRead_) return; // a slot of textMessage came back here
    if (failed_) {
        while (!socket_->read(kReadPiece).isEmpty()) {
        }
        resumeSocket();
        return;
    }
    inRead_ = true;
    while (reading_ && !failed_ && state_ != State::Closed) {
        if (parseOne()) continue;
        QByteArray more = socket_->read(kReadPiece);
        if (more.isEmpty()) break;
        if (inputPos_ > 0) {
            input_.remove(0, inputPos_);
            inputPos_ = 0;
        }
        input_ += more;
    }
    inRead_ = false;
    if (reading_ || failed_) resumeSocket();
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
    for (qsizetype i = 0; i < take; ++i) out[i] = static_cast<char>(bytes[i] ^ mask_[(maskOffset_ + static_cast<quint64>(i)) & 3]);
    maskOffset_ += static_cast<quint64>(take);
    inputPos_ += take;
    remaining_ -= static_cast<quint64>(take);
    if (remaining_ == 0) onFrameComplete();
    return true;
}

void WebSocketConnection::onFrameComplete() {
    haveHeader_ = false;
    if (opcode_ & 0x8) {
        QByteArray payload = std::exchange(control_, {});
        if (opcode_ == 0x9) {
            if (state_ == State::Open) writeFrame(0xA, payload);
        } else if (opcode_ == 0x8) {
            if (payload.size() == 1) return fail(kProtocolError, "bad close frame");
            // The client's answer to our close, or its own close: answered
            // with the same status, then the connection ends.
            if (state_ == State::Open) writeFrame(0x8, payload.left(2));
            state_ = State::Closing;
            socket_->disconnectFromHost();
        }
        return;
    }
    if (!fin_) return;
    QByteArray message = std::exchange(message_, {});
    inMessage_ = false;
    if (state_ != State::Open || messageOpcode_ != 0x1) return; // binary messages are not part of this protocol
    if (!isValidUtf8(std::string_view(message.constData(), static_cast<std::size_t>(message.size()))))
        return fail(kInvalidData, "text is not UTF-8");
    emit textMessage(message);
}

} // namespace zarid
