#pragma once
// One scored setting. In photo matching the left side is the photo and the
// right side the recipe; in recipe comparison the left side is the compared
// recipe and the right side the base recipe.
#include <string>

namespace zarid {

struct ScoredField {
    std::string label;
    double weight = 0;
    double score = 0; // 0 … 1
    bool isApplicable = true;
    std::string leftDisplay;
    std::string rightDisplay;
    bool operator==(const ScoredField&) const = default;
};

} // namespace zarid
