#pragma once
// The editor inspector's recipes panel as values: which recipes match the
// open photo, what the panel says when none do, and whether it offers to
// create a recipe from the photo.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/ImageMetadata.hpp"
#include "recipes/RecipeMatch.hpp"

namespace zarid::InspectorRecipesMatch {

inline constexpr double kThreshold = 0.55;

struct MatchState {
    enum class Case { matches, noMatches, unsupportedMake, noSettings };
    Case kind = Case::noSettings;
    std::vector<RecipeMatch> matches; // matches: best first
    std::string makeName;             // unsupportedMake: the make's display name
};

// Published recipes, then the user's own, each id once (first kept).
std::vector<Recipe> candidates(const std::vector<Recipe>& published, const std::vector<Recipe>& custom);
// Fujifilm settings first (Ricoh ones then ignored), then Ricoh settings,
// then the camera make. A Fujifilm or Ricoh make without settings reads as
// no settings: the unsupported-make sentence would name a supported maker.
MatchState matchState(const std::optional<ImageMetadata>& metadata, const std::vector<Recipe>& candidates);
// The first word of a make, capitalised unless it is a short all-capitals
// word ("LEICA CAMERA AG" → "Leica", "DJI" → "DJI"); nothing for a blank make.
std::optional<std::string> cameraMakeDisplayName(std::string_view make);
// Create is offered for no matches, and for matches none of which is exact.
bool showsCreateRecipe(const MatchState& state);
// The sentence under the header; empty while matches are listed. Without a
// selected photo, `hasPhoto` is false.
std::string message(const MatchState& state, bool hasPhoto);

} // namespace zarid::InspectorRecipesMatch
