#pragma once
// What the WebSockets of a server send, handed out and written by a few
// threads of their own (WebSocketWriters) rather than by the event loop:
// with a change going to hundreds of sockets, the writes (on loopback each
// one delivers its bytes to the receiving socket and wakes its reader within
// the call) took most of the event loop, and the heartbeats it answers
// waited behind them.
//
// One socket's output (WebSocketOutput) is written by one writer thread on
// a descriptor of its own (a duplicate of the socket's, so that the event
// loop's socket object reads, and closes its own, while the writer finishes
// what is queued). The realtime hub's frames reach the writer through its
// inbox (deliver()), in the order they were handed over, and the writer
// queues them; the event loop queues its own (answers to heartbeats, pongs,
// closes) directly. Each visit of the writer gathers as many queued frames
// as one call takes (up to kVisitBytes) into one vectored write, their
// parts (a change's data, shared by every frame that carries it) written
// from where they are, never copied. Urgent frames (pongs, heartbeat
// replies, the answers to a client's messages) go before the data frames
// not yet begun; the frame under way always goes out whole first. The
// sockets of a writer take turns, each at most kVisitBytes a turn.
//
// What a socket holds counts against its cap (a part beyond
// kSharedPartBytes once, however many of its frames carry it): past it, the
// frames not begun are dropped and a close (1008) follows the frame under
// way; nothing is queued after a close.
#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zarid {

class WebSocketBooks;
class WebSocketWriters;

class WebSocketOutput : public std::enable_shared_from_this<WebSocketOutput> {
public:
    using Clock = std::chrono::steady_clock;
    // Parts beyond this size are held once however many frames (of this
    // socket, or of others) carry them, and counted once for this socket.
    static constexpr qsizetype kSharedPartBytes = 4096;
    // What a queued frame costs beyond its bytes, on the books.
    static constexpr qint64 kFrameOverhead = 96;
    // A writer's visit of one socket writes at most this much.
    static constexpr qint64 kVisitBytes = 64 * 1024;

    // Takes over `fd` (closed when the output ends); holds at most
    // `maxHeld` bytes. Counted in `books`.
    WebSocketOutput(int fd, std::shared_ptr<WebSocketBooks> books, qint64 maxHeld);
    ~WebSocketOutput();
    WebSocketOutput(const WebSocketOutput&) = delete;
    WebSocketOutput& operator=(const WebSocketOutput&) = delete;

    // Called (on a writer's thread) when frames the writer queued took the
    // output past its cap: the close is queued already.
    void setOnOverflow(std::function<void()> onOverflow) { onOverflow_ = std::move(onOverflow); }

    enum class Pushed { Queued, Refused, Overflowed };
    // Bytes that are not a frame (the handshake's answer), before any frame.
    void pushRaw(QByteArray bytes);
    // A frame of `head`, `body` and `tail` one after another. An urgent
    // frame goes before the data frames not yet begun, and is written at
    // once, here, when nothing is queued. A close frame (opcode 8) is the
    // last one queued. Overflowed: past the cap, the frames not begun were
    // dropped for a close (1008, `overflowReason`).
    Pushed pushFrame(quint8 opcode, QByteArray head, QByteArray body = {}, QByteArray tail = {}, bool urgent = false);
    // Drops the frames not yet begun; the frame under way goes out whole.
    void dropUnsent();
    // Once what is queued is written, our side of the stream ends.
    void shutdownWhenWritten();
    // Once what is queued is written, the descriptor is closed; at the
    // latest after `limit`, written or not.
    void closeWhenWritten(std::chrono::milliseconds limit);
    // Drops what is queued and closes the descriptor; `reset` drops what the
    // kernel still holds too (the client gets a reset).
    void abort(bool reset);
    // The connection ended: what is queued is dropped, unless the descriptor
    // is to be closed once it is written.
    void finish();

    static constexpr quint16 kOverflowCode = 1008;
    static constexpr const char* kOverflowReason = "output not read";

    // From any thread:
    // What the queued output holds in memory, a shared part once.
    qint64 held() const { return held_.load(std::memory_order_relaxed); }
    // The queued bytes as they will be sent, a shared part for each frame.
    qint64 unsent() const { return unsent_.load(std::memory_order_relaxed); }
    // The data frames queued and not yet all written.
    std::size_t queuedData() const { return queuedData_.load(std::memory_order_relaxed); }
    // When the kernel last took bytes of it.
    Clock::time_point lastTaken() const { return Clock::time_point(Clock::duration(lastTaken_.load(std::memory_order_relaxed))); }

private:
    friend class WebSocketWriters;
    struct Frame {
        unsigned char header[14] = {};
        int headerSize = 0;
        QByteArray parts[3];
        bool shared[3] = {false, false, false};
        int partCount = 0;
        qint64 size = 0;    // every byte of it
        qint64 written = 0; // of it, written
        qint64 own = 0;     // on the books as its own (shared parts apart)
    };
    enum class Progress { Idle, More, Blocked, Finished };
    static Frame frameOf(quint8 opcode, QByteArray& head, QByteArray& body, QByteArray& tail);

    // Under mutex_:
    Pushed pushLocked(Frame frame, bool urgent, bool wake, bool closes);
    bool overflowLocked(); // past the cap: the close is queued instead
    Progress writeSome();  // the writer's
    bool writeLocked(qint64 budget); // false when the stream broke
    void attachTo(WebSocketWriters* writers, void* writer);
    void detach(); // the writer is done with it: closes the descriptor
    void schedule(bool urgent);
    void release(const Frame& frame);
    void clearLocked();
    void dropUnsentLocked();
    bool idleLocked() const { return urgent_.empty() && data_.empty(); }
    void noteTaken();

    mutable std::mutex mutex_;
    int fd_ = -1;
    std::shared_ptr<WebSocketBooks> books_;
    const qint64 maxHeld_;
    std::function<void()> onOverflow_;
    WebSocketWriters* writers_ = nullptr;
    std::atomic<void*> writer_{nullptr}; // read without the lock by those who deliver
    std::deque<Frame> urgent_, data_;
    bool urgentUnderWay_ = false; // urgent_.front() is partly written
    std::map<const char*, int> sharedParts_; // the queued frames carrying each shared part
    qint64 own_ = 0, shared_ = 0;
    std::atomic<qint64> held_{0}, unsent_{0};
    std::atomic<std::size_t> queuedData_{0};
    std::atomic<Clock::rep> lastTaken_{0};
    bool scheduled_ = false; // in its writer's turns
    bool blocked_ = false;   // the kernel took no more; waits for room
    bool closing_ = false;   // a close is queued: nothing more is
    bool shutdownWhenWritten_ = false, shutDown_ = false;
    bool closeWhenWritten_ = false;
    Clock::time_point closeBy_{};
    bool aborted_ = false, broken_ = false;
};

// A few threads that hand the hub's frames to the WebSocket outputs and
// write what those queue, each for the sockets given to it (the one with
// fewest at the time).
class WebSocketWriters {
public:
    explicit WebSocketWriters(int threads);
    // Stops the threads; the outputs still attached are closed.
    ~WebSocketWriters();
    WebSocketWriters(const WebSocketWriters&) = delete;
    WebSocketWriters& operator=(const WebSocketWriters&) = delete;

    void attach(const std::shared_ptr<WebSocketOutput>& output);

    // A text frame for an output: `head`, `body`, `tail`.
    struct Delivery {
        std::shared_ptr<WebSocketOutput> output;
        QByteArray head, body, tail;
        bool urgent = false;
    };
    // Hands frames to the outputs' writers, each output's in this order
    // (after those delivered before). From any thread.
    void deliver(std::vector<Delivery> deliveries);
    // The frames delivered that their writers have not queued yet.
    long long undelivered() const { return undelivered_.load(std::memory_order_relaxed); }

private:
    friend class WebSocketOutput;
    struct Writer {
        int epoll = -1;
        int wake = -1; // an eventfd
        std::mutex mutex;
        std::deque<std::shared_ptr<WebSocketOutput>> turns; // outputs with something to write
        std::vector<Delivery> inbox;
        std::unordered_map<WebSocketOutput*, std::shared_ptr<WebSocketOutput>> attached;
        bool sleeping = false;
        bool stopping = false;
        std::thread thread;
    };
    void run(Writer& writer);
    void wakeLocked(Writer& writer); // under writer.mutex
    void wake(Writer& writer, std::shared_ptr<WebSocketOutput> output, bool first);
    void finished(Writer& writer, WebSocketOutput* output);

    std::vector<std::unique_ptr<Writer>> writers_;
    std::atomic<long long> undelivered_{0};
};

} // namespace zarid
