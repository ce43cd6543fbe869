// The write bodies as exact JSON text, the repository's error mapping, link
// chips, storage addresses, table queries and realtime frames.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "backend/BackendPayloads.hpp"
#include "backend/RealtimeMessage.hpp"
#include "backend/RecipeRepositoryError.hpp"
#include "backend/RestQuery.hpp"
#include "backend/SocialLinkChip.hpp"
#include "backend/StoragePaths.hpp"

using namespace zarid;

namespace {

// Compares what the backend types write with literal text, and checks how they read or refuse what
// comes in. The write-body tests mostly start from one shared recipe, change the settings under
// test and dump the body, so key order and missing keys count as much as values. The other groups
// feed refusals, links, addresses, queries and frames to their parsers and builders, largely
// through tables whose rows hold an input and its expected result. An empty optional in a row
// stands for a refusal or for no result. Tests share only constants and helpers that build fresh
// values, so they do not depend on the order they run in.
const Uuid kUser = *Uuid::parse("11111111-2222-3333-4444-555555555555");
// Written in small letters on purpose: the expected bodies hold it in capitals, so they also fix
// the case in which ids are sent. kUser has digits only and could not show this.
const Uuid kRecipe = *Uuid::parse("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");

// Returns a new recipe on each call, so a test can change its copy without touching another's. It
// has no description, and the exact bodies below rely on that key being absent.
Recipe fujifilmRecipe() {
    Recipe r;
    r.id = kRecipe;
    r.name = "Chrome";
    r.cameraBrand = "fujifilm";
    r.visibility = "personal";
    r.minCompatLevel = 9; // never sent: the level follows the settings
    // The values go in by position, so a field added or moved in RecipeSettings shifts their
    // meaning without an error, as all are texts. The two "--" entries after "+1.5" are not alike
    // in the body: the first leaves its key out, while the second, sharpness, is sent as 0.
    r.settings = {"Provia/Standard", "Strong/Large", "Off", "Off", "Auto", "R+2 B-3", "Auto",
                  "+1.5", "--", "+3", "--", "-4", "+2"};
    return r;
}

// Gives the body as one compact string. Tests may therefore search it for a fragment that spans
// two neighbouring keys, which also proves that nothing is sent between them.
std::string params(const Recipe& r) { return UpsertCustomRecipeParams(r, kUser).toJson().dump(); }

} // namespace

// One full body, where each text setting is turned into its column: "R+2 B-3" is split into red 2
// and blue -3, "Auto" dynamic range becomes "DR-Auto", and "+3" becomes the number 3. The level is
// sent as 1 although the recipe holds 9.
TEST(WritePayloads, FujifilmSaveIsExactText) {
    Recipe r = fujifilmRecipe();
    r.settings.grainEffect = "Off";
    // Unset highlight must drop its key from the body altogether, unlike unset sharpness, which
    // stays as 0.
    r.settings.highlight = "--";
    r.settings.clarity = "0";
    EXPECT_EQ(params(r),
              R"({"p_id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","p_name":"Chrome","p_camera_brand":"fujifilm",)"
              R"("p_visibility":"personal","p_user_id":"11111111-2222-3333-4444-555555555555","p_min_compat_level":1,)"
              R"("p_tags":[],"p_film_simulation":"Provia/Standard","p_grain_effect":"Off",)"
              R"("p_color_chrome_effect":"Off","p_color_chrome_fx_blue":"Off","p_white_balance":"Auto",)"
              R"("p_wb_shift_red":2,"p_wb_shift_blue":-3,"p_dynamic_range":"DR-Auto","p_color":3,)"
              R"("p_sharpness":0,"p_noise_reduction":-4,"p_clarity":0})");
}

TEST(WritePayloads, SettingTextsTurnBackIntoColumns) {
    struct Case {
        // A pointer to member, so a row names the one setting it replaces while the others keep
        // the values of the base recipe.
        std::string RecipeSettings::*field;
        std::string text;
        std::string expected; // the fragment of the body, or the key that must be missing
        bool present;
    };
    // Unreadable numbers end differently by column: highlight "soft" drops the key, sharpness
    // "abc" is sent as 0. A shift that names only blue, "B-3", gets red 0. The grain rows include
    // the next key in the fragment, so they fail if a grain size is sent between the two; "Weak/"
    // has nothing after its slash and goes out unsplit.
    const std::vector<Case> cases = {
        {&RecipeSettings::highlight, "-2", R"("p_highlight":-2)", true},
        {&RecipeSettings::highlight, "0.5", R"("p_highlight":0.5)", true},
        {&RecipeSettings::highlight, "soft", R"("p_highlight")", false},
        {&RecipeSettings::color, "--", R"("p_color")", false},
        {&RecipeSettings::whiteBalanceShift, "R0 B0", R"("p_wb_shift_red":0,"p_wb_shift_blue":0)", true},
        {&RecipeSettings::whiteBalanceShift, "B-3", R"("p_wb_shift_red":0,"p_wb_shift_blue":-3)", true},
        {&RecipeSettings::dynamicRange, "DR200", R"("p_dynamic_range":"DR200")", true},
        {&RecipeSettings::grainEffect, "Off", R"("p_grain_effect":"Off","p_color_chrome_effect")", true},
        {&RecipeSettings::grainEffect, "Weak/", R"("p_grain_effect":"Weak/","p_color_chrome_effect")", true},
        {&RecipeSettings::sharpness, "abc", R"("p_sharpness":0)", true},
    };
    for (const auto& c : cases) {
        Recipe r = fujifilmRecipe();
        // The dot binds tighter than the pointer-to-member operator, so this selects the row's
        // field inside r.settings without brackets.
        r.settings.*c.field = c.text;
        const std::string body = params(r);
        // Comparing "found" with the row's flag lets one check serve both kinds of row. The body
        // is printed because a missing fragment alone would not show what was sent instead.
        EXPECT_EQ(body.find(c.expected) != std::string::npos, c.present) << c.text << " -> " << body;
    }
    // An absent description and an empty one are different requests: the first sends no key, the
    // second sends "" between the name and the brand.
    Recipe noDescription = fujifilmRecipe();
    EXPECT_EQ(params(noDescription).find("p_description"), std::string::npos);
    noDescription.description = "";
    EXPECT_NE(params(noDescription).find(R"("p_name":"Chrome","p_description":"","p_camera_brand")"), std::string::npos);
    // Two bodies that differ in the film simulation alone: Provia/Standard gives level 1 and
    // Classic Chrome gives level 2. The recipe's own 9 plays no part in either.
    Recipe newer = fujifilmRecipe();
    newer.settings = {"Provia/Standard", "Off", "Off", "Off", "Auto", "R0 B0", "Auto", "0", "0", "0", "0", "0", "0"};
    EXPECT_NE(params(newer).find(R"("p_min_compat_level":1)"), std::string::npos);
    newer.settings.filmSimulation = "Classic Chrome";
    EXPECT_NE(params(newer).find(R"("p_min_compat_level":2)"), std::string::npos);
}

// The whole text must be a number, or the result is empty; there is no partial reading and no
// fallback value here. A default such as sharpness 0 has to come from the caller.
TEST(WritePayloads, SettingIntegers) {
    EXPECT_EQ(parseSettingInt("+3"), 3);
    EXPECT_EQ(parseSettingInt("-4"), -4);
    EXPECT_EQ(parseSettingInt("--"), std::nullopt);
    EXPECT_EQ(parseSettingInt("+"), std::nullopt);
    EXPECT_EQ(parseSettingInt("++3"), 3); // one "+" dropped, then an optional sign
    EXPECT_EQ(parseSettingInt("+-3"), -3);
    // A trailing space is enough to refuse the text, so callers cannot count on trimming.
    EXPECT_EQ(parseSettingInt("3 "), std::nullopt);
    // A number beyond 64 bits gives no value; it is neither clamped nor wrapped.
    EXPECT_EQ(parseSettingInt("99999999999999999999"), std::nullopt);
    // The lowest value must parse although its digits without the sign, 9223372036854775808, do
    // not fit a signed 64-bit integer. Reading the digits first and negating afterwards would fail
    // here.
    EXPECT_EQ(parseSettingInt("-9223372036854775808"), INT64_MIN);
    // Only the first slash splits, so the rest, "Large/X", stays in one piece as the second part.
    EXPECT_EQ(splitGrainText("Strong/Large/X"), (std::pair<std::string, std::optional<std::string>>{"Strong", "Large/X"}));
    // With nothing before the slash the text is not split: the first part keeps the slash instead
    // of becoming empty.
    EXPECT_EQ(splitGrainText("/Large").first, "/Large");
}

TEST(WritePayloads, RicohSaveDraftFavouriteAndPhotoBodies) {
    Recipe ricoh = fujifilmRecipe();
    ricoh.cameraBrand = "ricoh";
    // The brand alone is not enough: without a Ricoh settings block make gives nothing, so a
    // caller must check the result before building the body.
    EXPECT_FALSE(UpsertCustomRecipeRicohParams::make(ricoh, kUser));
    ricoh.ricoh = RicohRecipeSettings{};
    ricoh.ricoh->imageControl = "Standard";
    ricoh.ricoh->whiteBalance = "Auto";
    // An empty text is still a value and is sent as "", not left out.
    ricoh.ricoh->grainSize = "";
    const auto ricohParams = UpsertCustomRecipeRicohParams::make(ricoh, kUser);
    ASSERT_TRUE(ricohParams);
    const std::string body = ricohParams->toJson().dump();
    // The Ricoh body carries no brand key, unlike the Fujifilm one.
    EXPECT_EQ(body.find("p_camera_brand"), std::string::npos);
    // The fragment runs across four keys and so fixes their order. Contrast was not set above and
    // goes out as 0, and the level is 2, again not the recipe's 9.
    EXPECT_NE(body.find(R"("p_min_compat_level":2,"p_tags":[],"p_image_control":"Standard","p_contrast":0)"), std::string::npos);
    EXPECT_NE(body.find(R"("p_grain_size":"")"), std::string::npos);

    // Two drafts made from the same arguments must get different ids, since make creates the id
    // itself.
    const auto a = DraftRecipeInsert::make(CameraBrand::ricoh, kUser);
    const auto b = DraftRecipeInsert::make(CameraBrand::ricoh, kUser);
    EXPECT_NE(a.id, b.id);
    // The id is new on each run, so it is taken from the draft and spliced into the expected text.
    // The name is sent as "" rather than null.
    EXPECT_EQ(a.toJson().dump(), R"({"id":")" + a.id.toString() +
                                     R"(","name":"","visibility":"draft","camera_brand":"ricoh","user_id":"11111111-2222-3333-4444-555555555555","min_compat_level":1})");
    // The extra brackets around the braced value are needed: the preprocessor does not treat
    // braces as grouping, so the comma inside would otherwise split the macro's arguments.
    EXPECT_EQ((FavoriteInsert{kUser, kRecipe}).toJson().dump(),
              R"({"user_id":"11111111-2222-3333-4444-555555555555","recipe_id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"})");
    RecipePhotoGear gear;
    gear.cameraMake = "FUJIFILM";
    gear.cameraModel = "X-T5";
    // The gear's fields sit beside the photo's own keys, not in a nested object.
    EXPECT_EQ((RecipePhotoRowInsert{kRecipe, "f.jpg", 3, gear}).toJson().dump(),
              R"({"recipe_id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","file_name":"f.jpg","display_order":3,"camera_make":"FUJIFILM","camera_model":"X-T5"})");
    // The names are deliberately out of alphabetical order: their order is the data being saved,
    // so the body must not sort them.
    EXPECT_EQ((SetRecipePhotoOrderParams{kRecipe, {"b.jpg", "a.jpg", "c.jpg"}}).toJson().dump(),
              R"({"p_recipe_id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","p_ordered_filenames":["b.jpg","a.jpg","c.jpg"]})");
    // Without a required visibility the key is missing, not null; the next check shows it present.
    EXPECT_EQ((CleanupRequest{kRecipe, std::nullopt}).toJson().dump(),
              R"({"action":"delete-recipe","recipe_id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"})");
    EXPECT_EQ((CleanupRequest{kRecipe, "draft"}).toJson().dump(),
              R"({"action":"delete-recipe","recipe_id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","required_visibility":"draft"})");
    EXPECT_EQ((CheckRecipeNameAvailableParams{"Chrome", std::nullopt}).toJson().dump(), R"({"p_name":"Chrome"})");
}

TEST(WritePayloads, ProfileBodies) {
    // Each field has its own rule for blanks: the handle is put in small letters but keeps its
    // outer spaces, a display name of spaces only becomes null, and the bio is trimmed. No links
    // at all still sends an object with an empty list.
    EXPECT_EQ(ProfileUpdate::make(" MiKa ", std::string("   "), std::string(" Hello there "), std::nullopt).toJson().dump(),
              R"({"username":" mika ","display_name":null,"bio":"Hello there","social_links":{"urls":[]}})");
    // A profile without a handle keeps it absent: null, never "".
    EXPECT_EQ(ProfileUpdate::make("", std::nullopt, std::nullopt, std::vector<std::string>{"a.com"}).toJson().dump(),
              R"({"username":null,"display_name":null,"bio":null,"social_links":{"urls":["a.com"]}})");
    const std::map<std::string, std::string> colors{{"a", "silver"}, {"b", "black"}, {"c", "silver"}};
    // Colours are cut down to the cameras in the list, so "c" is dropped. The list keeps the order
    // given, b then a, while the colours come out sorted by key.
    EXPECT_EQ(CamerasUpdate::make({"b", "a"}, colors).toJson().dump(),
              R"({"cameras":["b","a"],"camera_colors":{"a":"silver","b":"black"}})");
    EXPECT_EQ((CheckUsernameAvailableParams{"mika", kUser}).toJson().dump(),
              R"({"p_username":"mika","p_exclude_id":"11111111-2222-3333-4444-555555555555"})");
}

// A refusal is mapped only if the code is P0001 and the message starts with the exact prefix that
// belongs to the step asked for.
TEST(RepositoryErrors, RefusalMappingTable) {
    using M = RefusalMapping;
    using C = RecipeRepositoryError::Case;
    struct Case {
        std::optional<std::string> code;
        std::string message;
        M step;
        std::optional<C> mapped;
        std::string payload;
    };
    // The payload is the trimmed text after the prefix, and may be empty. For rate limits it is
    // what follows "for", here "favorites", or the whole trimmed message when there is no such
    // part. The last four rows each break one condition: PostgreSQL's unique-violation code 23505,
    // a capital N, no code, and a name refusal read at the rate-limit step.
    const std::vector<Case> cases = {
        {"P0001", "rate_limit_exceeded: at most 3 in 60 seconds for  favorites ", M::rateLimit, C::rateLimited, "favorites"},
        {"P0001", "rate_limit_exceeded: slow down ", M::rateLimit, C::rateLimited, "rate_limit_exceeded: slow down"},
        {"P0001", "name_taken: Mika", M::nameTaken, C::nameTaken, "Mika"},
        {"P0001", "name_taken:", M::nameTaken, C::nameTaken, ""},
        {"P0001", "duplicate_settings:  Mika \n", M::duplicateSettings, C::duplicateSettings, "Mika"},
        {"P0001", "duplicate_settings:   ", M::duplicateSettings, C::duplicateSettings, ""},
        {"23505", "name_taken: Mika", M::nameTaken, std::nullopt, ""},
        {"P0001", "Name_taken: Mika", M::nameTaken, std::nullopt, ""},
        {std::nullopt, "name_taken: Mika", M::nameTaken, std::nullopt, ""},
        {"P0001", "name_taken: Mika", M::rateLimit, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const BackendError error(BackendError::Kind::http, 400, c.code, c.message);
        const auto mapped = mapBackendRefusal(error, c.step);
        // Stops the test on a mismatch, because the lines after it read both optionals. Once they
        // agree, testing mapped alone is enough to skip the rows without a result.
        ASSERT_EQ(mapped.has_value(), c.mapped.has_value()) << c.message;
        if (!mapped) continue;
        EXPECT_EQ(mapped->kind(), *c.mapped);
        EXPECT_EQ(mapped->payload(), c.payload) << c.message;
    }
    // The payload "x" does not show up in the text, so the user sees the same sentence whatever
    // limit was hit.
    EXPECT_EQ(RecipeRepositoryError::rateLimited("x").errorDescription(),
              "You're going a bit fast \u2014 give it a moment and try again.");
    EXPECT_EQ(RecipeRepositoryError::duplicateSettings("Mika").errorDescription(),
              "Mika already has a recipe with this exact configuration. Adjust any setting before saving.");
    // With an empty payload there is no name to start the sentence with, so the wording changes to
    // "Another recipe".
    EXPECT_EQ(RecipeRepositoryError::duplicateSettings("").errorDescription(),
              "Another recipe already has this exact configuration. Adjust any setting before saving.");
    EXPECT_EQ(RecipeRepositoryError::missingBrandSettings(CameraBrand::ricoh).errorDescription(),
              "Recipe is missing ricoh settings.");
    EXPECT_EQ(RecipeRepositoryError::unknownBrand("Fujifilm").errorDescription(), "Unknown camera brand: Fujifilm.");
    EXPECT_EQ(RecipeRepositoryError::notAuthenticated().errorDescription(), "You need to be signed in.");
}

TEST(RepositoryErrors, ServerAnswersBecomeOneErrorWithBoundedText) {
    const auto rest = BackendError::fromResponse(400, R"({"code":"P0001","message":"name_taken: A","details":null,"hint":"h"})");
    EXPECT_EQ(rest.code(), "P0001");
    EXPECT_EQ(rest.message(), "name_taken: A");
    EXPECT_EQ(rest.hint(), "h");
    // Here "code" is the number 400 and the useful code is under "error_code", with the text under
    // "msg" instead of "message". Both shapes must end in the same fields of the error.
    const auto auth = BackendError::fromResponse(400, R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
    EXPECT_EQ(auth.code(), "invalid_credentials");
    EXPECT_EQ(auth.message(), "Invalid login credentials");
    // A body that is not JSON is not shown; the message is made from the status instead.
    EXPECT_EQ(BackendError::fromResponse(502, "<html>").message(), "The server failed (status 502)");
    const std::string longText(2000, 'x');
    // The 2000 characters sent by the server are cut to 500, so a long answer cannot fill the
    // display.
    EXPECT_EQ(BackendError::fromResponse(400, "{\"message\":\"" + longText + "\"}").message().size(), 500u);
    // The line break and the control byte 0x01 each become a space, and the byte 0xFF, which is
    // never valid UTF-8, becomes the replacement character U+FFFD, written here as its three
    // bytes.
    EXPECT_EQ(boundedDisplayText("a\nb\x01\xff"), "a b \xEF\xBF\xBD");
}

TEST(LinkChips, PlatformsLabelsAndIds) {
    const auto chips = SocialLinkChip::chips({"instagram.com/mika", "https://www.GitHub.com/m", "  ", "https://m.youtube.com/x",
                                             "HTTPS://social.example/@mika", "https://www.blog.example/a", "instagram.com/mika",
                                             "http://"});
    ASSERT_EQ(chips.size(), 6u);
    EXPECT_EQ(chips[0].label, "Instagram");
    EXPECT_EQ(chips[0].icon, "camera");
    EXPECT_EQ(chips[0].url, "https://instagram.com/mika");
    EXPECT_EQ(chips[0].id, "0-https://instagram.com/mika");
    EXPECT_EQ(chips[1].label, "GitHub");
    EXPECT_EQ(chips[2].label, "m.youtube.com");
    EXPECT_EQ(chips[2].icon, "globe");
    // The third chip carries 3, not 2, because the blank link before it used up position 2.
    EXPECT_EQ(chips[2].id.substr(0, 2), "3-");
    EXPECT_EQ(chips[3].label, "Mastodon");
    EXPECT_EQ(chips[3].url, "HTTPS://social.example/@mika");
    EXPECT_EQ(chips[4].label, "blog.example");
    EXPECT_EQ(chips[4].accessibilityLabel, "Open blog.example");
    // The same address as the first chip, told apart by its position 6 in the input.
    EXPECT_EQ(chips[5].id, "6-https://instagram.com/mika");
    EXPECT_TRUE(SocialLinkChip::chips({}).empty());
}

// One link at a time: the chip it gives (label, symbol, address opened), or none.
TEST(LinkChips, OneLinkTable) {
    struct Case {
        std::string link;
        std::optional<std::string> label; // none: no chip
        std::string icon;
        std::string url;
    };
    const std::vector<Case> cases{
        {"instagram.com/mika", "Instagram", "camera", "https://instagram.com/mika"},
        {"https://www.tiktok.com/@mika", "TikTok", "music.note", "https://www.tiktok.com/@mika"},
        {"twitter.com/mika", "Twitter", "bird", "https://twitter.com/mika"},
        {"https://x.com/mika", "Twitter", "bird", "https://x.com/mika"},
        {"https://WWW.YouTube.com/@mika", "YouTube", "play.rectangle", "https://WWW.YouTube.com/@mika"},
        {"youtu.be/abc", "YouTube", "play.rectangle", "https://youtu.be/abc"},
        {"threads.net/@mika", "Threads", "at", "https://threads.net/@mika"},
        {"bsky.app/profile/mika", "Bluesky", "cloud", "https://bsky.app/profile/mika"},
        {"https://github.com/mika", "GitHub", "chevron.left.forwardslash.chevron.right", "https://github.com/mika"},
        {"https://github.com:443/mika?tab=repos", "GitHub", "chevron.left.forwardslash.chevron.right",
         "https://github.com:443/mika?tab=repos"},
        // Only "www." is dropped before comparing: other subdomains are not the platform.
        {"https://m.youtube.com/watch", "m.youtube.com", "globe", "https://m.youtube.com/watch"},
        {"https://mobile.twitter.com/@mika", "Mastodon", "ellipsis.bubble", "https://mobile.twitter.com/@mika"},
        {"https://instagram.com.evil.example/mika", "instagram.com.evil.example", "globe", "https://instagram.com.evil.example/mika"},
        {"mastodon.social/@mika", "Mastodon", "ellipsis.bubble", "https://mastodon.social/@mika"},
        {"https://social.example/users/@mika", "social.example", "globe", "https://social.example/users/@mika"},
        // Other hosts are labelled as written, without an exact leading "www.".
        {"https://www.Blog.Example/a", "Blog.Example", "globe", "https://www.Blog.Example/a"},
        {"https://WWW.blog.example/", "WWW.blog.example", "globe", "https://WWW.blog.example/"},
        // A scheme in capitals is kept; a link without one becomes https.
        {"HTTPS://social.example/@mika", "Mastodon", "ellipsis.bubble", "HTTPS://social.example/@mika"},
        {"Http://example.org", "example.org", "globe", "Http://example.org"},
        {"  \n https://example.org/x \t", "example.org", "globe", "https://example.org/x"},
        {"", std::nullopt, "", ""},
        {" \t\n", std::nullopt, "", ""},
        {"http://", std::nullopt, "", ""},
        {"https:///path-only", std::nullopt, "", ""},
        {"exa mple.org", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        const auto chips = SocialLinkChip::chips({c.link});
        if (!c.label) {
            EXPECT_TRUE(chips.empty()) << "'" << c.link << "' gave " << (chips.empty() ? "" : chips[0].label);
            // Rows without a label end here, since the checks below read the first chip and the
            // label.
            continue;
        }
        ASSERT_EQ(chips.size(), 1u) << c.link;
        EXPECT_EQ(chips[0].label, *c.label) << c.link;
        EXPECT_EQ(chips[0].icon, c.icon) << c.link;
        EXPECT_EQ(chips[0].url, c.url) << c.link;
        // Each link is passed alone, so its position is 0 in every row.
        EXPECT_EQ(chips[0].id, "0-" + c.url) << c.link;
        EXPECT_EQ(chips[0].accessibilityLabel, "Open " + *c.label) << c.link;
    }
    // A URL without a host is no platform at all.
    EXPECT_EQ(SocialLinkChip::platform(*parseUrl("mailto:@mika")), SocialLinkChip::Platform::other);
}

// Equal links give chips of their own; links without a chip still count for the positions.
TEST(LinkChips, IdsKeepEachLinksPosition) {
    const auto chips = SocialLinkChip::chips({"github.com/a", "", "http://", "github.com/a", " github.com/a "});
    // Five links go in; the empty one and the one without a host are gone, but positions 1 and 2
    // stay taken, hence the ids 0, 3 and 4.
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].id, "0-https://github.com/a");
    EXPECT_EQ(chips[1].id, "3-https://github.com/a");
    EXPECT_EQ(chips[2].id, "4-https://github.com/a");
    // Both chips have the same label and address, so the id alone must make them unequal.
    EXPECT_NE(chips[0], chips[1]);
}

TEST(StorageAddresses, BodyAddressTable) {
    // Ends in a slash while the prefix below has a single one at that place, so every accepted row
    // also checks that the join does not double it.
    const std::string base = "http://127.0.0.1:54321/";
    const std::string prefix = "http://127.0.0.1:54321/storage/v1/object/public/camera-bodies/";
    struct Case {
        const char* name;
        std::optional<std::string> slug;
        std::string color;
        std::optional<std::string> expected; // after the prefix
    };
    // Slug and colour each become one path segment. Characters that are merely special in an
    // address are percent-encoded, such as "?" to %3F, while separators, control characters and
    // any ".." refuse the whole address, even inside a name as in "a..b". The NUL row gives the
    // length 5, because a string built from the bare literal would end after "bl".
    const std::vector<Case> cases = {
        {"plain", "fujifilm-x100v", "silver", "fujifilm-x100v/silver/sm.png"},
        {"no slug", std::nullopt, "black", std::nullopt},
        {"empty slug", "", "black", std::nullopt},
        {"space in the slug", "my body", "black", "my%20body/black/sm.png"},
        {"unicode colour", "s", "gr\u00FCn", "s/gr%C3%BCn/sm.png"},
        {"empty colour", "s", "", std::nullopt},
        {"slash", "s", "black/../../avatars", std::nullopt},
        {"lone slash", "s", "/", std::nullopt},
        {"dot dot", "s", "..", std::nullopt},
        {"dot", "s", ".", std::nullopt},
        {"dots inside", "s", "a..b", std::nullopt},
        {"backslash", "s", "a\\b", std::nullopt},
        {"line break", "s", "black\n", std::nullopt},
        {"nul", "s", std::string("bl\0ck", 5), std::nullopt},
        {"delete", "s", "black\x7F", std::nullopt},
        {"query characters are encoded", "s", "a?b#c", "s/a%3Fb%23c/sm.png"},
    };
    for (const auto& c : cases) {
        const auto url = CameraBodyPath::url(base, c.slug, c.color, CameraBodyPath::Size::sm);
        // A refused row expects an empty optional, so an address built by mistake fails the same
        // comparison as a wrong one.
        EXPECT_EQ(url, c.expected ? std::optional(prefix + *c.expected) : std::nullopt) << c.name;
    }
}

TEST(StorageAddresses, BodiesAndAvatars) {
    const std::string base = "http://127.0.0.1:54321";
    EXPECT_EQ(CameraBodyPath::url(base, std::string("fujifilm-x-t5"), "black", CameraBodyPath::Size::sm),
              "http://127.0.0.1:54321/storage/v1/object/public/camera-bodies/fujifilm-x-t5/black/sm.png");
    EXPECT_EQ(CameraBodyPath::url(base, std::string("s"), "dark grey", CameraBodyPath::Size::lg),
              "http://127.0.0.1:54321/storage/v1/object/public/camera-bodies/s/dark%20grey/lg.png");
    EXPECT_FALSE(CameraBodyPath::url(base, std::nullopt, "black", CameraBodyPath::Size::sm));
    EXPECT_FALSE(CameraBodyPath::url(base, std::string(""), "black", CameraBodyPath::Size::sm));
    // Size names are matched with their case, so "SM" is no size.
    EXPECT_FALSE(CameraBodyPath::sizeFromRaw("SM"));
    const auto avatar = avatarPublicURL(base, "abc-def.jpg");
    EXPECT_EQ(avatar, "http://127.0.0.1:54321/storage/v1/object/public/avatars/abc-def.jpg");
    EXPECT_TRUE(isAvatarPublicURL(base, *avatar));
    EXPECT_FALSE(isAvatarPublicURL(base, "https://elsewhere.test/a.jpg"));
    // Starts with the right avatar prefix but climbs out of it into another bucket, so comparing
    // the prefix alone would accept it.
    EXPECT_FALSE(isAvatarPublicURL(base, base + "/storage/v1/object/public/avatars/../recipe-photos/x.jpg"));
    // The prefix with no file name after it is not an avatar address.
    EXPECT_FALSE(isAvatarPublicURL(base, base + "/storage/v1/object/public/avatars/"));
}

TEST(StorageAddresses, PublicStoragePathsOnlyWithoutDotSegments) {
    const std::string base = "http://127.0.0.1:54321";
    // Accepted addresses need the same host and port, a public storage path, and something after
    // it. Dot segments are refused also when encoded, in either case (%2E%2e), and so are empty
    // segments, backslashes and fragments. The row with 54321.evil.test begins with the base text
    // itself, which shows that the base must be followed by a slash.
    const struct {
        std::string url;
        bool allowed;
    } cases[] = {
        {base + "/storage/v1/object/public/recipe-photos/0b5a/a.jpg", true},
        {base + "/storage/v1/render/image/public/recipe-photos/0b5a/a%20b.jpg?width=640&height=960&quality=72&resize=cover", true},
        {base + "/storage/v1/object/public/avatars/x.jpg", true},
        {base + "/storage/v1/object/recipe-photos/0b5a/a.jpg", false}, // not public
        {base + "/rest/v1/recipes", false},
        {base + "/storage/v1/object/public/", false},
        {base + "/storage/v1/object/public/recipe-photos/../../../auth/v1/user", false},
        {base + "/storage/v1/object/public/recipe-photos/%2E%2e/x.jpg", false},
        {base + "/storage/v1/object/public/recipe-photos/./x.jpg", false},
        {base + "/storage/v1/object/public/recipe-photos//x.jpg", false},
        {base + "/storage/v1/object/public/recipe-photos/a\\..\\x.jpg", false},
        {base + "/storage/v1/object/public/recipe-photos/a.jpg#frag", false},
        {"http://127.0.0.1:54322/storage/v1/object/public/recipe-photos/a.jpg", false}, // another port
        {"http://127.0.0.1:54321.evil.test/storage/v1/object/public/recipe-photos/a.jpg", false},
        {"https://elsewhere.test/storage/v1/object/public/recipe-photos/a.jpg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPublicStorageURL(base, c.url), c.allowed) << c.url;
    // A base written with a trailing slash must accept the same addresses as one without.
    EXPECT_TRUE(isPublicStorageURL(base + "/", base + "/storage/v1/object/public/recipe-photos/a.jpg"));
}

TEST(TableQueries, ValuesAreEncodedAndListItemsQuoted) {
    RestQuery q("recipes");
    // Only values are encoded, while operators such as "eq." and "in." stay readable. List items
    // are first quoted and then encoded: the quote inside the second item gets a backslash, giving
    // %5C%22, and its comma becomes %2C, so it cannot be taken for a separator. Passing false to
    // order gives descending, with nulls last.
    q.select("*, profiles(*)").eq("user_id", "a&b=c").in("visibility", {"personal", "pub\"lished,x"}).order("updated_at", false).limit(1);
    EXPECT_EQ(q.pathAndQuery(),
              "/rest/v1/recipes?select=%2A%2C%20profiles%28%2A%29&user_id=eq.a%26b%3Dc"
              "&visibility=in.%28%22personal%22%2C%22pub%5C%22lished%2Cx%22%29&order=updated_at.desc.nullslast&limit=1");
}

// A frame is a JSON array of five parts: two references, topic, event and payload. Decoding takes
// two steps, first the frame and then the change inside its payload, and either step can refuse.
TEST(RealtimeFrames, DecodeAndEncode) {
    const auto m = PhoenixMessage::decode(
        R"(["1","2","realtime:profile:X","postgres_changes",{"ids":[5],"data":{"schema":"public","table":"profiles","type":"UPDATE","commit_timestamp":"t","record":{"id":"x"}}}])");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->topic, "realtime:profile:X");
    const auto change = PostgresChange::decode(m->payload);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->type, PostgresChange::Type::update);
    EXPECT_EQ(change->record["id"], "x");
    EXPECT_EQ(change->ids, std::vector<std::int64_t>{5});
    // Covers text that is not JSON, an empty array, references given as numbers, a payload that is
    // not an object, and a frame that is not an array.
    for (const char* bad : {"", "[]", R"([1,2,"t","e",{}])", R"([null,null,"t","e",[]])", "{\"a\":1}"})
        EXPECT_FALSE(PhoenixMessage::decode(bad)) << bad;
    // The record is present here, so the unknown type is what refuses it.
    EXPECT_FALSE(PostgresChange::decode({{"data", {{"schema", "public"}, {"table", "t"}, {"type", "TRUNCATE"}, {"record", nlohmann::json::object()}}}}));
    EXPECT_FALSE(PostgresChange::decode({{"data", {{"schema", "public"}, {"table", "t"}, {"type", "DELETE"}}}}));
    // The missing first reference must be written as null: dropping it would shift the other
    // parts, which are told apart by position only.
    PhoenixMessage out{std::nullopt, "3", "phoenix", "heartbeat", nlohmann::json::object()};
    EXPECT_EQ(out.encode(), R"([null,"3","phoenix","heartbeat",{}])");
}
