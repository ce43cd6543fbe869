// Decoding the backend's rows and turning recipe rows into recipes.
#include <gtest/gtest.h>

#include "backend/BackendRows.hpp"
#include "backend/Profile.hpp"
#include "core/Json.hpp"

using namespace zarid;
using Json = nlohmann::json;

namespace {

const char* kUserId = "11111111-2222-3333-4444-555555555555";
// The letters in this id matter: toString() is expected to give them back in upper case, which the
// all-digit user id cannot show.
const char* kRecipeId = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

Json fujifilmSettings() {
    return {{"recipe_id", kRecipeId},      {"film_simulation", "Classic Chrome"}, {"grain_effect", "Weak"},
            {"grain_size", "Small"},     {"color_chrome_effect", "Strong"},     {"color_chrome_fx_blue", "Off"},
            {"white_balance", "Auto"},   {"wb_shift_red", 2},                   {"wb_shift_blue", -3},
            {"dynamic_range", "DR400"},  {"highlight", 1.5},                    {"shadow", -0.5},
            {"color", 3},                {"sharpness", -2},                     {"noise_reduction", -4},
            {"clarity", 0}};
}

// The hue is null and there is no grain_size key at all, so one fixture covers both ways in which
// a Ricoh value can be absent.
Json ricohSettings() {
    return {{"recipe_id", kRecipeId}, {"image_control", "Positive Film"}, {"saturation", 2}, {"hue", nullptr},
            {"contrast", 1}, {"contrast_highlight", 0}, {"contrast_shadow", -1}, {"sharpness", 2}, {"shading", 0},
            {"clarity", 1}, {"key", 0}, {"white_balance", "Daylight"}, {"white_balance_kelvin", nullptr},
            {"wb_compensation_ab", 2}, {"wb_compensation_gm", -1}, {"grain_effect", "Low"}};
}

// The brand argument changes camera_brand only. The Fujifilm block stays filled and the Ricoh
// block stays null, so recipeRow("ricoh") is a Ricoh row without Ricoh settings until a test adds
// them.
Json recipeRow(const std::string& brand = "fujifilm") {
    return {{"id", kRecipeId}, {"name", "Chrome Days"}, {"slug", "chrome-days"}, {"description", nullptr},
            {"camera_brand", brand}, {"visibility", "published"}, {"user_id", kUserId}, {"min_compat_level", 4},
            {"tags", Json::array()}, {"favorite_count", 7}, {"created_at", "2024-05-01T10:00:00.123+00:00"},
            {"updated_at", "2024-05-02T10:00:00Z"},
            {"profiles", {{"id", kUserId}, {"display_name", "Mika"}, {"avatar_url", "https://example.test/a.jpg"},
                          {"social_links", {{"urls", {"https://one.test", "https://two.test"}}}}}},
            {"fujifilm_settings", fujifilmSettings()}, {"ricoh_settings", nullptr}};
}

// For rows that must give a recipe. EXPECT_TRUE does not stop the test, so an empty result is
// recorded as a failure and a default Recipe is returned in its place; the caller's checks then
// still have an object to read. Tests that expect no recipe call toRecipe() directly.
Recipe convert(const Json& row) {
    auto recipe = RecipeRow::fromJson(row).toRecipe();
    EXPECT_TRUE(recipe.has_value());
    return recipe.value_or(Recipe{});
}

} // namespace

TEST(RecipeRowMapping, FujifilmRowBecomesRecipeWithDisplayTexts) {
    const Recipe r = convert(recipeRow());
    EXPECT_EQ(r.id.toString(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    EXPECT_EQ(r.author, "Mika");
    EXPECT_EQ(r.authorAvatarURL, "https://example.test/a.jpg");
    // The profile lists two links, and the first one becomes the source address.
    EXPECT_EQ(r.sourceURL, "https://one.test");
    EXPECT_EQ(r.authorUserID->toString(), "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(r.settings.grainEffect, "Weak/Small");
    EXPECT_EQ(r.settings.whiteBalanceShift, "R+2 B-3");
    EXPECT_EQ(r.settings.dynamicRange, "DR400");
    EXPECT_EQ(r.settings.highlight, "+1.5");
    EXPECT_EQ(r.settings.shadow, "-0.5");
    EXPECT_EQ(r.settings.color, "+3");
    EXPECT_EQ(r.settings.sharpness, "-2");
    EXPECT_EQ(r.settings.noiseReduction, "-4");
    EXPECT_EQ(r.settings.clarity, "0");
    EXPECT_FALSE(r.ricoh.has_value());
    // The fixture has no recipe_photos key, and a missing aggregate counts as zero photos rather
    // than failing the decoding.
    EXPECT_EQ(r.photoCount, 0);
    EXPECT_EQ(r.favoriteCount, 7);
    EXPECT_FALSE(r.description.has_value());
    ASSERT_TRUE(r.createdAt.has_value());
}

// Each case lays a small patch over the Fujifilm settings and checks the one display text that it
// affects.
TEST(RecipeRowMapping, SettingTextsTable) {
    struct Case {
        Json patch;
        // A pointer to member names the text to compare, so a single loop can serve cases that
        // look at different fields.
        std::string RecipeSettings::*field;
        std::string expected;
    };
    // Positive numbers get a plus sign, zero gets no sign, and a whole number loses its decimals,
    // so 1.0 reads "+1". A null number reads "--". Grain joins effect and size with a slash, but
    // "Off" drops the size even when one is given, and a null size leaves the effect alone.
    // "DR-Auto" is shortened to "Auto", while "DR200" passes through.
    const std::vector<Case> cases = {
        {{{"wb_shift_red", 0}, {"wb_shift_blue", 0}}, &RecipeSettings::whiteBalanceShift, "R0 B0"},
        {{{"wb_shift_red", 5}, {"wb_shift_blue", -1}}, &RecipeSettings::whiteBalanceShift, "R+5 B-1"},
        {{{"highlight", nullptr}}, &RecipeSettings::highlight, "--"},
        {{{"highlight", 1.0}}, &RecipeSettings::highlight, "+1"},
        {{{"highlight", -1.5}}, &RecipeSettings::highlight, "-1.5"},
        {{{"color", nullptr}}, &RecipeSettings::color, "--"},
        {{{"grain_effect", "Off"}, {"grain_size", "Large"}}, &RecipeSettings::grainEffect, "Off"},
        {{{"grain_effect", "Weak"}, {"grain_size", nullptr}}, &RecipeSettings::grainEffect, "Weak"},
        {{{"dynamic_range", "DR-Auto"}}, &RecipeSettings::dynamicRange, "Auto"},
        {{{"dynamic_range", "DR200"}}, &RecipeSettings::dynamicRange, "DR200"},
    };
    for (const auto& c : cases) {
        // The row is built anew for each case so that patches do not pile up. Assigning through
        // the key replaces the fixture's value, and a null in the patch reaches the decoder as a
        // present key holding null.
        Json row = recipeRow();
        for (const auto& [k, v] : c.patch.items()) row["fujifilm_settings"][k] = v;
        EXPECT_EQ(convert(row).settings.*c.field, c.expected) << c.patch.dump();
    }
}

// These rows all decode; it is toRecipe() that returns nothing. The brand is compared with case,
// so "Fujifilm" is as unknown as "canon".
TEST(RecipeRowMapping, BrandAndSettingsDecideWhetherARecipeExists) {
    Json capital = recipeRow("Fujifilm");
    EXPECT_FALSE(RecipeRow::fromJson(capital).toRecipe());
    Json other = recipeRow("canon");
    EXPECT_FALSE(RecipeRow::fromJson(other).toRecipe());
    // Settings of the other brand do not stand in for the missing ones: a fujifilm row with only a
    // Ricoh block gives no recipe, and neither does the reverse below.
    Json noSettings = recipeRow();
    noSettings["fujifilm_settings"] = nullptr;
    noSettings["ricoh_settings"] = ricohSettings();
    EXPECT_FALSE(RecipeRow::fromJson(noSettings).toRecipe());
    Json ricohWithoutRicoh = recipeRow("ricoh");
    EXPECT_FALSE(RecipeRow::fromJson(ricohWithoutRicoh).toRecipe());
}

// The row holds both settings blocks here. The brand decides, so the shared settings must equal
// the placeholder and not the texts of the Fujifilm block that is still present.
TEST(RecipeRowMapping, RicohRowCarriesPlaceholderAndItsOwnValues) {
    Json row = recipeRow("ricoh");
    row["ricoh_settings"] = ricohSettings();
    const Recipe r = convert(row);
    EXPECT_EQ(r.settings, RecipeSettings::ricohPlaceholder());
    ASSERT_TRUE(r.ricoh.has_value());
    EXPECT_EQ(r.ricoh->imageControl, "Positive Film");
    EXPECT_EQ(r.ricoh->saturation, 2);
    EXPECT_FALSE(r.ricoh->hue.has_value());
    EXPECT_EQ(r.ricoh->wbCompensationGM, -1);
    EXPECT_EQ(r.ricoh->grainEffect, "Low");
    EXPECT_FALSE(r.ricoh->grainSize.has_value());
}

// Name, avatar and source address come from the joined profile, while the author's id comes from
// the row's own user_id and so survives a null profile.
TEST(RecipeRowMapping, AuthorFieldsFollowTheProfile) {
    Json none = recipeRow();
    none["profiles"] = nullptr;
    Recipe r = convert(none);
    EXPECT_EQ(r.author, "Unknown");
    EXPECT_FALSE(r.authorAvatarURL);
    EXPECT_FALSE(r.sourceURL);
    EXPECT_TRUE(r.authorUserID);

    Json nullName = recipeRow();
    nullName["profiles"]["display_name"] = nullptr;
    EXPECT_EQ(convert(nullName).author, "Unknown");
    // Only a null name falls back to "Unknown"; an empty string is kept as it is.
    Json emptyName = recipeRow();
    emptyName["profiles"]["display_name"] = "";
    EXPECT_EQ(convert(emptyName).author, "");

    // An empty list, a null list and null links as a whole must all leave the source address
    // absent without failing the decoding.
    for (const Json& links : {Json{{"urls", Json::array()}}, Json{{"urls", nullptr}}, Json(nullptr)}) {
        Json row = recipeRow();
        row["profiles"]["social_links"] = links;
        EXPECT_FALSE(convert(row).sourceURL) << links.dump();
    }
}

// The count arrives as an array holding one object, such as [{"count": 3}], and an empty array
// means zero.
TEST(RecipeRowMapping, PhotoCountFromTheAggregate) {
    Json row = recipeRow();
    row["recipe_photos"] = Json::array();
    EXPECT_EQ(convert(row).photoCount, 0);
    row["recipe_photos"] = Json::array({{{"count", 3}}});
    EXPECT_EQ(convert(row).photoCount, 3);
}

// Each bad row is placed after a good one, and an exception is expected instead of a shorter list:
// one undecodable row fails the whole answer. Numbers are not converted from text, so "7" is
// refused as a favorite count, and a key missing inside the nested settings counts as much as one
// at the top.
TEST(RecipeRowDecoding, StrictRequiredKeysFailTheWholeAnswer) {
    Json missingTags = recipeRow();
    missingTags.erase("tags");
    Json nullTags = recipeRow();
    nullTags["tags"] = nullptr;
    Json wrongType = recipeRow();
    wrongType["favorite_count"] = "7";
    Json badUuid = recipeRow();
    badUuid["user_id"] = "not-a-uuid";
    Json badSettings = recipeRow();
    badSettings["fujifilm_settings"].erase("sharpness");
    for (const Json& bad : {missingTags, nullTags, wrongType, badUuid, badSettings}) {
        const Json answer = Json::array({recipeRow(), bad});
        EXPECT_THROW(recipesFromRowsText(answer.dump()), json::DecodeError) << bad.dump();
    }
    // An empty tags array is valid where a null or missing one is not, and an extra column is
    // ignored.
    Json emptyTags = recipeRow();
    emptyTags["unknown_column"] = 1;
    EXPECT_EQ(recipesFromRowsText(Json::array({emptyTags}).dump()).size(), 1u);
    // An object at the top level and text that is not complete JSON both surface as DecodeError,
    // so callers have one exception type to handle.
    EXPECT_THROW(recipesFromRowsText("{}"), json::DecodeError);
    EXPECT_THROW(recipesFromRowsText("[1"), json::DecodeError);
}

// The middle row decodes but has a brand that gives no recipe. Such a row is skipped quietly,
// unlike an undecodable one, and A still comes before B.
TEST(RecipeRowDecoding, DroppedRowsKeepTheOrderOfTheOthers) {
    Json a = recipeRow();
    a["name"] = "A";
    Json dropped = recipeRow("Fujifilm");
    Json b = recipeRow();
    b["name"] = "B";
    b["id"] = "aaaaaaaa-bbbb-cccc-dddd-000000000000";
    const auto recipes = recipesFromRowsText(Json::array({a, dropped, b}).dump());
    ASSERT_EQ(recipes.size(), 2u);
    EXPECT_EQ(recipes[0].name, "A");
    EXPECT_EQ(recipes[1].name, "B");
}

// The first row shows the fallbacks: a null username becomes empty text, an unusable avatar
// address and links that are all blank become absent, and missing cameras and opt-in keys become
// an empty list and false.
TEST(ProfileRows, ProfileFromRow) {
    Json row = {{"id", kUserId}, {"username", nullptr}, {"avatar_url", "not a url"},
                {"social_links", {{"urls", {" ", ""}}}}, {"camera_colors", {{"fujifilm-x-t5", "silver"}}}};
    const Profile p = Profile::fromRow(ProfileRow::fromJson(row));
    EXPECT_EQ(p.username, "");
    EXPECT_FALSE(p.avatarURL);
    EXPECT_FALSE(p.socialLinks);
    EXPECT_TRUE(p.cameras.empty());
    EXPECT_EQ(p.cameraColors.at("fujifilm-x-t5"), "silver");
    EXPECT_FALSE(p.analyticsOptIn);

    row["avatar_url"] = "https://x.test/storage/v1/object/public/avatars/a.jpg";
    row["analytics_opt_in"] = true;
    row["cameras"] = {"fujifilm-x-t5"};
    const Profile q = Profile::fromRow(ProfileRow::fromJson(row));
    EXPECT_TRUE(q.avatarURL);
    EXPECT_TRUE(q.analyticsOptIn);
    EXPECT_EQ(q.cameras.size(), 1u);
    EXPECT_NE(p, q);

    Json bad = row;
    // The braces make a one-element array, so this fails on the type of the element and not on the
    // type of the list.
    bad["cameras"] = {1};
    EXPECT_THROW(ProfileRow::fromJson(bad), json::DecodeError);
    // Starting again from the good row leaves the missing id as the only cause of the second
    // exception.
    bad = row;
    bad.erase("id");
    EXPECT_THROW(ProfileRow::fromJson(bad), json::DecodeError);
}

// Links are trimmed before blanks and duplicates are dropped, so "  a.com \n" falls together with
// the first "a.com". The comparison keeps case, and the order of first appearance is preserved.
TEST(ProfileRows, NormalisedLinks) {
    EXPECT_EQ(SocialLinks::normalizedURLs({"a.com", "  a.com \n", "", "b.com", "A.com"}),
              (std::vector<std::string>{"a.com", "b.com", "A.com"}));
}

TEST(OtherRows, PhotoRowsFavoritesAndAvailability) {
    Json photo = {{"file_name", "x.jpg"}, {"display_order", 2}, {"created_at", "2024-01-01T00:00:00Z"},
                  {"camera_make", "FUJIFILM"}};
    const auto row = RecipePhotoRow::fromJson(photo);
    EXPECT_EQ(row.gear.cameraMake, "FUJIFILM");
    EXPECT_FALSE(row.gear.iso);
    EXPECT_EQ(std::hash<RecipePhotoRow>{}(row), std::hash<RecipePhotoRow>{}(RecipePhotoRow::fromJson(photo)));
    // Missing gear such as the ISO value is tolerated above, but the creation time is required.
    photo.erase("created_at");
    EXPECT_THROW(RecipePhotoRow::fromJson(photo), json::DecodeError);

    EXPECT_EQ(FavoriteRow::fromJson({{"recipe_id", kRecipeId}}).recipeId.toString(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    const auto taken = RecipeNameAvailability::fromJson({{"available", false}, {"conflict_author", "Mika"}, {"conflict_recipe_id", kRecipeId}});
    EXPECT_FALSE(taken.available);
    EXPECT_EQ(taken.conflictAuthor, "Mika");
    EXPECT_THROW(UsernameAvailabilityRow::fromJson(Json::object()), json::DecodeError);
}

// Fractional seconds and numeric offsets are both accepted, and the offset is applied: 10:00 at
// +01:00 is the same instant as 09:00 UTC.
TEST(RealtimeDates, InternetDateTimeForms) {
    EXPECT_NO_THROW(decodeISO8601Date("2024-05-01T10:00:00.123Z"));
    EXPECT_NO_THROW(decodeISO8601Date("2024-05-01T10:00:00+01:00"));
    EXPECT_DOUBLE_EQ(decodeISO8601Date("2024-05-01T10:00:00+01:00").unixTime(),
                     decodeISO8601Date("2024-05-01T09:00:00Z").unixTime());
    // The message is checked as well as the type, hence the explicit try block; FAIL() covers the
    // case where nothing is thrown. A space in place of the "T" is enough for a refusal.
    try {
        decodeISO8601Date("2024-05-01 10:00:00Z");
        FAIL();
    } catch (const json::DecodeError& e) {
        EXPECT_EQ(std::string(e.what()), "Unrecognized ISO 8601 date: 2024-05-01 10:00:00Z");
    }
}
