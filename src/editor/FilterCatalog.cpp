/*
 * Keeps one process-wide list of missing names, which guard objects extend and shrink under a
 * mutex, with a flag mirroring whether it has entries.
 */
#include "editor/FilterCatalog.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace zarid::FilterCatalog {

namespace {
std::mutex mutex;
std::vector<std::string> missing;
std::atomic<bool> anyMissing{false};
} // namespace

bool isAvailable(std::string_view name) {
    // While the list is empty, this answers without taking the lock.
    if (!anyMissing.load(std::memory_order_acquire)) return true;
    std::lock_guard lock(mutex);
    return std::find(missing.begin(), missing.end(), name) == missing.end();
}

ScopedMissing::ScopedMissing(std::vector<std::string> names) : names_(std::move(names)) {
    std::lock_guard lock(mutex);
    missing.insert(missing.end(), names_.begin(), names_.end());
    anyMissing.store(!missing.empty(), std::memory_order_release);
}

ScopedMissing::~ScopedMissing() {
    std::lock_guard lock(mutex);
    for (const auto& n : names_) {
        // Only one entry goes per name, so a name listed by two live guards stays missing until
        // both end.
        auto it = std::find(missing.begin(), missing.end(), n);
        if (it != missing.end()) missing.erase(it);
    }
    anyMissing.store(!missing.empty(), std::memory_order_release);
}

} // namespace zarid::FilterCatalog
