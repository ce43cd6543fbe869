#pragma once
// Scores recipes against the in-camera settings a photo's maker note records
// and lists the recipes that could have produced the photo, best first.
#include <optional>
#include <string>
#include <vector>

#include "metadata/FujifilmSettings.hpp"
#include "metadata/RicohSettings.hpp"
#include "recipes/MatchingTables.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/ScoredField.hpp"
#include "recipes/SettingMismatch.hpp"

namespace zarid {

struct RecipeMatch {
    Recipe recipe;
    double percentage = 0; // 0 … 1
    std::vector<std::string> matchedLabels;
    std::vector<SettingMismatch> mismatchedLabels;

    RecipeMatch() = default;
    RecipeMatch(const Recipe& recipe, double percentage, std::vector<std::string> matchedLabels = {},
                std::vector<SettingMismatch> mismatchedLabels = {})
        : recipe(recipe), percentage(percentage), matchedLabels(std::move(matchedLabels)),
          mismatchedLabels(std::move(mismatchedLabels)) {}

    // The recipe's Fujifilm settings against the photo (cameraBrand not consulted).
    static RecipeMatch scoreFujifilm(const Recipe& recipe, const FujifilmSettings& photo,
                                     const MatchingTables& tables = MatchingTables::shared());
    // The recipe's Ricoh settings against the photo; a recipe without them scores 0.
    static RecipeMatch scoreRicoh(const Recipe& recipe, const RicohSettings& photo,
                                  const MatchingTables& tables = MatchingTables::shared());

    // The "fujifilm" (or "ricoh") recipes scoring at least `threshold`, best
    // first, equal scores in input order.
    static std::vector<RecipeMatch> fujifilmMatches(const std::vector<Recipe>& recipes, const FujifilmSettings& photo,
                                                    double threshold,
                                                    const MatchingTables& tables = MatchingTables::shared());
    static std::vector<RecipeMatch> ricohMatches(const std::vector<Recipe>& recipes, const RicohSettings& photo,
                                                 double threshold,
                                                 const MatchingTables& tables = MatchingTables::shared());

    // The eleven (Fujifilm) and fifteen (Ricoh) scored fields of one pair.
    static std::vector<ScoredField> fujifilmFields(const RecipeSettings& recipe, const FujifilmSettings& photo,
                                                   const MatchingTables& tables);
    static std::vector<ScoredField> ricohFields(const RicohRecipeSettings& recipe, const RicohSettings& photo,
                                                const MatchingTables& tables);

    // The photo's white balance as compared with the recipe's: a photo's
    // "Kelvin" reads as the recipe's own wording of a colour temperature.
    static std::optional<std::string> ricohWhiteBalanceText(const std::optional<std::string>& photoWhiteBalance,
                                                            const std::optional<std::int64_t>& photoKelvin,
                                                            const std::string& recipeWhiteBalance);
};

// Stable, highest percentage first; equal scores keep their order.
void sortByScoreDescending(std::vector<RecipeMatch>& matches);

} // namespace zarid
