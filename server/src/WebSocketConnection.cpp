#include "WebSocketConnection.hpp"

#include <QCryptographicHash>
#include <QTcpSocket>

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
// Output is handed to the socket while it holds less than this unsent.
constexpr qint64 kWriteAhead = 64 * 1024;
// A turn of reading takes at most this many frames, or one piece of input.
constexpr int kFramesPerTurn = 64;
// A message up to this size is read without asking the books.
constexpr qint64 kFreeMessageBytes = 16 * 1024;
// Messages up to this size are copied into a piece with their frame head,
// next to other small frames in pieces of up to kSmallFramesPiece.
constexpr qsizetype kCopiedMessageBytes = 4096;
constexpr qsizetype kSmallFramesPiece = 16 * 1024;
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
    if (input_ + bytes > caps_.inputBytes) return false;
    input_ += bytes;
    noteHeld();
    return true;
}

qint64 WebSocketBooks::takePeak() {
    qint64 peak = peak_;
    peak_ = input_ + output_;
    return peak;
}

void WebSocketBooks::holdShared(const QByteArray& piece) {
    auto& [size, holders] = shared_[piece.constData()];
    if (holders++ == 0) {
        size = piece.size();
        addOutput(size);
    }
}

void WebSocketBooks::releaseShared(const QByteArray& piece) {
    auto found = shared_.find(piece.constData());
    if (found == shared_.end() || --found->second.second > 0) return;
    output_ -= found->second.first;
    shared_.erase(found);
}

void WebSocketBooks::relieve() {
    if (relieving_ || output_ <= caps_.outputBytes) return;
    relieving_ = true;
    for (int ended = 0; output_ > caps_.outputBytes && ended < 16; ++ended) {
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
                                         std::shared_ptr<WebSocketBooks> books)
    : QObject(socket), socket_(socket), limits_(limits), books_(std::move(books)) {
    books_->connections_.insert(this);
    socket_->setReadBufferSize(kReadPiece);
    QByteArray key = QByteArray::fromStdString(request.header("sec-websocket-key"));
    QByteArray accept = QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
    socket_->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                   accept + "\r\n\r\n");
    lastTaken_.start();
    closeTimer_.setSingleShot(true);
    connect(&closeTimer_, &QTimer::timeout, this, &WebSocketConnection::abort);
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocketConnection::readFrames);
    connect(socket_, &QTcpSocket::disconnected, this, &WebSocketConnection::finish);
    connect(socket_, &QTcpSocket::bytesWritten, this, &WebSocketConnection::onBytesWritten);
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
    socketGone_ = true;
    finish();
    clearOutput();
    releaseMessage();
    books_->connections_.erase(this);
}

void WebSocketConnection::pushPiece(Piece piece) {
    if (piece.shared) {
        if (sharedPieces_[piece.bytes.constData()]++ == 0) {
            sharedOutput_ += piece.bytes.size();
            books_->holdShared(piece.bytes);
        }
    } else {
        ownOutput_ += piece.bytes.size();
        books_->addOutput(piece.bytes.size());
    }
    output_.push_back(std::move(piece));
}

void WebSocketConnection::popPiece() {
    releasePiece(output_.front());
    output_.pop_front();
}

void WebSocketConnection::releasePiece(const Piece& piece) {
    if (piece.shared) {
        auto found = sharedPieces_.find(piece.bytes.constData());
        if (found != sharedPieces_.end() && --found->second == 0) {
            sharedOutput_ -= piece.bytes.size();
            sharedPieces_.erase(found);
            books_->releaseShared(piece.bytes);
        }
    } else {
        ownOutput_ -= piece.bytes.size();
        books_->output_ -= piece.bytes.size();
    }
}

void WebSocketConnection::clearOutput() {
    while (!output_.empty()) popPiece();
    outputOffset_ = 0;
    queuedBytes_ = 0;
    noteSocketBuffer();
}

void WebSocketConnection::noteSocketBuffer() {
    qint64 buffered = !socketGone_ && socket_->state() == QAbstractSocket::ConnectedState ? socket_->bytesToWrite() : 0;
    books_->addOutput(buffered - socketBuffered_);
    socketBuffered_ = buffered;
}

void WebSocketConnection::waitForRoom(qint64 bytes) {
    waitingForRoom_ = true;
    ++books_->waitedForInput_;
    books_->waiting_.push_back({this, bytes - kFreeMessageBytes - messageHeld_});
}

void WebSocketBooks::releaseInput(qint64 bytes) {
    input_ -= bytes;
    // The sockets waiting for room, in turn, as far as it goes.
    qint64 room = caps_.inputBytes - input_;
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

qint64 WebSocketConnection::bytesToWrite() const { return queuedBytes_ + socket_->bytesToWrite(); }

void WebSocketConnection::finish() {
    state_ = State::Closed;
    closeTimer_.stop();
    if (finished_) return;
    finished_ = true;
    // Nothing more goes out, nor is read.
    clearOutput();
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
    socket_->abort();
    clearOutput();
    finish();
}

void WebSocketConnection::setReading(bool reading) {
    if (reading_ == reading) return;
    reading_ = reading;
    if (reading) QMetaObject::invokeMethod(this, &WebSocketConnection::readFrames, Qt::QueuedConnection);
}

void WebSocketConnection::writeFrame(quint8 opcode, std::initializer_list<QByteArray> parts) {
    qsizetype size = 0;
    for (const auto& part : parts) size += part.size();
    QByteArray head;
    head.append(static_cast<char>(0x80 | opcode));
    auto length = static_cast<quint64>(size);
    if (length < 126) {
        head.append(static_cast<char>(length));
    } else if (length <= 0xFFFF) {
        head.append(static_cast<char>(126));
        head.append(static_cast<char>(length >> 8));
        head.append(static_cast<char>(length & 0xFF));
    } else {
        head.append(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) head.append(static_cast<char>((length >> shift) & 0xFF));
    }
    queuedBytes_ += head.size() + size;
    if (size <= kCopiedMessageBytes) {
        for (const auto& part : parts) head.append(part);
        // Small frames share a piece (a flood of pongs costs its bytes, not a piece each).
        Piece* last = output_.empty() ? nullptr : &output_.back();
        if (last && last->smallFrames && last->bytes.size() + head.size() <= kSmallFramesPiece) {
            last->bytes.append(head);
            ownOutput_ += head.size();
            books_->addOutput(head.size());
        } else {
            pushPiece({std::move(head), true, true, false});
        }
    } else {
        // Large parts are queued as they are, shared with every other frame
        // and socket they go to; a small first part joins the frame head.
        auto part = parts.begin();
        if (part->size() <= kCopiedMessageBytes) head.append(*part++);
        pushPiece({std::move(head), true, false, false});
        for (; part != parts.end(); ++part)
            if (!part->isEmpty()) pushPiece({*part, false, false, part->size() > kCopiedMessageBytes});
    }
    writeOut();
    if (state_ == State::Open && heldOutput() > limits_.maxPendingOutputBytes) {
        // What stays here beyond the cap belongs to a client that does not
        // read: it gets the frame under way and a close, nothing more.
        std::fprintf(stderr, "realtime: closing a socket whose client does not read its output\n");
        dropUnsentFrames();
        fail(kPolicyViolation, "output not read");
    }
    books_->relieve();
}

void WebSocketConnection::shed() {
    std::fprintf(stderr, "realtime: closing the socket that holds the most output, the sockets' output being at its cap\n");
    dropUnsentFrames();
    fail(kTryAgainLater, "too much output waiting");
}

void WebSocketConnection::writeOut() {
    if (inWriteOut_) return; // a flush below reported its bytes
    inWriteOut_ = true;
    while (!output_.empty() && socket_->state() == QAbstractSocket::ConnectedState) {
        if (socket_->bytesToWrite() >= kWriteAhead) {
            socket_->flush(); // what the kernel takes now
            if (socket_->bytesToWrite() >= kWriteAhead) break; // again on bytesWritten
        }
        Piece& piece = output_.front();
        qint64 take = std::min<qint64>(piece.bytes.size() - outputOffset_, kWriteAhead);
        qint64 written = socket_->write(piece.bytes.constData() + outputOffset_, take);
        if (written <= 0) break;
        outputOffset_ += written;
        queuedBytes_ -= written;
        if (outputOffset_ == piece.bytes.size()) {
            popPiece();
            outputOffset_ = 0;
        }
    }
    noteSocketBuffer();
    inWriteOut_ = false;
}

void WebSocketConnection::dropUnsentFrames() {
    std::size_t keep = 0;
    if (!output_.empty() && (outputOffset_ > 0 || !output_.front().startsFrame)) {
        keep = 1; // the frame under way goes out whole (with the small frames of its piece)
        while (keep < output_.size() && !output_[keep].startsFrame) ++keep;
    }
    for (std::size_t i = keep; i < output_.size(); ++i) releasePiece(output_[i]);
    output_.erase(output_.begin() + static_cast<std::ptrdiff_t>(keep), output_.end());
    queuedBytes_ = 0;
    for (const auto& piece : output_) queuedBytes_ += piece.bytes.size();
    queuedBytes_ -= outputOffset_;
}

void WebSocketConnection::closeIfBehind(qint64 stalledMs) {
    if (state_ != State::Open || bytesToWrite() <= limits_.maxPendingOutputBytes || !lastTaken_.hasExpired(stalledMs)) return;
    std::fprintf(stderr, "realtime: closing a socket whose client does not read its output\n");
    dropUnsentFrames();
    fail(kPolicyViolation, "output not read");
}

void WebSocketConnection::onBytesWritten() {
    lastTaken_.start();
    writeOut();
    closingGoesOn();
    if (failed_) shutdownWhenWritten();
}

// While closing, a client still taking what came before the close, or
// still sending, gets more time, up to a limit.
void WebSocketConnection::closingGoesOn() {
    if (state_ == State::Closing && closeTimer_.isActive() && closing_.elapsed() < kCloseLimitMs)
        closeTimer_.start(static_cast<int>(std::min<qint64>(kCloseWaitMs, kCloseLimitMs - closing_.elapsed())));
}

void WebSocketConnection::sendText(const QByteArray& head, const QByteArray& body, const QByteArray& tail) {
    if (state_ != State::Open) return;
    writeFrame(0x1, {head, body, tail});
}

void WebSocketConnection::close(quint16 code, const QByteArray& reason) {
    if (state_ != State::Open) return;
    QByteArray payload;
    payload.append(static_cast<char>(code >> 8));
    payload.append(static_cast<char>(code & 0xFF));
    payload.append(reason.left(123));
    state_ = State::Closing;
    closing_.start();
    writeFrame(0x8, {payload});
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

void WebSocketConnection::shutdownWhenWritten() {
    if (shutDown_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    writeOut();
    socket_->flush();
    if (!output_.empty() || socket_->bytesToWrite() > 0 || socket_->socketDescriptor() < 0) return; // again on bytesWritten
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
    shutDown_ = true;
}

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
            if (state_ == State::Open) writeFrame(0xA, {payload}); // counted like any output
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
                dropUnsentFrames();
                state_ = State::Closing;
                closing_.start();
                writeFrame(0x8, {payload.left(2)});
            }
            state_ = State::Closing;
            for (; !output_.empty(); popPiece(), outputOffset_ = 0)
                socket_->write(output_.front().bytes.constData() + outputOffset_, output_.front().bytes.size() - outputOffset_);
            queuedBytes_ = 0;
            noteSocketBuffer();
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
