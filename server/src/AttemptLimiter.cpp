#include "AttemptLimiter.hpp"

#include <algorithm>

namespace zarid {

namespace {
// Nothing beyond a generous limit is needed to answer retryAfter.
constexpr std::size_t kMaxTimesPerKey = 1000;
} // namespace

void AttemptLimiter::prune(Entry& entry, long long now) {
    while (!entry.times.empty() && entry.times.front() <= now - entry.windowSeconds) entry.times.pop_front();
}

void AttemptLimiter::erase(std::unordered_map<std::string, Entry>::iterator it) {
    (it->second.locked ? locked_ : open_).erase(it->second.position);
    entries_.erase(it);
}

void AttemptLimiter::evictOne(long long now) {
    // Keys whose attempts have all left their window go first (the oldest
    // of each list is the one most likely to have), then the oldest open
    // key, and a locked one only when nothing else is left.
    for (auto* list : {&locked_, &open_}) {
        if (list->empty()) continue;
        auto it = entries_.find(list->front());
        prune(it->second, now);
        if (it->second.times.empty()) return erase(it);
    }
    auto& from = open_.empty() ? locked_ : open_;
    if (!from.empty()) erase(entries_.find(from.front()));
}

long long AttemptLimiter::retryAfter(const std::string& key, int limit, long long windowSeconds, long long now) {
    if (limit <= 0) return 0;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return 0;
    Entry& entry = it->second;
    entry.windowSeconds = windowSeconds;
    prune(entry, now);
    if (static_cast<long long>(entry.times.size()) < limit) return 0;
    // Allowed again when the attempt that fills the limit leaves the window.
    long long oldest = entry.times[entry.times.size() - static_cast<std::size_t>(limit)];
    return std::max(1LL, oldest + windowSeconds - now);
}

void AttemptLimiter::record(const std::string& key, int limit, long long windowSeconds, long long now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        while (entries_.size() >= std::max<std::size_t>(1, maxKeys_)) evictOne(now);
        it = entries_.emplace(key, Entry{}).first;
        it->second.position = open_.insert(open_.end(), key);
    } else {
        // Now the most recently tried key of its list.
        auto& list = it->second.locked ? locked_ : open_;
        list.splice(list.end(), list, it->second.position);
    }
    Entry& entry = it->second;
    entry.windowSeconds = windowSeconds;
    entry.limit = limit;
    entry.times.push_back(now);
    prune(entry, now);
    while (entry.times.size() > kMaxTimesPerKey) entry.times.pop_front();
    bool locked = limit > 0 && entry.times.size() >= static_cast<std::size_t>(limit);
    if (locked != entry.locked) {
        auto& from = entry.locked ? locked_ : open_;
        auto& to = locked ? locked_ : open_;
        to.splice(to.end(), from, entry.position);
        entry.locked = locked;
    }
}

int AttemptLimiter::count(const std::string& key, long long windowSeconds, long long now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return 0;
    const auto& times = it->second.times;
    return static_cast<int>(times.end() - std::upper_bound(times.begin(), times.end(), now - windowSeconds));
}

void AttemptLimiter::clear(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end()) erase(it);
}

void AttemptLimiter::clearAll() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    open_.clear();
    locked_.clear();
}

void AttemptLimiter::setMaxKeys(std::size_t maxKeys) {
    std::lock_guard lock(mutex_);
    maxKeys_ = maxKeys;
}

std::size_t AttemptLimiter::size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace zarid
