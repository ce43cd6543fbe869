#pragma once
// Conversion between colours and six-digit hex texts ("FF9F00"). Qt-free so
// that the frame colour of exports and camera-body colours can use it too.
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

// Red, green and blue in the sRGB colour space, each 0…1.
struct RgbComponents {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const RgbComponents&) const = default;
};

// Parses a hex colour: every "#" at either end is dropped, the rest must be
// exactly six ASCII hex digits (either case). An invalid text is logged under
// "Theme.Color" and gives nothing.
std::optional<RgbComponents> hexComponents(std::string_view text);

// The components of a hex text, or opaque white when the text is invalid
// (the parser has logged it).
RgbComponents rgbFromHex(std::string_view text);

// Six uppercase hex digits without "#": each component times 255, rounded
// with halves away from zero, clamped to 0…255. Nothing (and a log line) when
// a component is not a finite number.
std::optional<std::string> toHex(const RgbComponents& color);

} // namespace zarid
