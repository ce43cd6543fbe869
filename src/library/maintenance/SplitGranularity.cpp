/*
 * Turns granularities into their stored text and back, with the reverse lookup built on the
 * forward one so that the two directions cannot disagree.
 */
#include "library/maintenance/SplitGranularity.hpp"

namespace zarid {

const char* splitGranularityText(SplitGranularity g) {
    switch (g) {
    case SplitGranularity::day: return "day";
    case SplitGranularity::month: return "month";
    case SplitGranularity::year: return "year";
    }
    return "day";
}

std::optional<SplitGranularity> splitGranularityFromText(std::string_view text) {
    for (auto g : kSplitGranularities)
        if (text == splitGranularityText(g)) return g;
    return std::nullopt;
}

} // namespace zarid
