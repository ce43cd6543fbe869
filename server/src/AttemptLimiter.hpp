#pragma once
// Counts attempts per key (a client address, an account) within a sliding
// window, for the limits of sign-in failures, sign-ups and recovery mails.
// Thread-safe. The number of keys it remembers is bounded: when it is full,
// the key tried longest ago is forgotten, and a key at its limit (a lock)
// only when every key is locked, so that a flood of other keys cannot lift a
// lock. Keep one limiter per kind of key: keys of one kind cannot push out
// those of another then.
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zarid {

class AttemptLimiter {
public:
    explicit AttemptLimiter(std::size_t maxKeys = 100'000) : maxKeys_(maxKeys) {}

    // Seconds until one more attempt under `key` is allowed; 0 when it is.
    // A limit of 0 or less allows everything.
    long long retryAfter(const std::string& key, int limit, long long windowSeconds, long long now);
    // Records an attempt under `key`; `limit` tells when the key is locked.
    void record(const std::string& key, int limit, long long windowSeconds, long long now);
    // The attempts under `key` within the last `windowSeconds`.
    int count(const std::string& key, long long windowSeconds, long long now);
    void clear(const std::string& key);
    void clearAll();
    void setMaxKeys(std::size_t maxKeys);
    std::size_t size();

private:
    struct Entry {
        std::deque<long long> times;
        long long windowSeconds = 0;
        int limit = 0;
        bool locked = false;
        std::list<std::string>::iterator position; // in open_ or locked_
    };
    void prune(Entry& entry, long long now);
    void erase(std::unordered_map<std::string, Entry>::iterator it);
    void evictOne(long long now);

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    // Keys by their last attempt, oldest first: below their limit, and at it.
    std::list<std::string> open_, locked_;
    std::size_t maxKeys_;
};

} // namespace zarid
