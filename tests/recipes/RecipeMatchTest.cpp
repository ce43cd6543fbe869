/*
 * Checks how well recipes fit a photo and how alike two recipes are. Both start from scored
 * fields, which carry a weight, a score from 0 to 1, whether they apply, and the texts of both
 * sides; combineScoredFields turns such fields into one weighted share and lists of matches and
 * differences. The tests go from single fields to whole scores, then to filtered and sorted lists,
 * and finally compare long lists with a plain one-by-one calculation. A shared set of weights,
 * families and scales makes the expected numbers easy to work out by hand.
 */
#include "recipes/RecipeMatch.hpp"

#include <gtest/gtest.h>

#include <random>

#include "recipes/RecipeComparison.hpp"
#include "support/RecipePhotoSettings.hpp"

namespace zarid {
namespace {

// Expected scores below are worked out from these numbers, so changing one changes the results.
// The Fujifilm weights add up to 43; photo scoring here leaves out color and wbShift, 3 each,
// which gives the 37 used later.
MatchingSpec specWithWeights() {
    MatchingSpec spec;
    spec.weights.fujifilm = {{"filmSimulation", 10}, {"whiteBalance", 5}, {"dynamicRange", 4}, {"highlightTone", 4},
                             {"shadowTone", 4},      {"color", 3},        {"clarity", 2},      {"colorChromeEffect", 2},
                             {"ccFXBlue", 2},        {"grainEffect", 2},  {"wbShift", 3},      {"sharpness", 1},
                             {"noiseReduction", 1}};
    spec.weights.ricoh = {{"imageControl", 10}, {"whiteBalance", 5}, {"filterEffect", 2}, {"toning", 3},
                          {"saturation", 3},    {"contrast", 3},     {"hue", 2},          {"clarity", 2},
                          {"contrastHighlight", 3}, {"contrastShadow", 3}, {"key", 3}, {"wbShiftAB", 2},
                          {"wbShiftGM", 2},     {"sharpness", 1},    {"shading", 1}};
    // Two different films of one family earn 0.6 instead of 0. A film without a family, such as
    // Astia, can still match itself in full.
    spec.families.fujifilm = {{"Provia", "slide"}, {"Velvia", "slide"}, {"Eterna", "cinema"},
                              {"Eterna Bleach Bypass", "cinema"}};
    spec.families.ricoh = {{"Positive Film", "film"}, {"Negative Film", "film"}};
    // Each scale is a range and the rank of each text; the score is 1 minus the rank distance
    // divided by the range. Off against Weak gives 1 - 1/2 = 0.5 for chrome, and Weak against
    // Strong gives 1 - 2/4 = 0.5 for grain.
    spec.ordinals["chromeStrength"] = {2, {{"Off", 0}, {"Weak", 1}, {"Strong", 2}}};
    spec.ordinals["fujifilmGrain"] = {4, {{"Off", 0}, {"Weak", 1}, {"Strong", 3}}};
    // With range 0 there is nothing to divide by: equal ranks score 1 and different ranks 0.
    spec.ordinals["fujifilmDynamicRange"] = {0, {{"DR100", 0}, {"DR200", 1}}};
    return spec;
}

const MatchingTables& tables() {
    // Built once, on first use, and kept until the program ends, so the returned reference can be
    // shared freely by the tests.
    static const MatchingTables t(specWithWeights());
    return t;
}

Recipe fujifilmRecipe(const char* name, RecipeSettings settings) {
    Recipe r;
    // Random ids make separately built recipes distinct even with equal settings. Tests that need
    // the same id twice copy a recipe instead.
    r.id = Uuid::random();
    r.name = name;
    r.author = "Test";
    r.settings = std::move(settings);
    r.cameraBrand = "fujifilm";
    r.visibility = "published";
    return r;
}

// Positional like the members of RecipeSettings. The expected texts below, such as "DR100" or "R0
// B0", come from here.
RecipeSettings baseSettings() {
    return {"Provia", "Off", "Off", "Off", "Auto", "R0 B0", "DR100", "+1", "-1", "0", "0", "0", "0"};
}

// The photos of these cases carry no colour setting: it takes no part in the scores.
using test::photoWithoutColorOf;
using test::ricohPhotoOf;

// Returns a reference into the given vector, so the caller has to keep that vector in a variable
// while using the field. An unknown label throws, which fails the test instead of letting it go on
// with a wrong row.
const ScoredField& field(const std::vector<ScoredField>& fields, const std::string& label) {
    for (const auto& f : fields)
        if (f.label == label) return f;
    throw std::runtime_error("no field " + label);
}

TEST(RecipeMatchTest, FujifilmFieldRules) {
    struct Case {
        const char* name;
        void (*photo)(FujifilmSettings&);
        void (*recipe)(RecipeSettings&);
        const char* label;
        double score;
        bool applicable;
        const char* left;
    };
    // Numeric settings lose their distance divided by 6: +2 against +1.5 gives 1 - 0.5/6, about
    // 0.917, and +4 against -2 gives 0. A text that can't be read as a number or isn't on the
    // scale scores 0 but still applies, so it pulls the total down. A value the photo doesn't have
    // makes the field not apply at all. The photo's "Bleach Bypass" is turned into the recipe's
    // name for it before comparing, and the displayed text shows the turned name.
    const std::vector<Case> cases = {
        {"bleach bypass read as eterna", [](FujifilmSettings& p) { p.filmSimulation = "Bleach Bypass"; },
         [](RecipeSettings& r) { r.filmSimulation = "Eterna Bleach Bypass"; }, "Film Simulation", 1, true,
         "Eterna Bleach Bypass"},
        {"bleach bypass joins its family", [](FujifilmSettings& p) { p.filmSimulation = "Bleach Bypass"; },
         [](RecipeSettings& r) { r.filmSimulation = "Eterna"; }, "Film Simulation", 0.6, true, "Eterna Bleach Bypass"},
        {"same family", [](FujifilmSettings& p) { p.filmSimulation = "Velvia"; }, [](RecipeSettings&) {},
         "Film Simulation", 0.6, true, "Velvia"},
        {"unrelated film", [](FujifilmSettings& p) { p.filmSimulation = "Eterna"; }, [](RecipeSettings&) {},
         "Film Simulation", 0, true, "Eterna"},
        {"film missing from families", [](FujifilmSettings& p) { p.filmSimulation = "Astia"; },
         [](RecipeSettings& r) { r.filmSimulation = "Astia"; }, "Film Simulation", 1, true, "Astia"},
        {"highlight half step", [](FujifilmSettings& p) { p.highlightTone = "+2"; },
         [](RecipeSettings& r) { r.highlight = "+1.5"; }, "Highlight", 1 - 0.5 / 6, true, "+2"},
        {"highlight far apart", [](FujifilmSettings& p) { p.highlightTone = "+4"; },
         [](RecipeSettings& r) { r.highlight = "-2"; }, "Highlight", 0, true, "+4"},
        {"sharpness not a number", [](FujifilmSettings& p) { p.sharpness = "Hard"; },
         [](RecipeSettings& r) { r.sharpness = "+1"; }, "Sharpness", 0, true, "Hard"},
        {"number with a leading space", [](FujifilmSettings& p) { p.clarity = " 0"; }, [](RecipeSettings&) {},
         "Clarity", 0, true, " 0"},
        {"grain ordinal range 4", [](FujifilmSettings& p) { p.grainEffect = "Weak"; },
         [](RecipeSettings& r) { r.grainEffect = "Strong"; }, "Grain Effect", 0.5, true, "Weak"},
        {"grain off the scale", [](FujifilmSettings& p) { p.grainEffect = "Weak/Small"; },
         [](RecipeSettings& r) { r.grainEffect = "Weak"; }, "Grain Effect", 0, true, "Weak/Small"},
        {"chrome one step", [](FujifilmSettings& p) { p.colorChromeFXBlue = "Weak"; }, [](RecipeSettings&) {},
         "CC FX Blue", 0.5, true, "Weak"},
        {"range 0, different ranks", [](FujifilmSettings& p) { p.dynamicRange = "DR200"; }, [](RecipeSettings&) {},
         "Dynamic Range", 0, true, "DR200"},
        {"range 0, equal ranks", [](FujifilmSettings&) {}, [](RecipeSettings&) {}, "Dynamic Range", 1, true, "DR100"},
        {"photo value absent", [](FujifilmSettings& p) { p.whiteBalance.reset(); }, [](RecipeSettings&) {},
         "White Balance", 0, false, ""},
    };
    for (const auto& c : cases) {
        RecipeSettings recipe = baseSettings();
        // The photo is derived before the recipe is changed. The other way round, a recipe change
        // would be copied into the photo and the two would agree again.
        FujifilmSettings photo = photoWithoutColorOf(recipe);
        c.photo(photo);
        c.recipe(recipe);
        const auto fields = RecipeMatch::fujifilmFields(recipe, photo, tables());
        // The count is fixed, because fields that don't apply are still returned.
        ASSERT_EQ(fields.size(), 11u);
        const auto& f = field(fields, c.label);
        EXPECT_DOUBLE_EQ(f.score, c.score) << c.name;
        EXPECT_EQ(f.isApplicable, c.applicable) << c.name;
        EXPECT_EQ(f.leftDisplay, c.left) << c.name;
        EXPECT_GT(f.weight, 0) << c.name; // recorded even when not applicable
    }
}

TEST(RecipeMatchTest, FujifilmScoreCombinesWeights) {
    const Recipe recipe = fujifilmRecipe("Base", baseSettings());
    FujifilmSettings photo = photoWithoutColorOf(recipe.settings);
    auto exact = RecipeMatch::scoreFujifilm(recipe, photo, tables());
    EXPECT_DOUBLE_EQ(exact.percentage, 1.0);
    EXPECT_EQ(exact.matchedLabels.size(), 11u);
    EXPECT_TRUE(exact.mismatchedLabels.empty());

    // Same family, so the film earns 6 of its 10 points. With white balance gone, 37 - 5 = 32
    // points remain possible, and 32 - 10 + 6 = 28 are earned: 28/32 = 0.875.
    photo.filmSimulation = "Velvia"; // 0.6 of weight 10
    photo.whiteBalance.reset();       // weight 5 leaves the sum
    const auto m = RecipeMatch::scoreFujifilm(recipe, photo, tables());
    EXPECT_DOUBLE_EQ(m.percentage, (32.0 - 10 + 6) / 32.0); // 37 in all, less white balance
    ASSERT_EQ(m.mismatchedLabels.size(), 1u);
    EXPECT_EQ(m.mismatchedLabels[0], (SettingMismatch{"Film Simulation", "Provia", "Velvia"}));
    EXPECT_EQ(m.matchedLabels.size(), 9u);
    // Labels keep the order of the fields; with film and white balance out, this one comes first.
    EXPECT_EQ(m.matchedLabels.front(), "Dynamic Range");

    // A photo without settings has no applicable field and so no weight to divide by. The score is
    // defined as 0 and both lists stay empty.
    const auto none = RecipeMatch::scoreFujifilm(recipe, FujifilmSettings{}, tables());
    EXPECT_EQ(none.percentage, 0);
    EXPECT_TRUE(none.matchedLabels.empty());
    EXPECT_TRUE(none.mismatchedLabels.empty());

    // Weights affect the percentage alone. Without them the score is 0, while the matched and
    // mismatched labels are still listed as before.
    const MatchingTables noWeights{MatchingSpec{}};
    const auto unweighted = RecipeMatch::scoreFujifilm(recipe, photo, noWeights);
    EXPECT_EQ(unweighted.percentage, 0);
    EXPECT_EQ(unweighted.matchedLabels.size(), 9u);
    EXPECT_EQ(unweighted.mismatchedLabels.size(), 1u);
}

TEST(RecipeMatchTest, MatchListsFilterByBrandAndThresholdAndKeepTies) {
    RecipeSettings velviaSettings = baseSettings();
    velviaSettings.filmSimulation = "Velvia";
    Recipe a = fujifilmRecipe("A", baseSettings());
    Recipe b = fujifilmRecipe("B", velviaSettings);
    Recipe c = fujifilmRecipe("C", baseSettings());
    Recipe ricohTwin = fujifilmRecipe("Ricoh twin", baseSettings());
    // Would score like A and C on its Fujifilm settings, so its absence from the Fujifilm list
    // shows that the brand is checked.
    ricohTwin.cameraBrand = "ricoh";
    Recipe far = fujifilmRecipe("Far", {"Eterna", "Strong", "Strong", "Strong", "Shade", "R0 B0", "DR200", "+4", "+4",
                                        "0", "+4", "+4", "+5"});
    const FujifilmSettings photo = photoWithoutColorOf(baseSettings());
    // B stands first and C last on purpose: the result must be sorted by score, with A before C
    // just because A comes earlier here.
    const std::vector<Recipe> recipes = {b, ricohTwin, a, far, c};

    const auto all = RecipeMatch::fujifilmMatches(recipes, photo, 0, tables());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].recipe.name, "A"); // ties keep input order
    EXPECT_EQ(all[1].recipe.name, "C");
    EXPECT_EQ(all[2].recipe.name, "B");
    EXPECT_EQ(all[3].recipe.name, "Far");

    // The threshold is inclusive. B misses 4 of 37 points through its film, so it scores 33/37,
    // about 0.892, and passing that very value back must keep it.
    const double bScore = all[2].percentage;
    const auto atThreshold = RecipeMatch::fujifilmMatches(recipes, photo, bScore, tables());
    ASSERT_EQ(atThreshold.size(), 3u);
    EXPECT_EQ(atThreshold.back().recipe.name, "B");

    RicohSettings ricohPhoto;
    ricohPhoto.imageControl = "Positive Film";
    const auto ricoh = RecipeMatch::ricohMatches(recipes, ricohPhoto, 0.01, tables());
    EXPECT_TRUE(ricoh.empty()); // the "ricoh" recipe has no Ricoh settings, fujifilm ones never count
    // A Ricoh recipe without Ricoh settings scores 0 rather than being dropped, so a threshold of
    // 0 lets it in while 0.01 above kept it out.
    const auto ricohAll = RecipeMatch::ricohMatches(recipes, ricohPhoto, 0, tables());
    ASSERT_EQ(ricohAll.size(), 1u);
    EXPECT_EQ(ricohAll[0].recipe.name, "Ricoh twin");
    EXPECT_EQ(ricohAll[0].percentage, 0);
}

// Saturation, hue, filter effect and toning are left unset, which makes them the optional rows in
// the tests below.
RicohRecipeSettings ricohSettings() {
    RicohRecipeSettings s;
    s.imageControl = "Positive Film";
    s.contrast = 1;
    s.key = -1;
    s.whiteBalance = "Daylight";
    return s;
}

TEST(RecipeMatchTest, RicohFieldRules) {
    struct Case {
        const char* name;
        void (*photo)(RicohSettings&);
        void (*recipe)(RicohRecipeSettings&);
        const char* label;
        double score;
        bool applicable;
        const char* left;
        const char* right;
    };
    // The photo decides whether an optional field counts. A saturation of +2 against a recipe
    // without one scores 0, while a photo without saturation takes the field out. A photo filter
    // of "Off" counts as no filter. Contrast 3 against 1 loses 2/8 and scores 0.75; a white
    // balance shift of 14 against 0 loses 14/28 and scores 0.5. A "Kelvin" photo is compared as
    // "CT 5200K" or "Color Temperature", depending on the recipe's form, and against a preset such
    // as "Daylight" it doesn't count.
    const std::vector<Case> cases = {
        {"saturation against none", [](RicohSettings& p) { p.saturation = 2; }, [](RicohRecipeSettings&) {},
         "Saturation", 0, true, "+2", "--"},
        {"saturation absent on photo", [](RicohSettings&) {}, [](RicohRecipeSettings& r) { r.saturation = 2; },
         "Saturation", 0, false, "", ""},
        {"contrast step", [](RicohSettings& p) { p.contrast = 3; }, [](RicohRecipeSettings&) {}, "Contrast", 0.75,
         true, "+3", "+1"},
        {"key equal", [](RicohSettings&) {}, [](RicohRecipeSettings&) {}, "Key", 1, true, "-1", "-1"},
        {"wb shift wide step", [](RicohSettings& p) { p.wbCompensationAB = 14; }, [](RicohRecipeSettings&) {},
         "WB Shift A-B", 0.5, true, "+14", "0"},
        {"filter Off against none", [](RicohSettings& p) { p.filterEffect = "Off"; }, [](RicohRecipeSettings&) {},
         "Filter Effect", 0, false, "", ""},
        {"filter against none", [](RicohSettings& p) { p.filterEffect = "Red"; }, [](RicohRecipeSettings&) {},
         "Filter Effect", 0, true, "Red", "--"},
        {"toning both", [](RicohSettings& p) { p.toning = "Sepia"; },
         [](RicohRecipeSettings& r) { r.toning = "Sepia"; }, "Toning", 1, true, "Sepia", "Sepia"},
        {"image control family", [](RicohSettings& p) { p.imageControl = "Negative Film"; },
         [](RicohRecipeSettings&) {}, "Image Control", 0.6, true, "Negative Film", "Positive Film"},
        {"kelvin to CT", [](RicohSettings& p) { p.whiteBalance = "Kelvin"; p.whiteBalanceKelvin = 5200; },
         [](RicohRecipeSettings& r) { r.whiteBalance = "CT 5200K"; }, "White Balance", 1, true, "CT 5200K",
         "CT 5200K"},
        {"kelvin to other CT", [](RicohSettings& p) { p.whiteBalance = "Kelvin"; p.whiteBalanceKelvin = 4000; },
         [](RicohRecipeSettings& r) { r.whiteBalance = "CT 5200K"; }, "White Balance", 0, true, "CT 4000K",
         "CT 5200K"},
        {"kelvin without a value", [](RicohSettings& p) { p.whiteBalance = "Kelvin"; },
         [](RicohRecipeSettings& r) { r.whiteBalance = "CT 5200K"; }, "White Balance", 0, false, "", ""},
        {"kelvin to colour temperature", [](RicohSettings& p) { p.whiteBalance = "Kelvin"; },
         [](RicohRecipeSettings& r) { r.whiteBalance = "Color Temperature"; }, "White Balance", 1, true,
         "Color Temperature", "Color Temperature"},
        {"kelvin to daylight", [](RicohSettings& p) { p.whiteBalance = "Kelvin"; p.whiteBalanceKelvin = 5200; },
         [](RicohRecipeSettings&) {}, "White Balance", 0, false, "", ""},
    };
    for (const auto& c : cases) {
        RicohRecipeSettings recipe = ricohSettings();
        // Taken from the unchanged recipe, so that the two changes below are the sole differences
        // between the sides.
        RicohSettings photo = ricohPhotoOf(recipe);
        c.photo(photo);
        c.recipe(recipe);
        const auto fields = RecipeMatch::ricohFields(recipe, photo, tables());
        ASSERT_EQ(fields.size(), 15u);
        const auto& f = field(fields, c.label);
        EXPECT_DOUBLE_EQ(f.score, c.score) << c.name;
        EXPECT_EQ(f.isApplicable, c.applicable) << c.name;
        EXPECT_EQ(f.leftDisplay, c.left) << c.name;
        EXPECT_EQ(f.rightDisplay, c.right) << c.name;
    }
}

// ---- Recipe comparison ----

Recipe ricohRecipe(const char* name, RicohRecipeSettings s) {
    // The real values sit in the Ricoh settings, so the Fujifilm part gets a placeholder. The
    // brand has to be set afterwards because the helper used here marks its result as fujifilm.
    Recipe r = fujifilmRecipe(name, RecipeSettings::ricohPlaceholder());
    r.cameraBrand = "ricoh";
    r.ricoh = std::move(s);
    return r;
}

TEST(RecipeComparisonTest, ComparesFujifilmAndRicohSettings) {
    const Recipe base = fujifilmRecipe("Base", baseSettings());
    const auto same = RecipeComparison::compare(base, base, tables());
    EXPECT_DOUBLE_EQ(same.similarity, 1.0);
    // Two more rows than for a photo, as colour and white balance shift take part when recipes are
    // compared.
    EXPECT_EQ(same.matchedSettings.size(), 13u);
    EXPECT_TRUE(same.differences.empty());
    const MatchingTables noWeights{MatchingSpec{}};
    const auto unweighted = RecipeComparison::compare(base, base, noWeights);
    // No weight means similarity 0 even for a recipe compared with itself, though the 13 matches
    // are still found.
    EXPECT_EQ(unweighted.similarity, 0);
    EXPECT_EQ(unweighted.matchedSettings.size(), 13u);

    Recipe shifted = base;
    shifted.settings.whiteBalanceShift = "R+2 B-1";
    const auto wb = RecipeComparison::compare(shifted, base, tables());
    ASSERT_EQ(wb.differences.size(), 1u);
    // The texts keep the argument order: the first recipe's value on the left, the second's on the
    // right.
    EXPECT_EQ(wb.differences[0], (SettingDifference{"WB Shift", "R+2 B-1", "R0 B0"}));

    // Ricoh settings on one side only: the Fujifilm settings are compared.
    Recipe ricohNoSettings = base;
    ricohNoSettings.cameraBrand = "ricoh";
    EXPECT_EQ(RecipeComparison::compare(ricohNoSettings, base, tables()).matchedSettings.size(), 13u);
    const Recipe gr = ricohRecipe("GR", ricohSettings());
    // Matches and differences together make 13 because no row drops out in a Fujifilm comparison,
    // whatever the values are.
    EXPECT_EQ(RecipeComparison::compare(gr, base, tables()).matchedSettings.size() +
                  RecipeComparison::compare(gr, base, tables()).differences.size(),
              13u);

    // Both Ricoh: optional rows.
    RicohRecipeSettings withSaturation = ricohSettings();
    withSaturation.saturation = 3;
    RicohRecipeSettings withOff = ricohSettings();
    // Unlike a photo's filter, a recipe's "Off" differs from having no filter, so it is expected
    // as a difference below.
    withOff.filterEffect = "Off";
    const auto sat = RecipeComparison::compare(gr, ricohRecipe("Base", withSaturation), tables());
    ASSERT_EQ(sat.differences.size(), 1u);
    EXPECT_EQ(sat.differences[0], (SettingDifference{"Saturation", "--", "+3"}));
    EXPECT_LT(sat.similarity, 1.0);
    const auto off = RecipeComparison::compare(gr, ricohRecipe("Base", withOff), tables());
    ASSERT_EQ(off.differences.size(), 1u);
    EXPECT_EQ(off.differences[0], (SettingDifference{"Filter Effect", "--", "Off"}));
    const auto ricohSame = RecipeComparison::compare(gr, gr, tables());
    EXPECT_EQ(ricohSame.matchedSettings.size(), 11u); // saturation, hue, filter, toning not applicable
    EXPECT_DOUBLE_EQ(ricohSame.similarity, 1.0);
}

TEST(RecipeComparisonTest, SimilarRecipes) {
    MatchingSpec spec;
    // The weights add up to 20 and there are no families here, so a different film earns nothing.
    // A changed white balance leaves 9/20 = 0.45, and a changed film leaves 11/20 = 0.55, which is
    // above the minimum used below.
    spec.weights.fujifilm = {{"filmSimulation", 9}, {"whiteBalance", 11}};
    const MatchingTables t(spec);
    const Recipe base = fujifilmRecipe("Base", baseSettings());
    RecipeSettings otherWB = baseSettings();
    otherWB.whiteBalance = "Shade";
    RecipeSettings otherFilm = baseSettings();
    otherFilm.filmSimulation = "Eterna";
    const Recipe atMinimum = fujifilmRecipe("At minimum", otherWB); // 9 / 20 = 0.45
    const Recipe below = fujifilmRecipe("Below", otherFilm);        // 11 / 20
    Recipe twin = fujifilmRecipe("Twin", baseSettings());
    // Shares its id with the twin but would score 0.55. Since it must not appear, the first recipe
    // with an id is the one that counts.
    Recipe twinAgain = twin;
    twinAgain.name = "Twin repeated";
    twinAgain.settings = otherFilm;
    Recipe otherBrand = fujifilmRecipe("Other brand", baseSettings());
    // Has the same settings as the base and would score 1.0, so it can only be left out because of
    // its brand.
    otherBrand.cameraBrand = "ricoh";

    // The base is in the list twice and must be skipped both times. It is recognised by its id,
    // not by its settings, as the twin has equal settings and stays.
    const auto similar = RecipeComparison::similarRecipes(
        {base, atMinimum, twin, base, otherBrand, below, twinAgain}, 0.45, base, t);
    ASSERT_EQ(similar.size(), 3u);
    EXPECT_EQ(similar[0].recipe.name, "Twin");
    EXPECT_DOUBLE_EQ(similar[0].similarity, 1.0);
    EXPECT_EQ(similar[1].recipe.name, "Below");
    EXPECT_EQ(similar[2].recipe.name, "At minimum");
    // Exact equality matters here: a result slightly under 0.45 would fall below the inclusive
    // minimum.
    EXPECT_EQ(similar[2].similarity, 0.45);

    const auto strict = RecipeComparison::similarRecipes({atMinimum}, 0.4500001, base, t);
    EXPECT_TRUE(strict.empty());

    // Maps without filtering or sorting, so the recipe with the lower similarity stays in front.
    const auto mapped = mapRecipesToComparisons(
        {below, twin}, [&](const Recipe& r) { return RecipeComparison::compare(r, base, t); });
    ASSERT_EQ(mapped.size(), 2u);
    EXPECT_EQ(mapped[0].recipe.name, "Below");
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

TEST(CombineScoredFieldsTest, ListsByTextsAndWeighsApplicableFields) {
    // A earns 2 and C earns 1.8 out of a weight of 2 + 3, which makes 0.76; D's weight of 5 is
    // left out of the divisor. Whether a row is a match is decided by its two texts and not by its
    // score, so B matches with a score of 0.
    const std::vector<ScoredField> fields = {
        {"A", 2, 1.0, true, "x", "x"},
        {"B", 0, 0.0, true, "1", "1"},   // weight 0: still matched
        {"C", 3, 0.6, true, "p", "q"},   // partial credit: still a difference
        {"D", 5, 0.0, false, "", "zz"},  // not applicable: ignored entirely
    };
    const auto c = combineScoredFields(fields);
    EXPECT_DOUBLE_EQ(c.percentage, (2 * 1.0 + 3 * 0.6) / 5);
    EXPECT_EQ(c.matchedLabels, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(c.differences.size(), 1u);
    EXPECT_EQ(c.differences[0], (SettingDifference{"C", "p", "q"}));
    // A total weight of 0 must give 0 and not the result of dividing zero by zero.
    EXPECT_EQ(combineScoredFields({{"B", 0, 1.0, true, "1", "1"}}).percentage, 0);
    EXPECT_EQ(combineScoredFields({}).percentage, 0);
}

// A list long enough to be scored on several cores, with few distinct
// values so that many recipes tie, compared with scoring the recipes one by
// one, filtering and sorting stably.
std::vector<Recipe> longMixedList(std::size_t count) {
    // The fixed seed repeats the same settings from run to run with one standard library. The ids
    // are random all the same, so nothing may depend on them.
    std::mt19937 rng(7);
    auto pick = [&](std::initializer_list<const char*> options) {
        return std::string(options.begin()[std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(rng)]);
    };
    auto pickInt = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    std::vector<Recipe> recipes;
    for (std::size_t i = 0; i < count; ++i) {
        // Values in a braced list are evaluated from left to right, so the draws happen in a fixed
        // order. Adding or moving a pick changes the values of the recipes that follow.
        Recipe r = fujifilmRecipe(("R" + std::to_string(i)).c_str(),
                                  {pick({"Provia", "Velvia", "Eterna", "Eterna Bleach Bypass", "Astia"}),
                                   pick({"Off", "Weak", "Strong"}), pick({"Off", "Weak", "Strong"}),
                                   pick({"Off", "Weak"}), pick({"Auto", "Daylight"}), "R0 B0",
                                   pick({"DR100", "DR200"}), pick({"+1", "+1.5", "-2"}), pick({"-1", "0"}), "0",
                                   pick({"0", "+2"}), pick({"0", "High"}), pick({"0", "+5"})});
        // About one recipe in ten is Ricoh and one in ten has another brand. For 20000 recipes
        // that leaves roughly 16000 Fujifilm ones, with skipped recipes scattered between them.
        const int kind = pickInt(0, 9);
        if (kind == 0) {
            r.cameraBrand = "ricoh";
            r.settings = RecipeSettings::ricohPlaceholder();
            // About a fifth of the Ricoh recipes get no Ricoh settings, so the case that scores 0
            // turns up in long lists as well.
            if (pickInt(0, 4) != 0) {
                RicohRecipeSettings s = ricohSettings();
                s.imageControl = pick({"Positive Film", "Negative Film", "Standard"});
                if (pickInt(0, 1)) s.saturation = pickInt(-2, 2);
                s.contrast = pickInt(-1, 1);
                s.whiteBalance = pick({"Daylight", "CT 5200K", "Kelvin"});
                if (pickInt(0, 1)) s.filterEffect = pick({"Off", "Red"});
                r.ricoh = s;
            }
        } else if (kind == 1) {
            r.cameraBrand = "other";
        }
        recipes.push_back(std::move(r));
    }
    return recipes;
}

// The plain calculation that the long lists are measured against: check the brand, score, keep
// what reaches the threshold, then sort. Recipes are added in input order, so a stable sort leaves
// ties in that order.
template <typename Score>
std::vector<RecipeMatch> oneByOne(const std::vector<Recipe>& recipes, const char* brand, double threshold,
                                  Score&& score) {
    std::vector<RecipeMatch> out;
    for (const auto& r : recipes) {
        if (r.cameraBrand != brand) continue;
        RecipeMatch m = score(r);
        if (m.percentage >= threshold) out.push_back(std::move(m));
    }
    sortByScoreDescending(out);
    return out;
}

// The size is checked first so that indexing the expected list stays in range. Percentages are
// compared exactly, since spreading the work over cores must not change even the last digit. A
// failed ASSERT leaves this helper but not the test that called it.
void expectSameMatches(const std::vector<RecipeMatch>& actual, const std::vector<RecipeMatch>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(actual[i].recipe, expected[i].recipe) << i;
        ASSERT_EQ(actual[i].percentage, expected[i].percentage) << i;
        ASSERT_EQ(actual[i].matchedLabels, expected[i].matchedLabels) << i;
        ASSERT_EQ(actual[i].mismatchedLabels, expected[i].mismatchedLabels) << i;
    }
}

TEST(RecipeMatchTest, LongListsGiveTheOneByOneResult) {
    const auto recipes = longMixedList(20000);
    FujifilmSettings photo = photoWithoutColorOf(baseSettings());
    // The photo's own name for the film and a half step make sure the long-list path applies the
    // same conversions as scoring a single recipe.
    photo.filmSimulation = "Bleach Bypass";
    photo.highlightTone = "+1.5";
    for (const double threshold : {0.0, 0.55, 0.8}) {
        const auto expected = oneByOne(recipes, "fujifilm", threshold, [&](const Recipe& r) {
            return RecipeMatch::scoreFujifilm(r, photo, tables());
        });
        // Guards against a comparison of nearly empty lists, which would pass without showing
        // much.
        ASSERT_GT(expected.size(), 100u) << threshold;
        // Repeated because an order that depends on thread timing might come out right once by
        // chance.
        for (int run = 0; run < 3; ++run)
            expectSameMatches(RecipeMatch::fujifilmMatches(recipes, photo, threshold, tables()), expected);
    }

    RicohSettings ricohPhoto = ricohPhotoOf(ricohSettings());
    ricohPhoto.whiteBalance = "Kelvin";
    // Counts in full against "CT 5200K" and not at all against "Daylight", so the divisor varies
    // from recipe to recipe.
    ricohPhoto.whiteBalanceKelvin = 5200;
    ricohPhoto.filterEffect = "Red";
    // At 0 the Ricoh recipes without settings belong in the result too; at 0.5 they must be gone.
    for (const double threshold : {0.0, 0.5}) {
        const auto expected = oneByOne(recipes, "ricoh", threshold, [&](const Recipe& r) {
            return RecipeMatch::scoreRicoh(r, ricohPhoto, tables());
        });
        ASSERT_GT(expected.size(), 100u) << threshold;
        expectSameMatches(RecipeMatch::ricohMatches(recipes, ricohPhoto, threshold, tables()), expected);
    }
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

// The entire text has to be a number: one leading sign, a bare point before or after the digits
// and an exponent are accepted, while spaces, a second sign or trailing characters give no value.
TEST(SettingNumberTest, ReadsWholeTextsOnly) {
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"+2", 2.0},   {"-1.5", -1.5}, {"0", 0.0},         {"1.", 1.0},          {".5", 0.5},
        {"0.1", 0.1},  {"-0", -0.0},   {"1e2", 100.0},     {"123456789012345678", 123456789012345678.0},
        {"", std::nullopt}, {" 2", std::nullopt}, {"2 ", std::nullopt}, {"+-2", std::nullopt},
        {"--", std::nullopt}, {"High", std::nullopt}, {".", std::nullopt}, {"+", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(settingNumber(text), expected) << text;
        // -0.0 equals 0.0 in a comparison, so the check above can't tell "-0" from "0"; the sign
        // bit has to be compared separately.
        if (expected && *expected == 0) {
            EXPECT_EQ(std::signbit(*settingNumber(text)), std::signbit(*expected)) << text;
        }
    }
}

} // namespace
} // namespace zarid
