#pragma once
// The recipe store's three cache files: "published-recipes.json" and
// "custom-recipes.json" hold one JSON array of recipes, "favourites.json" one
// array of recipe ids (upper-case UUID texts, either case read). Compact
// JSON, nothing else in the file. Decoding is strict: one bad element fails
// the whole file.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Uuid.hpp"
#include "recipes/Recipe.hpp"

namespace zarid::RecipeStoreFiles {

inline constexpr const char* kPublished = "published-recipes.json";
inline constexpr const char* kFavourites = "favourites.json";
inline constexpr const char* kCustom = "custom-recipes.json";

// Throw json::DecodeError when the bytes are not such an array.
std::vector<Recipe> decodeRecipes(std::string_view bytes);
std::set<Uuid> decodeFavourites(std::string_view bytes);

// Throw json::EncodeError (or nlohmann's errors, e.g. on text that is not
// UTF-8) when the values cannot be written.
std::string encodeRecipes(const std::vector<Recipe>& recipes);
std::string encodeFavourites(const std::set<Uuid>& ids);

} // namespace zarid::RecipeStoreFiles
