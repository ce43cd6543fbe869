/*
 * Checks that a recipe survives the trip to JSON and back, which documents the decoder refuses,
 * and how equality, hashing, removal of duplicates, share links and the author's avatar behave.
 * Two builders supply the data, and the Ricoh one starts from the Fujifilm one, so a test changes
 * only what it is about and compares with a known base. Nothing is shared between tests: each
 * builds its own recipes. The enumerations and signed number formats are held to their edge values
 * as well.
 */
#include "recipes/Recipe.hpp"

#include <gtest/gtest.h>

#include "backend/Profile.hpp"
#include "bodies/CameraBrand.hpp"
#include "bodies/CameraModel.hpp"
#include "bodies/XTransVersion.hpp"
#include "core/Json.hpp"
#include "core/SignedFormat.hpp"
#include "recipes/RecipeVisibility.hpp"

namespace zarid {
namespace {

using nlohmann::json;

// The parse result is used without a check, so the text must be a well-formed UUID.
Uuid uuid(const char* text) { return *Uuid::parse(text); }

// Slug, dates, author id, description and the Ricoh part stay unset. The tests for absent keys,
// and those where a null must equal a missing key, depend on that.
Recipe fujifilmRecipe() {
    Recipe r;
    r.id = uuid("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    r.name = "Kodachrome 64";
    r.author = "Ada";
    // The values are matched by position: film simulation, grain, the two colour chrome settings,
    // white balance and its shift, dynamic range, highlight, shadow, color, sharpness, noise
    // reduction, clarity. So "-1" is the highlight and "+1.5" the shadow.
    r.settings = {"Classic Chrome", "Weak/Small", "Strong", "Weak", "Daylight", "R+2 B-5", "DR200",
                  "-1", "+1.5", "+2", "-2", "-4", "0"};
    r.cameraBrand = "fujifilm";
    r.minCompatLevel = 4;
    r.visibility = "published";
    r.favoriteCount = 12;
    r.photoCount = 3;
    return r;
}

// Name, author and counts are the same as in the Fujifilm recipe. The id must differ, or the
// duplicate test would drop this recipe.
Recipe ricohRecipe() {
    Recipe r = fujifilmRecipe();
    r.id = uuid("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    // A Ricoh recipe still carries the common settings block, here filled with placeholders. They
    // are written to JSON too, for example the shift "R0 B0".
    r.settings = RecipeSettings::ricohPlaceholder();
    // Hue is left unset on purpose, so the round trip can show that its key is left out.
    RicohRecipeSettings s;
    s.imageControl = "Positive Film";
    s.saturation = 2;
    s.contrast = -1;
    s.key = 1;
    s.whiteBalance = "CT 5200K";
    s.whiteBalanceKelvin = 5200;
    s.wbCompensationAB = -3;
    s.toning = "Sepia";
    r.ricoh = s;
    r.cameraBrand = "ricoh";
    r.minCompatLevel = 1;
    return r;
}

TEST(RecipeTest, FujifilmRecipeRoundTripsWithoutAbsentKeys) {
    const Recipe r = fujifilmRecipe();
    const json j = r.toJson();
    // An unset optional must leave no key at all; contains() would also be true for a key holding
    // null.
    for (const char* key : {"ricoh", "slug", "createdAt", "updatedAt", "authorUserID", "description"})
        EXPECT_FALSE(j.contains(key)) << key;
    // The id was given in lower case and is written in upper case.
    EXPECT_EQ(j["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(j["settings"].size(), 13u);
    // Goes through text, not just the JSON tree, so the writer is covered too. Plain json is the
    // nlohmann type here, while zarid::json is the project's own namespace.
    EXPECT_EQ(Recipe::fromJson(json::parse(zarid::json::write(j))), r);
}

TEST(RecipeTest, RicohRecipeAndOptionalValuesRoundTrip) {
    Recipe r = ricohRecipe();
    r.slug = "gr-positive";
    r.authorUserID = uuid("11111111-2222-3333-4444-555555555555");
    // Empty text counts as a value: its key is written and it must come back as present and empty,
    // not as absent.
    r.description = "";
    // Both dates have fractions that a double holds exactly (.125 and .5), so they can be compared
    // for equality after the trip. The negative one covers a time before the zero point.
    r.createdAt = Date{752000000.125};
    r.updatedAt = Date{-12.5};
    const json j = r.toJson();
    EXPECT_EQ(j["ricoh"]["saturation"], 2);
    EXPECT_FALSE(j["ricoh"].contains("hue"));
    EXPECT_EQ(j["settings"]["whiteBalanceShift"], "R0 B0");
    EXPECT_EQ(j["description"], "");
    EXPECT_DOUBLE_EQ(j["createdAt"].get<double>(), 752000000.125);
    const Recipe back = Recipe::fromJson(zarid::json::parse(zarid::json::write(j)));
    EXPECT_EQ(back, r);
    EXPECT_EQ(back.description, std::optional<std::string>(""));
    EXPECT_EQ(std::hash<Recipe>{}(back), std::hash<Recipe>{}(r));
}

TEST(RecipeTest, DecodingRules) {
    const json good = fujifilmRecipe().toJson();
    // The helpers change a copy of the good document, so each case differs from it in one place
    // and that place must be the cause of the failure.
    auto without = [&](const char* key) { json j = good; j.erase(key); return j; };
    auto with = [&](const char* key, json v) { json j = good; j[key] = std::move(v); return j; };
    auto settingsWith = [&](const char* key, json v) { json j = good; j["settings"][key] = std::move(v); return j; };

    // Fails as a whole.
    const std::vector<std::pair<const char*, json>> failing = {
        {"no photoCount", without("photoCount")},
        {"no favoriteCount", without("favoriteCount")},
        {"no minCompatLevel", without("minCompatLevel")},
        {"no author", without("author")},
        {"null name", with("name", nullptr)},
        {"text count", with("photoCount", "3")},
        {"fractional count", with("favoriteCount", 1.5)},
        {"bad id", with("id", "not-a-uuid")},
        {"bad authorUserID", with("authorUserID", "1234")},
        {"date as text", with("createdAt", "2024-01-01T00:00:00Z")},
        {"missing setting", [&] { json j = good; j["settings"].erase("clarity"); return j; }()},
        {"number setting", settingsWith("color", 2)},
        {"ricoh without contrast", with("ricoh", [] {
             // Starts from a complete Ricoh object, so the missing contrast is the only thing
             // wrong with it.
             json r = ricohRecipe().ricoh->toJson();
             r.erase("contrast");
             return r;
         }())},
        {"ricoh saturation as text", with("ricoh", [] {
             // The number 2 becomes the text "2": the decoder must not convert between the two.
             json r = ricohRecipe().ricoh->toJson();
             r["saturation"] = "2";
             return r;
         }())},
        {"array", json::array()},
    };
    for (const auto& [name, value] : failing)
        EXPECT_THROW(Recipe::fromJson(value), zarid::json::DecodeError) << name;

    // Accepted.
    EXPECT_EQ(Recipe::fromJson(with("ricoh", nullptr)), fujifilmRecipe());
    // For an optional key, null means the same as leaving the key out, unlike the null name above,
    // which fails.
    EXPECT_EQ(Recipe::fromJson(with("slug", nullptr)), fujifilmRecipe());
    EXPECT_EQ(Recipe::fromJson(with("unknownKey", 1)), fujifilmRecipe());
    EXPECT_EQ(Recipe::fromJson(with("id", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f")).id, fujifilmRecipe().id);
    // A date may be a whole number; only text is refused.
    EXPECT_EQ(Recipe::fromJson(with("createdAt", 10)).createdAt, Date{10});
    // The brand is kept as the text it came in, even when no known brand matches it. The lookup is
    // case-sensitive, so "Fujifilm" decodes but names no brand.
    const Recipe odd = Recipe::fromJson(with("cameraBrand", "Fujifilm"));
    EXPECT_EQ(odd.cameraBrand, "Fujifilm");
    EXPECT_FALSE(cameraBrandFromRaw(odd.cameraBrand));

    // One bad element fails an array.
    json array = json::array({good, without("name")});
    EXPECT_THROW(recipesFromJson(array), zarid::json::DecodeError);
    EXPECT_EQ(recipesFromJson(json::array({good})).size(), 1u);
}

TEST(RecipeTest, EqualityAndHashCoverEveryField) {
    const Recipe a = fujifilmRecipe();
    // Each check starts again from a fresh copy of the first recipe, so a single changed field has
    // to make the two differ.
    Recipe b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Recipe>{}(a), std::hash<Recipe>{}(b));
    b.updatedAt = Date{1};
    EXPECT_NE(a, b);
    b = a;
    b.favoriteCount += 1;
    EXPECT_NE(a, b);
    b = a;
    b.settings.clarity = "+1";
    EXPECT_NE(a, b);
    // Hashes of unequal values may collide in general; this shows that the clarity setting feeds
    // the hash.
    EXPECT_NE(std::hash<Recipe>{}(a), std::hash<Recipe>{}(b));
    b = a;
    b.description = "";
    EXPECT_NE(a, b); // empty text is not absent
}

TEST(RecipeTest, UniqueRecipesByIdKeepsFirstOccurrences) {
    Recipe a = fujifilmRecipe(), b = ricohRecipe(), c = fujifilmRecipe();
    // Same id as the first recipe but another name, so the name tells which of the two was kept.
    c.name = "Later copy";
    const auto unique = uniqueRecipesByID({a, b, c});
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[0].name, "Kodachrome 64");
    EXPECT_EQ(unique[1], b);
    EXPECT_TRUE(uniqueRecipesByID({}).empty());
    EXPECT_EQ(uniqueRecipesByID({a, b}), (std::vector<Recipe>{a, b}));
}

TEST(RecipeTest, Enumerations) {
    // Numbers outside the list give no value here, while the JSON reader further down throws for
    // them.
    for (auto raw : {0, 6, -1}) EXPECT_FALSE(xTransVersionFromRaw(raw)) << raw;
    EXPECT_EQ(xTransVersionFromRaw(3), XTransVersion::iii);
    EXPECT_LT(XTransVersion::iii, XTransVersion::iv);
    EXPECT_EQ(rawValue(kAllXTransVersions.front()), 1);
    EXPECT_EQ(kAllXTransVersions.back(), XTransVersion::v);
    EXPECT_EQ(xTransVersionFromJson(4), XTransVersion::iv);
    EXPECT_THROW(xTransVersionFromJson(7), zarid::json::DecodeError);
    EXPECT_EQ(toJson(XTransVersion::ii), 2);

    EXPECT_EQ(cameraBrandFromRaw("ricoh"), CameraBrand::ricoh);
    // Raw names must match exactly, capital letters included.
    EXPECT_FALSE(cameraBrandFromRaw("Ricoh"));
    EXPECT_EQ(toJson(CameraBrand::fujifilm), "fujifilm");
    EXPECT_THROW(cameraBrandFromJson("canon"), zarid::json::DecodeError);

    EXPECT_EQ(recipeVisibilityFromRaw("personal"), RecipeVisibility::personal);
    EXPECT_FALSE(recipeVisibilityFromRaw("public"));
    EXPECT_EQ(recipeVisibilityFromJson("draft"), RecipeVisibility::draft);
    // A value of the wrong type raises the same error as an unknown one.
    EXPECT_THROW(recipeVisibilityFromJson(1), zarid::json::DecodeError);

    CameraModel body{"fujifilm-x-t5", CameraBrand::fujifilm, "X-T5", "xtrans_v", 5, "fujifilm-x-t5"};
    // A level equal to the body's own is still accepted; the next one up is not.
    EXPECT_TRUE(body.canTake(5));
    EXPECT_FALSE(body.canTake(6));
}

TEST(RecipeTest, SignedFormats) {
    const std::vector<std::pair<std::int64_t, const char*>> ints = {{1, "+1"}, {0, "0"}, {-1, "-1"}, {12, "+12"}};
    for (const auto& [v, text] : ints) EXPECT_EQ(formatSignedInt(v), text) << v;
    // No value gives "--", and whole numbers lose their decimal. 2.25 rounds its half away from
    // zero to "+2.3". Negative zero prints as "0", but -0.04 is not zero, so it keeps its sign and
    // one decimal: "-0.0".
    const std::vector<std::pair<std::optional<double>, const char*>> doubles = {
        {std::nullopt, "--"}, {3.0, "+3"}, {-2.0, "-2"}, {0.0, "0"}, {-0.0, "0"},
        {0.5, "+0.5"},        {-1.5, "-1.5"}, {2.25, "+2.3"}, {-0.04, "-0.0"},
    };
    // 999 only stands for the missing value in the failure message.
    for (const auto& [v, text] : doubles) EXPECT_EQ(formatSignedDouble(v), text) << (v ? *v : 999);
}

TEST(RecipeTest, ShareLinks) {
    Recipe r = fujifilmRecipe();
    r.slug = "kodachrome-64";
    EXPECT_EQ(r.shareURL(), "https://zarid.app/r/kodachrome-64");
    r.slug = "";
    EXPECT_FALSE(r.shareURL());
    // A slug that does not fit a link gives no link; the space is not escaped.
    r.slug = "with space";
    EXPECT_FALSE(r.shareURL());
    // The good slug is put back, so that only the visibility can be the reason for having no link.
    r.slug = "kodachrome-64";
    r.visibility = "personal";
    EXPECT_FALSE(r.shareURL());
    r.visibility = "published";
    r.slug.reset();
    EXPECT_FALSE(r.shareURL());
}

TEST(RecipeTest, AuthorAvatar) {
    Recipe r = fujifilmRecipe();
    r.authorAvatarURL = "https://cdn.example/old.png";
    const Uuid me = uuid("11111111-2222-3333-4444-555555555555");
    Profile mine;
    mine.id = me;
    mine.displayName = "Me";
    // The recipe takes the signed-in account's id and avatar, nothing when nobody is.
    const auto avatarFor = [&r](const Profile* p) {
        // Nobody signed in is passed on as two empty values.
        return p ? r.resolvedAuthorAvatarURL(p->id, p->avatarURL) : r.resolvedAuthorAvatarURL(std::nullopt, std::nullopt);
    };
    // No author id: the stored URL, whatever the profile.
    EXPECT_EQ(avatarFor(&mine), "https://cdn.example/old.png");
    EXPECT_EQ(avatarFor(nullptr), "https://cdn.example/old.png");
    // My own recipe, my profile has no avatar: none, no fallback.
    r.authorUserID = me;
    EXPECT_FALSE(avatarFor(&mine));
    mine.avatarURL = "https://cdn.example/new.png";
    EXPECT_EQ(avatarFor(&mine), "https://cdn.example/new.png");
    // Someone else's profile: the stored URL; an invalid one gives none.
    Profile other;
    other.id = uuid("99999999-2222-3333-4444-555555555555");
    other.avatarURL = "https://x/y.png";
    // The recipe's author id is still mine, so another account's avatar must not be used.
    EXPECT_EQ(avatarFor(&other), "https://cdn.example/old.png");
    r.authorAvatarURL = "not a url";
    // The stored text is checked before it is handed out.
    EXPECT_FALSE(avatarFor(&other));
}

} // namespace
} // namespace zarid
