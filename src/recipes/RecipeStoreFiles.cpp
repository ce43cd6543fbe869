/*
 * Converts recipe lists and favourite ids to and from JSON text held in memory; reading and
 * writing the files is left to the caller.
 */
#include "recipes/RecipeStoreFiles.hpp"

#include "core/Json.hpp"
#include "core/ParallelArrayDecode.hpp"

namespace zarid::RecipeStoreFiles {

std::vector<Recipe> decodeRecipes(std::string_view bytes) {
    return decodeArrayInParallel<Recipe>(
        bytes, [](const nlohmann::json& element) { return std::optional<Recipe>(Recipe::fromJson(element)); },
        [](std::string_view whole) { return recipesFromJson(json::parse(whole)); });
}

std::set<Uuid> decodeFavourites(std::string_view bytes) {
    const auto array = json::parse(bytes);
    if (!array.is_array()) throw json::DecodeError("favourites: expected an array");
    std::set<Uuid> ids;
    // A repeated id collapses into one entry instead of failing.
    for (const auto& element : array) ids.insert(json::decodeUuid(element));
    return ids;
}

std::string encodeRecipes(const std::vector<Recipe>& recipes) { return json::write(recipesToJson(recipes)); }

std::string encodeFavourites(const std::set<Uuid>& ids) {
    auto array = nlohmann::json::array();
    // The set iterates in sorted order, so equal sets give the same array whatever order the ids
    // were added in.
    for (const auto& id : ids) array.push_back(id.toString());
    return json::write(array);
}

} // namespace zarid::RecipeStoreFiles
