#pragma once
// One ordered scale of setting texts used by weighted matching.
#include <cstdint>
#include <map>
#include <string>

namespace zarid {

struct OrdinalScaleSpec {
    // Span by which rank distances are normalised; below 1 only equal ranks count as alike.
    std::int64_t range = 0;
    // Position of each setting text on the scale.
    std::map<std::string, std::int64_t, std::less<>> ranks;

    bool operator==(const OrdinalScaleSpec&) const = default;
};

} // namespace zarid
