#pragma once
// The one look of signed recipe values wherever they are shown.
#include <cstdint>
#include <optional>
#include <string>

namespace zarid {

// "+3" for 1 and up, otherwise the plain decimal text ("0", "-2").
std::string formatSignedInt(std::int64_t value);

// "--" for none; whole values through formatSignedInt ("+2", "0" for -0.0);
// others "%+.1f" ("+1.5", "-0.5"). Values that are not finite, or whole
// values beyond the 64-bit range, take the "%+.1f" form too ("+inf", "-inf",
// "+nan", "+1e+20" printed in full).
std::string formatSignedDouble(std::optional<double> value);

} // namespace zarid
