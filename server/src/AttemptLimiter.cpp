#include "AttemptLimiter.hpp"

#include <algorithm>

namespace zarid {

void AttemptLimiter::prune(std::deque<long long>& times, long long windowSeconds, long long now) {
    while (!times.empty() && times.front() <= now - windowSeconds) times.pop_front();
}

long long AttemptLimiter::retryAfter(const std::string& key, int limit, long long windowSeconds, long long now) {
    if (limit <= 0) return 0;
    std::lock_guard lock(mutex_);
    auto it = attempts_.find(key);
    if (it == attempts_.end()) return 0;
    prune(it->second, windowSeconds, now);
    if (static_cast<long long>(it->second.size()) < limit) return 0;
    // Allowed again when the attempt that fills the limit leaves the window.
    long long oldest = it->second[it->second.size() - static_cast<std::size_t>(limit)];
    return std::max(1LL, oldest + windowSeconds - now);
}

void AttemptLimiter::record(const std::string& key, long long windowSeconds, long long now) {
    std::lock_guard lock(mutex_);
    if (attempts_.size() >= maxKeys_ && !attempts_.count(key)) {
        for (auto it = attempts_.begin(); it != attempts_.end();) {
            prune(it->second, windowSeconds, now);
            it = it->second.empty() ? attempts_.erase(it) : std::next(it);
        }
        // Still full: forget everything rather than grow without bound.
        if (attempts_.size() >= maxKeys_) attempts_.clear();
    }
    auto& times = attempts_[key];
    times.push_back(now);
    // Nothing beyond a generous limit is needed to answer retryAfter.
    while (times.size() > 1000) times.pop_front();
}

void AttemptLimiter::clear(const std::string& key) {
    std::lock_guard lock(mutex_);
    attempts_.erase(key);
}

void AttemptLimiter::clearAll() {
    std::lock_guard lock(mutex_);
    attempts_.clear();
}

} // namespace zarid
