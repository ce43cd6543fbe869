#pragma once
// The eight named frame colours, in display order.
#include <array>
#include <string_view>

namespace zarid {

struct BorderSwatch {
    std::string_view hex;  // six upper-case digits; the swatch's identity
    std::string_view name; // accessibility label
    bool operator==(const BorderSwatch&) const = default;
};

namespace BorderPalette {

inline constexpr std::array<BorderSwatch, 8> swatches = {{
    {"FFFFFF", "White"},
    {"000000", "Black"},
    {"F5E9D5", "Cream"},
    {"D9A8A0", "Faded Rose"},
    {"C9B89C", "Sand"},
    {"A8B89A", "Sage"},
    {"9FB0C2", "Dusty Blue"},
    {"B5ADA3", "Warm Grey"},
}};

// A palette colour when some swatch's hex equals `hex` exactly; otherwise
// the colour is custom.
constexpr bool isPaletteColor(std::string_view hex) {
    for (const auto& s : swatches)
        if (s.hex == hex) return true;
    return false;
}

} // namespace BorderPalette

} // namespace zarid
