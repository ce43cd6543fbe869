/*
 * Maps each tab to a fixed text and back; the reverse lookup compares against the forward mapping,
 * so each text is written once.
 */
#pragma once
// The recipe browser's three tabs, in their display order.
#include <array>
#include <optional>
#include <string_view>

namespace zarid {

enum class RecipeTab { community, favourites, myRecipes };

// A new tab must be added here as well, or recipeTabFromRaw cannot find it.
inline constexpr std::array<RecipeTab, 3> kAllRecipeTabs = {RecipeTab::community, RecipeTab::favourites,
                                                            RecipeTab::myRecipes};

inline constexpr std::string_view rawValue(RecipeTab tab) {
    switch (tab) {
    case RecipeTab::community: return "community";
    case RecipeTab::favourites: return "favourites";
    case RecipeTab::myRecipes: return "myRecipes";
    }
    return "";
}

inline constexpr std::optional<RecipeTab> recipeTabFromRaw(std::string_view raw) {
    for (auto tab : kAllRecipeTabs)
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

} // namespace zarid
