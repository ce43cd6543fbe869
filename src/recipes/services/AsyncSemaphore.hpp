#pragma once
// A counting semaphore that never blocks a thread: a caller hands over what
// to run once it holds a permit. Waiters are served first in, first out, and
// a released permit passes straight to the oldest waiter. Every granted
// permit is given back by exactly one release.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace zarid {

class AsyncSemaphore {
public:
    using Granted = std::function<void()>;

    // A limit below 1 stops the program.
    explicit AsyncSemaphore(int limit);

    // Runs `granted` at once, on this thread, when a permit is free; else
    // queues it. A queued `granted` runs, without any lock held, on the
    // thread whose release hands it the permit. Waiting cannot be cancelled:
    // the holder notices its cancellation itself and releases.
    void acquire(Granted granted);
    // Gives a permit back; a release with no permit held stops the program.
    void release();

    int limit() const { return limit_; }
    int available() const;
    std::size_t waiting() const;

private:
    const int limit_;
    mutable std::mutex mutex_;
    int available_;
    std::deque<Granted> waiters_;
};

} // namespace zarid
