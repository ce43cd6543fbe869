#pragma once
// The photo frame of exports: none, an even solid frame, or an instant-film
// frame whose bottom edge is five times as deep. A setting of the window,
// never stored.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

struct BorderState {
    enum class Style { none, solidEven, polaroid };

    Style style = Style::none;
    std::string hex = "FFFFFF"; // six upper-case hex digits without "#"
    double widthPercent = 5;    // of the framed picture's shorter side

    // Case-sensitive on `hex`, exact on the width.
    bool operator==(const BorderState&) const = default;

    static constexpr double kMinWidth = 1;
    static constexpr double kMaxWidth = 15;
    static constexpr double kWidthStep = 0.5;
    static constexpr double kDefaultWidth = 5;
};

inline constexpr std::array<BorderState::Style, 3> kAllBorderStyles = {
    BorderState::Style::none, BorderState::Style::solidEven, BorderState::Style::polaroid};

std::string_view rawValue(BorderState::Style style);
// Exact match of "none", "solidEven" or "polaroid".
std::optional<BorderState::Style> borderStyleFromRaw(std::string_view text);
// Depth of the bottom edge in side thicknesses: 1 (solid), 5 (polaroid), 0 (none).
double bottomFactor(BorderState::Style style);

// The frame around a picture of width × height: thicknesses of the left, top
// and right edges (`side`) and of the bottom edge, unrounded.
struct BorderInsets {
    double side = 0;
    double bottom = 0;
    bool operator==(const BorderInsets&) const = default;
};
BorderInsets borderInsets(const BorderState& state, double width, double height);

// The same in whole pixels, halves away from zero (what exports write).
struct BorderPixelInsets {
    int side = 0;
    int bottom = 0;
    bool operator==(const BorderPixelInsets&) const = default;
};
BorderPixelInsets borderPixelInsets(const BorderState& state, int width, int height);

} // namespace zarid
