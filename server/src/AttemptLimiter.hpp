#pragma once
// Counts attempts per key (a client address, an account) within a sliding
// window, for the limits of sign-in failures and sign-ups. Thread-safe; the
// number of keys it remembers is bounded.
#include <cstddef>
#include <deque>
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
    void record(const std::string& key, long long windowSeconds, long long now);
    void clear(const std::string& key);
    void clearAll();

private:
    void prune(std::deque<long long>& times, long long windowSeconds, long long now);

    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<long long>> attempts_;
    std::size_t maxKeys_;
};

} // namespace zarid
