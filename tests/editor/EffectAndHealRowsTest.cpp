// The Effects panel's rows (titles, fields, resets, value texts) and the Heal
// panel's texts and stroke actions.
#include "editor/EffectAndHealRows.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zarid;

// Checks the effect rows table and the heal helpers through their return values and the state they
// change. The effect tests compare each row with a hand-written table, then confirm that a
// setting's key leads back to the same field and that its reset value equals a default-constructed
// EffectsState. The heal tests build strokes from spots sharing a Uuid, then undo and clear them
// on one EditState, so the order of those steps matters.
TEST(EffectRows, TableTitlesFieldsAndResetValues) {
    struct Expected {
        const char* title;
        double EffectsState::*member;
        std::vector<std::pair<const char*, double>> subs;
    };
    const Expected expected[] = {
        {"Sharpness", &EffectsState::sharpnessAmount, {{"Radius", 50}}},
        {"Black Mist", &EffectsState::blackMist, {}},
        {"Halation", &EffectsState::halationAmount, {{"Warmth", 50}}},
        {"Fade", &EffectsState::fadeAmount, {}},
        {"Grain", &EffectsState::grainAmount, {{"Size", 0}, {"Roughness", 50}}},
        {"Vignette", &EffectsState::vignetteAmount, {{"Feather", 50}}},
    };
    const EffectsState defaults;
    // Rows are matched by index, so their order is checked too, and a new row needs its entry at
    // the same position in expected.
    for (size_t i = 0; i < kEffectRows.size(); ++i) {
        const EffectRow& row = kEffectRows[i];
        EXPECT_EQ(row.main.title, expected[i].title);
        EXPECT_EQ(row.main.member, expected[i].member);
        EXPECT_EQ(row.main.resetValue, 0);
        // An ASSERT, because the inner loop indexes both lists with s and must not run when their
        // sizes differ.
        ASSERT_EQ(row.subSettings.size(), expected[i].subs.size()) << row.main.title;
        for (size_t s = 0; s < row.subSettings.size(); ++s) {
            const EffectSetting& sub = row.subSettings[s];
            EXPECT_EQ(sub.title, expected[i].subs[s].first);
            EXPECT_EQ(sub.resetValue, expected[i].subs[s].second);
            // The reset values are the edit's defaults.
            EXPECT_EQ(defaults.*sub.member, sub.resetValue) << sub.title;
            EXPECT_EQ(effectSetting(sub.key)->member, sub.member);
        }
        EXPECT_EQ(effectSetting(row.main.key)->title, row.main.title);
    }
    // Lookup goes by key, such as "grainSize"; a row's title finds nothing.
    EXPECT_FALSE(effectSetting("Grain"));
}

TEST(EffectRows, ValueTextsResetsAndChevronLabels) {
    // Halves round away from zero: 12.5 gives 13 and -0.5 gives -1. NaN and infinity give an empty
    // text.
    const struct {
        double value;
        const char* text;
    } texts[] = {{12.5, "13"}, {0.4, "0"}, {-0.5, "-1"}, {100, "100"}, {49.5, "50"},
                 {std::numeric_limits<double>::quiet_NaN(), ""}, {INFINITY, ""}};
    for (const auto& t : texts) EXPECT_EQ(effectValueText(t.value), t.text) << t.value;

    EffectsState e;
    // At the reset value: nothing to do (no undo step).
    EXPECT_FALSE(resetEffectSetting(*effectSetting("fadeAmount"), e));
    EXPECT_FALSE(resetEffectSetting(*effectSetting("grainRoughness"), e));
    // Move the fields off their defaults so that each reset below has something to change and
    // returns true.
    e.grainSize = 40;
    e.grainRoughness = 10;
    e.vignetteAmount = 30;
    e.vignetteFeather = 20;
    EXPECT_TRUE(resetEffectSetting(*effectSetting("grainSize"), e));
    EXPECT_TRUE(resetEffectSetting(*effectSetting("grainRoughness"), e));
    EXPECT_EQ(e.grainSize, 0);
    EXPECT_EQ(e.grainRoughness, 50);
    EXPECT_TRUE(resetEffectSetting(*effectSetting("vignetteAmount"), e));
    EXPECT_EQ(e.vignetteAmount, 0);
    EXPECT_EQ(e.vignetteFeather, 20); // only its own field

    EXPECT_EQ(effectChevronLabel("Halation", false), "Expand Halation options");
    EXPECT_EQ(effectChevronLabel("Halation", true), "Collapse Halation options");
}

namespace {

// Spots with the same stroke id form one stroke; x keeps them distinct, so comparing lists also
// catches a wrong spot or order.
HealSpot spot(const Uuid& stroke, double x) { return HealSpot{{x, x}, 10, {x + 30, x}, 1, stroke}; }

} // namespace

TEST(HealRows, TextsOfCountBrushAndOpacity) {
    EXPECT_EQ(healStrokeCountText(0), "0 spots");
    EXPECT_EQ(healStrokeCountText(1), "1 spot");
    EXPECT_EQ(healStrokeCountText(2), "2 spots");
    EXPECT_EQ(healBrushSizeText(15), "15px");
    // Brush size drops the fraction, whereas opacity rounds: 0.005 is 0.5% and shows as 1%.
    EXPECT_EQ(healBrushSizeText(149.9), "149px");
    EXPECT_EQ(healOpacityText(0.35), "35%");
    EXPECT_EQ(healOpacityText(1), "100%");
    EXPECT_EQ(healOpacityText(0.005), "1%");
}

TEST(HealRows, UndoLastTakesOneWholeStrokeAndClearAllResetsTheBrush) {
    EditState e;
    // With no spots and a default brush, both actions report that nothing changed.
    EXPECT_FALSE(undoLastHealStroke(e));
    EXPECT_FALSE(clearHealSpots(e));

    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    // Strokes of 3, 2 and 12 spots: 17 spots in all, yet the count text says 3 because it counts
    // strokes.
    for (int i = 0; i < 3; ++i) e.healState.spots.push_back(spot(a, i));
    for (int i = 0; i < 2; ++i) e.healState.spots.push_back(spot(b, 10 + i));
    for (int i = 0; i < 12; ++i) e.healState.spots.push_back(spot(c, 20 + i));
    EXPECT_EQ(healStrokeCountText(e.healState.strokeCount()), "3 spots");
    // Copied before the undo: the 3 + 2 spots of strokes a and b that must remain.
    const auto firstTwo = std::vector<HealSpot>(e.healState.spots.begin(), e.healState.spots.begin() + 5);

    EXPECT_TRUE(undoLastHealStroke(e)); // all twelve spots of the third stroke
    EXPECT_EQ(e.healState.spots, firstTwo);

    // Brush values off their defaults, to show that clearing also restores radius 15 and opacity
    // 1.
    e.healBrushRadius = 80;
    e.healOpacity = 0.4;
    EXPECT_TRUE(clearHealSpots(e));
    EXPECT_TRUE(e.healState.spots.empty());
    EXPECT_EQ(e.healBrushRadius, 15);
    EXPECT_EQ(e.healOpacity, 1);
}
