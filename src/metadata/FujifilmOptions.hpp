#pragma once
// Fujifilm recipe-setting helpers on top of the "fujifilm-menu" catalogue:
// the range of a numeric setting, and the signed "R"/"B" parts of a
// white-balance shift text ("R+2 B-3").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/NumericRangeSpec.hpp"

namespace zarid::FujifilmOptions {

// The range under `key` in the menu catalogue; stops the program when the
// catalogue lacks it (a packaging fault).
NumericRangeSpec range(std::string_view key);

// The prefix, then "+" and the number when positive, the number with its
// minus sign when negative, "0" when zero: R+5, B-3, R0.
std::string signedText(std::string_view prefix, std::int64_t value);

// The signed number that follows the first `prefix` in `text` directly
// (optionally signed digits), or nothing: "R+2 B-3" with "B" gives -3.
std::optional<std::int64_t> signedValue(std::string_view text, std::string_view prefix);

} // namespace zarid::FujifilmOptions
