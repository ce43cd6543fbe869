#pragma once
// The rows the backend answers with, decoded strictly from its JSON (a
// required key that is missing, null or of the wrong type fails the whole
// answer; unknown keys are ignored), and the one conversion with logic in
// it: a recipe row with its embedded author and settings into a Recipe.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/RecipePhotoGear.hpp"
#include "backend/WireRecords.hpp"
#include "core/Date.hpp"
#include "core/Uuid.hpp"
#include "recipes/Recipe.hpp"

namespace zarid {

struct SocialLinksRow {
    std::optional<std::vector<std::string>> urls;
    bool operator==(const SocialLinksRow&) const = default;
    static SocialLinksRow fromJson(const nlohmann::json& object);
};

struct ProfileRow {
    Uuid id;
    std::optional<std::string> username;
    std::optional<std::string> displayName;
    std::optional<std::string> bio;
    std::optional<std::string> avatarURL;
    std::optional<SocialLinksRow> socialLinks;
    std::optional<std::vector<std::string>> cameras;
    std::optional<std::map<std::string, std::string>> cameraColors;
    std::optional<bool> analyticsOptIn;

    bool operator==(const ProfileRow&) const = default;
    static ProfileRow fromJson(const nlohmann::json& object);
};

struct FujifilmSettingsRow : FujifilmSettingsColumns {
    Uuid recipeId;

    bool operator==(const FujifilmSettingsRow&) const = default;
    static FujifilmSettingsRow fromJson(const nlohmann::json& object);

    // "Off" drops any size; effect "/" size when a size is there.
    std::string grainText() const;
    RecipeSettings toRecipeSettings() const;
};

struct RicohSettingsRow {
    Uuid recipeId;
    RicohRecipeSettings settings; // the 22 columns after recipe_id, in the same order

    bool operator==(const RicohSettingsRow&) const = default;
    static RicohSettingsRow fromJson(const nlohmann::json& object);
};

struct RecipeRow {
    struct PhotoCountAggregate {
        std::int64_t count = 0;
        bool operator==(const PhotoCountAggregate&) const = default;
    };

    Uuid id;
    std::string name;
    std::optional<std::string> slug;
    std::optional<std::string> description;
    std::string cameraBrand;
    std::string visibility;
    Uuid userId;
    std::int64_t minCompatLevel = 0;
    std::vector<std::string> tags;
    std::int64_t favoriteCount = 0;
    std::optional<Date> createdAt;
    std::optional<Date> updatedAt;
    std::optional<ProfileRow> profiles;
    std::optional<FujifilmSettingsRow> fujifilmSettings;
    std::optional<RicohSettingsRow> ricohSettings;
    std::optional<std::vector<PhotoCountAggregate>> recipePhotos;

    bool operator==(const RecipeRow&) const = default;
    static RecipeRow fromJson(const nlohmann::json& object);

    // Nothing for a brand other than "fujifilm" or "ricoh" (case matters) or
    // when the brand's settings object is missing.
    std::optional<Recipe> toRecipe() const;
};

struct FavoriteRow {
    Uuid recipeId;
    static FavoriteRow fromJson(const nlohmann::json& object);
};

struct RecipePhotoRow {
    std::string fileName;
    std::int64_t displayOrder = 0;
    Date createdAt;
    RecipePhotoGear gear; // camera_make … iso

    bool operator==(const RecipePhotoRow&) const = default;
    static RecipePhotoRow fromJson(const nlohmann::json& object);
};

struct RecipeNameAvailability {
    bool available = true;
    std::optional<std::string> conflictAuthor;
    std::optional<Uuid> conflictRecipeID;

    bool operator==(const RecipeNameAvailability&) const = default;
    static RecipeNameAvailability fromJson(const nlohmann::json& object);
};

struct UsernameAvailabilityRow {
    bool available = true;
    static UsernameAvailabilityRow fromJson(const nlohmann::json& object);
};

// A JSON array answer decoded element by element; anything but an array of
// decodable objects throws json::DecodeError.
template <typename Row>
std::vector<Row> decodeRows(const nlohmann::json& array) {
    if (!array.is_array()) throw json::DecodeError("Expected to decode Array but found another value instead.");
    std::vector<Row> rows;
    rows.reserve(array.size());
    for (const auto& element : array) rows.push_back(Row::fromJson(element));
    return rows;
}

// Recipe rows of an answer body converted in order; rows that give no recipe
// are left out. Throws json::DecodeError when the body does not decode.
std::vector<Recipe> recipesFromRowsText(std::string_view body);

// The realtime record form of a timestamp: an internet date-time with a "T",
// with or without fractional seconds, "Z" or a "+HH:MM" offset. Throws
// json::DecodeError("Unrecognized ISO 8601 date: " + text) otherwise.
Date decodeISO8601Date(std::string_view text);

} // namespace zarid

template <>
struct std::hash<zarid::RecipePhotoRow> {
    std::size_t operator()(const zarid::RecipePhotoRow& r) const noexcept;
};
