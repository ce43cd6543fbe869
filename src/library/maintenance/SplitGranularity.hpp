#pragma once
// How finely a split by date divides a folder: one subfolder per day, month
// or year. Stored in split journals as its text ("day", "month", "year").
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

enum class SplitGranularity { day, month, year };

inline constexpr std::array<SplitGranularity, 3> kSplitGranularities{SplitGranularity::day, SplitGranularity::month,
                                                                     SplitGranularity::year};

const char* splitGranularityText(SplitGranularity granularity);
// Exactly one of the three texts; anything else gives nothing.
std::optional<SplitGranularity> splitGranularityFromText(std::string_view text);

} // namespace zarid
