/*
 * Names the three ways to compare stars with a threshold and converts them to and from text.
 */
#pragma once
// How the library filter compares a photo's stars with its threshold.
#include <array>
#include <optional>
#include <string_view>

namespace zarid {

enum class RatingComparison { greaterOrEqual, equal, lessOrEqual };

inline constexpr std::array<RatingComparison, 3> kAllRatingComparisons{
    RatingComparison::greaterOrEqual, RatingComparison::equal, RatingComparison::lessOrEqual};

inline const char* ratingComparisonText(RatingComparison c) {
    switch (c) {
    case RatingComparison::greaterOrEqual: return "greaterOrEqual";
    case RatingComparison::equal: return "equal";
    case RatingComparison::lessOrEqual: return "lessOrEqual";
    }
    return "";
}

inline std::optional<RatingComparison> ratingComparisonFromText(std::string_view text) {
    // Searches through ratingComparisonText, so both directions share one spelling. The match is
    // exact, case included; a new enumerator must join the array and the switch.
    for (auto c : kAllRatingComparisons)
        if (text == ratingComparisonText(c)) return c;
    return std::nullopt;
}

} // namespace zarid
