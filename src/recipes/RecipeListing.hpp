#pragma once
// The recipe lists the views show, computed from the store's three lists:
// the favourites list, the black-and-white test, the browser's filter, the
// five sort orders, and the merge of one fetched recipe. Pure functions.
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/Uuid.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/RecipeSort.hpp"
#include "recipes/RecipeTab.hpp"

namespace zarid {

// The store's lists as the browser reads them.
struct RecipeLists {
    const std::vector<Recipe>& published;
    const std::set<Uuid>& favouriteIDs;
    const std::vector<Recipe>& custom;
};

// The Fujifilm film simulations whose pictures are black and white, compared
// exactly.
const std::unordered_set<std::string>& monochromeFilmSimulations();

// A Fujifilm recipe with a black-and-white film simulation, or a Ricoh
// recipe whose image control the Ricoh catalogue lists as monotone (a Ricoh
// recipe without Ricoh settings is looked up with the empty name). Other
// brand texts never are.
bool isBlackAndWhiteRecipe(const Recipe& recipe);

// The published recipes followed by the own ones, keeping each recipe whose
// id is a favourite and was not kept before.
std::vector<Recipe> favouriteRecipes(const RecipeLists& lists);

// A stable sort by one order; recipes the order does not separate keep their
// input order.
std::vector<Recipe> sortRecipes(std::vector<Recipe> recipes, RecipeSort sort);

// A tab's list: its source, then only black-and-white recipes when asked,
// then only names containing `searchText` (case-insensitive, not trimmed;
// empty matches all), then sorted.
std::vector<Recipe> browserRecipes(const RecipeLists& lists, RecipeTab tab, std::string_view searchText,
                                   bool bwOnly, RecipeSort sort);

// Which of the two lists a merge changed.
struct RecipeUpsert {
    bool customChanged = false;
    bool publishedChanged = false;
    bool operator==(const RecipeUpsert&) const = default;
};

// Merges one fetched recipe: it replaces the first own entry with its id
// (never adds one); in the catalogue it replaces the first entry with its id
// when published, removes that entry when not, and goes to the front when
// published and absent.
RecipeUpsert upsertRecipe(std::vector<Recipe>& custom, std::vector<Recipe>& published, const Recipe& fetched);

} // namespace zarid
