// The name the window shows for the signed-in account.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account/AccountDisplayName.hpp"
#include "core/Uuid.hpp"

namespace zarid {
namespace {

// Runs accountDisplayName over a table of profile, signed-in user and fallback, in falling order
// of precedence: profile name, "display_name" in the user's metadata, the part of the e-mail
// before the at sign, then the fallback. An empty or absent value passes the choice on, while a
// single blank is kept as a name.
TEST(AccountDisplayName, FirstMatchWins) {
    const auto profile = [](std::optional<std::string> name) {
        Profile p;
        p.id = Uuid::random();
        p.displayName = std::move(name);
        return p;
    };
    // With {} as metadata the JSON value is null, not an empty object, so those rows also cover
    // metadata without any keys to look up.
    const auto user = [](nlohmann::json metadata, std::optional<std::string> email) {
        return AuthUser{Uuid::random(), std::move(metadata), std::move(email)};
    };
    struct Case {
        const char* name;
        std::optional<Profile> profile;
        std::optional<AuthUser> user;
        const char* fallback;
        const char* expected;
    };
    // The e-mail is cut at its first at sign: "bob@x@y" gives "bob", and "@host" gives an empty
    // name, not "User", since only a missing or empty e-mail reaches the fallback.
    const Case cases[] = {
        {"profile name", profile("Ann"), user({{"display_name", "Meta"}}, "a@b.c"), "", "Ann"},
        {"a blank counts", profile(" "), std::nullopt, "", " "},
        {"empty profile name falls to metadata", profile(""), user({{"display_name", "Meta"}}, "a@b.c"), "", "Meta"},
        {"absent profile name falls to metadata", profile(std::nullopt), user({{"display_name", "Meta"}}, {}), "", "Meta"},
        {"numeric metadata is passed over", std::nullopt, user({{"display_name", 5}}, "ann@example.com"), "", "ann"},
        {"empty metadata text is passed over", std::nullopt, user({{"display_name", ""}}, "ann@example.com"), "", "ann"},
        {"no key, e-mail local part", std::nullopt, user({{"other", "x"}}, "bob@x@y"), "User", "bob"},
        {"e-mail starting with an at sign", std::nullopt, user({}, "@host"), "User", ""},
        {"empty e-mail falls back", std::nullopt, user({}, ""), "User", "User"},
        {"nothing at all", std::nullopt, std::nullopt, "User", "User"},
    };
    for (const auto& c : cases) EXPECT_EQ(accountDisplayName(c.profile, c.user, c.fallback), c.expected) << c.name;
}

} // namespace
} // namespace zarid
