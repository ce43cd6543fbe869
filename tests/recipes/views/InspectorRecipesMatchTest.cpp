// The editor inspector's recipes panel: candidates, the verdict on the open
// photo, the Create button and the panel's sentences.
#include <gtest/gtest.h>

#include "recipes/views/InspectorRecipesMatch.hpp"
#include "recipes/views/RecipePanelFixtures.hpp"
#include "support/RecipePhotoSettings.hpp"

namespace zarid {
namespace {

using namespace InspectorRecipesMatch;
using Case = MatchState::Case;
using test::photoOf;
using test::ricohPhotoOf;

Recipe fujifilm(const std::string& name) { return test::proviaRecipe(name); }

// The values to match are in the ricoh member; the general settings hold only a placeholder. Each
// call draws a new random id.
Recipe ricoh(const std::string& name) {
    Recipe r;
    r.id = Uuid::random();
    r.name = name;
    r.cameraBrand = "ricoh";
    r.settings = RecipeSettings::ricohPlaceholder();
    r.ricoh = RicohRecipeSettings{};
    r.ricoh->imageControl = "Standard";
    r.ricoh->whiteBalance = "Auto White Balance";
    return r;
}

TEST(InspectorRecipesMatch, CandidatesScoreEachRecipeOnce) {
    const Recipe a = fujifilm("A");
    const Recipe b = fujifilm("B");
    Recipe ownA = a;
    ownA.name = "own copy";
    // ownA is a copy of A with a different name, so it has to be recognised as the same recipe in
    // spite of the name. Four recipes go in and three come out: A, B and C, published ones first.
    const auto list = candidates({a, b}, {ownA, fujifilm("C")});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "A"); // published position and value
    EXPECT_EQ(list[2].name, "C");
}

TEST(InspectorRecipesMatch, ExactMatchHidesCreateAndNearMissOffersIt) {
    const Recipe exact = fujifilm("Exact");
    ImageMetadata photo;
    // The photo's metadata is made from the recipe's own settings, which is what gives the full
    // score of 1.0 below.
    photo.fujifilm = photoOf(exact.settings);
    const auto state = matchState(photo, {exact});
    ASSERT_EQ(state.kind, Case::matches);
    EXPECT_DOUBLE_EQ(state.matches.front().percentage, 1.0);
    EXPECT_FALSE(showsCreateRecipe(state));
    EXPECT_EQ(message(state, true), "");

    // The best below 1.0 offers Create next to the list.
    MatchState near{Case::matches, {RecipeMatch(exact, 0.99)}, {}};
    // This state is built by hand with 0.99, so the check depends on the percentage alone and not
    // on how scoring weighs a setting.
    EXPECT_TRUE(showsCreateRecipe(near));

    // Nothing reaches 0.55: no list, Create offered.
    test::moveAway(*photo.fujifilm);
    const auto score = RecipeMatch::scoreFujifilm(exact, *photo.fujifilm).percentage;
    // Guards the premise: if moveAway left the score at or above the threshold, the checks below
    // would fail for a reason that has nothing to do with matchState.
    ASSERT_LT(score, kThreshold);
    const auto none = matchState(photo, {exact});
    EXPECT_EQ(none.kind, Case::noMatches);
    EXPECT_TRUE(showsCreateRecipe(none));
    EXPECT_EQ(message(none, true), "No matching recipes found");
    EXPECT_EQ(kThreshold, 0.55);
}

TEST(InspectorRecipesMatch, APhotoWithBothBrandsIsMatchedAsFujifilm) {
    const Recipe r = ricoh("R");
    ImageMetadata photo;
    photo.ricoh = ricohPhotoOf(*r.ricoh);
    EXPECT_EQ(matchState(photo, {r}).kind, Case::matches);
    photo.fujifilm = photoOf(fujifilm("F").settings);
    // The Ricoh settings that matched a moment ago are still in the photo. Adding Fujifilm
    // settings is enough to turn the result into no match, so the Ricoh ones are no longer
    // consulted.
    EXPECT_EQ(matchState(photo, {r}).kind, Case::noMatches);
}

TEST(InspectorRecipesMatch, MakesWithoutSettings) {
    EXPECT_EQ(matchState(std::nullopt, {}).kind, Case::noSettings);
    EXPECT_EQ(message(matchState(std::nullopt, {}), true), "No camera profile detected \u2014 try a Fujifilm or Ricoh image");
    // With false as the second argument the sentence asks for a photo instead of reporting on one.
    EXPECT_EQ(message(MatchState{}, false), "Open a Fujifilm or Ricoh image to see recipe matches");
    EXPECT_FALSE(showsCreateRecipe(MatchState{}));

    // The name is the first word of the make without the surrounding spaces. CANON becomes Canon,
    // while DJI keeps its capitals and Dji stays as written. A blank make gives no name at all.
    const std::vector<std::pair<std::string, std::optional<std::string>>> makes = {
        {"CANON INC.", "Canon"}, {"NIKON CORPORATION", "Nikon"}, {"DJI", "DJI"}, {"Dji", "Dji"},
        {"  LEICA CAMERA AG ", "Leica"}, {"   ", std::nullopt}, {"", std::nullopt}};
    for (const auto& [make, name] : makes) {
        EXPECT_EQ(cameraMakeDisplayName(make), name) << make;
        ImageMetadata photo;
        photo.cameraMake = make;
        const auto state = matchState(photo, {});
        // A make that yields a name is reported as unsupported; one that yields none falls back to
        // the case without settings. Neither offers Create.
        EXPECT_EQ(state.kind, name ? Case::unsupportedMake : Case::noSettings) << make;
        EXPECT_FALSE(showsCreateRecipe(state));
    }
    ImageMetadata leica;
    leica.cameraMake = "LEICA CAMERA AG";
    EXPECT_EQ(message(matchState(leica, {}), true),
              "No recipes for Leica cameras yet \u2014 Zarid currently supports Fujifilm and Ricoh");
    // A supported make without settings is not told its maker is unsupported.
    ImageMetadata fuji;
    fuji.cameraMake = "FUJIFILM";
    EXPECT_EQ(matchState(fuji, {}).kind, Case::noSettings);
}

} // namespace
} // namespace zarid
