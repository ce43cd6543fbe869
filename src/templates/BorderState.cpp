/*
 * Maps border styles to and from their text names and computes border thickness from the picture's
 * size. The pixel insets round the fractional ones, so both follow one formula.
 */
#include "templates/BorderState.hpp"

#include <algorithm>
#include <cmath>

namespace zarid {

std::string_view rawValue(BorderState::Style style) {
    switch (style) {
    case BorderState::Style::none: return "none";
    case BorderState::Style::solidEven: return "solidEven";
    case BorderState::Style::polaroid: return "polaroid";
    }
    return "none";
}

std::optional<BorderState::Style> borderStyleFromRaw(std::string_view text) {
    for (auto s : kAllBorderStyles)
        if (rawValue(s) == text) return s;
    return std::nullopt;
}

double bottomFactor(BorderState::Style style) {
    switch (style) {
    case BorderState::Style::none: return 0;
    case BorderState::Style::solidEven: return 1;
    case BorderState::Style::polaroid: return 5;
    }
    return 0;
}

BorderInsets borderInsets(const BorderState& state, double width, double height) {
    if (state.style == BorderState::Style::none) return {};
    // For 4000 × 3000 at 5 percent the side is 3000 * 5 / 100 = 150, and a polaroid bottom is 150
    // * 5 = 750.
    const double side = std::min(width, height) * state.widthPercent / 100;
    return {side, side * bottomFactor(state.style)};
}

BorderPixelInsets borderPixelInsets(const BorderState& state, int width, int height) {
    const BorderInsets f = borderInsets(state, width, height);
    // Out-of-range widths (never set by the inspector) are kept within what a
    // JPEG can hold rather than overflowing.
    const auto whole = [](double v) { return int(std::clamp(std::round(v), 0.0, 65535.0)); };
    // This check must precede the calls to `whole`: clamp lets NaN through, and converting NaN to
    // int is undefined. Such a thickness gives no border.
    if (!std::isfinite(f.side) || !std::isfinite(f.bottom)) return {};
    return {whole(f.side), whole(f.bottom)};
}

} // namespace zarid
