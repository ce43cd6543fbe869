#pragma once
// The bodies the client writes to the backend: table inserts and updates,
// procedure parameters and server-function requests. Each encodes as one
// JSON object with its keys in the order given here; an absent optional is
// left out (the profile update alone writes null for a cleared text). UUIDs
// are written upper-case.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/RecipePhotoGear.hpp"
#include "backend/WireRecords.hpp"
#include "bodies/CameraBrand.hpp"
#include "core/Uuid.hpp"
#include "recipes/Recipe.hpp"

namespace zarid {

using OrderedJson = nlohmann::ordered_json;

struct FavoriteInsert {
    Uuid userID;
    Uuid recipeID;
    OrderedJson toJson() const;
};

struct DraftRecipeInsert {
    Uuid id;
    std::string name;
    std::string cameraBrand;
    std::string visibility = "draft";
    Uuid userId;
    std::int64_t minCompatLevel = 1;

    // A new draft of the brand: a fresh id, no name, level 1.
    static DraftRecipeInsert make(CameraBrand brand, const Uuid& userID);
    OrderedJson toJson() const;
};

struct RecipeInsert {
    Uuid id;
    std::string name;
    std::optional<std::string> description;
    std::string cameraBrand;
    std::string visibility;
    Uuid userId;
    std::int64_t minCompatLevel = 1;
    std::vector<std::string> tags;

    RecipeInsert(const Recipe& recipe, const Uuid& userID);
};

struct FujifilmSettingsInsert : FujifilmSettingsColumns {
    Uuid recipeId;

    explicit FujifilmSettingsInsert(const Recipe& recipe);
};

// The 23 parameters of "upsert_custom_recipe".
struct UpsertCustomRecipeParams {
    RecipeInsert recipe;
    FujifilmSettingsInsert settings;

    UpsertCustomRecipeParams(const Recipe& r, const Uuid& userID) : recipe(r, userID), settings(r) {}
    OrderedJson toJson() const;
};

// The 29 parameters of "upsert_custom_recipe_ricoh".
struct UpsertCustomRecipeRicohParams {
    RecipeInsert recipe;
    RicohRecipeSettings settings;

    // Nothing when the recipe has no Ricoh settings.
    static std::optional<UpsertCustomRecipeRicohParams> make(const Recipe& r, const Uuid& userID);
    OrderedJson toJson() const;
};

// Effect and optional size of a grain text: split at the first "/" when both
// parts are non-empty, else the whole text as the effect.
std::pair<std::string, std::optional<std::string>> splitGrainText(const std::string& text);
// "--" and empty texts give nothing; one leading "+" dropped; then an
// optional sign and digits only, within 64 bits.
std::optional<std::int64_t> parseSettingInt(const std::string& text);
// A highlight or shadow text: "--" or a text that is not a number gives nothing.
std::optional<double> parseSettingNumber(const std::string& text);

struct CleanupRequest {
    Uuid recipeID;
    std::optional<std::string> requiredVisibility;
    OrderedJson toJson() const; // {"action":"delete-recipe","recipe_id":…[,"required_visibility":…]}
};

struct CheckRecipeNameAvailableParams {
    std::string name;
    std::optional<Uuid> excludeID;
    OrderedJson toJson() const;
};

struct RecipePhotoRowInsert {
    Uuid recipeID;
    std::string fileName;
    std::int64_t displayOrder = 0;
    RecipePhotoGear gear;
    OrderedJson toJson() const;
};

struct SetRecipePhotoOrderParams {
    Uuid recipeID;
    std::vector<std::string> orderedFileNames;
    OrderedJson toJson() const;
};

struct ProfileUpdate {
    std::string username;                   // null when empty
    std::optional<std::string> displayName; // null when absent
    std::optional<std::string> bio;         // null when absent
    std::vector<std::string> socialLinkURLs;

    // Username lower-cased (not trimmed); display name and bio trimmed,
    // absent when nothing is left; links unchanged.
    static ProfileUpdate make(const std::string& username, const std::optional<std::string>& displayName,
                              const std::optional<std::string>& bio,
                              const std::optional<std::vector<std::string>>& links);
    OrderedJson toJson() const;
};

struct CamerasUpdate {
    std::vector<std::string> cameras;
    std::map<std::string, std::string> cameraColors;

    // Only the colours of the chosen cameras are kept.
    static CamerasUpdate make(const std::vector<std::string>& cameras, const std::map<std::string, std::string>& colors);
    OrderedJson toJson() const;
};

struct CheckUsernameAvailableParams {
    std::string username;
    std::optional<Uuid> excludeID;
    OrderedJson toJson() const;
};

} // namespace zarid
