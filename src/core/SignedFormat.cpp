#include "core/SignedFormat.hpp"

#include <cmath>

#include "core/Numbers.hpp"

namespace zarid {

std::string formatSignedInt(std::int64_t value) {
    return value >= 1 ? "+" + std::to_string(value) : std::to_string(value);
}

std::string formatSignedDouble(std::optional<double> value) {
    if (!value) return "--";
    const double v = *value;
    // 2^63 is exactly representable; whole values within (-2^63, 2^63) convert.
    if (std::isfinite(v) && std::trunc(v) == v && v > -9223372036854775808.0 && v < 9223372036854775808.0)
        return formatSignedInt(static_cast<std::int64_t>(v));
    // "%+.1f": always a sign, one decimal, C locale.
    return (std::signbit(v) ? "-" : "+") + formatFixed(std::fabs(v), 1);
}

} // namespace zarid
