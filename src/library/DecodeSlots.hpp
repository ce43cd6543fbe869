#pragma once
// Two pools of decode slots that bound how many thumbnails are decoded at
// once: one for small thumbnails, one shared by medium and large ones, so a
// small decode never waits behind a bigger one. Waiters are served first in,
// first out; a released slot passes straight to the first waiter.
#include "library/ThumbnailTier.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace zarid {

class DecodeSlots {
public:
    using ProcessorCount = std::function<int()>;
    using Granted = std::function<void()>;

    // The processor count is read at every acquire; by default the number of
    // online processors.
    explicit DecodeSlots(ProcessorCount processors = {});

    // Small pool: max(4, P). Medium-and-large pool: P / 2 when P > 3, else 2.
    static int limit(ThumbnailTier tier, int processors);
    static int onlineProcessors();
    int processorCount() const { return processors_(); }

    // Takes a slot now and answers true (onGranted is not kept), or queues
    // onGranted and answers false; onGranted then runs, without any lock held,
    // on the thread that releases the slot it receives.
    bool acquire(ThumbnailTier tier, Granted onGranted);
    // Gives one granted slot back; called exactly once per granted slot.
    void release(ThumbnailTier tier);

    struct Counts {
        int activeSmall = 0;
        int activeLarge = 0;
        std::size_t waitingSmall = 0;
        std::size_t waitingLarge = 0;
    };
    Counts counts() const;

private:
    struct Waiter {
        Granted granted;
        std::chrono::steady_clock::time_point since;
    };
    struct Pool {
        int active = 0;
        std::deque<Waiter> waiters;
    };
    Pool& pool(ThumbnailTier tier) { return tier == ThumbnailTier::Small ? small_ : large_; }

    ProcessorCount processors_;
    mutable std::mutex mutex_;
    Pool small_;
    Pool large_;
};

} // namespace zarid
