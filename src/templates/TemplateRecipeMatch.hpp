#pragma once
// The recipe caption of a card: the recipe the slot-1 photo was shot with,
// made only for an exact match.
#include <optional>
#include <string>
#include <vector>

#include "metadata/ImageMetadata.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/RecipeMatch.hpp"

namespace zarid {

struct TemplateRecipeMatch {
    std::string name;
    std::string author;
    std::string brandPrefix;                // "FUJIFILM", "RICOH"
    std::optional<std::string> description; // as stored

    bool operator==(const TemplateRecipeMatch&) const = default;

    // The caption of the photo: its Fujifilm settings (else its Ricoh
    // settings) matched against `recipes` with the minimum score 0.55; only a
    // best match of exactly 1.0 with a camera make captions the photo. The
    // shared matching tables serve when none are given.
    static std::optional<TemplateRecipeMatch> make(const std::optional<ImageMetadata>& metadata,
                                                   const std::vector<Recipe>& recipes,
                                                   const MatchingTables* tables = nullptr);
    // The caption step alone, over the matcher's candidate list (best first).
    static std::optional<TemplateRecipeMatch> fromCandidates(const ImageMetadata& metadata,
                                                             const std::vector<RecipeMatch>& candidates);
    // The upper-cased first space-separated word of the trimmed make.
    static std::optional<std::string> brandPrefixFromMake(const std::optional<std::string>& make);

    static constexpr double kMinimumScore = 0.55;
};

} // namespace zarid
