/*
 * Turns recipes, profiles and camera lists into the JSON bodies sent to the backend. Constructors
 * and make() functions first normalise the app's values, such as setting texts into numbers;
 * toJson() then only names the keys and writes them. A missing optional is left out in most bodies
 * but sent as null in the profile update. Columns shared with other code are written through the
 * wire tables, with a "p_" prefix for procedure parameters.
 */
#include "backend/BackendPayloads.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "backend/UrlParts.hpp"
#include "metadata/FujifilmOptions.hpp"
#include "metadata/RicohOptions.hpp"

namespace zarid {

namespace {

// Without a value the key is not written at all, which differs from sending null.
template <typename T>
void setIf(OrderedJson& o, const char* key, const std::optional<T>& value) {
    if (value) o[key] = *value;
}

// A recipe with a Ricoh part takes its level from four of that part's options; the general
// settings are then not consulted.
std::int64_t compatLevelOf(const Recipe& recipe) {
    if (recipe.ricoh) {
        return RicohOptions::requiredGeneration({recipe.ricoh->imageControl, recipe.ricoh->whiteBalance,
                                                 recipe.ricoh->grainSize, recipe.ricoh->toning});
    }
    return rawValue(recipe.settings.requiredCompatLevel());
}

} // namespace

OrderedJson FavoriteInsert::toJson() const {
    OrderedJson o;
    o["user_id"] = userID.toString();
    o["recipe_id"] = recipeID.toString();
    return o;
}

DraftRecipeInsert DraftRecipeInsert::make(CameraBrand brand, const Uuid& userID) {
    DraftRecipeInsert d;
    // The id is chosen here, so the caller knows it before anything is sent.
    d.id = Uuid::random();
    d.cameraBrand = std::string(rawValue(brand));
    d.userId = userID;
    return d;
}

OrderedJson DraftRecipeInsert::toJson() const {
    OrderedJson o;
    o["id"] = id.toString();
    o["name"] = name;
    o["visibility"] = visibility;
    o["camera_brand"] = cameraBrand;
    o["user_id"] = userId.toString();
    o["min_compat_level"] = minCompatLevel;
    return o;
}

RecipeInsert::RecipeInsert(const Recipe& recipe, const Uuid& userID)
    : id(recipe.id), name(recipe.name), description(recipe.description), cameraBrand(recipe.cameraBrand),
      visibility(recipe.visibility), userId(userID), minCompatLevel(compatLevelOf(recipe)) {}

// Splits at the first slash when both sides have text: "Strong/Large" gives "Strong" and "Large".
// "Off", "/Large" and "Strong/" come back whole, without a size.
std::pair<std::string, std::optional<std::string>> splitGrainText(const std::string& text) {
    const auto slash = text.find('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < text.size())
        return {text.substr(0, slash), text.substr(slash + 1)};
    return {text, std::nullopt};
}

// Reads a whole number as the settings show it: "+2" gives 2 and "-3" gives -3. "--", an empty
// text and "1.5" give none, as does a value outside 64 bits.
std::optional<std::int64_t> parseSettingInt(const std::string& text) {
    if (text == "--") return std::nullopt;
    std::string_view s = text;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::string_view digits = s;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // The sign is taken from s because digits has already lost it; only the magnitude is parsed
    // and the result negated at the end.
    const bool negative = s.front() == '-';
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // -9223372036854775808 does not fit as a magnitude but is in range.
        if (negative && digits == "9223372036854775808") return INT64_MIN;
        return std::nullopt;
    }
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

// std::from_chars does not accept a leading plus, so it is removed first: "+1.5" gives 1.5.
std::optional<double> parseSettingNumber(const std::string& text) {
    if (text == "--") return std::nullopt;
    std::string_view s = text;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be consumed, so "1.5x" is refused. std::from_chars also reads "inf" and
    // "nan", which the finite check turns away.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// An unreadable highlight, shadow or color stays empty, while sharpness, noise reduction, clarity
// and both white balance shifts fall back to 0. So "--" as color gives no value, but as sharpness
// gives 0.
FujifilmSettingsInsert::FujifilmSettingsInsert(const Recipe& recipe) {
    const RecipeSettings& s = recipe.settings;
    recipeId = recipe.id;
    filmSimulation = s.filmSimulation;
    auto [effect, size] = splitGrainText(s.grainEffect);
    grainEffect = std::move(effect);
    grainSize = std::move(size);
    colorChromeEffect = s.colorChromeEffect;
    colorChromeFXBlue = s.colorChromeFXBlue;
    whiteBalance = s.whiteBalance;
    wbShiftRed = FujifilmOptions::signedValue(s.whiteBalanceShift, "R").value_or(0);
    wbShiftBlue = FujifilmOptions::signedValue(s.whiteBalanceShift, "B").value_or(0);
    // Only the exact text "Auto" is renamed; other dynamic range values pass unchanged.
    dynamicRange = s.dynamicRange == "Auto" ? std::string("DR-Auto") : s.dynamicRange;
    highlight = parseSettingNumber(s.highlight);
    shadow = parseSettingNumber(s.shadow);
    color = parseSettingInt(s.color);
    sharpness = parseSettingInt(s.sharpness).value_or(0);
    noiseReduction = parseSettingInt(s.noiseReduction).value_or(0);
    clarity = parseSettingInt(s.clarity).value_or(0);
}

OrderedJson UpsertCustomRecipeParams::toJson() const {
    const RecipeInsert& r = recipe;
    const FujifilmSettingsInsert& f = settings;
    OrderedJson o;
    o["p_id"] = r.id.toString();
    o["p_name"] = r.name;
    setIf(o, "p_description", r.description);
    o["p_camera_brand"] = r.cameraBrand;
    o["p_visibility"] = r.visibility;
    o["p_user_id"] = r.userId.toString();
    o["p_min_compat_level"] = r.minCompatLevel;
    o["p_tags"] = r.tags;
    // Adds the settings after the recipe's own parameters, each column name prefixed to match the
    // "p_" keys above.
    wire::write(o, f, wire::kFujifilmSettingsColumns, "p_");
    return o;
}

std::optional<UpsertCustomRecipeRicohParams> UpsertCustomRecipeRicohParams::make(const Recipe& r, const Uuid& userID) {
    // Must come before the dereference below; a recipe without a Ricoh part yields no parameters.
    if (!r.ricoh) return std::nullopt;
    return UpsertCustomRecipeRicohParams{RecipeInsert(r, userID), *r.ricoh};
}

// Unlike the Fujifilm parameters, these carry no p_camera_brand.
OrderedJson UpsertCustomRecipeRicohParams::toJson() const {
    const RecipeInsert& r = recipe;
    OrderedJson o;
    o["p_id"] = r.id.toString();
    o["p_name"] = r.name;
    setIf(o, "p_description", r.description);
    o["p_visibility"] = r.visibility;
    o["p_user_id"] = r.userId.toString();
    o["p_min_compat_level"] = r.minCompatLevel;
    o["p_tags"] = r.tags;
    wire::write(o, settings, wire::kRicohSettingsColumns, "p_");
    return o;
}

OrderedJson CleanupRequest::toJson() const {
    OrderedJson o;
    o["action"] = "delete-recipe";
    o["recipe_id"] = recipeID.toString();
    // Without a required visibility the key is absent from the request.
    setIf(o, "required_visibility", requiredVisibility);
    return o;
}

OrderedJson CheckRecipeNameAvailableParams::toJson() const {
    OrderedJson o;
    o["p_name"] = name;
    // Sent only when there is a recipe to exclude from the check.
    if (excludeID) o["p_exclude_id"] = excludeID->toString();
    return o;
}

OrderedJson RecipePhotoRowInsert::toJson() const {
    OrderedJson o;
    o["recipe_id"] = recipeID.toString();
    o["file_name"] = fileName;
    o["display_order"] = displayOrder;
    wire::write(o, gear, wire::kRecipePhotoGearColumns);
    return o;
}

OrderedJson SetRecipePhotoOrderParams::toJson() const {
    OrderedJson o;
    o["p_recipe_id"] = recipeID.toString();
    o["p_ordered_filenames"] = orderedFileNames;
    return o;
}

// Display name and bio are trimmed, and one of only spaces becomes none. The username is
// lowercased in ASCII but not trimmed. Missing links become an empty list, so "urls" is sent
// either way.
ProfileUpdate ProfileUpdate::make(const std::string& username, const std::optional<std::string>& displayName,
                                  const std::optional<std::string>& bio,
                                  const std::optional<std::vector<std::string>>& links) {
    auto trimmedOrNone = [](const std::optional<std::string>& text) -> std::optional<std::string> {
        if (!text) return std::nullopt;
        std::string t = trimWhitespace(*text);
        if (t.empty()) return std::nullopt;
        return t;
    };
    ProfileUpdate u;
    u.username = asciiLower(username);
    u.displayName = trimmedOrNone(displayName);
    u.bio = trimmedOrNone(bio);
    u.socialLinkURLs = links.value_or(std::vector<std::string>{});
    return u;
}

// All four keys are written each time; an absent name or bio goes out as an explicit null instead
// of being left out.
OrderedJson ProfileUpdate::toJson() const {
    OrderedJson o;
    // An empty handle is sent as null: the backend's unique index on
    // lower(username) would let only one profile hold "".
    o["username"] = username.empty() ? OrderedJson(nullptr) : OrderedJson(username);
    o["display_name"] = displayName ? OrderedJson(*displayName) : OrderedJson(nullptr);
    o["bio"] = bio ? OrderedJson(*bio) : OrderedJson(nullptr);
    OrderedJson links;
    links["urls"] = socialLinkURLs;
    o["social_links"] = links;
    return o;
}

// Keeps only the colors whose model is in the camera list: cameras {A} with colors {A: red, B:
// blue} keeps A alone. A camera without a color is kept as it is.
CamerasUpdate CamerasUpdate::make(const std::vector<std::string>& cameras, const std::map<std::string, std::string>& colors) {
    CamerasUpdate u;
    u.cameras = cameras;
    for (const auto& [model, color] : colors)
        for (const auto& c : cameras)
            if (c == model) {
                u.cameraColors.emplace(model, color);
                // One match is enough, even if the list names the camera twice.
                break;
            }
    return u;
}

OrderedJson CamerasUpdate::toJson() const {
    OrderedJson o;
    o["cameras"] = cameras;
    // Starts as an object so that an empty map is sent as {}; a default-constructed value would go
    // out as null.
    OrderedJson colors = OrderedJson::object();
    for (const auto& [model, color] : cameraColors) colors[model] = color;
    o["camera_colors"] = colors;
    return o;
}

OrderedJson CheckUsernameAvailableParams::toJson() const {
    OrderedJson o;
    o["p_username"] = username;
    if (excludeID) o["p_exclude_id"] = excludeID->toString();
    return o;
}

} // namespace zarid
