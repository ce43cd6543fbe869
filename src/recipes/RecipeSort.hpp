#pragma once
// The sort orders of recipe lists; each raw value is the case's own name.
// What each order does is sortRecipes' business (RecipeListing.hpp).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace zarid {

enum class RecipeSort { mostPopular, newest, oldest, recentlyUpdated, nameAZ };

inline constexpr std::array<RecipeSort, 5> kAllRecipeSorts = {RecipeSort::mostPopular, RecipeSort::newest,
                                                              RecipeSort::oldest, RecipeSort::recentlyUpdated,
                                                              RecipeSort::nameAZ};

inline constexpr std::string_view rawValue(RecipeSort sort) {
    switch (sort) {
    case RecipeSort::mostPopular: return "mostPopular";
    case RecipeSort::newest: return "newest";
    case RecipeSort::oldest: return "oldest";
    case RecipeSort::recentlyUpdated: return "recentlyUpdated";
    case RecipeSort::nameAZ: return "nameAZ";
    }
    return "";
}

// Exact comparison; any other text gives nothing.
inline constexpr std::optional<RecipeSort> recipeSortFromRaw(std::string_view raw) {
    for (auto sort : kAllRecipeSorts)
        if (rawValue(sort) == raw) return sort;
    return std::nullopt;
}

// Coded as the raw text; any other value fails to decode.
inline nlohmann::json toJson(RecipeSort sort) { return std::string(rawValue(sort)); }
inline RecipeSort recipeSortFromJson(const nlohmann::json& value) {
    if (const auto sort = recipeSortFromRaw(json::asString(value, "RecipeSort"))) return *sort;
    throw json::DecodeError("Cannot initialize RecipeSort from invalid String value " + value.dump());
}

} // namespace zarid
