#pragma once
// One photo's flag and star rating (0 to 5) as the folder sidecar keeps it.
#include <cstdint>
#include <optional>

#include "library/ImageFlag.hpp"

namespace zarid {

struct ImageRating {
    std::optional<ImageFlag> flag;
    std::int64_t rating = 0;

    // Nothing worth storing: no flag and no stars.
    bool isEmpty() const { return !flag && rating == 0; }
    bool operator==(const ImageRating&) const = default;
};

} // namespace zarid
