/*
 * Hands out decode slots from two counted pools under one mutex. A caller either gets a slot at
 * once or leaves a callback, which a later release runs on its own thread.
 */
#include "library/DecodeSlots.hpp"

#include "core/Log.hpp"

#include <algorithm>
#include <string>
#include <unistd.h>

namespace zarid {

DecodeSlots::DecodeSlots(ProcessorCount processors)
    : processors_(processors ? std::move(processors) : ProcessorCount(&DecodeSlots::onlineProcessors))
{
}

int DecodeSlots::limit(ThumbnailTier tier, int processors)
{
    // With 8 processors the limits are 8 small and 4 large; with 2 they are 4 and 2.
    if (tier == ThumbnailTier::Small) return std::max(4, processors);
    return processors > 3 ? processors / 2 : 2;
}

int DecodeSlots::onlineProcessors()
{
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

bool DecodeSlots::acquire(ThumbnailTier tier, Granted onGranted)
{
    // Asked before locking, so the supplied function never runs under the mutex.
    const int cap = limit(tier, processors_());
    std::lock_guard lock(mutex_);
    Pool& p = pool(tier);
    if (p.active < cap) {
        ++p.active;
        return true;
    }
    // The time stamp serves only the wait logged in release().
    p.waiters.push_back({std::move(onGranted), std::chrono::steady_clock::now()});
    return false;
}

void DecodeSlots::release(ThumbnailTier tier)
{
    Waiter next;
    {
        std::lock_guard lock(mutex_);
        Pool& p = pool(tier);
        if (p.waiters.empty()) {
            if (p.active > 0) --p.active;
            return;
        }
        // The slot passes to the first waiter; the count stays.
        next = std::move(p.waiters.front());
        p.waiters.pop_front();
    }
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - next.since);
    log::debug("ThumbnailCache", std::string("slot-wait ") + (tier == ThumbnailTier::Small ? "small" : "large") + " "
                                     + std::to_string(waited.count()) + " us");
    // Called after the lock is gone, so the callback may itself call acquire() or release()
    // without deadlock.
    if (next.granted) next.granted();
}

DecodeSlots::Counts DecodeSlots::counts() const
{
    std::lock_guard lock(mutex_);
    return {small_.active, large_.active, small_.waiters.size(), large_.waiters.size()};
}

} // namespace zarid
