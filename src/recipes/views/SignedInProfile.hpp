#pragma once
// The signed-in account's profile as the recipe rules take it: the rules
// know only plain values (an id, an avatar, camera ids), the views hold the
// profile the backend loaded, or none.
#include <optional>
#include <span>
#include <string>

#include "backend/Profile.hpp"
#include "recipes/Recipe.hpp"

namespace zarid {

// The profile's camera ids, primary first; empty without a profile.
inline std::span<const std::string> userCameras(const Profile* profile) {
    return profile ? std::span<const std::string>(profile->cameras) : std::span<const std::string>();
}

// The recipe's author avatar, the profile's own for the signed-in user's recipes.
inline std::optional<std::string> recipeAuthorAvatarURL(const Recipe& recipe, const Profile* profile) {
    return profile ? recipe.resolvedAuthorAvatarURL(profile->id, profile->avatarURL)
                   : recipe.resolvedAuthorAvatarURL(std::nullopt, std::nullopt);
}

} // namespace zarid
