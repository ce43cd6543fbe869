// The inspector's panels, tab bar positions, outline numbers and the panel
// switcher's titles, footers, change flags and resets.
#include <gtest/gtest.h>

#include "editor/InspectorLogic.hpp"
#include "editor/InspectorPanel.hpp"

using namespace zarid;

// Raw values match exactly, case and spaces included. fromRawValue reports a mismatch as no value,
// while fromStoredValue falls back to info, so an unknown stored string still opens a panel.
TEST(InspectorPanel, RawValueDecoding) {
    struct Case {
        const char* text;
        std::optional<InspectorPanel> panel;
    };
    const Case cases[] = {
        {"crop", InspectorPanel::crop}, {"Crop", std::nullopt},       {" crop", std::nullopt},
        {"crop ", std::nullopt},        {"", std::nullopt},           {"filmstrip", std::nullopt},
        {"info", InspectorPanel::info}, {"heal", InspectorPanel::heal}, {"recipes", InspectorPanel::recipes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InspectorPanels::fromRawValue(c.text), c.panel) << c.text;
        EXPECT_EQ(InspectorPanels::fromStoredValue(c.text), c.panel.value_or(InspectorPanel::info)) << c.text;
    }
    // Text and panel must round-trip for every case, or a stored panel would come back as info.
    for (InspectorPanel p : InspectorPanels::allCases)
        EXPECT_EQ(InspectorPanels::fromRawValue(InspectorPanels::rawValue(p)), p);
}

TEST(InspectorPanel, TitlesIconsAndTabOrder) {
    // The order of allCases and the tab order differ: recipes comes last in the first and second
    // in the other. The tables below follow the tab order, so they must be changed along with it.
    EXPECT_EQ(InspectorPanels::allCases.back(), InspectorPanel::recipes);
    EXPECT_EQ(InspectorPanels::tabOrder[1], InspectorPanel::recipes);
    const char* titles[] = {"Info", "Recipes", "Light", "Effects", "Crop", "Heal", "Border", "Templates"};
    const char* icons[] = {"zicon-info", "zicon-recipes", "zicon-light", "zicon-effects",
                           "zicon-crop", "zicon-patch",   "zicon-frame", "zicon-grid-standard"};
    for (int i = 0; i < 8; ++i) {
        const InspectorPanel p = InspectorPanels::tabOrder[static_cast<std::size_t>(i)];
        EXPECT_EQ(InspectorPanels::title(p), titles[i]);
        EXPECT_EQ(InspectorPanels::icon(p), icons[i]);
        EXPECT_EQ(InspectorPanels::tabPosition(p), i);
    }
    // Eight tabs at the spacing of 47 used below come to 376.
    EXPECT_EQ(InspectorPanels::kTabBarHeight, 376);
}

TEST(InspectorPanel, TabCentresAndOutlineNumbers) {
    // The centres follow 35 + 47 × i, so the eighth is at 35 + 329 = 364.
    const double centres[] = {35, 82, 129, 176, 223, 270, 317, 364};
    for (int i = 0; i < 8; ++i) {
        const auto shape = InspectorUnionShape::forActivePanel(InspectorPanels::tabOrder[static_cast<std::size_t>(i)]);
        EXPECT_DOUBLE_EQ(shape.tabCenterY, centres[i]);
        EXPECT_DOUBLE_EQ(shape.panelWidth, 280);
        // With a panel width of 280 this fixes the tab width at 46.
        EXPECT_DOUBLE_EQ(shape.panelWidth + shape.tabWidth, 326);
    }
    // With no active panel the outline keeps the first tab's position.
    EXPECT_DOUBLE_EQ(InspectorUnionShape::forActivePanel(std::nullopt).tabCenterY, 35);
    const auto first = InspectorUnionShape::forActivePanel(InspectorPanel::info);
    EXPECT_DOUBLE_EQ(first.tabCenterY - first.tabHeight / 2, 15); // below the corner arc's end at 14
    EXPECT_GT(first.tabCenterY - first.tabHeight / 2, first.cornerRadius);
}

TEST(InspectorLogic, TitlesAndFooters) {
    struct Case {
        InspectorPanel panel;
        const char* title; // nullptr = none
        InspectorFooter footer;
    };
    const Case cases[] = {
        {InspectorPanel::info, nullptr, InspectorFooter::none},
        {InspectorPanel::recipes, nullptr, InspectorFooter::none},
        {InspectorPanel::light, "Light", InspectorFooter::undoReset},
        {InspectorPanel::effects, "Effects", InspectorFooter::undoReset},
        {InspectorPanel::crop, "Crop", InspectorFooter::undoReset},
        {InspectorPanel::heal, "Heal", InspectorFooter::undoReset},
        {InspectorPanel::border, "Border", InspectorFooter::exportBordered},
        {InspectorPanel::templates, "Templates", InspectorFooter::exportTemplate},
    };
    for (const auto& c : cases) {
        const auto title = InspectorLogic::panelTitle(c.panel);
        EXPECT_EQ(title.has_value(), c.title != nullptr);
        // Guards the dereference: a title missing on one side has already been reported by the
        // check above.
        if (title && c.title) {
            EXPECT_EQ(*title, c.title);
        }
        EXPECT_EQ(InspectorLogic::footer(c.panel), c.footer);
        // A panel shows a footer exactly when it has a title, so the title column serves for both.
        EXPECT_EQ(InspectorLogic::showsFooter(c.panel), c.title != nullptr);
    }
}

namespace {

// Changes every panel that can be reset, and also settings that hasChanges does not count by
// themselves, such as grain size and brush radius. The reset tests need both to see what is
// cleared and what is kept.
EditState everythingEdited() {
    EditState s = EditState::forPhoto(600, 400);
    s.levels.exposure = 0.5;
    s.levels.vibrance = 20;
    s.levels.manualCurve[2] = {0.5, 0.7};
    s.effectsState.grainAmount = 30;
    s.effectsState.grainSize = 40;
    s.crop.rotation90 = 1;
    s.crop.flipH = true;
    s.crop.cropPixels = Rect{{10, 10}, {200, 300}};
    s.healState.spots.push_back(HealSpot{{50, 50}, 10, {80, 80}});
    s.healBrushRadius = 80;
    s.healOpacity = 0.5;
    s.gridType = GridType::goldenRatio;
    return s;
}

} // namespace

TEST(InspectorLogic, HasChangesPerPanel) {
    const EditState clean = EditState::forPhoto(600, 400);
    for (InspectorPanel p : InspectorPanels::allCases) EXPECT_FALSE(InspectorLogic::hasChanges(p, clean));

    EditState s = clean;
    s.levels.manualCurve[1] = {0.25, 0.3};
    EXPECT_TRUE(InspectorLogic::hasChanges(InspectorPanel::light, s));
    EXPECT_FALSE(InspectorLogic::hasChanges(InspectorPanel::effects, s));

    s = clean; // sub-settings alone do not count
    s.effectsState.grainSize = 40;
    s.effectsState.sharpnessRadius = 10;
    s.effectsState.vignetteFeather = 90;
    EXPECT_FALSE(InspectorLogic::hasChanges(InspectorPanel::effects, s));
    // A small negative amount counts as well, so the check is not simply for values above 0.
    s.effectsState.blackMist = -0.01;
    EXPECT_TRUE(InspectorLogic::hasChanges(InspectorPanel::effects, s));

    s = clean; // brush size and opacity alone do not count
    s.healBrushRadius = 80;
    s.healOpacity = 0.5;
    EXPECT_FALSE(InspectorLogic::hasChanges(InspectorPanel::heal, s));
    s.healState.spots.push_back(HealSpot{{5, 5}, 3, {9, 9}});
    EXPECT_TRUE(InspectorLogic::hasChanges(InspectorPanel::heal, s));

    s = clean;
    s.crop.rotation90 = 1;
    EXPECT_TRUE(InspectorLogic::hasChanges(InspectorPanel::crop, s));
    // These panels have nothing to reset, so even a fully edited state reports no change for them.
    for (InspectorPanel p : {InspectorPanel::info, InspectorPanel::border, InspectorPanel::templates,
                             InspectorPanel::recipes})
        EXPECT_FALSE(InspectorLogic::hasChanges(p, everythingEdited()));
}

TEST(InspectorLogic, ResetWritesOnlyItsPanel) {
    const EditState before = everythingEdited();
    const EditState clean = EditState::forPhoto(600, 400);

    // Each section starts again from the edited state, so a reset that wrote outside its own panel
    // would show up in the comparisons with before.
    EditState s = before;
    ASSERT_TRUE(InspectorLogic::reset(InspectorPanel::light, s));
    EXPECT_EQ(s.levels, clean.levels);
    EXPECT_EQ(s.levels.manualCurve.size(), 5u);
    EXPECT_EQ(s.effectsState, before.effectsState);
    EXPECT_EQ(s.crop, before.crop);

    s = before;
    ASSERT_TRUE(InspectorLogic::reset(InspectorPanel::effects, s));
    EXPECT_EQ(s.effectsState, EffectsState{});
    // The grain size goes too, although it does not mark the panel as changed by itself.
    EXPECT_EQ(s.effectsState.grainSize, 0);
    EXPECT_EQ(s.levels, before.levels);

    s = before;
    ASSERT_TRUE(InspectorLogic::reset(InspectorPanel::crop, s));
    EXPECT_EQ(s.crop.rotation90, 0);
    EXPECT_FALSE(s.crop.flipH);
    // The full frame comes from the source size held in the state, because reset is given no
    // photo.
    EXPECT_EQ(s.crop.cropPixels, (Rect{{0, 0}, {600, 400}}));
    EXPECT_EQ(s.crop.sourceWidth, 600);
    EXPECT_FALSE(s.crop.hasGeometryChanges());
    // The grid type lies outside the crop and survives its reset.
    EXPECT_EQ(s.gridType, GridType::goldenRatio);
    EXPECT_EQ(s.healState, before.healState);

    s = before;
    ASSERT_TRUE(InspectorLogic::reset(InspectorPanel::heal, s));
    EXPECT_TRUE(s.healState.spots.empty());
    // Brush size and opacity return to their defaults with the spots, though hasChanges ignores
    // them.
    EXPECT_EQ(s.healBrushRadius, 15);
    EXPECT_EQ(s.healOpacity, 1);
    EXPECT_EQ(s.levels, before.levels);

    for (InspectorPanel p : {InspectorPanel::info, InspectorPanel::border, InspectorPanel::templates,
                             InspectorPanel::recipes}) {
        s = before;
        // False means there was nothing to reset, and the state must then be untouched.
        EXPECT_FALSE(InspectorLogic::reset(p, s));
        EXPECT_EQ(s, before);
    }
}

TEST(InspectorLogic, TweenGlidesTheResetValuesAndJumpsTheRest) {
    EditState from = everythingEdited();
    from.crop.rotation90 = 0; // the same frame: the crop glides too
    from.crop.flipH = false;
    from.crop.angle = 0.1;
    from.effectsState.grainAmount = 1; // a spring's overshoot must not take it below 0
    // Starts as a copy, so whatever the four resets leave alone, such as the grid type, is equal
    // at both ends.
    EditState to = from;
    ASSERT_TRUE(InspectorLogic::reset(InspectorPanel::light, to));
    ASSERT_TRUE(InspectorLogic::reset(InspectorPanel::effects, to));
    ASSERT_TRUE(InspectorLogic::reset(InspectorPanel::crop, to));
    ASSERT_TRUE(InspectorLogic::reset(InspectorPanel::heal, to));

    struct Case {
        double progress;
        double exposure, curveY, grain, radius, angle, cropX;
    };
    // Each value is from + (to - from) × progress, with progress held between 0 and 1. At 0.9 the
    // brush radius is 80 - 65 × 0.9 = 21.5. At 1.004 an unclamped grain would be -0.004, and at
    // -0.2 the start values are kept.
    const Case cases[] = {
        {0, 0.5, 0.7, 1, 80, 0.1, 10},          {0.5, 0.25, 0.6, 0.5, 47.5, 0.05, 5},
        {1.004, 0, 0.5, 0, 15, 0, 0},           {-0.2, 0.5, 0.7, 1, 80, 0.1, 10},
        {0.9, 0.05, 0.52, 0.1, 21.5, 0.01, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        const EditState s = InspectorLogic::tween(from, to, c.progress);
        EXPECT_NEAR(s.levels.exposure, c.exposure, 1e-9);
        EXPECT_NEAR(s.levels.manualCurve[2].y, c.curveY, 1e-9);
        EXPECT_NEAR(s.effectsState.grainAmount, c.grain, 1e-9);
        EXPECT_NEAR(s.healBrushRadius, c.radius, 1e-9);
        EXPECT_NEAR(s.crop.angle, c.angle, 1e-9);
        EXPECT_NEAR(s.crop.cropPixels.origin.x, c.cropX, 1e-9);
        // What cannot glide is the reset's from the first frame.
        EXPECT_TRUE(s.healState.spots.empty());
        EXPECT_EQ(s.gridType, to.gridType);
    }
    // Past the end: the overshoot is held at the end value, and 1 is the reset itself.
    EXPECT_EQ(InspectorLogic::tween(from, to, 1), to);
    // Whole states are compared, so no field may keep a rounding remainder at the end.
    EXPECT_EQ(InspectorLogic::tween(from, to, 1.2), to);

    // Another frame (a quarter turn or a flip undone): the crop lands at once.
    EditState turned = from;
    turned.crop.rotation90 = 1;
    // Crop pixels of a turned and an unturned frame are on different axes, so values in between
    // would describe neither.
    const EditState s = InspectorLogic::tween(turned, to, 0.5);
    EXPECT_EQ(s.crop, to.crop);
    // A curve of another length lands at once as well.
    EditState threePoints = from;
    threePoints.levels.manualCurve = {{0, 0.1}, {0.5, 0.6}, {1, 1}};
    // Points are blended pair by pair, and three points cannot be paired with five.
    EXPECT_EQ(InspectorLogic::tween(threePoints, to, 0.5).levels.manualCurve, to.levels.manualCurve);
}
