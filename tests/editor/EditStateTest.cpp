// Defaults, reset, the edit tests and grid cycling of the working edit.
#include <gtest/gtest.h>

#include <functional>

#include "edit/EditState.hpp"
#include "edit/GridType.hpp"
#include "edit/LevelsState.hpp"

using namespace zarid;

// A slider counts as changed when its size exceeds 0.001, in either direction. A curve is compared
// point by point with index x 0.25, so the number of points does not matter: three points at 0,
// 0.25 and 0.5 are neutral, while 0, 0.5 and 1 are not, because point 1 should be at 0.25. An
// empty curve has no point that could differ.
TEST(LevelsState, IsModifiedTable) {
    struct Case {
        const char* name;
        // Changes a fresh neutral state, so a row states just its difference and does not depend
        // on the rows before it.
        std::function<void(LevelsState&)> change;
        bool expected;
    };
    const Case cases[] = {
        {"neutral", [](LevelsState&) {}, false},
        {"exactly 0.001", [](LevelsState& l) { l.exposure = 0.001; }, false},
        {"0.0011", [](LevelsState& l) { l.exposure = 0.0011; }, true},
        {"negative vibrance", [](LevelsState& l) { l.vibrance = -0.002; }, true},
        {"three identity points", [](LevelsState& l) { l.manualCurve = {{0, 0}, {0.25, 0.25}, {0.5, 0.5}}; }, false},
        {"three points spread to the ends", [](LevelsState& l) { l.manualCurve = {{0, 0}, {0.5, 0.5}, {1, 1}}; }, true},
        {"empty curve", [](LevelsState& l) { l.manualCurve.clear(); }, false},
        {"six points on the positions",
         [](LevelsState& l) { l.manualCurve.push_back({1.25, 1.25}); }, false},
        {"one point nudged in y", [](LevelsState& l) { l.manualCurve[2].y = 0.502; }, true},
        {"one point nudged within tolerance", [](LevelsState& l) { l.manualCurve[3].x = 0.7505; }, false},
    };
    for (const auto& c : cases) {
        LevelsState l;
        c.change(l);
        EXPECT_EQ(l.isModified(), c.expected) << c.name;
    }
}

TEST(EditState, DefaultsOfAPhoto) {
    const EditState e = EditState::forPhoto(6000, 4000);
    EXPECT_EQ(e.crop.cropPixels, (Rect{{0, 0}, {6000, 4000}}));
    EXPECT_TRUE(e.crop.aspect.isOriginal());
    EXPECT_TRUE(e.crop.aspectLocked);
    EXPECT_EQ(e.levels.manualCurve, LevelsState::identityCurve());
    EXPECT_EQ(e.healBrushRadius, 15);
    EXPECT_EQ(e.healOpacity, 1);
    EXPECT_FALSE(e.isStraightenDragging);
    EXPECT_FALSE(e.hasEdits());

    // Without a photo the crop is empty. That must not be taken for an edit, even though it is no
    // full frame of anything.
    const EditState blank;
    EXPECT_EQ(blank.crop.cropPixels, (Rect{{0, 0}, {0, 0}}));
    EXPECT_FALSE(blank.hasEdits());
}

// Reset restores the photo's defaults, including the heal brush settings, but leaves the grid and
// the straighten flag: the one is a display choice, the other describes a drag that may still be
// going on.
TEST(EditState, ResetKeepsSizeGridAndStraightenFlag) {
    EditState e = EditState::forPhoto(6000, 4000);
    e.crop.rotation90 = 1;
    e.crop.flipH = true;
    e.crop.angle = 0.1;
    e.crop.aspect = AspectRatio::makeFixed(4, 5);
    e.crop.aspectLocked = false;
    e.crop.cropPixels = Rect{{10, 10}, {500, 500}};
    e.crop.imagePanOffset = {4, 4};
    e.levels.contrast = 30;
    e.levels.manualCurve = {{0, 0.2}};
    e.healState.spots.push_back(HealSpot{});
    // Brush radius and opacity do not count as edits, yet reset returns them to 15 and 1.
    e.healBrushRadius = 40;
    e.healOpacity = 0.3;
    e.effectsState.grainAmount = 20;
    e.effectsState.grainRoughness = 10;
    e.gridType = GridType::diagonal;
    e.isStraightenDragging = true;
    // Makes sure the changes above are seen as edits; otherwise the final check for no edits would
    // prove nothing.
    ASSERT_TRUE(e.hasEdits());

    e.reset();
    // Built from the same photo size, which reset must take from the edit itself as it receives no
    // arguments.
    EditState expected = EditState::forPhoto(6000, 4000);
    expected.gridType = GridType::diagonal;
    expected.isStraightenDragging = true;
    EXPECT_EQ(e.crop, expected.crop);
    EXPECT_EQ(e.crop.rotation90, 0);
    // The quarter turn is undone as well, so the frame is back to 6000 x 4000 and not left at 4000
    // x 6000.
    EXPECT_EQ(e.crop.cropPixels, (Rect{{0, 0}, {6000, 4000}}));
    EXPECT_EQ(e.levels, expected.levels);
    EXPECT_TRUE(e.healState.spots.empty());
    EXPECT_EQ(e.healBrushRadius, 15);
    EXPECT_EQ(e.healOpacity, 1);
    EXPECT_EQ(e.effectsState, EffectsState{});
    EXPECT_EQ(e.gridType, GridType::diagonal);
    EXPECT_TRUE(e.isStraightenDragging);
    EXPECT_FALSE(e.hasEdits());
}

// What counts is whether the picture would change. Size, radius, warmth, roughness and feather
// merely shape an effect whose amount is zero, so altering them alone is no edit. Amounts use the
// same limit as the light values: 0.001 is nothing, -0.002 is an edit.
TEST(EditState, HasEditsTable) {
    struct Case {
        const char* name;
        std::function<void(EditState&)> change;
        bool expected;
    };
    const Case cases[] = {
        {"grain size only", [](EditState& e) { e.effectsState.grainSize = 40; }, false},
        {"vignette feather only", [](EditState& e) { e.effectsState.vignetteFeather = 5; }, false},
        {"all five parameters", [](EditState& e) {
             e.effectsState.sharpnessRadius = 1;
             e.effectsState.halationWarmth = 1;
             e.effectsState.grainSize = 1;
             e.effectsState.grainRoughness = 1;
             e.effectsState.vignetteFeather = 1;
         }, false},
        {"vignette amount -0.002", [](EditState& e) { e.effectsState.vignetteAmount = -0.002; }, true},
        {"black mist 0.001", [](EditState& e) { e.effectsState.blackMist = 0.001; }, false},
        {"one heal spot", [](EditState& e) { e.healState.spots.push_back(HealSpot{}); }, true},
        {"light value", [](EditState& e) { e.levels.tint = 3; }, true},
        {"flip", [](EditState& e) { e.crop.flipH = true; }, true},
        {"heal brush only", [](EditState& e) { e.healBrushRadius = 50; }, false},
        {"grid only", [](EditState& e) { e.gridType = GridType::none; }, false},
    };
    for (const auto& c : cases) {
        // Starts from a photo with no edits, so a true result can come from nothing but the row's
        // change.
        EditState e = EditState::forPhoto(6000, 4000);
        c.change(e);
        EXPECT_EQ(e.hasEdits(), c.expected) << c.name;
    }
}

TEST(GridType, NamesAndCycle) {
    EXPECT_EQ(gridTypeDisplayName(GridType::thirds), "Thirds");
    EXPECT_EQ(gridTypeDisplayName(GridType::goldenRatio), "Golden Ratio");
    EXPECT_EQ(gridTypeDisplayName(GridType::diagonal), "Diagonal");
    EXPECT_EQ(gridTypeDisplayName(GridType::none), "None");
    EXPECT_EQ(gridTypeFromDisplayName("Golden Ratio"), GridType::goldenRatio);
    // The lookup is exact, including upper and lower case; a name that does not match gives no
    // value rather than a default grid.
    EXPECT_EQ(gridTypeFromDisplayName("golden ratio"), std::nullopt);
    EXPECT_EQ(nextGridType(GridType::none), GridType::thirds);
    for (GridType start : kAllGridTypes) {
        GridType t = start;
        // Four steps must lead back to the start from whichever grid is current, so the wrap from
        // none to thirds has to work in the middle of a run too.
        for (int i = 0; i < 4; ++i) t = nextGridType(t);
        EXPECT_EQ(t, start);
    }
}
