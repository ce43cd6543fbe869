#pragma once
// Numbers parsed and printed in the C locale, whatever the process locale is.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

// The whole text must be a finite number ("1.5", "-2", "3e4"); one leading
// "+" is accepted, "nan" and "inf" are not.
std::optional<double> parseDouble(std::string_view text);
std::optional<std::int64_t> parseInt(std::string_view text);

// Shortest text that reads back to the same double ("0.1", "3", "1e+20").
std::string formatShortest(double value);

// Fixed notation with `decimals` digits after the point, halves rounded away
// from zero ("%.1f" of 0.25 gives "0.3", not the binary "0.2").
std::string formatFixed(double value, int decimals);

// Halves round away from zero.
inline double roundHalfAway(double v) { return std::round(v); }
double roundTo(double value, int decimals);

} // namespace zarid
