/*
 * Turns backend JSON into typed rows, and recipe rows into Recipe values. Each fromJson first
 * checks that it was given an object, then reads its columns singly or through a column table; an
 * error in a nested row passes up through the outer one, so no half-filled row is returned. A
 * RecipeRow carries its embedded author, settings and photo count, and toRecipe picks the settings
 * by camera brand. A row that decodes but gives no recipe is skipped, while one that does not
 * decode fails the answer.
 */
#include "backend/BackendRows.hpp"

#include <regex>

#include "core/Json.hpp"
#include "core/ParallelArrayDecode.hpp"
#include "core/SignedFormat.hpp"
#include "metadata/FujifilmOptions.hpp"

namespace zarid {

namespace {

using Json = nlohmann::json;

// Runs before a row reads any key, so that an array, a text or null in place of the object is
// reported under the row's name and not as a missing key.
void requireObjectValue(const Json& value, std::string_view what) {
    if (!value.is_object())
        throw json::DecodeError("Expected to decode Dictionary<String, Any> for " + std::string(what) +
                                " but found another value instead.");
}

// The key serves only the error texts; the array itself has already been looked up by the caller.
// An empty array gives an empty list.
std::vector<std::string> stringArray(const Json& array, std::string_view key) {
    if (!array.is_array()) throw json::DecodeError("Expected an array under \"" + std::string(key) + "\".");
    std::vector<std::string> out;
    out.reserve(array.size());
    for (const auto& v : array) out.push_back(json::asString(v, key));
    return out;
}

// Keeps an absent list apart from an empty one: no member gives nothing, [] gives a list without
// elements.
std::optional<std::vector<std::string>> optionalStringArray(const Json& object, std::string_view key) {
    const Json* member = json::optionalMember(object, key);
    if (!member) return std::nullopt;
    return stringArray(*member, key);
}

// An absent date stays absent and does not become a default Date; a member that is there must
// decode.
std::optional<Date> optionalIsoDate(const Json& object, std::string_view key) {
    const Json* member = json::optionalMember(object, key);
    if (!member) return std::nullopt;
    return json::decodeIsoDate(*member);
}

using wire::requireUuid;

} // namespace

SocialLinksRow SocialLinksRow::fromJson(const Json& object) {
    requireObjectValue(object, "SocialLinksRow");
    return SocialLinksRow{optionalStringArray(object, "urls")};
}

ProfileRow ProfileRow::fromJson(const Json& object) {
    requireObjectValue(object, "ProfileRow");
    ProfileRow row;
    row.id = requireUuid(object, "id");
    row.username = json::optionalString(object, "username");
    row.displayName = json::optionalString(object, "display_name");
    row.bio = json::optionalString(object, "bio");
    row.avatarURL = json::optionalString(object, "avatar_url");
    // The nested object is decoded under the same strict rules, so a malformed link list fails the
    // whole profile.
    if (const Json* links = json::optionalMember(object, "social_links")) row.socialLinks = SocialLinksRow::fromJson(*links);
    row.cameras = optionalStringArray(object, "cameras");
    // Built in a local map and assigned after the loop, so an empty object still gives a present
    // but empty map, unlike a missing one.
    if (const Json* colors = json::optionalMember(object, "camera_colors")) {
        requireObjectValue(*colors, "camera_colors");
        std::map<std::string, std::string> map;
        for (const auto& [k, v] : colors->items()) map.emplace(k, json::asString(v, "camera_colors"));
        row.cameraColors = std::move(map);
    }
    row.analyticsOptIn = json::optionalBool(object, "analytics_opt_in");
    return row;
}

FujifilmSettingsRow FujifilmSettingsRow::fromJson(const Json& o) {
    requireObjectValue(o, "FujifilmSettingsRow");
    FujifilmSettingsRow r;
    r.recipeId = requireUuid(o, "recipe_id");
    // The columns are inherited, so the row itself is the target the column table writes to;
    // recipe_id is not among them and is read separately above.
    wire::read(o, r, wire::kFujifilmSettingsColumns);
    return r;
}

// Builds the text that splitGrainText takes apart again on the way back: effect "Strong" with size
// "Large" gives "Strong/Large", and "Strong" without a size stays "Strong".
std::string FujifilmSettingsRow::grainText() const {
    if (grainEffect == "Off") return "Off";
    if (grainSize) return grainEffect + "/" + *grainSize;
    return grainEffect;
}

// Turns the numeric columns into the signed texts that RecipeSettings holds. The write side parses
// such texts back into numbers, so a change of form here has to suit parseSettingInt and
// parseSettingNumber too.
RecipeSettings FujifilmSettingsRow::toRecipeSettings() const {
    RecipeSettings s;
    s.filmSimulation = filmSimulation;
    s.grainEffect = grainText();
    s.colorChromeEffect = colorChromeEffect;
    s.colorChromeFXBlue = colorChromeFXBlue;
    s.whiteBalance = whiteBalance;
    s.whiteBalanceShift = FujifilmOptions::signedText("R", wbShiftRed) + " " + FujifilmOptions::signedText("B", wbShiftBlue);
    // Only the automatic value is renamed; other dynamic range texts pass through as they are.
    s.dynamicRange = dynamicRange == "DR-Auto" ? std::string("Auto") : dynamicRange;
    s.highlight = formatSignedDouble(highlight);
    s.shadow = formatSignedDouble(shadow);
    // Colour is the one number here that may be absent. Its "--" is the text parseSettingInt reads
    // as nothing, so absence survives a round trip and does not turn into 0.
    s.color = color ? formatSignedInt(*color) : std::string("--");
    s.sharpness = formatSignedInt(sharpness);
    s.noiseReduction = formatSignedInt(noiseReduction);
    s.clarity = formatSignedInt(clarity);
    return s;
}

RicohSettingsRow RicohSettingsRow::fromJson(const Json& o) {
    requireObjectValue(o, "RicohSettingsRow");
    RicohSettingsRow r;
    r.recipeId = requireUuid(o, "recipe_id");
    // Here the columns live in a member and not in a base, so the table fills r.settings; toRecipe
    // can then copy that member whole.
    wire::read(o, r.settings, wire::kRicohSettingsColumns);
    return r;
}

RecipeRow RecipeRow::fromJson(const Json& o) {
    requireObjectValue(o, "RecipeRow");
    RecipeRow r;
    r.id = requireUuid(o, "id");
    r.name = json::requireString(o, "name");
    r.slug = json::optionalString(o, "slug");
    r.description = json::optionalString(o, "description");
    r.cameraBrand = json::requireString(o, "camera_brand");
    r.visibility = json::requireString(o, "visibility");
    r.userId = requireUuid(o, "user_id");
    r.minCompatLevel = json::requireInt(o, "min_compat_level");
    r.tags = stringArray(json::requireArray(o, "tags"), "tags");
    r.favoriteCount = json::requireInt(o, "favorite_count");
    r.createdAt = optionalIsoDate(o, "created_at");
    r.updatedAt = optionalIsoDate(o, "updated_at");
    // The embedded objects are optional at this stage. Whether a missing settings object matters
    // depends on the brand, which toRecipe decides.
    if (const Json* p = json::optionalMember(o, "profiles")) r.profiles = ProfileRow::fromJson(*p);
    if (const Json* f = json::optionalMember(o, "fujifilm_settings")) r.fujifilmSettings = FujifilmSettingsRow::fromJson(*f);
    if (const Json* s = json::optionalMember(o, "ricoh_settings")) r.ricohSettings = RicohSettingsRow::fromJson(*s);
    // The photo relation arrives as an array of count objects and not as photos, for example
    // [{"count":3}].
    if (const Json* photos = json::optionalMember(o, "recipe_photos")) {
        if (!photos->is_array()) throw json::DecodeError("Expected an array under \"recipe_photos\".");
        std::vector<PhotoCountAggregate> aggregates;
        for (const auto& a : *photos) {
            requireObjectValue(a, "PhotoCountAggregate");
            aggregates.push_back({json::requireInt(a, "count")});
        }
        r.recipePhotos = std::move(aggregates);
    }
    return r;
}

// The brand is settled first, so both ways of giving nothing return before any other field is
// copied. Only the settings object of the row's own brand is looked at: a "ricoh" row with just
// fujifilm_settings gives nothing.
std::optional<Recipe> RecipeRow::toRecipe() const {
    Recipe recipe;
    if (cameraBrand == "fujifilm") {
        if (!fujifilmSettings) return std::nullopt;
        recipe.settings = fujifilmSettings->toRecipeSettings();
    } else if (cameraBrand == "ricoh") {
        if (!ricohSettings) return std::nullopt;
        // The common settings get a placeholder, since the real values of a Ricoh recipe are
        // carried in recipe.ricoh.
        recipe.settings = RecipeSettings::ricohPlaceholder();
        recipe.ricoh = ricohSettings->settings;
    } else {
        return std::nullopt;
    }
    recipe.id = id;
    recipe.name = name;
    recipe.slug = slug;
    // The username is not used as a substitute: a profile without a display name gives "Unknown",
    // just as a missing profile does. A display name that is present but empty is kept.
    recipe.author = profiles && profiles->displayName ? *profiles->displayName : std::string("Unknown");
    if (profiles) {
        recipe.authorAvatarURL = profiles->avatarURL;
        // The links may be missing at three levels: no object, no list, or an empty list. The last
        // check is needed because front() on an empty vector is undefined. Only the first link
        // becomes the source.
        if (profiles->socialLinks && profiles->socialLinks->urls && !profiles->socialLinks->urls->empty())
            recipe.sourceURL = profiles->socialLinks->urls->front();
    }
    recipe.authorUserID = userId;
    recipe.description = description;
    recipe.cameraBrand = cameraBrand;
    recipe.minCompatLevel = minCompatLevel;
    recipe.visibility = visibility;
    recipe.favoriteCount = favoriteCount;
    recipe.createdAt = createdAt;
    recipe.updatedAt = updatedAt;
    // The total is the first aggregate's count, so [{"count":3}] gives 3; a missing or empty array
    // gives 0.
    recipe.photoCount = recipePhotos && !recipePhotos->empty() ? recipePhotos->front().count : 0;
    return recipe;
}

FavoriteRow FavoriteRow::fromJson(const Json& o) {
    requireObjectValue(o, "FavoriteRow");
    return FavoriteRow{requireUuid(o, "recipe_id")};
}

RecipePhotoRow RecipePhotoRow::fromJson(const Json& o) {
    requireObjectValue(o, "RecipePhotoRow");
    RecipePhotoRow r;
    r.fileName = json::requireString(o, "file_name");
    r.displayOrder = json::requireInt(o, "display_order");
    // A required date has no helper of its own here, so the key is looked up by hand, and a
    // missing key and a null one get the same error.
    const auto it = o.find("created_at");
    if (it == o.end() || it->is_null()) throw json::DecodeError("No value associated with key \"created_at\".");
    r.createdAt = json::decodeIsoDate(*it);
    wire::read(o, r.gear, wire::kRecipePhotoGearColumns);
    return r;
}

// The conflict details are read whatever "available" says, and either may be absent even when the
// name is taken.
RecipeNameAvailability RecipeNameAvailability::fromJson(const Json& o) {
    requireObjectValue(o, "RecipeNameAvailability");
    RecipeNameAvailability r;
    r.available = json::requireBool(o, "available");
    r.conflictAuthor = json::optionalString(o, "conflict_author");
    if (const Json* id = json::optionalMember(o, "conflict_recipe_id")) r.conflictRecipeID = json::decodeUuid(*id);
    return r;
}

UsernameAvailabilityRow UsernameAvailabilityRow::fromJson(const Json& o) {
    requireObjectValue(o, "UsernameAvailabilityRow");
    return UsernameAvailabilityRow{json::requireBool(o, "available")};
}

namespace {

// Decodes the body in sequence, as the whole-text path that recipesFromRowsText hands to the
// parallel decoder. The order of the answer is kept.
std::vector<Recipe> recipesFromWholeRowsText(std::string_view body) {
    const Json array = json::parse(body);
    if (!array.is_array()) throw json::DecodeError("Expected to decode Array but found another value instead.");
    std::vector<Recipe> recipes;
    recipes.reserve(array.size());
    // Decode every row first: one bad row fails the whole answer.
    std::vector<RecipeRow> rows;
    rows.reserve(array.size());
    for (const auto& element : array) rows.push_back(RecipeRow::fromJson(element));
    // Runs only once every row has decoded. Of three good rows, one with an unsupported brand, two
    // recipes come back.
    for (const auto& row : rows)
        if (auto recipe = row.toRecipe()) recipes.push_back(std::move(*recipe));
    return recipes;
}

} // namespace

// The element function captures nothing and returns an optional, so conversions share no state and
// an empty result marks a row to leave out.
std::vector<Recipe> recipesFromRowsText(std::string_view body) {
    // Rows are decoded and mapped apart; a bad row anywhere makes the whole
    // decode run, which fails the answer as before.
    return decodeArrayInParallel<Recipe>(
        body, [](const Json& element) { return RecipeRow::fromJson(element).toRecipe(); }, recipesFromWholeRowsText);
}

// The pattern fixes the shape before the parser sees the text: an offset written "+0200" without
// its colon is refused here. The shape alone would let month 13 through, so the parser's empty
// result leads to the same error.
Date decodeISO8601Date(std::string_view text) {
    static const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2}))");
    const std::string s(text);
    if (std::regex_match(s, form))
        if (auto d = parseIso8601(s)) return *d;
    throw json::DecodeError("Unrecognized ISO 8601 date: " + s);
}

} // namespace zarid

// Mixes in the same four fields that the defaulted equality compares. Each step folds in the
// running value, so the order of the steps affects the result. A field hashed here but not
// compared would let equal rows hash differently.
std::size_t std::hash<zarid::RecipePhotoRow>::operator()(const zarid::RecipePhotoRow& r) const noexcept {
    std::size_t h = std::hash<std::string>{}(r.fileName);
    h ^= std::hash<std::int64_t>{}(r.displayOrder) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= std::hash<double>{}(r.createdAt.secondsSince2001) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= std::hash<zarid::RecipePhotoGear>{}(r.gear) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}
