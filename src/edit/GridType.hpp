#pragma once
// The guide grid the crop canvas draws. Editor state only; it has no JSON form.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

enum class GridType { thirds, goldenRatio, diagonal, none };

inline constexpr std::array<GridType, 4> kAllGridTypes = {GridType::thirds, GridType::goldenRatio,
                                                          GridType::diagonal, GridType::none};

// "Thirds", "Golden Ratio", "Diagonal", "None".
std::string gridTypeDisplayName(GridType type);
// The case whose display name is `name`, if any.
std::optional<GridType> gridTypeFromDisplayName(std::string_view name);
// The following case; `none` wraps to `thirds`.
GridType nextGridType(GridType type);

} // namespace zarid
