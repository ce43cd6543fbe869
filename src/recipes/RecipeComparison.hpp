#pragma once
// One recipe scored against another, setting by setting, and the recipes of
// a list that resemble a given one.
#include <functional>
#include <string>
#include <vector>

#include "recipes/MatchingTables.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/ScoringRules.hpp"
#include "recipes/SettingDifference.hpp"

namespace zarid {

struct RecipeComparison {
    Recipe recipe;         // the candidate; its id is the comparison's identity
    double similarity = 0; // 0 … 1
    std::vector<std::string> matchedSettings;
    std::vector<SettingDifference> differences; // left: candidate, right: base

    // Ricoh settings when both carry them, otherwise the Fujifilm settings.
    static RecipeComparison compare(const Recipe& candidate, const Recipe& base,
                                    const MatchingTables& tables = MatchingTables::shared());
    static CombinedScore compareFujifilm(const RecipeSettings& candidate, const RecipeSettings& base,
                                         const MatchingTables& tables = MatchingTables::shared());
    static CombinedScore compareRicoh(const RicohRecipeSettings& candidate, const RicohRecipeSettings& base,
                                      const MatchingTables& tables = MatchingTables::shared());

    // Recipes of the base's brand, without the base and without repeated ids,
    // whose similarity is at least `minimum`, most similar first.
    static std::vector<RecipeComparison> similarRecipes(const std::vector<Recipe>& recipes, double minimum,
                                                        const Recipe& base,
                                                        const MatchingTables& tables = MatchingTables::shared());

    // The same choice and order as positions into `recipes` with their
    // similarity, without building the comparisons (a long list builds only
    // the entries it shows).
    struct Ranked {
        std::size_t index = 0;
        double similarity = 0;
    };
    static std::vector<Ranked> rankSimilar(const std::vector<const Recipe*>& recipes, double minimum,
                                           const Recipe& base, const MatchingTables& tables = MatchingTables::shared());
};

std::vector<RecipeComparison> mapRecipesToComparisons(
    const std::vector<Recipe>& recipes, const std::function<RecipeComparison(const Recipe&)>& compare);

// Stable, highest similarity first; equal scores keep their order.
void sortByScoreDescending(std::vector<RecipeComparison>& comparisons);

} // namespace zarid
