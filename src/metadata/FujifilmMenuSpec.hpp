#pragma once
// The "fujifilm-menu" catalogue: the Fujifilm recipe editor's choices (texts
// as recipes store them, in menu order) and the ranges of numeric settings.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "metadata/NumericRangeSpec.hpp"

namespace zarid {

using NumericRangeTable = std::map<std::string, NumericRangeSpec, std::less<>>;

struct FujifilmMenuSpec {
    std::int64_t version = 0;
    std::vector<std::string> filmSimulations;
    std::vector<std::string> grainEffectFlat; // strength and size in one text ("Weak/Small")
    std::vector<std::string> chromeStrengths; // colour chrome effect and FX blue
    std::vector<std::string> whiteBalanceModes;
    std::vector<std::string> dynamicRangeModes;
    NumericRangeTable ranges; // "wbShift", "highlight", "shadow", "color", ...
};

} // namespace zarid
