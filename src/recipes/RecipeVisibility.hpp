#pragma once
// Where a recipe stands: a server-side draft, saved for its author only, or
// published to the community catalogue.
#include <array>
#include <optional>
#include <string_view>

#include "core/Json.hpp"

namespace zarid {

enum class RecipeVisibility { draft, personal, published };

inline constexpr std::array<RecipeVisibility, 3> kAllRecipeVisibilities = {
    RecipeVisibility::draft, RecipeVisibility::personal, RecipeVisibility::published};

inline constexpr std::string_view rawValue(RecipeVisibility v) {
    switch (v) {
    case RecipeVisibility::draft: return "draft";
    case RecipeVisibility::personal: return "personal";
    case RecipeVisibility::published: return "published";
    }
    return "";
}

inline constexpr std::optional<RecipeVisibility> recipeVisibilityFromRaw(std::string_view raw) {
    for (auto v : kAllRecipeVisibilities)
        if (rawValue(v) == raw) return v;
    return std::nullopt;
}

// Coded on its own as the raw text; any other value fails to decode.
inline nlohmann::json toJson(RecipeVisibility v) { return std::string(rawValue(v)); }
inline RecipeVisibility recipeVisibilityFromJson(const nlohmann::json& value) {
    if (const auto v = recipeVisibilityFromRaw(json::asString(value, "RecipeVisibility"))) return *v;
    throw json::DecodeError("Cannot initialize RecipeVisibility from invalid String value " + value.dump());
}

} // namespace zarid
