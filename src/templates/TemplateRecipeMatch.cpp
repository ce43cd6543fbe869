/*
 * Decides whether a photo earns a recipe caption and assembles it. make() has the matcher score
 * the recipes, fromCandidates() accepts or rejects the top result, and brandPrefixFromMake()
 * supplies the brand word. Failing at any step yields no caption.
 */
#include "templates/TemplateRecipeMatch.hpp"

#include <cmath>

#include "templates/TextCase.hpp"

namespace zarid {

std::optional<TemplateRecipeMatch> TemplateRecipeMatch::make(const std::optional<ImageMetadata>& metadata,
                                                             const std::vector<Recipe>& recipes,
                                                             const MatchingTables* given) {
    if (!metadata || recipes.empty()) return std::nullopt;
    const MatchingTables& tables = given ? *given : MatchingTables::shared();
    std::vector<RecipeMatch> candidates;
    // Ricoh settings are consulted only when there are no Fujifilm ones, even if the Fujifilm
    // matching finds nothing.
    if (metadata->fujifilm) candidates = RecipeMatch::fujifilmMatches(recipes, *metadata->fujifilm, kMinimumScore, tables);
    else if (metadata->ricoh) candidates = RecipeMatch::ricohMatches(recipes, *metadata->ricoh, kMinimumScore, tables);
    else return std::nullopt;
    return fromCandidates(*metadata, candidates);
}

std::optional<TemplateRecipeMatch> TemplateRecipeMatch::fromCandidates(const ImageMetadata& metadata,
                                                                       const std::vector<RecipeMatch>& candidates) {
    if (candidates.empty()) return std::nullopt;
    // Only the front is examined, so the list must arrive best first. A 0.98 match clears the
    // matcher's minimum yet gives no caption.
    const RecipeMatch& best = candidates.front();
    // NaN fails this test as well.
    if (!(best.percentage >= 1.0)) return std::nullopt;
    auto brand = brandPrefixFromMake(metadata.cameraMake);
    if (!brand) return std::nullopt;
    return TemplateRecipeMatch{best.recipe.name, best.recipe.author, std::move(*brand), best.recipe.description};
}

std::optional<std::string> TemplateRecipeMatch::brandPrefixFromMake(const std::optional<std::string>& make) {
    if (!make) return std::nullopt;
    // Trimming also drops tabs and line breaks, which the word split does not treat as separators.
    // " Fujifilm Corporation" gives "FUJIFILM".
    const auto words = textcase::spaceSeparatedWords(textcase::trimmed(*make));
    if (words.empty()) return std::nullopt;
    return textcase::upperCased(words.front());
}

} // namespace zarid
