/*
 * Converts recipes to and from JSON, derives the links shown for them, removes duplicates and
 * hashes them. Writing and reading mirror each other: `toJson` leaves out absent ids, dates and
 * Ricoh settings, and `fromJson` takes a missing member as nothing. Arrays go through the same two
 * methods element by element. A field added to Recipe has to be added to `toJson`, `fromJson` and
 * the hash by hand, while equality picks it up by itself.
 */
#include "recipes/Recipe.hpp"

#include <unordered_set>

#include "core/Json.hpp"
#include "core/UrlText.hpp"
#include "recipes/Hasher.hpp"

namespace zarid {

namespace {

// The product web site that public recipe links point to.
constexpr const char* kShareBase = "https://zarid.app/r/";

// Only absence gives nothing. A member that is there goes to the decoder, so a malformed id is not
// quietly turned into a missing one.
std::optional<Uuid> optionalUuid(const nlohmann::json& object, const char* key) {
    const auto* member = json::optionalMember(object, key);
    if (!member) return std::nullopt;
    return json::decodeUuid(*member);
}

std::optional<Date> optionalDate(const nlohmann::json& object, const char* key) {
    const auto* member = json::optionalMember(object, key);
    if (!member) return std::nullopt;
    return json::decodeDate(*member);
}

} // namespace

nlohmann::json Recipe::toJson() const {
    nlohmann::json o = nlohmann::json::object();
    o["id"] = json::encodeUuid(id);
    o["name"] = name;
    json::setOptional(o, "slug", slug);
    o["author"] = author;
    json::setOptional(o, "authorAvatarURL", authorAvatarURL);
    if (authorUserID) o["authorUserID"] = json::encodeUuid(*authorUserID);
    json::setOptional(o, "sourceURL", sourceURL);
    json::setOptional(o, "description", description);
    o["settings"] = settings.toJson();
    if (ricoh) o["ricoh"] = ricoh->toJson();
    o["cameraBrand"] = cameraBrand;
    o["minCompatLevel"] = minCompatLevel;
    o["visibility"] = visibility;
    o["favoriteCount"] = favoriteCount;
    if (createdAt) o["createdAt"] = json::encodeDate(*createdAt);
    if (updatedAt) o["updatedAt"] = json::encodeDate(*updatedAt);
    o["photoCount"] = photoCount;
    return o;
}

Recipe Recipe::fromJson(const nlohmann::json& o) {
    if (!o.is_object()) throw json::DecodeError("recipe: expected an object");
    Recipe r;
    // `at` would throw the JSON library's own exception for a missing key. Passing a null value
    // instead leaves the complaint to `decodeUuid`, as for an id of the wrong type.
    r.id = json::decodeUuid(o.contains("id") ? o.at("id") : nlohmann::json());
    r.name = json::requireString(o, "name");
    r.slug = json::optionalString(o, "slug");
    r.author = json::requireString(o, "author");
    r.authorAvatarURL = json::optionalString(o, "authorAvatarURL");
    r.authorUserID = optionalUuid(o, "authorUserID");
    r.sourceURL = json::optionalString(o, "sourceURL");
    r.description = json::optionalString(o, "description");
    r.settings = RecipeSettings::fromJson(json::requireObject(o, "settings"));
    // The presence of this member decides which rows a comparison uses, so it is read
    // independently of `cameraBrand`.
    if (const auto* ricoh = json::optionalMember(o, "ricoh")) r.ricoh = RicohRecipeSettings::fromJson(*ricoh);
    r.cameraBrand = json::requireString(o, "cameraBrand");
    r.minCompatLevel = json::requireInt(o, "minCompatLevel");
    r.visibility = json::requireString(o, "visibility");
    r.favoriteCount = json::requireInt(o, "favoriteCount");
    r.createdAt = optionalDate(o, "createdAt");
    r.updatedAt = optionalDate(o, "updatedAt");
    r.photoCount = json::requireInt(o, "photoCount");
    return r;
}

// The slug is appended without escaping, so the check runs on the finished text. A draft, a
// missing slug and an empty slug all give nothing.
std::optional<std::string> Recipe::shareURL() const {
    if (visibility != "published" || !slug || slug->empty()) return std::nullopt;
    std::string url = kShareBase + *slug;
    if (!isValidUrlText(url)) return std::nullopt;
    return url;
}

std::optional<std::string> Recipe::resolvedAuthorAvatarURL(const std::optional<Uuid>& currentUserID,
                                                           const std::optional<std::string>& currentAvatarURL) const {
    // For the user's own recipe the current avatar is the answer even when it is none; the stored
    // one is not used as a fallback. If either id is absent, the recipe counts as someone else's.
    if (authorUserID && currentUserID && *currentUserID == *authorUserID) return currentAvatarURL;
    if (authorAvatarURL && isValidUrlText(*authorAvatarURL)) return authorAvatarURL;
    return std::nullopt;
}

nlohmann::json recipesToJson(const std::vector<Recipe>& recipes) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& r : recipes) array.push_back(r.toJson());
    return array;
}

// An exception from any element leaves the function, so the caller gets the full list or no list.
std::vector<Recipe> recipesFromJson(const nlohmann::json& array) {
    if (!array.is_array()) throw json::DecodeError("recipes: expected an array");
    std::vector<Recipe> out;
    out.reserve(array.size());
    for (const auto& element : array) out.push_back(Recipe::fromJson(element));
    return out;
}

std::vector<Recipe> uniqueRecipesByID(const std::vector<Recipe>& recipes) {
    std::unordered_set<Uuid> seen;
    seen.reserve(recipes.size());
    std::vector<Recipe> out;
    out.reserve(recipes.size());
    for (const auto& r : recipes)
        if (seen.insert(r.id).second) out.push_back(r);
    return out;
}

} // namespace zarid

// Covers the same members as the defaulted `operator==`, so equal recipes get equal hashes. Two
// recipes with one id but different favourite counts are unequal, which is why the duplicate
// filter goes by id and not by this hash.
std::size_t std::hash<zarid::Recipe>::operator()(const zarid::Recipe& r) const noexcept {
    zarid::Hasher h;
    h.add(r.id);
    h.add(r.name);
    h.add(r.slug);
    h.add(r.author);
    h.add(r.authorAvatarURL);
    h.add(r.authorUserID);
    h.add(r.sourceURL);
    h.add(r.description);
    h.add(r.settings);
    h.add(r.ricoh);
    h.add(r.cameraBrand);
    h.add(r.minCompatLevel);
    h.add(r.visibility);
    h.add(r.favoriteCount);
    h.add(r.createdAt);
    h.add(r.updatedAt);
    h.add(r.photoCount);
    return h.finish();
}
