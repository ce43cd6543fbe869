#pragma once
// Cache budgets that follow the machine's physical memory.
#include <cstdint>

namespace zarid {

// The installed physical memory in bytes.
std::uint64_t installedPhysicalMemory();

// n scaled by (physical memory in GiB / 16) clamped to 0.5 ... 1.5, the
// fraction dropped: 16 GiB keeps n, 8 GiB or less halves it, 24 GiB or more
// grows it by half.
std::int64_t memoryScaledBudget(std::int64_t n);
std::int64_t memoryScaledBudget(std::int64_t n, std::uint64_t physicalMemoryBytes);

} // namespace zarid
