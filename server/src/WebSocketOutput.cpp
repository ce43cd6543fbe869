/*
 * Queues the frames of each WebSocket and writes them from a few epoll threads, so that whoever
 * queues seldom touches the network. An output keeps an urgent and a data queue under its mutex,
 * and each frame pushed is counted against the cap and the books before its output gets a turn
 * with its writer. A turn ends when the budget, the queue or the kernel's room runs out; the
 * output then lines up again, rests, or waits for epoll. scheduled_ and blocked_ keep it to one
 * turn at a time. Where both locks are held, the output's mutex is taken before the writer's.
 */
#include "WebSocketOutput.hpp"

#include "WebSocketConnection.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

namespace zarid {

namespace {
// One vectored write gathers at most this many pieces.
constexpr int kPiecesPerWrite = 512;
} // namespace

// Takes ownership of `fd`, which the destructor, detach() or, with no writer attached, abort()
// closes. The time of the last write starts at now, so an output that has written nothing yet does
// not look stalled since the clock began.
WebSocketOutput::WebSocketOutput(int fd, std::shared_ptr<WebSocketBooks> books, qint64 maxHeld)
    : fd_(fd), books_(std::move(books)), maxHeld_(maxHeld) {
    noteTaken();
}

// Queued frames are released before the members go, or the books would go on counting their
// memory.
WebSocketOutput::~WebSocketOutput() {
    std::lock_guard lock(mutex_);
    clearLocked();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void WebSocketOutput::noteTaken() { lastTaken_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }

// The bytes go out as given, with no header built by frameOf(), and are charged in full to this
// frame, whatever their size.
void WebSocketOutput::pushRaw(QByteArray bytes) {
    std::lock_guard lock(mutex_);
    if (aborted_ || closing_ || closeWhenWritten_) return;
    Frame frame;
    frame.size = bytes.size();
    frame.own = bytes.size() + kFrameOverhead;
    frame.parts[0] = std::move(bytes);
    frame.partCount = 1;
    // First among the urgent frames, so that nothing overtakes it.
    pushLocked(std::move(frame), true, true, false);
}

// Builds one final, unmasked frame and moves the non-empty parts out of the arguments. `size` is
// what goes on the wire, `own` the memory charged to this frame alone: a part above
// kSharedPartBytes is left out of `own`, and pushLocked() counts it once for all the frames that
// carry it.
WebSocketOutput::Frame WebSocketOutput::frameOf(quint8 opcode, QByteArray& head, QByteArray& body, QByteArray& tail) {
    Frame frame;
    qsizetype size = head.size() + body.size() + tail.size();
    frame.header[0] = static_cast<unsigned char>(0x80 | opcode);
    auto length = static_cast<quint64>(size);
    // Up to 125 the length fits in the second byte. 300 gives 126, 0x01, 0x2C and a header of 4
    // bytes; 70000 gives 127 and eight bytes ending in 0x01, 0x11, 0x70, the highest first.
    if (length < 126) {
        frame.header[1] = static_cast<unsigned char>(length);
        frame.headerSize = 2;
    } else if (length <= 0xFFFF) {
        frame.header[1] = 126;
        frame.header[2] = static_cast<unsigned char>(length >> 8);
        frame.header[3] = static_cast<unsigned char>(length & 0xFF);
        frame.headerSize = 4;
    } else {
        frame.header[1] = 127;
        for (int i = 0; i < 8; ++i) frame.header[2 + i] = static_cast<unsigned char>((length >> (56 - 8 * i)) & 0xFF);
        frame.headerSize = 10;
    }
    frame.size = frame.headerSize + size;
    frame.own = frame.headerSize + kFrameOverhead;
    for (QByteArray* part : {&head, &body, &tail}) {
        if (part->isEmpty()) continue;
        int at = frame.partCount++;
        frame.shared[at] = part->size() > kSharedPartBytes;
        if (!frame.shared[at]) frame.own += part->size();
        frame.parts[at] = std::move(*part);
    }
    return frame;
}

WebSocketOutput::Pushed WebSocketOutput::pushFrame(quint8 opcode, QByteArray head, QByteArray body, QByteArray tail, bool urgent) {
    Frame frame = frameOf(opcode, head, body, tail);
    std::lock_guard lock(mutex_);
    // An urgent frame when nothing else waits is written at once, here: an
    // answer to a client that has nothing else queued need not wait for a
    // writer's turn.
    bool now = urgent && writers_ && fd_ >= 0 && !blocked_ && !broken_ && idleLocked();
    // No wake-up is asked for when this thread is about to write the frame itself. An overflow is
    // scheduled inside pushLocked() all the same, so only a plainly queued frame goes on to the
    // write below.
    Pushed pushed = pushLocked(std::move(frame), urgent, !now, opcode == 0x8);
    if (!now || pushed != Pushed::Queued) return pushed;
    if (!writeLocked(kVisitBytes)) {
        clearLocked();
        return pushed;
    }
    // Either the budget ran out and the writer goes on with the rest, or the kernel is full and
    // schedule() leaves the next turn to epoll.
    if (!idleLocked()) schedule(true);
    return pushed;
}

// Needs mutex_ held. A refused frame is turned away before anything is counted, so it needs no
// release().
WebSocketOutput::Pushed WebSocketOutput::pushLocked(Frame frame, bool urgent, bool wake, bool closes) {
    if (aborted_ || closing_ || closeWhenWritten_) return Pushed::Refused;
    for (int i = 0; i < frame.partCount; ++i) {
        if (!frame.shared[i]) continue;
        // A shared part is known by the address of its bytes, which stays the same while a frame
        // holds it. A shared body of 1 MiB queued twice here raises its count to 2, but shared_ by
        // 1 MiB only.
        if (sharedParts_[frame.parts[i].constData()]++ == 0) {
            shared_ += frame.parts[i].size();
            books_->holdShared(frame.parts[i]);
        }
    }
    own_ += frame.own;
    books_->addOutput(frame.own);
    held_.store(own_ + shared_, std::memory_order_relaxed);
    unsent_.fetch_add(frame.size, std::memory_order_relaxed);
    (urgent ? urgent_ : data_).push_back(std::move(frame));
    queuedData_.store(data_.size(), std::memory_order_relaxed);
    // Nothing may follow a close frame, so later pushes are refused. The close itself is not
    // checked against the cap, so that a full socket can still be closed in order.
    closing_ = closes;
    bool overflowed = !closes && overflowLocked();
    if (wake || overflowed) schedule(urgent || overflowed);
    return overflowed ? Pushed::Overflowed : Pushed::Queued;
}

// What stays beyond the cap belongs to a client that does not read: it
// gets the frame under way and a close, nothing more.
bool WebSocketOutput::overflowLocked() {
    // Holding exactly maxHeld_ is still allowed. The newest frame is counted by now and not begun,
    // so it is among those dropped.
    if (own_ + shared_ <= maxHeld_) return false;
    dropUnsentLocked();
    QByteArray reason(kOverflowReason);
    QByteArray code;
    // The payload of a close frame starts with the status, high byte first: 1008 becomes 0x03,
    // 0xF0. The reason text follows.
    code.append(static_cast<char>(kOverflowCode >> 8));
    code.append(static_cast<char>(kOverflowCode & 0xFF));
    QByteArray none;
    Frame close = frameOf(0x8, code, reason, none);
    own_ += close.own;
    books_->addOutput(close.own);
    held_.store(own_ + shared_, std::memory_order_relaxed);
    unsent_.fetch_add(close.size, std::memory_order_relaxed);
    // At most the frame under way is left, so the close goes out right after it, whichever queue
    // that one is in.
    data_.push_back(std::move(close));
    queuedData_.store(data_.size(), std::memory_order_relaxed);
    closing_ = true;
    shutdownWhenWritten_ = true;
    return true;
}

// Needs mutex_ held. Nothing happens while a turn is pending, while the kernel is full (epoll
// gives the turn) or before a writer is attached (attachTo() catches up).
void WebSocketOutput::schedule(bool urgent) {
    if (scheduled_ || blocked_ || !writers_) return;
    scheduled_ = true;
    writers_->wake(*static_cast<WebSocketWriters::Writer*>(writer_.load()), shared_from_this(), urgent);
}

// Undoes the counting of pushLocked(), once for each frame, before it leaves its queue. A shared
// part goes off the books with the last frame here that carries it. Bytes written are off unsent_
// already: a frame of 1000 with 400 written takes off the other 600.
void WebSocketOutput::release(const Frame& frame) {
    for (int i = 0; i < frame.partCount; ++i) {
        if (!frame.shared[i]) continue;
        auto found = sharedParts_.find(frame.parts[i].constData());
        if (found != sharedParts_.end() && --found->second == 0) {
            shared_ -= frame.parts[i].size();
            sharedParts_.erase(found);
            books_->releaseShared(frame.parts[i]);
        }
    }
    own_ -= frame.own;
    books_->releaseOutput(frame.own);
    held_.store(own_ + shared_, std::memory_order_relaxed);
    unsent_.fetch_sub(frame.size - frame.written, std::memory_order_relaxed);
}

// For a stream that ends here: unlike dropUnsentLocked() this drops the frame under way too, after
// which no further frame could be read correctly.
void WebSocketOutput::clearLocked() {
    for (const auto& frame : urgent_) release(frame);
    for (const auto& frame : data_) release(frame);
    urgent_.clear();
    data_.clear();
    queuedData_.store(0, std::memory_order_relaxed);
    urgentUnderWay_ = false;
}

void WebSocketOutput::dropUnsent() {
    std::lock_guard lock(mutex_);
    dropUnsentLocked();
}

void WebSocketOutput::dropUnsentLocked() {
    // The frame under way goes out whole: the stream would break otherwise.
    bool keepUrgent = urgentUnderWay_;
    // Only one frame can be under way, at the front of its queue, so dropping from the back and
    // stopping at one frame keeps just that one.
    bool keepData = !keepUrgent && !data_.empty() && data_.front().written > 0;
    while (urgent_.size() > (keepUrgent ? 1u : 0u)) {
        release(urgent_.back());
        urgent_.pop_back();
    }
    while (data_.size() > (keepData ? 1u : 0u)) {
        release(data_.back());
        data_.pop_back();
    }
    queuedData_.store(data_.size(), std::memory_order_relaxed);
}

void WebSocketOutput::shutdownWhenWritten() {
    std::lock_guard lock(mutex_);
    shutdownWhenWritten_ = true;
    // With nothing queued no turn may come, so the sending side ends here; otherwise writeSome()
    // does it after the last byte. The client's data can still be read after SHUT_WR.
    if (idleLocked() && fd_ >= 0 && !shutDown_) {
        ::shutdown(fd_, SHUT_WR);
        shutDown_ = true;
    }
}

void WebSocketOutput::closeWhenWritten(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    // A second call does not move the deadline, which the writer's sweep enforces even when a full
    // kernel keeps the output from getting turns.
    if (closeWhenWritten_) return;
    closeWhenWritten_ = true;
    closeBy_ = Clock::now() + limit;
    if (writers_) schedule(false);
}

void WebSocketOutput::abort(bool reset) {
    std::lock_guard lock(mutex_);
    clearLocked();
    if (reset && fd_ >= 0 && !aborted_) {
        // Lingering for zero seconds makes the close reset the connection and discard what the
        // kernel has not sent yet.
        linger hard{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    aborted_ = true;
    // A writer's epoll set still refers to the descriptor, so closing is left to that writer: its
    // turn finds aborted_ set and ends in detach().
    if (writers_) {
        blocked_ = false; // its writer closes it now
        schedule(true);
    } else if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Leaves an output alone that closeWhenWritten() is already bringing to its end. The mutex is let
// go before abort(), which locks it itself.
void WebSocketOutput::finish() {
    bool closing;
    {
        std::lock_guard lock(mutex_);
        closing = closeWhenWritten_ && !aborted_;
    }
    if (!closing) abort(false);
}

// Writes from the front while the kernel takes it, at most `budget` bytes;
// false when the stream broke.
bool WebSocketOutput::writeLocked(qint64 budget) {
    iovec pieces[kPiecesPerWrite];
    while (budget > 0 && !idleLocked()) {
        // The order of the bytes: the frame under way, the urgent frames,
        // the data frames.
        std::vector<Frame*> order;
        int count = 0;
        qint64 gathered = 0;
        auto gather = [&](Frame& frame) {
            // Room is reserved for the header and all parts, even those already sent. The budget
            // is checked before a frame is added and the frame is then gathered whole, so the last
            // one may go past it.
            if (count + 1 + frame.partCount > kPiecesPerWrite || gathered >= budget) return false;
            qint64 skip = frame.written;
            auto add = [&](const char* bytes, qint64 size) {
                // Leaves out what earlier writes took: with 10 bytes written and a header of 4,
                // the header is skipped and a longer first part starts at its byte 6.
                if (skip >= size) {
                    skip -= size;
                    return;
                }
                pieces[count++] = {const_cast<char*>(bytes + skip), static_cast<std::size_t>(size - skip)};
                gathered += size - skip;
                skip = 0;
            };
            add(reinterpret_cast<const char*>(frame.header), frame.headerSize);
            for (int i = 0; i < frame.partCount; ++i) add(frame.parts[i].constData(), frame.parts[i].size());
            order.push_back(&frame);
            return true;
        };
        bool dataUnderWay = !urgentUnderWay_ && !data_.empty() && data_.front().written > 0;
        if (dataUnderWay) gather(data_.front());
        for (auto& frame : urgent_)
            if (!gather(frame)) break;
        for (std::size_t i = dataUnderWay ? 1 : 0; i < data_.size(); ++i)
            if (!gather(data_[i])) break;
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = static_cast<std::size_t>(count);
        // MSG_DONTWAIT keeps a full kernel from holding this thread, and the mutex, in the call;
        // MSG_NOSIGNAL makes a gone client an error instead of a SIGPIPE.
        ssize_t sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                blocked_ = true;
                return true;
            }
            broken_ = true; // the client is gone: what it did not take is dropped
            return false;
        }
        noteTaken();
        budget -= sent;
        unsent_.fetch_sub(sent, std::memory_order_relaxed);
        // What was written, frame by frame in the order gathered.
        qint64 left = sent;
        // With frames of 104, 50 and 200 bytes and 120 sent, the first is popped, the second stays
        // with 16 written and the third is untouched.
        for (Frame* frame : order) {
            qint64 take = std::min(left, frame->size - frame->written);
            frame->written += take;
            left -= take;
            bool whole = frame->written == frame->size;
            // Asked anew for each frame, since popping one moves the front on to the next.
            bool isUrgent = !urgent_.empty() && frame == &urgent_.front();
            if (isUrgent) urgentUnderWay_ = !whole;
            if (whole) {
                // Its bytes are counted as sent already.
                release(*frame);
                if (isUrgent) urgent_.pop_front();
                else data_.pop_front();
            }
            queuedData_.store(data_.size(), std::memory_order_relaxed);
            if (left == 0) break;
        }
        if (sent < gathered) {
            // The kernel took what it had room for: the rest waits for room.
            blocked_ = true;
            return true;
        }
    }
    return true;
}

// One turn on the writer's thread. scheduled_ is cleared first, so that a push after this turn can
// ask for another; Finished tells the writer to detach the output.
WebSocketOutput::Progress WebSocketOutput::writeSome() {
    std::lock_guard lock(mutex_);
    scheduled_ = false;
    if (fd_ < 0 || aborted_ || broken_) return Progress::Finished;
    if (!blocked_ && !writeLocked(kVisitBytes)) {
        clearLocked();
        return Progress::Finished;
    }
    if (idleLocked()) {
        if (shutdownWhenWritten_ && !shutDown_) {
            ::shutdown(fd_, SHUT_WR);
            shutDown_ = true;
        }
        return closeWhenWritten_ ? Progress::Finished : Progress::Idle;
    }
    if (blocked_) return Progress::Blocked;
    // The writer puts the output back in line itself, so a push in the meantime must not ask for a
    // second turn.
    scheduled_ = true; // its next turn
    return Progress::More;
}

void WebSocketOutput::attachTo(WebSocketWriters* writers, void* writer) {
    std::lock_guard lock(mutex_);
    writers_ = writers;
    writer_ = writer;
    // Whatever was queued or asked for earlier had no writer to go to, so its turn is requested
    // now.
    if (!idleLocked() || aborted_ || closeWhenWritten_) schedule(false);
}

// Ends the output for good. With writer_ null, deliver() and run() pass over frames still on their
// way here, and aborted_ has later pushes refused.
void WebSocketOutput::detach() {
    std::lock_guard lock(mutex_);
    writers_ = nullptr;
    writer_ = nullptr;
    scheduled_ = false;
    aborted_ = true; // nothing more goes out
    clearLocked();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

WebSocketWriters::WebSocketWriters(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) {
        // Held by pointer, so that the address its thread and outputs keep stays good while
        // writers_ grows.
        auto writer = std::make_unique<Writer>();
        writer->epoll = ::epoll_create1(EPOLL_CLOEXEC);
        writer->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = nullptr; // the wake-up
        ::epoll_ctl(writer->epoll, EPOLL_CTL_ADD, writer->wake, &event);
        Writer* w = writer.get();
        // Started last, once the epoll set and the eventfd it waits on are ready.
        writer->thread = std::thread([this, w] { run(*w); });
        writers_.push_back(std::move(writer));
    }
}

WebSocketWriters::~WebSocketWriters() {
    // All threads are told to stop before the first is joined, so they wind down side by side.
    for (auto& writer : writers_) {
        {
            std::lock_guard lock(writer->mutex);
            writer->stopping = true;
        }
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(writer->wake, &one, sizeof one);
    }
    for (auto& writer : writers_) {
        writer->thread.join();
        std::unordered_map<WebSocketOutput*, std::shared_ptr<WebSocketOutput>> attached;
        {
            std::lock_guard lock(writer->mutex);
            // Swapped out so that detach(), which locks each output, runs without the writer's
            // mutex.
            attached.swap(writer->attached);
            writer->turns.clear();
        }
        for (auto& [raw, output] : attached) output->detach();
        ::close(writer->epoll);
        ::close(writer->wake);
    }
}

// Chooses the writer with the fewest outputs, the earliest on a tie: with 3, 1 and 1 attached, the
// second.
void WebSocketWriters::attach(const std::shared_ptr<WebSocketOutput>& output) {
    Writer* chosen = nullptr;
    std::size_t fewest = SIZE_MAX;
    for (auto& writer : writers_) {
        std::lock_guard lock(writer->mutex);
        if (writer->attached.size() < fewest) {
            fewest = writer->attached.size();
            chosen = writer.get();
        }
    }
    int fd;
    {
        std::lock_guard lock(output->mutex_);
        fd = output->fd_;
    }
    {
        std::lock_guard lock(chosen->mutex);
        if (chosen->stopping) return;
        // Entered before the epoll registration, because run() looks up the pointer of an event
        // here and ignores one it does not find.
        chosen->attached.emplace(output.get(), output);
    }
    if (fd >= 0) {
        // Told once the kernel has room again after it took no more.
        epoll_event event{};
        // A socket that has room may report an event right after it is added; run() passes over
        // it, as blocked_ is not set.
        event.events = EPOLLOUT | EPOLLET;
        event.data.ptr = output.get();
        ::epoll_ctl(chosen->epoll, EPOLL_CTL_ADD, fd, &event);
    }
    output->attachTo(this, chosen);
}

// Sorts the batch by writer, so that each writer is locked and woken at most once for it. The
// frames for one output keep their order.
void WebSocketWriters::deliver(std::vector<Delivery> deliveries) {
    if (deliveries.empty()) return;
    // Each writer's part, in order, at once.
    std::vector<std::vector<Delivery>> parts(writers_.size());
    for (auto& delivery : deliveries) {
        void* writer = delivery.output->writer_.load(std::memory_order_acquire);
        if (!writer) continue; // gone
        for (std::size_t i = 0; i < writers_.size(); ++i)
            if (writers_[i].get() == writer) parts[i].push_back(std::move(delivery));
    }
    for (std::size_t i = 0; i < writers_.size(); ++i) {
        if (parts[i].empty()) continue;
        Writer& writer = *writers_[i];
        std::lock_guard lock(writer.mutex);
        if (writer.stopping) continue;
        // Counted under the mutex, before the writer can take them, so that run() never subtracts
        // what was not yet added.
        undelivered_.fetch_add(static_cast<long long>(parts[i].size()), std::memory_order_relaxed);
        if (writer.inbox.empty()) writer.inbox = std::move(parts[i]);
        else std::move(parts[i].begin(), parts[i].end(), std::back_inserter(writer.inbox));
        wakeLocked(writer);
    }
}

void WebSocketWriters::wakeLocked(Writer& writer) {
    // Only the first call since the thread went idle writes to the eventfd; after that the wake-up
    // is already on its way.
    if (!std::exchange(writer.sleeping, false)) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(writer.wake, &one, sizeof one);
}

void WebSocketWriters::wake(Writer& writer, std::shared_ptr<WebSocketOutput> output, bool first) {
    std::lock_guard lock(writer.mutex);
    if (writer.stopping) return;
    // This goes ahead of the outputs still waiting in writer.turns, not of those run() has already
    // moved to its own line.
    if (first) writer.turns.push_front(std::move(output));
    else writer.turns.push_back(std::move(output));
    wakeLocked(writer);
}

void WebSocketWriters::finished(Writer& writer, WebSocketOutput* output) {
    std::shared_ptr<WebSocketOutput> kept;
    {
        std::lock_guard lock(writer.mutex);
        auto found = writer.attached.find(output);
        // An output can come here twice, for example when the sweep drops it while it still has a
        // turn in line. The second time there is nothing left to do.
        if (found == writer.attached.end()) return;
        kept = std::move(found->second);
        writer.attached.erase(found);
    }
    int fd;
    {
        std::lock_guard lock(kept->mutex_);
        fd = kept->fd_;
    }
    // Removed while the descriptor is still open: once detach() has closed it, its number may
    // belong to another socket.
    if (fd >= 0) ::epoll_ctl(writer.epoll, EPOLL_CTL_DEL, fd, nullptr);
    kept->detach();
}

void WebSocketWriters::run(Writer& writer) {
    epoll_event events[64];
    std::deque<std::shared_ptr<WebSocketOutput>> turns;
    std::vector<std::shared_ptr<WebSocketOutput>> roomAgain;
    std::vector<Delivery> inbox;
    auto lastSweep = WebSocketOutput::Clock::now();
    for (;;) {
        bool idle;
        {
            std::lock_guard lock(writer.mutex);
            if (writer.stopping) return;
            for (auto& output : writer.turns) turns.push_back(std::move(output));
            writer.turns.clear();
            inbox.swap(writer.inbox);
            idle = turns.empty() && inbox.empty();
            // Set under the mutex that guards the queues, so no wake-up is lost: what came before
            // was taken above, and what comes later sees the flag and writes the eventfd, which
            // ends epoll_wait() even if it has not begun.
            writer.sleeping = idle;
        }
        // The hub's frames, queued in the order they came; each output
        // with something new to write takes a turn.
        for (auto& delivery : inbox) {
            WebSocketOutput& output = *delivery.output;
            bool overflowed = false;
            {
                std::lock_guard lock(output.mutex_);
                // The output was detached after deliver() chose this writer, so its frame is
                // dropped.
                if (output.writer_.load() != &writer) continue;
                auto pushed = output.pushLocked(WebSocketOutput::frameOf(0x1, delivery.head, delivery.body, delivery.tail),
                                                delivery.urgent, false, false);
                overflowed = pushed == WebSocketOutput::Pushed::Overflowed;
                // The push asked for no wake-up, so the output is lined up here. After an overflow
                // schedule() may have done it already, and scheduled_ prevents a second turn.
                if (pushed != WebSocketOutput::Pushed::Refused && !output.scheduled_ && !output.blocked_) {
                    output.scheduled_ = true;
                    turns.push_back(delivery.output);
                }
            }
            // Called with the mutex free, so that a callback using the output's locking methods
            // does not deadlock.
            if (overflowed && output.onOverflow_) output.onOverflow_();
        }
        undelivered_.fetch_sub(static_cast<long long>(inbox.size()), std::memory_order_relaxed);
        inbox.clear();
        // With work in line epoll is only polled; an idle thread sleeps for 1000 ms at most, so
        // that the sweep below also runs when nothing happens.
        int ready = ::epoll_wait(writer.epoll, events, 64, idle ? 1000 : 0);
        {
            std::lock_guard lock(writer.mutex);
            writer.sleeping = false;
            if (writer.stopping) return;
            for (int i = 0; i < ready; ++i) {
                if (!events[i].data.ptr) {
                    std::uint64_t count;
                    [[maybe_unused]] auto read = ::read(writer.wake, &count, sizeof count);
                    continue;
                }
                // The pointer in the event serves only as a key, so an output no longer attached
                // is not touched.
                auto found = writer.attached.find(static_cast<WebSocketOutput*>(events[i].data.ptr));
                if (found != writer.attached.end()) roomAgain.push_back(found->second);
            }
        }
        // The kernel has room again for these: their turn, unless they have one already.
        for (auto& output : roomAgain) {
            std::lock_guard outputLock(output->mutex_);
            if (!output->blocked_) continue;
            output->blocked_ = false;
            if (output->scheduled_) continue;
            output->scheduled_ = true;
            turns.push_back(std::move(output));
        }
        roomAgain.clear();
        // Sockets closing whose clients have not taken the rest in time are dropped.
        auto now = WebSocketOutput::Clock::now();
        if (now - lastSweep >= std::chrono::seconds(1)) {
            lastSweep = now;
            // Copied, because finished() locks the writer's mutex and erases from `attached`.
            std::vector<std::shared_ptr<WebSocketOutput>> late;
            {
                std::lock_guard lock(writer.mutex);
                for (auto& [raw, output] : writer.attached) late.push_back(output);
            }
            for (auto& output : late) {
                bool expired;
                {
                    std::lock_guard outputLock(output->mutex_);
                    expired = output->closeWhenWritten_ && now > output->closeBy_;
                }
                if (expired) finished(writer, output.get());
            }
        }
        // Each output with something to write, in turn, once; those with
        // more go again after the others' turns (and after what came
        // meanwhile).
        std::size_t count = turns.size();
        for (std::size_t i = 0; i < count; ++i) {
            std::shared_ptr<WebSocketOutput> output = std::move(turns.front());
            turns.pop_front();
            switch (output->writeSome()) {
            case WebSocketOutput::Progress::More:
                turns.push_back(std::move(output));
                break;
            case WebSocketOutput::Progress::Finished:
                finished(writer, output.get());
                break;
            // Idle and Blocked outputs leave the line; a push or an epoll event brings them back.
            default:
                break;
            }
        }
    }
}

} // namespace zarid
