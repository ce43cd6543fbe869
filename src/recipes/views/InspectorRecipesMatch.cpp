/*
 * Turns a photo's metadata and a recipe list into a MatchState, and that state into what the panel
 * says and offers. The recipe list comes from candidates(), matchState() settles on one of four
 * cases, and message() and showsCreateRecipe() just read the result. The functions share no state,
 * so the caller keeps the MatchState between calls.
 */
#include "recipes/views/InspectorRecipesMatch.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "bodies/CameraModel.hpp"
#include "recipes/views/RecipeEditorFields.hpp"

namespace zarid::InspectorRecipesMatch {

std::vector<Recipe> candidates(const std::vector<Recipe>& published, const std::vector<Recipe>& custom) {
    // uniqueRecipesByID over both lists, without copying them into one first.
    std::unordered_set<Uuid> seen;
    // The upper bound, reached when no id repeats, so the set does not rehash in the loop.
    seen.reserve(published.size() + custom.size());
    std::vector<Recipe> all;
    all.reserve(published.size() + custom.size());
    // The order decides which copy survives: published {A, B} with custom {B, C} gives A, B, C,
    // with B taken from the published list.
    for (const auto* list : {&published, &custom})
        for (const auto& r : *list)
            if (seen.insert(r.id).second) all.push_back(r);
    return all;
}

MatchState matchState(const std::optional<ImageMetadata>& metadata, const std::vector<Recipe>& candidates) {
    MatchState state;
    // The state starts as noSettings, so the early returns here and below need not set a kind.
    if (!metadata) return state;
    if (metadata->fujifilm || metadata->ricoh) {
        state.matches = metadata->fujifilm ? RecipeMatch::fujifilmMatches(candidates, *metadata->fujifilm, kThreshold)
                                           : RecipeMatch::ricohMatches(candidates, *metadata->ricoh, kThreshold);
        state.kind = state.matches.empty() ? MatchState::Case::noMatches : MatchState::Case::matches;
        return state;
    }
    if (!metadata->cameraMake || CameraModel::brandFromMake(metadata->cameraMake)) return state;
    if (auto name = cameraMakeDisplayName(*metadata->cameraMake)) {
        state.kind = MatchState::Case::unsupportedMake;
        state.makeName = std::move(*name);
    }
    return state;
}

std::optional<std::string> cameraMakeDisplayName(std::string_view make) {
    const std::string text = RecipeEditor::trimmed(make);
    std::size_t begin = text.find_first_not_of(' ');
    // Without a non-space character begin is npos, and the substr below would throw.
    if (begin == std::string::npos) return std::nullopt;
    const std::size_t end = text.find(' ', begin);
    std::string word = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    // Tests for the absence of lower-case letters, so digits and punctuation count as capitals.
    // The unsigned char matters because islower is undefined for negative values.
    const bool allUpper = std::none_of(word.begin(), word.end(), [](unsigned char c) { return std::islower(c); });
    // The size is in bytes: "ABC" is returned as it is, while "ABCD" goes on to be capitalised.
    if (word.size() < 4 && allUpper) return word;
    return RecipeEditor::capitalizedWords(word);
}

bool showsCreateRecipe(const MatchState& state) {
    switch (state.kind) {
    case MatchState::Case::noMatches: return true;
    case MatchState::Case::matches:
        // The percentage is a fraction: matches of 0.9 and 0.7 still offer a new recipe, one of
        // 1.0 withdraws the offer.
        return std::none_of(state.matches.begin(), state.matches.end(), [](const RecipeMatch& m) { return m.percentage >= 1.0; });
    case MatchState::Case::unsupportedMake:
    case MatchState::Case::noSettings: return false;
    }
    return false;
}

std::string message(const MatchState& state, bool hasPhoto) {
    // Comes before the kind, because a default state reads as noSettings and its sentence would
    // speak of a photo that is not there.
    if (!hasPhoto) return "Open a Fujifilm or Ricoh image to see recipe matches";
    switch (state.kind) {
    case MatchState::Case::matches: return {};
    case MatchState::Case::noMatches: return "No matching recipes found";
    case MatchState::Case::unsupportedMake:
        return "No recipes for " + state.makeName + " cameras yet \u2014 Zarid currently supports Fujifilm and Ricoh";
    case MatchState::Case::noSettings: break;
    }
    return "No camera profile detected \u2014 try a Fujifilm or Ricoh image";
}

RecipeComparison comparison(const RecipeMatch& match) {
    RecipeComparison c;
    c.recipe = match.recipe;
    c.similarity = match.percentage;
    c.matchedSettings = match.matchedLabels;
    c.differences.reserve(match.mismatchedLabels.size());
    // The braces fill fields by position, so label, actual, expected has to follow the field order
    // of the target type.
    for (const SettingMismatch& m : match.mismatchedLabels) c.differences.push_back({m.label, m.actual, m.expected});
    return c;
}

} // namespace zarid::InspectorRecipesMatch
