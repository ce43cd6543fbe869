/*
 * Converts between hex texts and colour components. Parsing divides each byte by 255 and
 * formatting multiplies and rounds, so a parsed colour formats back to the same digits in upper
 * case.
 */
#include "ui/ColorHex.hpp"

#include "core/Log.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zarid {

namespace {

constexpr std::string_view kColorHexCategory = "Theme.Color";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Clamping before the cast keeps the result at two hex digits: 1.2 scales to 306 and becomes 255.
// NaN would pass through the clamp, so callers must rule it out.
int channel(double component) {
    const double scaled = std::round(component * 255.0); // halves away from zero
    return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
}

} // namespace

std::optional<RgbComponents> hexComponents(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '#') rest.remove_suffix(1);
    std::uint32_t value = 0;
    bool valid = rest.size() == 6;
    for (std::size_t i = 0; valid && i < rest.size(); ++i) {
        const int digit = hexDigit(rest[i]);
        if (digit < 0) valid = false;
        // The first digit ends up in the highest bits. After a bad digit the 0 is a mere filler,
        // since the loop ends and the value is discarded.
        value = (value << 4) | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
    }
    if (!valid) {
        log::error(kColorHexCategory, "Invalid hex string: " + std::string(text));
        return std::nullopt;
    }
    // "FF9F00" gives 255, 159 and 0, that is 1.0, about 0.624 and 0.0.
    return RgbComponents{((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0, (value & 255) / 255.0};
}

RgbComponents rgbFromHex(std::string_view text) {
    return hexComponents(text).value_or(RgbComponents{1.0, 1.0, 1.0});
}

std::optional<std::string> toHex(const RgbComponents& color) {
    if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue)) {
        log::error(kColorHexCategory, "Color.toHex: unable to convert to sRGB");
        return std::nullopt;
    }
    // Six digits and the terminating zero need seven bytes.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", channel(color.red), channel(color.green), channel(color.blue));
    return std::string(buffer, 6);
}

} // namespace zarid
