/*
 * Scales a budget by installed memory; when sysconf can't tell the size, 0 bytes are passed on and
 * the clamp yields the smallest factor, 0.5.
 */
#include "core/MemoryScaledBudget.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "core/SafeIntegers.hpp"

namespace zarid {

std::uint64_t installedPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::int64_t memoryScaledBudget(std::int64_t n, std::uint64_t physicalMemoryBytes) {
    const double gib = static_cast<double>(physicalMemoryBytes) / 1073741824.0;
    const double f = std::clamp(gib / 16, 0.5, 1.5);
    // With 12 GiB the factor is 0.75, so 1001 becomes 750.75, then 750.
    return saturatingInt64(std::trunc(static_cast<double>(n) * f));
}

std::int64_t memoryScaledBudget(std::int64_t n) { return memoryScaledBudget(n, installedPhysicalMemory()); }

} // namespace zarid
