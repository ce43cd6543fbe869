#pragma once
// The server side of one WebSocket (RFC 6455) on a socket that the HTTP layer
// handed over after reading its upgrade request: the handshake answer, text
// messages of up to a cap in one or more masked frames, ping, pong and the
// closing handshake. Unmasked frames, reserved bits and opcodes, oversized
// control frames, close codes no client may send and text that is not UTF-8
// close the connection with the matching status. Input is taken in small
// pieces, so a large message never waits for a buffer to fill.
//
// Output waits in a queue of implicitly shared pieces and is handed to the
// socket only a little ahead of what the kernel takes, so one large message
// queued on many sockets is held once. Every queued byte, pongs and other
// control frames included, counts against a cap: a client with more unread
// output than that gets a close (1008) after the frame under way, and the
// rest is dropped.
#include "HttpMessage.hpp"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <initializer_list>
#include <optional>

class QTcpSocket;

namespace zarid {

class WebSocketConnection : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxMessageBytes = 1024 * 1024;
        qint64 maxPendingOutputBytes = 4 * 1024 * 1024;
    };

    // Close status codes of RFC 6455.
    static constexpr quint16 kNormal = 1000;
    static constexpr quint16 kGoingAway = 1001;
    static constexpr quint16 kProtocolError = 1002;
    static constexpr quint16 kInvalidData = 1007;
    static constexpr quint16 kPolicyViolation = 1008;
    static constexpr quint16 kTooBig = 1009;

    // Nothing when the request is a WebSocket handshake this class accepts,
    // otherwise the answer that refuses it.
    static std::optional<HttpResponse> handshakeRefusal(const HttpRequest& request);
    // Writes `refusal` on the socket and closes it after the write.
    static void refuse(QTcpSocket* socket, const HttpResponse& refusal);

    // Takes over `socket` (and becomes its child) and answers the handshake
    // of `request`, which handshakeRefusal() accepted. Bytes already read
    // beyond the request head are frames and are taken up at once.
    WebSocketConnection(QTcpSocket* socket, const HttpRequest& request, Limits limits);
    ~WebSocketConnection() override;

    // One text message: `head`, `body` and `tail` one after another. The
    // parts are shared, not copied: a body queued on many sockets is held once.
    void sendText(const QByteArray& head, const QByteArray& body = {}, const QByteArray& tail = {});
    // Starts the closing handshake; the socket closes when the client
    // answers, or after a short wait.
    void close(quint16 code, const QByteArray& reason);
    // Ends the connection at once, dropping unsent output.
    void abort();
    // While paused no messages are taken in: the socket's buffer fills and
    // the client is slowed down by TCP.
    void setReading(bool reading);
    bool isOpen() const { return state_ == State::Open; }
    // Output not yet taken by the kernel: queued here and in the socket.
    qint64 bytesToWrite() const;

signals:
    void textMessage(const QByteArray& utf8);
    // Once, when the connection has ended.
    void closed();

private:
    enum class State { Open, Closing, Closed };

    void readFrames();
    // Parses what is buffered; false when it stopped for want of bytes.
    bool parseOne();
    void onFrameComplete();
    void fail(quint16 code, const char* reason);
    // Queues a frame of `parts`, one after another; beyond the cap of
    // unread output the connection closes instead (1008).
    void writeFrame(quint8 opcode, std::initializer_list<QByteArray> parts);
    // Hands queued output to the socket while it holds little unsent.
    void writeOut();
    // Drops queued frames the socket has not begun to send.
    void dropUnsentFrames();
    void onBytesWritten();
    void closingGoesOn();
    void resumeSocket();
    void shutdownWhenWritten();
    void finish();

    QTcpSocket* socket_;
    Limits limits_;
    State state_ = State::Open;
    bool reading_ = true;
    bool inRead_ = false;
    bool failed_ = false;   // the stream broke: nothing more is read
    bool finished_ = false; // closed() was emitted
    bool shutDown_ = false; // our side of the stream is ended
    QByteArray input_;
    qsizetype inputPos_ = 0; // what of input_ is parsed
    // The frame being read.
    bool haveHeader_ = false;
    bool fin_ = false;
    quint8 opcode_ = 0;
    quint64 remaining_ = 0;
    unsigned char mask_[4] = {0, 0, 0, 0};
    quint64 maskOffset_ = 0;
    QByteArray control_;
    // The message being read (text or binary, from its first frame on).
    bool inMessage_ = false;
    quint8 messageOpcode_ = 0;
    QByteArray message_;
    // Output: pieces of frames in order, each frame's first piece marked; a
    // piece of small frames holds whole frames only.
    struct Piece {
        QByteArray bytes;
        bool startsFrame = false;
        bool smallFrames = false;
    };
    std::deque<Piece> output_;
    qsizetype outputOffset_ = 0; // what of output_.front() the socket has
    qint64 queuedBytes_ = 0;     // what output_ holds beyond that
    bool inWriteOut_ = false;
    QTimer closeTimer_;
    QElapsedTimer closing_; // since the close began
};

} // namespace zarid
