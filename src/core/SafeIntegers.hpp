#pragma once
// Conversions from double to integer with a range check: converting an
// out-of-range or NaN double is undefined behaviour in C++.
#include <cmath>
#include <cstdint>
#include <optional>

namespace zarid {

// The value toward zero when it fits an int64, else nothing.
inline std::optional<std::int64_t> checkedInt64(double v) {
    // 2^63 is exactly representable; every double below it fits.
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) {
        if (v == -9223372036854775808.0) return INT64_MIN;
        return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
}

// Toward zero, saturating at the int64 limits; NaN gives 0.
inline std::int64_t saturatingInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

// Toward zero, clamped to [lo, hi]; NaN gives lo.
inline int clampedInt(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

} // namespace zarid
