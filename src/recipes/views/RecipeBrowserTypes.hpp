#pragma once
// The small values of the recipes mode, without Qt: a page of the browser's
// navigation stack, the open recipe editor, the labels of tabs and sorts,
// and the rules by which the browser keeps one camera workspace per group
// of tabs.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/Uuid.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/RecipeBrowsingScope.hpp"
#include "recipes/RecipePrefill.hpp"
#include "recipes/RecipeSort.hpp"
#include "recipes/RecipeTab.hpp"

namespace zarid {

struct Profile;

// One page above the browser's root: a recipe's detail (holding the recipe
// as it was when opened) or an author's public profile.
class RecipesNavDest {
public:
    enum class Kind { recipe, author };

    static RecipesNavDest recipe(Recipe r) { return RecipesNavDest(std::move(r)); }
    static RecipesNavDest author(Uuid userID) { return RecipesNavDest(userID); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    // The recipe of a `recipe` page, else nullptr.
    const Recipe* recipeValue() const { return std::get_if<Recipe>(&value_); }
    // The user of an `author` page, else nothing.
    std::optional<Uuid> authorID() const;

    // Same case and equal payloads (every field of a recipe).
    bool operator==(const RecipesNavDest&) const = default;
    // The case number, then the payload.
    std::size_t hash() const noexcept;

private:
    explicit RecipesNavDest(Recipe r) : value_(std::move(r)) {}
    explicit RecipesNavDest(Uuid id) : value_(id) {}
    std::variant<Recipe, Uuid> value_;
};

// Which recipe editor is open; told apart only by id().
class RecipeEditorSession {
public:
    enum class Kind { newFromPhoto, edit, blank };

    static RecipeEditorSession newFromPhoto(RecipePrefill prefill) { return RecipeEditorSession(std::move(prefill)); }
    static RecipeEditorSession edit(Recipe recipe) { return RecipeEditorSession(std::move(recipe)); }
    static RecipeEditorSession blank() { return RecipeEditorSession(std::monostate{}); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const RecipePrefill* prefill() const { return std::get_if<RecipePrefill>(&value_); }
    const Recipe* recipe() const { return std::get_if<Recipe>(&value_); }
    // "fromPhoto-<prefill id>", "<recipe id>" or "new"; ids upper-case.
    std::string id() const;

private:
    explicit RecipeEditorSession(std::variant<RecipePrefill, Recipe, std::monostate> v) : value_(std::move(v)) {}
    std::variant<RecipePrefill, Recipe, std::monostate> value_;
};

// "Community", "Favourites", "My Recipes".
std::string_view recipeTabTitle(RecipeTab tab);
// "Most popular", "Newest first", "Oldest first", "Recently updated",
// "Name (A–Z)" (en dash).
std::string_view recipeSortLabel(RecipeSort sort);
// The sort a tab shows until one is chosen: recentlyUpdated on My Recipes,
// else mostPopular.
RecipeSort defaultRecipeSort(RecipeTab tab);
// Favourites and My Recipes share one workspace slot; Community has its own.
inline bool isMineGroup(RecipeTab tab) { return tab != RecipeTab::community; }

// The two remembered workspaces of the browser. Each rule returns the scope
// the browser is to switch to, or nothing when the scope stays.
struct RecipeScopeSlots {
    RecipeBrowsingScope savedDiscover = RecipeBrowsingScope::allBrands();
    RecipeBrowsingScope savedMine = RecipeBrowsingScope::allBrands();
    bool seeded = false;

    // Once per browser, as soon as a profile is there: Discover gets the
    // primary camera when the profile lists cameras (else all brands), Mine
    // all brands, and the scope becomes the selected tab's slot.
    std::optional<RecipeBrowsingScope> seed(const Profile* profile, RecipeTab selectedTab);
    // Any change of the scope is kept in the selected tab's slot.
    void remember(const RecipeBrowsingScope& scope, RecipeTab selectedTab);
    // Moving between the groups keeps the current scope in the group left
    // and returns the other group's; inside a group nothing happens.
    std::optional<RecipeBrowsingScope> swap(RecipeTab from, RecipeTab to, const RecipeBrowsingScope& current);
    // The profile's first camera appeared: Discover becomes the primary
    // camera, and so does the scope when Community is selected.
    std::optional<RecipeBrowsingScope> adoptPrimaryCamera(RecipeTab selectedTab);
};

// The first camera id of a profile (none without profile or cameras).
std::optional<std::string> firstCameraID(const Profile* profile);

} // namespace zarid

template <>
struct std::hash<zarid::RecipesNavDest> {
    std::size_t operator()(const zarid::RecipesNavDest& d) const noexcept { return d.hash(); }
};
