#pragma once
// The server side of one WebSocket (RFC 6455) on a socket that the HTTP layer
// handed over after reading its upgrade request: the handshake answer, text
// messages of up to a cap in one or more masked frames, ping, pong and the
// closing handshake. Unmasked frames, reserved bits and opcodes, oversized
// control frames, close codes no client may send and text that is not UTF-8
// close the connection with the matching status. Input is taken in small
// pieces, so a large message never waits for a buffer to fill.
//
// Each turn of the event loop takes at most a few frames or 64 KiB of a
// socket, so a client that floods cannot hold the thread from the others.
//
// Output waits in a queue of frames whose parts are implicitly shared, and
// is written by a writer thread (WebSocketOutput), so one large message
// queued on many sockets, or on several channels of one socket, is held
// once, and the event loop only queues. Urgent frames (pongs, heartbeat
// replies, the answers to a client's messages) go before the data frames
// not yet begun. What a socket holds, pongs and other control frames
// included, counts against a cap, a shared part once however many of its
// frames carry it: a client with more unsent output than that gets a close
// (1008) after the frame under way, and the rest is dropped.
//
// The sockets of one server keep one set of books (WebSocketBooks) of what
// they hold in all: the messages being read beyond a small size, and the
// output. A socket whose message would take the input beyond its cap is not
// read until there is room (the sockets waiting take turns); output beyond
// its cap ends the sockets that hold the most (1013).
#include "HttpMessage.hpp"
#include "WebSocketOutput.hpp"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class QTcpSocket;

namespace zarid {

class WebSocketConnection;

// What the WebSockets of one thread hold in memory, in all. Used on that
// thread, but for their output, which their writers queue and write too.
class WebSocketBooks {
public:
    struct Caps {
        qint64 inputBytes = 32 * 1024 * 1024;   // messages being read or waiting for their answers
        qint64 outputBytes = 256 * 1024 * 1024; // output not yet taken by the kernel
    };
    explicit WebSocketBooks(Caps caps) { setCaps(caps); }
    WebSocketBooks() : WebSocketBooks(Caps{}) {}
    void setCaps(Caps caps) {
        inputCap_ = caps.inputBytes;
        outputCap_ = caps.outputBytes;
    }
    // Called (from any thread, once until relieve() runs) when output
    // queued by a writer took the books past their output cap: relieve()
    // is to run on the sockets' thread.
    void setOnOverCap(std::function<void()> onOverCap) { onOverCap_ = std::move(onOverCap); }
    // Past the output cap: ends the sockets that hold the most until it is met.
    void relieve();

    // Input: false (and nothing held) when `bytes` more would pass the cap.
    bool holdInput(qint64 bytes);
    // Input that is held already, passed on (a message handed to the hub).
    void holdInputAnyway(qint64 bytes) { input_.fetch_add(bytes, std::memory_order_relaxed), noteHeld(); }
    // Lets go of input; the sockets waiting for room are read again, in turn.
    void releaseInput(qint64 bytes);
    qint64 input() const { return input_.load(std::memory_order_relaxed); }
    // Output, a piece shared by several sockets counted once.
    qint64 output() const { return output_.load(std::memory_order_relaxed); }
    // The most held in all since the last call (which starts it again from what is held now).
    qint64 takePeak();
    // The times a socket waited for room for a message; the sockets ended for want of room for output.
    long long waitedForInput() const { return waitedForInput_; }
    long long endedForOutput() const { return endedForOutput_; }

private:
    friend class WebSocketConnection;
    friend class WebSocketOutput;
    void holdShared(const QByteArray& piece);
    void releaseShared(const QByteArray& piece); // any thread
    void addOutput(qint64 bytes); // any thread
    void releaseOutput(qint64 bytes) { output_.fetch_sub(bytes, std::memory_order_relaxed); } // any thread
    void noteHeld();

    std::atomic<qint64> inputCap_{0}, outputCap_{0};
    std::atomic<qint64> input_{0}; // changed on the sockets' thread only
    std::atomic<qint64> output_{0};
    std::atomic<qint64> peak_{0};
    std::function<void()> onOverCap_;
    std::atomic<bool> overCapTold_{false};
    bool relieving_ = false;
    long long waitedForInput_ = 0;
    long long endedForOutput_ = 0;
    std::deque<std::pair<QPointer<WebSocketConnection>, qint64>> waiting_; // for room for a message, and how much
    std::mutex sharedMutex_;
    std::map<const char*, std::pair<qint64, int>> shared_; // size and holders of each shared piece
    std::set<WebSocketConnection*> connections_;
};

class WebSocketConnection : public QObject {
    Q_OBJECT
    friend class WebSocketBooks;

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
    static constexpr quint16 kTryAgainLater = 1013;

    // Nothing when the request is a WebSocket handshake this class accepts,
    // otherwise the answer that refuses it.
    static std::optional<HttpResponse> handshakeRefusal(const HttpRequest& request);
    // Writes `refusal` on the socket and closes it after the write.
    static void refuse(QTcpSocket* socket, const HttpResponse& refusal);

    // Takes over `socket` (and becomes its child) and answers the handshake
    // of `request`, which handshakeRefusal() accepted. Bytes already read
    // beyond the request head are frames and are taken up at once. What it
    // holds is kept in `books`, with the other sockets' of this thread; its
    // output is written by one of `writers`.
    WebSocketConnection(QTcpSocket* socket, const HttpRequest& request, Limits limits, std::shared_ptr<WebSocketBooks> books,
                        WebSocketWriters& writers);
    ~WebSocketConnection() override;

    // One text message: `head`, `body` and `tail` one after another. The
    // parts are shared, not copied: a body queued on many sockets is held
    // once. An urgent message (an answer to the client) goes before the
    // messages queued and not yet begun.
    void sendText(QByteArray head, QByteArray body = {}, QByteArray tail = {}, bool urgent = false);
    // Starts the closing handshake; the socket closes when the client
    // answers, or after a short wait.
    void close(quint16 code, const QByteArray& reason);
    // Ends the connection at once, dropping unsent output.
    void abort();
    // Closes with `code` and takes no more messages: what the client still
    // sends is dropped, unread, until it closes.
    void fail(quint16 code, const char* reason);
    // While paused no messages are taken in: the socket's buffer fills and
    // the client is slowed down by TCP.
    void setReading(bool reading);
    bool isOpen() const { return state_ == State::Open; }
    // Output not yet taken by the kernel.
    qint64 bytesToWrite() const { return output_->unsent(); }
    // What that output holds in memory: a piece shared by several of its frames counted once.
    qint64 heldOutput() const { return output_->held(); }
    // The output, for those who look at it from other threads.
    const std::shared_ptr<WebSocketOutput>& output() const { return output_; }
    // A client with more output waiting than its cap (as sent, a shared
    // piece for each frame) that has taken none of it for `stalledMs` has
    // fallen behind: it gets the frame under way and a close (1008). A
    // client that reads what it gets keeps its connection.
    void closeIfBehind(qint64 stalledMs);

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
    // Holds `bytes` of the message being read on the books, beyond what a socket reads freely.
    bool holdMessage(qint64 bytes);
    void releaseMessage();
    // Reads nothing more until the books have room for `bytes` of the message being read.
    void waitForRoom(qint64 bytes);
    // Queues a frame of `head`, `body` and `tail`, one after another; beyond
    // the cap of unread output the connection closes instead (1008).
    void writeFrame(quint8 opcode, QByteArray head, QByteArray body = {}, QByteArray tail = {}, bool urgent = false);
    // Ends a socket that holds the most output when the books are past their cap.
    void shed();
    void closingGoesOn();
    void closeTimedOut();
    void onOutputOverflow();
    // The rest of a broken stream: nothing more is read, our side ends once
    // the output is written, and the socket once the client has closed or
    // after a while.
    void stopReading();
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
    std::shared_ptr<WebSocketBooks> books_;
    // For the output's writer, which tells this object from its own thread.
    struct Link {
        std::mutex mutex;
        WebSocketConnection* connection = nullptr;
    };
    std::shared_ptr<Link> link_ = [this] {
        auto link = std::make_shared<Link>();
        link->connection = this;
        return link;
    }();
    std::shared_ptr<WebSocketOutput> output_;
    qint64 messageHeld_ = 0; // of message_
    bool waitingForRoom_ = false;
    bool socketGone_ = false; // the socket is being destroyed (this is its child)
    // The current turn of reading.
    bool turnQueued_ = false;
    int framesThisTurn_ = 0;
    QTimer closeTimer_;
    QElapsedTimer closing_; // since the close began
};

} // namespace zarid
