/*
 * Finds a slider row by exact name and zeroes the levels field that the row's member pointer
 * selects.
 */
#include "editor/LightSliderRows.hpp"

namespace zarid {

std::optional<LightSliderRow> lightSliderRow(std::string_view name) {
    for (const auto& row : kLightSliderRows)
        if (row.name == name) return row;
    return std::nullopt;
}

bool resetLightSlider(const LightSliderRow& row, LevelsState& levels) {
    if (levels.*row.member == 0) return false;
    levels.*row.member = 0;
    return true;
}

} // namespace zarid
