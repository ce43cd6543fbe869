/*
 * Checks the table of light sliders and the functions that look up and reset its rows. Order,
 * ranges and steps are compared with lists written out here, and a lookup by name must lead to the
 * same LevelsState member. A reset goes through such a row and must leave the other members alone.
 */
#include <gtest/gtest.h>

#include "editor/LightSliderRows.hpp"

using namespace zarid;

TEST(LightSliderRows, MembersRangesAndSteps) {
    double LevelsState::*members[] = {&LevelsState::exposure,   &LevelsState::contrast, &LevelsState::highlights,
                                      &LevelsState::shadows,    &LevelsState::whites,   &LevelsState::blacks,
                                      &LevelsState::temperature, &LevelsState::tint,    &LevelsState::saturation,
                                      &LevelsState::vibrance};
    const char* names[] = {"Exposure", "Contrast", "Highlights", "Shadows",    "Whites",
                           "Blacks",   "Temperature", "Tint",    "Saturation", "Vibrance"};
    // Both lists are indexed by the table's position, so a row added or moved in the table needs
    // the same change in members and names.
    for (std::size_t i = 0; i < kLightSliderRows.size(); ++i) {
        const auto& row = kLightSliderRows[i];
        EXPECT_EQ(row.name, names[i]);
        EXPECT_EQ(row.member, members[i]);
        EXPECT_EQ(row.isColor, i >= 6);
        EXPECT_EQ(row.lower, i == 0 ? -2 : -100);
        EXPECT_EQ(row.upper, i == 0 ? 2 : 100);
        EXPECT_EQ(row.step, i == 0 ? 0.01 : 1);
        EXPECT_EQ(lightSliderRow(names[i])->member, members[i]);
    }
    // The lookup is case-sensitive.
    EXPECT_FALSE(lightSliderRow("exposure"));
}

TEST(LightSliderRows, ResetOnlyWhenSet) {
    LevelsState levels;
    levels.exposure = 0.8;
    levels.tint = -3;
    const auto exposure = *lightSliderRow("Exposure");
    EXPECT_TRUE(resetLightSlider(exposure, levels));
    EXPECT_EQ(levels.exposure, 0);
    EXPECT_EQ(levels.tint, -3);
    EXPECT_FALSE(resetLightSlider(exposure, levels)); // at 0: nothing, no undo step
    EXPECT_TRUE(resetLightSlider(*lightSliderRow("Tint"), levels));
    EXPECT_EQ(levels, LevelsState{});
}
