#pragma once
// The recipe lists the views show, computed from the store's three lists:
// the favourites list, the black-and-white test, the browser's filter, the
// five sort orders, and the merge of one fetched recipe. Pure functions.
#include <cstddef>
#include <iterator>
#include <memory>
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
// The same list as addresses of the recipes in `lists`, valid while those
// lists are neither changed nor destroyed.
std::vector<const Recipe*> browserRecipeRefs(const RecipeLists& lists, RecipeTab tab, std::string_view searchText,
                                             bool bwOnly, RecipeSort sort);

// Recipes read in place from lists the selection keeps alive: nothing is
// copied, and the recipes stay as they were for as long as it is held, since
// their owner changes only lists nobody else holds.
class RecipeSelection {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Recipe;
        using difference_type = std::ptrdiff_t;
        using pointer = const Recipe*;
        using reference = const Recipe&;
        const_iterator() = default;
        explicit const_iterator(std::vector<const Recipe*>::const_iterator at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        bool operator==(const const_iterator&) const = default;

    private:
        std::vector<const Recipe*>::const_iterator at_;
    };

    RecipeSelection() = default;
    // `recipes` point into the lists `owners` keep alive.
    RecipeSelection(std::vector<const Recipe*> recipes, std::vector<std::shared_ptr<const std::vector<Recipe>>> owners)
        : recipes_(std::move(recipes)), owners_(std::move(owners)) {}

    std::size_t size() const { return recipes_.size(); }
    bool empty() const { return recipes_.empty(); }
    const Recipe& operator[](std::size_t i) const { return *recipes_[i]; }
    const_iterator begin() const { return const_iterator(recipes_.begin()); }
    const_iterator end() const { return const_iterator(recipes_.end()); }
    // Copies of the recipes, in order.
    std::vector<Recipe> copies() const;

private:
    std::vector<const Recipe*> recipes_;
    std::vector<std::shared_ptr<const std::vector<Recipe>>> owners_;
};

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
