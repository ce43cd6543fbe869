/*
 * Turns installed memory, a pressure level and the processor count into limits on renders in
 * flight, using integer arithmetic alone.
 */
#include "apply/BatchConcurrency.hpp"

#include <algorithm>

namespace zarid::BatchConcurrency {

int baseCap(std::uint64_t installedBytes) {
    constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
    // Adding the remainder as one GiB after the division cannot overflow, as rounding the byte
    // count up first could.
    const std::uint64_t gib = installedBytes / kGiB + (installedBytes % kGiB != 0 ? 1 : 0);
    if (gib < 12) return 2;
    if (gib < 24) return 3;
    return 4;
}

int capFor(PressureLevel level, int base) {
    switch (level) {
    case PressureLevel::normal: return base;
    case PressureLevel::warning: return std::max(base - 1, 1);
    case PressureLevel::critical: return 1;
    }
    return base;
}

// With base 4, caps 4, 3 and 1 give 3, 2 and 1.
int wholePictureCap(int cap, int base) { return std::max(1, cap - std::max(0, base - 3)); }

int bandedCap(int cap, int processors) {
    if (cap <= 1) return 1;
    // With cap 3, 16 processors give 12 and 2 processors give 3.
    return std::clamp(processors, cap, 4 * cap);
}

std::string_view levelName(PressureLevel level) {
    switch (level) {
    case PressureLevel::normal: return "normal";
    case PressureLevel::warning: return "warning";
    case PressureLevel::critical: return "critical";
    }
    return "normal";
}

} // namespace zarid::BatchConcurrency
