#pragma once
// A film-simulation recipe as a plain value, with its JSON form (the recipe
// cache files), equality, hashing and the duplicate filter.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Date.hpp"
#include "core/Uuid.hpp"
#include "recipes/RecipeSettings.hpp"
#include "recipes/RicohRecipeSettings.hpp"

namespace zarid {


struct Recipe {
    Uuid id;
    std::string name;
    std::optional<std::string> slug; // last path component of the share link
    std::string author;
    std::optional<std::string> authorAvatarURL;
    std::optional<Uuid> authorUserID;
    std::optional<std::string> sourceURL;
    std::optional<std::string> description;
    RecipeSettings settings;                // RecipeSettings::ricohPlaceholder() for Ricoh recipes
    std::optional<RicohRecipeSettings> ricoh; // present exactly for Ricoh recipes
    std::string cameraBrand;                // raw text, not validated ("fujifilm", "ricoh")
    std::int64_t minCompatLevel = 1;
    std::string visibility;                 // raw text ("draft", "personal", "published")
    std::int64_t favoriteCount = 0;
    std::optional<Date> createdAt;
    std::optional<Date> updatedAt;
    std::int64_t photoCount = 0;

    bool operator==(const Recipe&) const = default;

    nlohmann::json toJson() const;
    static Recipe fromJson(const nlohmann::json& object); // throws json::DecodeError

    // https://<share host>/r/<slug> for a published recipe with a slug.
    std::optional<std::string> shareURL() const;
    // The signed-in user's own avatar (`currentAvatarURL`, possibly none) for
    // their own recipes, else the stored one. `currentUserID` is nothing when
    // nobody is signed in.
    std::optional<std::string> resolvedAuthorAvatarURL(const std::optional<Uuid>& currentUserID,
                                                       const std::optional<std::string>& currentAvatarURL) const;
};

// Arrays of recipes as the cache files hold them; one bad element fails all.
nlohmann::json recipesToJson(const std::vector<Recipe>& recipes);
std::vector<Recipe> recipesFromJson(const nlohmann::json& array);

// The list without recipes whose id occurred earlier in it, order kept.
std::vector<Recipe> uniqueRecipesByID(const std::vector<Recipe>& recipes);

} // namespace zarid

template <>
struct std::hash<zarid::Recipe> {
    std::size_t operator()(const zarid::Recipe& r) const noexcept;
};
