/*
 * Supplies the labels, ids, page hash and camera scope rules the recipe browser works with. The
 * scope rules keep two slots, one for Community and one shared by Favourites and My Recipes. They
 * change only these slots and return the scope to switch to, so the caller has to apply it.
 */
#include "recipes/views/RecipeBrowserTypes.hpp"

#include <functional>
#include <type_traits>

#include "backend/Profile.hpp"

namespace zarid {

std::optional<Uuid> RecipesNavDest::authorID() const {
    if (const auto* id = std::get_if<Uuid>(&value_)) return *id;
    return std::nullopt;
}

// Mixing the case number into the payload's hash helps to keep a recipe page and an author page
// apart even when their payload hashes coincide.
std::size_t RecipesNavDest::hash() const noexcept {
    std::size_t h = std::hash<std::size_t>{}(value_.index());
    const std::size_t payload = std::visit(
        [](const auto& v) -> std::size_t { return std::hash<std::decay_t<decltype(v)>>{}(v); }, value_);
    return h ^ (payload + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

// The pointers are dereferenced unchecked because kind() is the index of the same variant. Two
// sessions editing the same recipe share an id, and so do two blank ones.
std::string RecipeEditorSession::id() const {
    switch (kind()) {
    case Kind::newFromPhoto: return "fromPhoto-" + prefill()->id.toString();
    case Kind::edit: return recipe()->id.toString();
    case Kind::blank: return "new";
    }
    return "new";
}

std::string_view recipeTabTitle(RecipeTab tab) {
    switch (tab) {
    case RecipeTab::community: return "Community";
    case RecipeTab::favourites: return "Favourites";
    case RecipeTab::myRecipes: return "My Recipes";
    }
    return "";
}

std::string_view recipeSortLabel(RecipeSort sort) {
    switch (sort) {
    case RecipeSort::mostPopular: return "Most popular";
    case RecipeSort::newest: return "Newest first";
    case RecipeSort::oldest: return "Oldest first";
    case RecipeSort::recentlyUpdated: return "Recently updated";
    case RecipeSort::nameAZ: return "Name (A\u2013Z)";
    }
    return "";
}

RecipeSort defaultRecipeSort(RecipeTab tab) {
    return tab == RecipeTab::myRecipes ? RecipeSort::recentlyUpdated : RecipeSort::mostPopular;
}

std::optional<std::string> firstCameraID(const Profile* profile) {
    if (!profile || profile->cameras.empty()) return std::nullopt;
    return profile->cameras.front();
}

std::optional<RecipeBrowsingScope> RecipeScopeSlots::seed(const Profile* profile, RecipeTab selectedTab) {
    // Without a profile `seeded` stays false, so a later call can still fill the slots.
    if (seeded || !profile) return std::nullopt;
    seeded = true;
    savedDiscover = profile->cameras.empty() ? RecipeBrowsingScope::allBrands() : RecipeBrowsingScope::primaryCamera();
    savedMine = RecipeBrowsingScope::allBrands();
    return isMineGroup(selectedTab) ? savedMine : savedDiscover;
}

void RecipeScopeSlots::remember(const RecipeBrowsingScope& scope, RecipeTab selectedTab) {
    (isMineGroup(selectedTab) ? savedMine : savedDiscover) = scope;
}

std::optional<RecipeBrowsingScope> RecipeScopeSlots::swap(RecipeTab from, RecipeTab to,
                                                          const RecipeBrowsingScope& current) {
    // Favourites to My Recipes ends here; Community to Favourites stores the current scope in
    // savedDiscover and returns savedMine.
    if (isMineGroup(from) == isMineGroup(to)) return std::nullopt;
    if (!isMineGroup(from)) {
        savedDiscover = current;
        return savedMine;
    }
    savedMine = current;
    return savedDiscover;
}

std::optional<RecipeBrowsingScope> RecipeScopeSlots::adoptPrimaryCamera(RecipeTab selectedTab) {
    // Written whichever tab is selected, so a later swap back to Community returns the primary
    // camera.
    savedDiscover = RecipeBrowsingScope::primaryCamera();
    if (selectedTab == RecipeTab::community) return RecipeBrowsingScope::primaryCamera();
    return std::nullopt;
}

} // namespace zarid
