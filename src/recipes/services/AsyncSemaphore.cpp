/*
 * Hands a fixed number of permits to callbacks: `acquire` takes a free permit or queues the
 * callback, and `release` passes its permit to the oldest waiter or raises the free count, with
 * the count and the queue behind one mutex.
 */
#include "recipes/services/AsyncSemaphore.hpp"

#include <cstdio>
#include <cstdlib>

namespace zarid {

namespace {
[[noreturn]] void stop(const char* message) {
    std::fprintf(stderr, "AsyncSemaphore: %s\n", message);
    std::abort();
}
} // namespace

AsyncSemaphore::AsyncSemaphore(int limit) : limit_(limit), available_(limit) {
    if (limit < 1) stop("the limit must be at least 1");
}

void AsyncSemaphore::acquire(Granted granted) {
    {
        std::lock_guard lock(mutex_);
        if (available_ == 0) {
            waiters_.push_back(std::move(granted));
            return;
        }
        --available_;
    }
    // Called after the lock is gone, since the callback may itself acquire or release and the
    // mutex is not recursive.
    granted();
}

void AsyncSemaphore::release() {
    Granted next;
    {
        std::lock_guard lock(mutex_);
        if (!waiters_.empty()) {
            // The permit passes to the oldest waiter; `available_` stays.
            next = std::move(waiters_.front());
            waiters_.pop_front();
        } else if (available_ < limit_) {
            ++available_;
            return;
        } else {
            stop("release without a held permit");
        }
    }
    next();
}

int AsyncSemaphore::available() const {
    std::lock_guard lock(mutex_);
    return available_;
}

std::size_t AsyncSemaphore::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

} // namespace zarid
