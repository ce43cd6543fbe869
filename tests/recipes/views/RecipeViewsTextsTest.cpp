// The Qt-free rules of the recipes mode: the compare catalogue, the detail's
// setting rows and sentences, the similarity texts, the gear lines and the
// browser's state types with its scope-slot rules.
#include <gtest/gtest.h>

#include "backend/Profile.hpp"
#include "recipes/views/CompareRows.hpp"
#include "recipes/views/RecipeBrowserTypes.hpp"
#include "recipes/views/RecipeDetailTexts.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"

namespace zarid {
namespace {

using test::fujiRecipe;
using test::ricohRecipe;

// Checks the plain value rules behind the recipe views: hand-built recipes, gear records and
// profiles go into free functions and small state types, and the returned rows, sentences and
// scopes are compared with fixed expectations. No store, window or event loop takes part, so the
// tests do not depend on each other. Small helpers flatten the compare list and the detail rows
// into strings, so that one comparison covers order, headers and hidden rows at once. Only the
// scope-slot test is a sequence, where each call builds on the state the previous ones left.
const std::string kDash = "\u2014";

// Headers carry no row and come out as "#" plus their title. Row labels depend on the brands of
// the whole list, so the same row can read differently for another set of recipes.
std::vector<std::string> labels(const std::vector<Recipe>& recipes) {
    std::vector<std::string> out;
    const auto brands = compare::brands(recipes);
    for (const auto& item : compare::flatItems(recipes))
        out.push_back(item.row ? compare::rowLabel(*item.row, brands) : "#" + item.title);
    return out;
}

// Finds the row by the label it shows for `recipes`, then takes the value from `r`. The label must
// therefore be the one for that mix of brands, such as "Film Simulation / Image Control" when both
// are present.
std::string value(const std::vector<Recipe>& recipes, const std::string& label, const Recipe& r) {
    const auto brands = compare::brands(recipes);
    for (const auto& item : compare::flatItems(recipes))
        if (item.row && compare::rowLabel(*item.row, brands) == label) return compare::rowValue(*item.row, r);
    return "(hidden)";
}

TEST(CompareRowsTest, CatalogueHas22RowsWithDistinctIds) {
    std::set<std::string> ids;
    std::size_t rows = 0;
    std::vector<std::size_t> perSection;
    for (const auto& section : compare::catalogue()) {
        perSection.push_back(section.rows.size());
        for (const auto& row : section.rows) {
            ids.insert(row.id());
            ++rows;
            // A row has a brand's label exactly when it can read that brand's value; one without
            // the other would give a named row with nothing to fill it, or a value with no name.
            EXPECT_EQ(row.fujifilmLabel.has_value(), row.extractFujifilm != nullptr) << row.id();
            EXPECT_EQ(row.ricohLabel.has_value(), row.extractRicoh != nullptr) << row.id();
        }
    }
    EXPECT_EQ(rows, 22u);
    // A repeated id would collapse in the set and leave fewer ids than rows.
    EXPECT_EQ(ids.size(), 22u);
    // The sections add up to the total: 7 + 3 + 9 + 3 = 22.
    EXPECT_EQ(perSection, (std::vector<std::size_t>{7, 3, 9, 3}));
}

TEST(CompareRowsTest, VisibleRowsAndLabelsByBrands) {
    const Recipe fuji = fujiRecipe(1);
    Recipe ricoh = ricohRecipe(2);
    struct Case {
        const char* what;
        std::vector<Recipe> recipes;
        std::vector<std::string> labels;
    };
    // A row shows when some recipe has a value for it, and a section without visible rows loses
    // its header, as CORRECTIONS does for Fujifilm alone. The bare Ricoh recipe has no saturation,
    // so that row is hidden on its own but appears in the mix through Fujifilm's Color.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"only Fujifilm",
         {fuji},
         {"#FILM", "Film Simulation", "Grain Effect", "Color Chrome", "CC FX Blue", "#WHITE BALANCE", "White Balance",
          "WB Shift", "Dynamic Range", "#TONE", "Highlight", "Shadow", "Color", "Sharpness", "Noise Reduction",
          "Clarity"}},
        {"only Ricoh",
         {ricoh},
         {"#FILM", "Image Control", "Grain Effect", "#WHITE BALANCE", "White Balance", "WB Shift", "#TONE", "Highlight",
          "Shadow", "Contrast", "Sharpness", "Clarity", "Shading", "Key", "#CORRECTIONS", "Shadow Corr."}},
        {"mixed",
         {fuji, ricoh},
         {"#FILM", "Film Simulation / Image Control", "Grain Effect", "Color Chrome", "CC FX Blue", "#WHITE BALANCE",
          "White Balance", "WB Shift", "Dynamic Range", "#TONE", "Highlight", "Shadow", "Color / Saturation",
          "Contrast", "Sharpness", "Noise Reduction", "Clarity", "Shading", "Key", "#CORRECTIONS", "Shadow Corr."}},
    };
    for (const auto& c : cases) EXPECT_EQ(labels(c.recipes), c.labels) << c.what;

    // The other brand's rows read "—".
    const std::vector<Recipe> both = {fuji, ricoh};
    EXPECT_EQ(value(both, "Color Chrome", ricoh), kDash);
    EXPECT_EQ(value(both, "Key", fuji), kDash);
    // The fixture never sets this correction, yet it reads "Off" rather than a dash: absent counts
    // as off here.
    EXPECT_EQ(value(both, "Shadow Corr.", ricoh), "Off");
    EXPECT_EQ(value(both, "Film Simulation / Image Control", fuji), "Classic Chrome");
    EXPECT_EQ(value(both, "Film Simulation / Image Control", ricoh), "Standard");
}

TEST(CompareRowsTest, RicohValueTexts) {
    struct Case {
        const char* what;
        std::function<void(RicohRecipeSettings&)> set;
        const char* label;
        std::string expected;
    };
    // Positive numbers get a plus sign, zero none. A grain size is joined on only when the grain
    // is on, so Weak and Small give "Weak/Small" but Off and Large give "Off". In the white
    // balance shift the second axis comes first and the sign picks the letter: AB 2 with GM -3
    // becomes "M3 B2", and two absent values become "0".
    const std::vector<Case> cases = {
        {"hue 0", [](auto& s) { s.hue = 0; }, "Hue", "0"},
        {"hue 3", [](auto& s) { s.hue = 3; }, "Hue", "+3"},
        {"hue -2", [](auto& s) { s.hue = -2; }, "Hue", "-2"},
        {"contrast -1", [](auto& s) { s.contrast = -1; }, "Contrast", "-1"},
        {"grain off with size", [](auto& s) { s.grainEffect = "Off"; s.grainSize = "Large"; }, "Grain Effect", "Off"},
        {"grain absent with size", [](auto& s) { s.grainSize = "Large"; }, "Grain Effect", "Off"},
        {"grain without size", [](auto& s) { s.grainEffect = "Strong"; }, "Grain Effect", "Strong"},
        {"grain with size", [](auto& s) { s.grainEffect = "Weak"; s.grainSize = "Small"; }, "Grain Effect", "Weak/Small"},
        {"wb shift", [](auto& s) { s.wbCompensationAB = 2; s.wbCompensationGM = -3; }, "WB Shift", "M3 B2"},
        {"wb shift none", [](auto&) {}, "WB Shift", "0"},
        {"highlight corr absent", [](auto& s) { s.toning = "x"; }, "Shadow Corr.", "Off"},
    };
    for (const auto& c : cases) {
        Recipe r = ricohRecipe(1);
        // The dereference relies on ricohRecipe() filling the Ricoh settings each time.
        c.set(*r.ricoh);
        // The list holds this recipe alone, so the labels are the Ricoh ones and the row's
        // visibility depends on the changed settings only.
        EXPECT_EQ(value({r}, c.label, r), c.expected) << c.what;
    }
    // An absent hue hides the row when it is the only recipe.
    EXPECT_EQ(value({ricohRecipe(1)}, "Hue", ricohRecipe(1)), "(hidden)");
}

TEST(CompareRowsTest, ZebraRunsAcrossSectionsAndIdsAreStable) {
    Recipe r = ricohRecipe(1);
    const auto items = compare::flatItems({r});
    std::vector<int> zebra;
    for (const auto& item : items)
        if (item.row) zebra.push_back(item.zebraIndex);
    // Headers take no index and do not restart the count. With two FILM rows at 0 and 1, the first
    // WHITE BALANCE row is 2, so the stripes keep alternating across sections.
    for (std::size_t i = 0; i < zebra.size(); ++i) EXPECT_EQ(zebra[i], static_cast<int>(i));
    EXPECT_EQ(items.front().id, "header.FILM");
    // The id holds the section and both brands' labels, even though only Ricoh is compared, so it
    // does not change when the mix of brands does. A row without a Fujifilm label leaves that half
    // empty, as in the last id below.
    EXPECT_EQ(items[1].id, "row.FILM.Film Simulation|Image Control");
    EXPECT_EQ(items.back().id, "row.CORRECTIONS.|Shadow Corr.");
    // An empty Fujifilm text hides its row when every recipe has it empty.
    Recipe f = fujiRecipe(2);
    f.settings.colorChromeFXBlue = "";
    const auto brands = compare::brands({f});
    for (const auto& item : compare::flatItems({f})) {
        if (item.row) {
            EXPECT_NE(compare::rowLabel(*item.row, brands), "CC FX Blue");
        }
    }
    // A "ricoh" brand without Ricoh settings is valued from the Fujifilm side.
    Recipe odd = fujiRecipe(3);
    odd.cameraBrand = "ricoh";
    // The brand text picks the label while the settings that are present supply the value, so the
    // film simulation appears under the Ricoh name.
    EXPECT_EQ(value({odd}, "Image Control", odd), "Classic Chrome");
    // Only the first four recipes are compared.
    std::vector<Recipe> five = {fujiRecipe(1), fujiRecipe(2), fujiRecipe(3), fujiRecipe(4), ricohRecipe(5)};
    EXPECT_EQ(compare::comparedRecipes(five).size(), 4u);
    // The fifth recipe is the only Ricoh one. Were the brands taken before the cut to four, the
    // labels would name a brand that no column shows.
    EXPECT_EQ(compare::brands(compare::comparedRecipes(five)), (std::set<std::string>{"fujifilm"}));
}

// The muted mark is part of the text, so a row that has the right value but the wrong emphasis
// fails as well.
std::vector<std::string> rowTexts(const std::vector<RecipeSettingLine>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.label + "=" + r.value + (r.isMuted ? " (muted)" : ""));
    return out;
}

TEST(DetailRowsTest, FujifilmThirteenRowsInThreeSections) {
    const auto sections = detailrows::sections(fujiRecipe(1));
    // An assertion that stops the test, since the lines below index into the sections.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].title, "FILM");
    EXPECT_EQ(sections[1].title, "WHITE BALANCE");
    EXPECT_EQ(sections[2].title, "TONE");
    std::size_t rows = 0;
    for (const auto& s : sections)
        for (const auto& r : s.rows) {
            ++rows;
            // The fixture fills all thirteen Fujifilm settings, so no row has a missing value to
            // mute.
            EXPECT_FALSE(r.isMuted);
            EXPECT_FALSE(r.isSystemImage);
        }
    EXPECT_EQ(rows, 13u);
    EXPECT_EQ(sections[0].rows[0].id(), "zicon-film-Film Simulation");
}

TEST(DetailRowsTest, RicohRowsFollowTheSettingsPresent) {
    Recipe bare = ricohRecipe(1);
    EXPECT_EQ(detailrows::imageControlRows(*bare.ricoh).size(), 9u);
    EXPECT_EQ(detailrows::whiteBalanceRows(*bare.ricoh).size(), 2u);
    Recipe full = ricohRecipe(2);
    full.ricoh->saturation = 3;
    full.ricoh->hue = -1;
    full.ricoh->filterEffect = "4 (Red)";
    full.ricoh->toning = "Sepia";
    full.ricoh->whiteBalanceKelvin = 5200;
    // The four optional settings filled in above, saturation, hue, filter effect and toning, each
    // add a row to the bare nine: 9 + 4 = 13.
    EXPECT_EQ(detailrows::imageControlRows(*full.ricoh).size(), 13u);
    const auto wb = detailrows::whiteBalanceRows(*full.ricoh);
    ASSERT_EQ(wb.size(), 3u);
    // A Kelvin value adds its own row in the middle, taking the two white balance rows to three.
    EXPECT_EQ(wb[1].value, "5200K");
    EXPECT_EQ(rowTexts(detailrows::imageControlRows(*full.ricoh))[1], "Saturation=+3");
    EXPECT_EQ(rowTexts(detailrows::imageControlRows(*full.ricoh))[2], "Hue=-1");
    // Missing corrections stay listed as a muted dash instead of being hidden. Shadow correction
    // is the exception: absent, it reads "Off" and is not muted.
    EXPECT_EQ(rowTexts(detailrows::correctionRows(*bare.ricoh)),
              (std::vector<std::string>{"Highlight Corr.=" + kDash + " (muted)", "Shadow Corr.=Off",
                                        "Peripheral Illum.=" + kDash + " (muted)",
                                        "Noise Reduction=" + kDash + " (muted)"}));
    // The sections follow the presence of Ricoh settings, not the brand text.
    Recipe ricohAsFuji = ricohRecipe(3);
    // The compare rows go the other way for their labels, which follow the brand text.
    ricohAsFuji.cameraBrand = "fujifilm";
    EXPECT_EQ(detailrows::sections(ricohAsFuji)[0].title, "IMAGE CONTROL");
    Recipe fujiAsRicoh = fujiRecipe(4);
    fujiAsRicoh.cameraBrand = "ricoh";
    EXPECT_EQ(detailrows::sections(fujiAsRicoh)[0].title, "FILM");
}

TEST(DetailRowsTest, CompatibilitySentences) {
    struct Case {
        const char* what;
        Recipe recipe;
        const char* sentence;
    };
    Recipe provia = fujiRecipe(1);
    // Nothing in this recipe asks for a newer sensor, so the sentence falls back to the first
    // generation.
    provia.settings.filmSimulation = "Provia";
    Recipe reala = fujiRecipe(2);
    reala.settings.filmSimulation = "Reala ACE";
    Recipe gr3 = ricohRecipe(3);
    Recipe gr4 = ricohRecipe(4);
    // A grain size alone is enough to require the GR IV.
    gr4.ricoh->grainSize = "Small";
    Recipe gr3Only = ricohRecipe(5);
    // This white balance mode ties the recipe to the GR III and rules out the GR IV.
    gr3Only.ricoh->whiteBalance = "Multi Auto White Balance";
    Recipe mixed = gr3Only;
    // Copied from the GR III-only recipe and then given a grain size, so its settings exclude each
    // other and no camera fits.
    mixed.ricoh->grainSize = "Small";
    const std::vector<Case> cases = {
        {"no requirement", provia, "Requires X-Trans I or newer"},
        {"generation V", reala, "Requires X-Trans V or newer"},
        {"GR III", gr3, "Requires GR III or newer"},
        {"GR IV", gr4, "Requires GR IV"},
        {"GR III only", gr3Only, "Requires GR III (not GR IV)"},
        {"mixed", mixed, "Incompatible: mixes GR III-only and GR IV-only settings"},
    };
    for (const auto& c : cases) EXPECT_EQ(detailrows::compatibilityText(c.recipe), c.sentence) << c.what;
}

TEST(DetailRowsTest, DescriptionTrimmedOrAbsent) {
    Recipe r = fujiRecipe(1);
    EXPECT_FALSE(detailrows::trimmedDescription(r));
    // A description of nothing but spaces, tabs and line breaks counts as absent, not as an empty
    // text.
    r.description = " \n\t \r\n";
    EXPECT_FALSE(detailrows::trimmedDescription(r));
    r.description = "\n\n  Warm & soft\nlight  \n";
    // Only the ends are trimmed; the line break inside the text stays.
    EXPECT_EQ(detailrows::trimmedDescription(r), "Warm & soft\nlight");
}

TEST(SimilarityTextsTest, PercentBarAndCountLine) {
    struct Case {
        double similarity;
        std::int64_t percent;
        bool accent;
    };
    // Percentages are cut, not rounded, so 0.999 reads 99. The 0.29 case guards the cut: in
    // doubles 0.29 × 100 comes to just under 29, and a bare truncation would show 28. The accent
    // starts at exactly 0.5, so 0.4999 stays without it.
    const std::vector<Case> cases = {{0.879, 87, true}, {0.999, 99, true}, {1.0, 100, true}, {0.45, 45, false},
                                     {0.29, 29, false}, {0.5, 50, true},   {0.4999, 49, false}, {0.0, 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(similarityPercent(c.similarity), c.percent) << c.similarity;
        EXPECT_EQ(similarityBarIsAccent(c.similarity), c.accent) << c.similarity;
    }
    EXPECT_EQ(similarityPercentText(0.879), "87%");
    EXPECT_EQ(differencesCountText(0), "No differences");
    EXPECT_EQ(differencesCountText(1), "1 difference");
    EXPECT_EQ(differencesCountText(12), "12 differences");
    EXPECT_EQ(similarListKey(test::recipeID(1), 3, 0), test::recipeID(1).toString() + "-3-0");
}

TEST(GearLinesTest, LinesAndLabel) {
    struct Case {
        const char* what;
        RecipePhotoGear gear;
        std::vector<std::string> lines;
    };
    // The gear fields are filled by position, so reordering them in the struct would silently
    // shift these cases. Make and model share a line, the lens has its own, and the exposure
    // values are joined with a middle dot. Empty texts count as absent, but a single space does
    // not and is kept as a line.
    const std::vector<Case> cases = {
        {"all absent", {}, {}},
        {"all empty", {"", "", "", "", "", "", ""}, {}},
        {"iso only", {{}, {}, {}, {}, {}, {}, "ISO 400"}, {"ISO 400"}},
        {"model without make", {"", "X100V", {}, {}, {}, {}, {}}, {"X100V"}},
        {"make model lens", {"FUJIFILM", "X-T5", "XF35mm", {}, {}, {}, {}}, {"FUJIFILM X-T5", "XF35mm"}},
        {"focal and iso", {{}, {}, {}, "35mm", {}, {}, "ISO 200"}, {"35mm \u00B7 ISO 200"}},
        {"spaces count", {" ", {}, {}, {}, {}, {}, {}}, {" "}},
    };
    for (const auto& c : cases) EXPECT_EQ(gearLines(&c.gear), c.lines) << c.what;
    EXPECT_TRUE(gearLines(nullptr).empty());
    EXPECT_EQ(gearAccessibilityLabel({"FUJIFILM X-T5", "XF35mm"}), "Shot with FUJIFILM X-T5, XF35mm");
    // Without lines the label is empty, so no bare "Shot with" is left over.
    EXPECT_EQ(gearAccessibilityLabel({}), "");
}

TEST(DetailSelectionTest, StepsClampAndReload) {
    // The arguments are the current index, the step and the photo count. Steps stop at both ends
    // instead of wrapping round.
    EXPECT_EQ(steppedSelection(0, -1, 5), 0u);
    EXPECT_EQ(steppedSelection(4, +1, 5), 4u);
    EXPECT_EQ(steppedSelection(2, +1, 5), 3u);
    // With no photos the result is still 0, which is no valid index then, so the count has to be
    // checked before using it.
    EXPECT_EQ(steppedSelection(0, +1, 0), 0u);
    // Without the flag a reload goes back to the first photo. With it the index is kept but cut to
    // the new list, so 4 in a list of 2 becomes 1.
    EXPECT_EQ(selectionAfterReload(false, 3, 5), 0u);
    EXPECT_EQ(selectionAfterReload(true, 3, 5), 3u);
    EXPECT_EQ(selectionAfterReload(true, 4, 2), 1u);
    EXPECT_EQ(selectionAfterReload(true, 4, 0), 0u);
    EXPECT_EQ(detailPhotoAccessibilityLabel("Kodak", 1, 0), "Kodak");
    // The index counts from zero and the spoken number from one, so index 1 is "photo 2". A lone
    // photo gets the name only.
    EXPECT_EQ(detailPhotoAccessibilityLabel("Kodak", 5, 1), "Kodak, photo 2 of 5");
    EXPECT_EQ(photoHoverZones(30, 30, 100, 100), (PhotoHoverZones{true, false}));
    // The limits themselves count as inside: x 30 and y 30 of 100 hit the first zone. At y 29.9
    // the pointer is above the band, and neither zone applies although x still fits.
    EXPECT_EQ(photoHoverZones(30, 29.9, 100, 100), (PhotoHoverZones{false, false}));
    EXPECT_EQ(photoHoverZones(70, 70, 100, 100), (PhotoHoverZones{false, true}));
    EXPECT_EQ(photoHoverZones(50, 50, 100, 100), (PhotoHoverZones{false, false}));
    // The name goes in as it is, with its spaces kept and the ampersand not escaped.
    EXPECT_EQ(deleteConfirmationMessage(" A&B "), "Delete \u201C A&B \u201D? This cannot be undone.");
}

TEST(RecipeBrowserTypesTest, EditorSessionIdsAndNavEquality) {
    RecipePrefill prefill;
    prefill.id = test::recipeID(7);
    const auto fromPhoto = RecipeEditorSession::newFromPhoto(prefill);
    EXPECT_EQ(fromPhoto.id(), "fromPhoto-" + prefill.id.toString());
    // Ten characters of prefix plus the 36 of the id.
    EXPECT_EQ(fromPhoto.id().size(), 46u);
    EXPECT_EQ(RecipeEditorSession::edit(fujiRecipe(3)).id(), test::recipeID(3).toString());
    EXPECT_EQ(RecipeEditorSession::edit(fujiRecipe(3)).id().size(), 36u);
    EXPECT_EQ(RecipeEditorSession::blank().id(), "new");

    Recipe a = fujiRecipe(1);
    Recipe b = a;
    b.favoriteCount = 9;
    EXPECT_EQ(RecipesNavDest::recipe(a), RecipesNavDest::recipe(a));
    // The whole recipe is compared, not just its id, so a changed favourite count alone makes a
    // different destination.
    EXPECT_NE(RecipesNavDest::recipe(a), RecipesNavDest::recipe(b));
    // The kind counts as well: a recipe page and an author page differ even with the same id.
    EXPECT_NE(RecipesNavDest::recipe(a), RecipesNavDest::author(a.id));
    EXPECT_EQ(RecipesNavDest::author(a.id), RecipesNavDest::author(a.id));
    // Equal destinations must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<RecipesNavDest>{}(RecipesNavDest::recipe(a)), std::hash<RecipesNavDest>{}(RecipesNavDest::recipe(a)));

    EXPECT_EQ(recipeSortLabel(RecipeSort::nameAZ), "Name (A\u2013Z)");
    EXPECT_EQ(recipeTabTitle(RecipeTab::myRecipes), "My Recipes");
    EXPECT_EQ(defaultRecipeSort(RecipeTab::myRecipes), RecipeSort::recentlyUpdated);
    EXPECT_EQ(defaultRecipeSort(RecipeTab::favourites), RecipeSort::mostPopular);
}

TEST(RecipeScopeSlotsTest, Sequences) {
    using S = RecipeBrowsingScope;
    Profile withCamera;
    withCamera.cameras = {"fujifilm-x100v"};
    Profile without;

    // No profile: nothing seeds.
    RecipeScopeSlots memory;
    // Without a profile the slots stay unseeded, so a later call can still seed them once the
    // profile is there.
    EXPECT_FALSE(memory.seed(nullptr, RecipeTab::community));
    EXPECT_FALSE(memory.seeded);

    // Cameras: Community on primary; Favourites all; a pick there survives a round trip.
    EXPECT_EQ(memory.seed(&withCamera, RecipeTab::community), S::primaryCamera());
    // A second seed gives nothing, which keeps it from replacing a scope picked since.
    EXPECT_FALSE(memory.seed(&withCamera, RecipeTab::community)); // once
    S scope = S::primaryCamera();
    // The swap returns the scope kept for the group being entered, and nothing when both tabs
    // belong to the same group. Taking value() thus also checks that the group did change.
    scope = memory.swap(RecipeTab::community, RecipeTab::favourites, scope).value();
    EXPECT_EQ(scope, S::allBrands());
    EXPECT_FALSE(memory.swap(RecipeTab::favourites, RecipeTab::myRecipes, scope)); // same group
    scope = S::camera("ricoh-gr-iii");
    memory.remember(scope, RecipeTab::myRecipes);
    scope = memory.swap(RecipeTab::myRecipes, RecipeTab::community, scope).value();
    EXPECT_EQ(scope, S::primaryCamera());
    scope = memory.swap(RecipeTab::community, RecipeTab::favourites, scope).value();
    // Picked on My Recipes and found again on Favourites, because the two tabs share one slot.
    EXPECT_EQ(scope, S::camera("ricoh-gr-iii"));

    // Without cameras both slots are all brands.
    RecipeScopeSlots plain;
    EXPECT_EQ(plain.seed(&without, RecipeTab::favourites), S::allBrands());
    // Seeding from Favourites fills the Community slot too, not only that of the tab on show.
    EXPECT_EQ(plain.savedDiscover, S::allBrands());

    // First camera on My Recipes: the Discover slot changes, the scope does not.
    EXPECT_FALSE(plain.adoptPrimaryCamera(RecipeTab::myRecipes));
    EXPECT_EQ(plain.savedDiscover, S::primaryCamera());
    // On Community the changed slot is the one in use, so the new scope is returned for the view
    // to apply.
    EXPECT_EQ(plain.adoptPrimaryCamera(RecipeTab::community), S::primaryCamera());
    EXPECT_EQ(firstCameraID(&withCamera), "fujifilm-x100v");
    EXPECT_FALSE(firstCameraID(&without));
    EXPECT_FALSE(firstCameraID(nullptr));
}

} // namespace
} // namespace zarid
