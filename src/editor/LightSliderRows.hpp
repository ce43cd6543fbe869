#pragma once
// The ten rows of the Light panel's sliders: name, member, range and step.
// Every row's neutral and reset value is 0.
#include <array>
#include <optional>
#include <string_view>

#include "edit/LevelsState.hpp"

namespace zarid {

struct LightSliderRow {
    std::string_view name;
    double LevelsState::*member;
    double lower, upper, step;
    bool isColor; // the "Color" group (Temperature ... Vibrance)
};

inline constexpr std::array<LightSliderRow, 10> kLightSliderRows{{
    {"Exposure", &LevelsState::exposure, -2, 2, 0.01, false},
    {"Contrast", &LevelsState::contrast, -100, 100, 1, false},
    {"Highlights", &LevelsState::highlights, -100, 100, 1, false},
    {"Shadows", &LevelsState::shadows, -100, 100, 1, false},
    {"Whites", &LevelsState::whites, -100, 100, 1, false},
    {"Blacks", &LevelsState::blacks, -100, 100, 1, false},
    {"Temperature", &LevelsState::temperature, -100, 100, 1, true},
    {"Tint", &LevelsState::tint, -100, 100, 1, true},
    {"Saturation", &LevelsState::saturation, -100, 100, 1, true},
    {"Vibrance", &LevelsState::vibrance, -100, 100, 1, true},
}};

// The row of that name, or none.
std::optional<LightSliderRow> lightSliderRow(std::string_view name);

// A reset of the row by its name's double-click: false (nothing to do, no
// undo step) when the member is already exactly 0; else sets it to 0.
bool resetLightSlider(const LightSliderRow& row, LevelsState& levels);

} // namespace zarid
