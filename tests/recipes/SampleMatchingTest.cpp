// End to end: the settings read from each real Fujifilm sample, matched with
// the shipped catalogue against recipes written from the samples, rank the
// recipe with the photo's own settings first.
#include <gtest/gtest.h>

#include <map>

#include "metadata/FujifilmMakerNoteParser.hpp"
#include "recipes/RecipeMatch.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

RecipeSettings recipeSettingsOf(const FujifilmSettings& p) {
    auto v = [](const std::optional<std::string>& s) { return s.value_or("--"); };
    std::string film = v(p.filmSimulation);
    if (film == "Bleach Bypass") film = "Eterna Bleach Bypass"; // recipes use the menu's name
    return {film, v(p.grainEffect), v(p.colorChromeEffect), v(p.colorChromeFXBlue), v(p.whiteBalance), "R0 B0",
            v(p.dynamicRange), v(p.highlightTone), v(p.shadowTone), v(p.color), v(p.sharpness),
            v(p.noiseReduction), v(p.clarity)};
}

Recipe recipeFor(const std::string& name, const RecipeSettings& settings) {
    Recipe r;
    r.id = Uuid::random();
    r.name = name;
    r.author = "Samples";
    r.settings = settings;
    r.cameraBrand = "fujifilm";
    r.visibility = "published";
    return r;
}

TEST(SampleMatchingTest, EachSampleRanksItsOwnRecipeFirst) {
    const auto folder = test::samplesDir() / "fujifilm";
    ZARID_REQUIRE_SAMPLE(folder);
    std::vector<std::pair<std::string, FujifilmSettings>> photos;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto ext = entry.path().extension();
        if (ext != ".JPG" && ext != ".jpg") continue;
        const auto settings = FujifilmMakerNoteParser::parse(entry.path());
        ASSERT_TRUE(settings) << entry.path();
        if (!settings->filmSimulation) continue; // shot in a mode without one (Auto)
        photos.emplace_back(entry.path().filename().string(), *settings);
    }
    std::sort(photos.begin(), photos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_GT(photos.size(), 20u);

    // One recipe per film simulation, written from the first sample that has it.
    std::vector<Recipe> recipes;
    std::map<std::string, bool> seenFilm;
    for (const auto& [name, settings] : photos) {
        const auto rs = recipeSettingsOf(settings);
        if (seenFilm[rs.filmSimulation]) continue;
        seenFilm[rs.filmSimulation] = true;
        recipes.push_back(recipeFor(rs.filmSimulation + " from " + name, rs));
    }
    EXPECT_GE(recipes.size(), 8u);

    for (const auto& [name, settings] : photos) {
        const auto own = recipeSettingsOf(settings);
        // The photo's own recipe leads the list unless one of the film
        // recipes already is it; ties (settings that matching does not score,
        // such as colour) keep list order.
        std::vector<Recipe> candidates;
        bool listed = false;
        for (const auto& r : recipes) listed = listed || r.settings == own;
        if (!listed) candidates.push_back(recipeFor("own settings of " + name, own));
        candidates.insert(candidates.end(), recipes.begin(), recipes.end());

        const auto matches = RecipeMatch::fujifilmMatches(candidates, settings, 0.55);
        ASSERT_FALSE(matches.empty()) << name;
        EXPECT_EQ(matches.front().recipe.settings, own) << name << " ranked " << matches.front().recipe.name;
        EXPECT_DOUBLE_EQ(matches.front().percentage, 1.0) << name;
        EXPECT_TRUE(matches.front().mismatchedLabels.empty()) << name;
        for (std::size_t i = 1; i < matches.size(); ++i) {
            if (matches[i].recipe.settings.filmSimulation != own.filmSimulation) {
                EXPECT_LT(matches[i].percentage, 1.0) << name << " vs " << matches[i].recipe.name;
            }
        }
    }
}

} // namespace
} // namespace zarid
