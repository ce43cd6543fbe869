/*
 * Asks the file system for free space and words byte counts for people. Both functions saturate at
 * the 64-bit limits instead of overflowing.
 */
#include "core/DiskSpace.hpp"

#include <sys/statvfs.h>

#include <array>
#include <cmath>
#include <limits>

#include "core/Numbers.hpp"

namespace zarid {

std::optional<std::int64_t> availableBytes(const std::filesystem::path& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    // Multiplied in floating point because the integer product could overflow; the cap below keeps
    // the cast back in range.
    const long double bytes = static_cast<long double>(st.f_bavail) * static_cast<long double>(st.f_frsize);
    if (bytes >= static_cast<long double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

namespace {

// "1.50" → "1.5", "120.0" → "120".
std::string dropTrailingZeros(std::string text) {
    // Without this guard a whole number such as "120" would lose its own zero and read "12".
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace

std::string formatByteCount(std::int64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes < 0) {
        // The lowest value has no positive counterpart, so negating it would overflow; the one
        // byte lost doesn't show in exabytes.
        const std::int64_t magnitude = bytes == std::numeric_limits<std::int64_t>::min()
                                           ? std::numeric_limits<std::int64_t>::max()
                                           : -bytes;
        return "-" + formatByteCount(magnitude);
    }
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");

    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> kUnits{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // Move up a unit when the rounded figure would read 1000 or more.
    while (unit + 1 < kUnits.size() && roundTo(value, kUnits[unit].decimals) >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    return dropTrailingZeros(formatFixed(value, kUnits[unit].decimals)) + " " + kUnits[unit].name;
}

} // namespace zarid
