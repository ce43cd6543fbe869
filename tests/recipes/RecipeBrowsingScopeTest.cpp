/*
 * Checks the scope that decides which recipes a user browses: everything, the primary camera, a
 * given camera, or a brand with an optional model. Tables of cases run the scope against lists of
 * camera ids and cover the camera it resolves to, the reason it gives for holding a recipe back,
 * and the scope preferred for a brand. The cases build on each other, since a scope that resolves
 * to no camera has no level to hold a recipe to.
 */
#include <gtest/gtest.h>

#include <span>
#include <unordered_set>

#include "backend/Profile.hpp"
#include "bodies/CameraModel.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/RecipeBrowsingScope.hpp"

namespace zarid {
namespace {

using Scope = RecipeBrowsingScope;
using B = CameraBrand;

constexpr const char* kXH1 = "fujifilm-x-h1"; // level 3
constexpr const char* kX100V = "fujifilm-x100v";
constexpr const char* kGRIV = "ricoh-gr-iv"; // level 2
constexpr const char* kGRIII = "ricoh-gr-iii";

// Sets just the two fields the cases vary, the brand text and the lowest camera level the recipe
// needs.
Recipe recipe(std::string brand, std::int64_t level) {
    Recipe r;
    r.cameraBrand = std::move(brand);
    r.minCompatLevel = level;
    return r;
}

// Order matters: the first id is the primary camera.
Profile withCameras(std::vector<std::string> cameras) {
    Profile p;
    p.cameras = std::move(cameras);
    return p;
}

// The scope takes the signed-in user's camera ids: none without a profile.
std::span<const std::string> cameras(const Profile* p) {
    // The span points into the profile, which must outlive it. No profile and a profile without
    // cameras both give an empty span.
    return p ? std::span<const std::string>(p->cameras) : std::span<const std::string>();
}

TEST(RecipeBrowsingScopeTest, EqualityAndHash) {
    // Several entries share an id or a brand and differ in kind, such as camera(kX100V) and
    // brand(fujifilm, kX100V), so comparing the ids alone would not tell them apart.
    const std::vector<Scope> distinct = {
        Scope::allBrands(),
        Scope::primaryCamera(),
        Scope::camera(kX100V),
        Scope::camera(kXH1),
        Scope::brand(B::fujifilm),
        Scope::brand(B::fujifilm, std::string(kX100V)),
        Scope::brand(B::fujifilm, std::string(kXH1)),
        Scope::brand(B::ricoh),
        Scope::brand(B::fujifilm, std::string()), // an empty model id is still a model id
    };
    // Goes through all 81 ordered pairs, so equality is checked in both directions and each value
    // against itself.
    for (std::size_t i = 0; i < distinct.size(); ++i)
        for (std::size_t j = 0; j < distinct.size(); ++j) EXPECT_EQ(i == j, distinct[i] == distinct[j]) << i << " " << j;

    // Equal values built separately hash alike; the distinct ones spread.
    EXPECT_EQ(std::hash<Scope>{}(Scope::brand(B::ricoh, std::string(kGRIV))),
              std::hash<Scope>{}(Scope::brand(B::ricoh, std::string(kGRIV))));
    // The second id is joined at run time and has its own storage, so the hash has to come from
    // the characters and not from a pointer.
    EXPECT_EQ(std::hash<Scope>{}(Scope::camera(kX100V)), std::hash<Scope>{}(Scope::camera(std::string("fujifilm-") + "x100v")));
    std::unordered_set<Scope> set(distinct.begin(), distinct.end());
    EXPECT_EQ(set.size(), distinct.size());
    std::unordered_set<std::size_t> hashes;
    for (const auto& s : distinct) hashes.insert(std::hash<Scope>{}(s));
    // Stricter than a hash has to be, as unequal values may collide in general. It shows that
    // kind, brand and model all feed the hash.
    EXPECT_EQ(hashes.size(), distinct.size());
    // A default scope shows everything.
    EXPECT_EQ(Scope(), Scope::allBrands());
}

TEST(RecipeBrowsingScopeTest, ResolvedCamera) {
    const Profile ricohFirst = withCameras({kGRIV, kX100V});
    // The known camera in second place must not stand in for the unknown first one: the primary
    // scope resolves to none here.
    const Profile unknownFirst = withCameras({"canon-eos-r5", kX100V});
    const Profile none = withCameras({});
    struct Case {
        const char* name;
        // A camera scope resolves by id whether or not the user owns the camera. A brand scope
        // resolves its model only if that model belongs to the brand, so Fujifilm with a Ricoh id
        // gives none.
        Scope scope;
        const Profile* profile;
        const char* expected; // nullptr: none
    };
    const std::vector<Case> cases = {
        {"all brands", Scope::allBrands(), &ricohFirst, nullptr},
        {"camera, no profile", Scope::camera(kX100V), nullptr, kX100V},
        {"camera not owned", Scope::camera(kXH1), &ricohFirst, kXH1},
        {"unknown camera", Scope::camera("canon-eos-r5"), &ricohFirst, nullptr},
        {"brand without model", Scope::brand(B::fujifilm), &ricohFirst, nullptr},
        {"brand with model", Scope::brand(B::fujifilm, std::string(kXH1)), nullptr, kXH1},
        {"brand with other brand's model", Scope::brand(B::fujifilm, std::string(kGRIV)), nullptr, nullptr},
        {"brand with unknown model", Scope::brand(B::ricoh, std::string("ricoh-gr-ii")), nullptr, nullptr},
        {"primary, no profile", Scope::primaryCamera(), nullptr, nullptr},
        {"primary, no cameras", Scope::primaryCamera(), &none, nullptr},
        {"primary, first camera", Scope::primaryCamera(), &ricohFirst, kGRIV},
        {"primary, unknown first camera", Scope::primaryCamera(), &unknownFirst, nullptr},
    };
    for (const auto& c : cases) {
        const CameraModel* model = c.scope.resolvedCamera(cameras(c.profile));
        if (!c.expected) {
            EXPECT_EQ(model, nullptr) << c.name;
        } else {
            // Fatal, because the next line reads through the pointer.
            ASSERT_NE(model, nullptr) << c.name;
            EXPECT_EQ(model->id, c.expected) << c.name;
        }
    }
}

TEST(RecipeBrowsingScopeTest, UnavailableReason) {
    const Profile ricohFirst = withCameras({kGRIV, kX100V});
    const Profile xh1First = withCameras({kXH1});
    const Profile unknownFirst = withCameras({"canon-eos-r5", kX100V});
    const Profile none = withCameras({});
    // The number in each name is the recipe's level. Against the level 3 kXH1, fuji3 is shown and
    // fuji4 requires a newer camera; against the level 2 kGRIV, ricoh3 does.
    const Recipe fuji3 = recipe("fujifilm", 3), fuji4 = recipe("fujifilm", 4), fuji1 = recipe("fujifilm", 1);
    const Recipe ricoh1 = recipe("ricoh", 1), ricoh3 = recipe("ricoh", 3);
    // One recipe has a brand that is neither of the two, the other differs from fujifilm only in
    // its capital letter. Both count as another brand when a Fujifilm camera is selected.
    const Recipe other = recipe("leica", 1), upper = recipe("Fujifilm", 1);
    struct Case {
        const char* name;
        Scope scope;
        const Profile* profile;
        // Refers to the recipes above without copying them; they live until the end of the test.
        const Recipe& recipe;
        // Holds the reason shown to the user, or nothing when the recipe is available.
        std::optional<std::string_view> expected;
    };
    const std::optional<std::string_view> shown;
    // A brand scope checks the level only when its model resolves: with kXH1 fuji4 is refused,
    // with a Ricoh or unknown model it is shown. A primary scope with no cameras restricts
    // nothing, even for a third brand, but an unrecognised first camera refuses recipes of either
    // brand with its own message.
    const std::vector<Case> cases = {
        {"all brands, fuji", Scope::allBrands(), nullptr, fuji4, shown},
        {"all brands, neither brand", Scope::allBrands(), &ricohFirst, other, shown},
        {"unknown camera", Scope::camera("canon-eos-r5"), nullptr, fuji1, "Unknown camera"},
        {"unknown camera with a profile", Scope::camera("canon-eos-r5"), &ricohFirst, ricoh1, "Unknown camera"},
        {"level 3 camera, level 3 recipe", Scope::camera(kXH1), nullptr, fuji3, shown},
        {"level 3 camera, level 4 recipe", Scope::camera(kXH1), nullptr, fuji4, "Requires newer Fujifilm"},
        {"fuji camera, ricoh recipe", Scope::camera(kXH1), nullptr, ricoh1, "Fujifilm camera selected"},
        {"ricoh camera, fuji recipe", Scope::camera(kGRIV), nullptr, fuji1, "Ricoh camera selected"},
        {"ricoh camera, newer ricoh recipe", Scope::camera(kGRIV), nullptr, ricoh3, "Requires newer Ricoh"},
        {"brand text case matters", Scope::camera(kXH1), nullptr, upper, "Fujifilm camera selected"},
        {"ricoh brand, any level", Scope::brand(B::ricoh), nullptr, ricoh3, shown},
        {"ricoh brand, fuji recipe", Scope::brand(B::ricoh), nullptr, fuji1, "Ricoh camera selected"},
        {"ricoh brand, neither brand", Scope::brand(B::ricoh), nullptr, other, "Ricoh camera selected"},
        {"fuji brand with ricoh model, fuji recipe", Scope::brand(B::fujifilm, std::string(kGRIV)), nullptr, fuji4, shown},
        {"fuji brand with ricoh model, ricoh recipe", Scope::brand(B::fujifilm, std::string(kGRIV)), nullptr, ricoh1,
         "Fujifilm camera selected"},
        {"fuji brand with model, level ok", Scope::brand(B::fujifilm, std::string(kXH1)), nullptr, fuji3, shown},
        {"fuji brand with model, level too high", Scope::brand(B::fujifilm, std::string(kXH1)), nullptr, fuji4,
         "Requires newer Fujifilm"},
        {"fuji brand with unknown model", Scope::brand(B::fujifilm, std::string("x")), nullptr, fuji4, shown},
        {"primary, no profile", Scope::primaryCamera(), nullptr, ricoh3, shown},
        {"primary, no profile, neither brand", Scope::primaryCamera(), nullptr, other, shown},
        {"primary, no cameras", Scope::primaryCamera(), &none, other, shown},
        {"primary, unknown first, fuji", Scope::primaryCamera(), &unknownFirst, fuji1, "Saved camera not recognised"},
        {"primary, unknown first, ricoh", Scope::primaryCamera(), &unknownFirst, ricoh1, "Saved camera not recognised"},
        {"primary, ricoh first, fuji recipe", Scope::primaryCamera(), &ricohFirst, fuji1, "Ricoh camera selected"},
        {"primary, ricoh first, ricoh recipe", Scope::primaryCamera(), &ricohFirst, ricoh1, shown},
        {"primary, level 3 first, level 4", Scope::primaryCamera(), &xh1First, fuji4, "Requires newer Fujifilm"},
        {"primary, neither brand", Scope::primaryCamera(), &xh1First, other, "Fujifilm camera selected"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.scope.unavailableReason(c.recipe, cameras(c.profile)), c.expected) << c.name;
}

// The choice goes from specific to general: the primary scope if the first camera has the brand,
// else the first listed camera that has it, else the bare brand. With kGRIV then kX100V, ricoh
// gives the primary scope and fujifilm gives camera(kX100V).
TEST(RecipeBrowsingScopeTest, PreferredScope) {
    const Profile ricohThenFuji = withCameras({kGRIV, kX100V});
    // kXH1 is the first known camera here but not the first id, so the answer names it directly; a
    // primary scope would resolve to the unknown id and find no camera.
    const Profile unknownThenTwoFuji = withCameras({"canon-eos-r5", kXH1, kX100V});
    const Profile onlyRicoh = withCameras({kGRIII, kGRIV});
    const Profile none = withCameras({});
    struct Case {
        const char* name;
        B brand;
        const Profile* profile;
        Scope expected;
    };
    const std::vector<Case> cases = {
        {"first camera of the brand", B::ricoh, &ricohThenFuji, Scope::primaryCamera()},
        {"later camera of the brand", B::fujifilm, &ricohThenFuji, Scope::camera(kX100V)},
        {"unknown ids skipped, first match wins", B::fujifilm, &unknownThenTwoFuji, Scope::camera(kXH1)},
        {"no camera of the brand", B::fujifilm, &onlyRicoh, Scope::brand(B::fujifilm)},
        {"no cameras", B::ricoh, &none, Scope::brand(B::ricoh)},
        {"no profile", B::fujifilm, nullptr, Scope::brand(B::fujifilm)},
    };
    for (const auto& c : cases) EXPECT_EQ(Scope::preferredScope(c.brand, cameras(c.profile)), c.expected) << c.name;
}

} // namespace
} // namespace zarid
