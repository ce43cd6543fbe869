// The recipe repository against the real backend.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "backend/RecipeRepositoryError.hpp"
#include "backend/services/AuthClient.hpp"
#include "backend/services/SupabaseRecipeRepository.hpp"
#include "ServiceTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// Drives the recipe repository through its public calls against a running test backend and checks
// both the results and the kind of error. Most tests sign up a fresh account, create a draft to
// get a recipe id, and then hang the recipe, favourites or photos on that id. Refusals come either
// as a repository error with a kind, read by a small helper, or as a plain backend error. The
// tests share one backend, so they use new accounts, random names and a cleared request log to
// keep out of each other's way.
QByteArray jpegBytes() {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Only the id and name vary; the settings are the same on every call. Two recipes built here
// therefore clash on settings even when their names differ.
Recipe newRecipe(const Uuid& id, const std::string& name) {
    Recipe r;
    r.id = id;
    r.name = name;
    r.cameraBrand = "fujifilm";
    r.visibility = "published";
    r.settings = {"Classic Chrome", "Weak/Small", "Strong", "Off", "Auto", "R+2 B-3", "DR200", "+1", "-1", "+2", "0", "-4", "0"};
    return r;
}

// The repository is built from the client, so the client has to stay declared before it: members
// are initialised in declaration order. The constructor returns only once sign-in has finished.
struct SignedIn {
    TestClient t;
    SupabaseRecipeRepository repo{*t.client};
    Session account;
    explicit SignedIn(const std::string& name) {
        account = BackendTestServer::instance().signUp(name);
        await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
    }
};

// Runs the call and hands back the kind of the repository error it threw. Another exception type
// passes through and fails the test. If nothing is thrown, the failure is recorded and a kind that
// no caller here expects is returned.
template <typename F>
RecipeRepositoryError::Case repositoryErrorOf(F&& f) {
    try {
        f();
    } catch (const RecipeRepositoryError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no repository error";
    return RecipeRepositoryError::Case::unknownBrand;
}

} // namespace

TEST(RecipeRepository, SignedOutReadsAreEmptyAndWritesRefusedWithoutARequest) {
    TestClient t;
    SupabaseRecipeRepository repo(*t.client);
    clearRequests();
    EXPECT_TRUE(await(repo.fetchFavoriteIDs()).empty());
    EXPECT_TRUE(await(repo.fetchMyRecipes()).empty());
    const Uuid id = Uuid::random();
    using C = RecipeRepositoryError::Case;
    EXPECT_EQ(repositoryErrorOf([&] { await(repo.addFavorite(id)); }), C::notAuthenticated);
    EXPECT_EQ(repositoryErrorOf([&] { await(repo.removeFavorite(id)); }), C::notAuthenticated);
    Recipe unknown = newRecipe(id, "x");
    // The capital F differs from the spelling newRecipe uses, yet the expected answer is still
    // notAuthenticated: the missing session is reported ahead of any complaint about the brand.
    unknown.cameraBrand = "Fujifilm";
    EXPECT_EQ(repositoryErrorOf([&] { await(repo.upsertCustomRecipe(unknown)); }), C::notAuthenticated);
    EXPECT_EQ(repositoryErrorOf([&] { await(repo.createDraft(CameraBrand::fujifilm)); }), C::notAuthenticated);
    EXPECT_EQ(repositoryErrorOf([&] { await(repo.uploadPhoto(id, "a.jpg", jpegBytes())); }), C::notAuthenticated);
    EXPECT_EQ(repositoryErrorOf([&] { await(repo.listPhotoFiles(id)); }), C::notAuthenticated);
    EXPECT_EQ(repositoryErrorOf([&] { await(repo.setPhotoOrder(id, {"a.jpg"})); }), C::notAuthenticated);
    EXPECT_EQ(repositoryErrorOf([&] { await(repo.deleteRecipe(id, std::nullopt)); }), C::notAuthenticated);
    // Has to come before the reads below, which do go to the backend and would be counted.
    EXPECT_EQ(countRequests("/"), 0);
    // Reads that need no session still work.
    EXPECT_TRUE(await(repo.fetchPhotoRows(id)).empty());
    EXPECT_TRUE(await(repo.checkRecipeNameAvailable("Nobody Uses This Name 123", std::nullopt)).available);
}

TEST(RecipeRepository, CatalogueComesInPopularityOrder) {
    TestClient t;
    SupabaseRecipeRepository repo(*t.client);
    const auto recipes = await(repo.fetchPublishedRecipes());
    // The lower bound also keeps the two loops below from passing on an empty list.
    ASSERT_GE(recipes.size(), 30u);
    // Neighbours may have equal counts; only a rise fails.
    for (std::size_t i = 1; i < recipes.size(); ++i) EXPECT_GE(recipes[i - 1].favoriteCount, recipes[i].favoriteCount);
    for (const auto& r : recipes) EXPECT_EQ(r.visibility, "published");
    EXPECT_FALSE(await(repo.fetchRecipe(Uuid::random())).has_value());
    const auto one = await(repo.fetchRecipe(recipes.front().id));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name, recipes.front().name);
}

TEST(RecipeRepository, OwnRecipesDraftsFavouritesAndRefusals) {
    SignedIn a("Repository Author");
    const Uuid draft = await(a.repo.createDraft(CameraBrand::fujifilm));
    // This second draft is never filled in, so it also serves the check below that drafts stay out
    // of the list.
    EXPECT_NE(draft, await(a.repo.createDraft(CameraBrand::ricoh)));
    // The random suffix keeps the name free even if the backend still holds recipes from other
    // tests.
    const std::string name = "Repository Chrome " + Uuid::random().toString().substr(0, 8);
    EXPECT_TRUE(await(a.repo.checkRecipeNameAvailable(name, std::nullopt)).available);
    // Saving under the draft's own id with visibility "published" turns that draft into the listed
    // recipe.
    await(a.repo.upsertCustomRecipe(newRecipe(draft, name)));
    const auto mine = await(a.repo.fetchMyRecipes());
    ASSERT_EQ(mine.size(), 1u); // drafts never listed
    EXPECT_EQ(mine[0].id, draft);
    EXPECT_EQ(mine[0].photoCount, 0);
    EXPECT_EQ(mine[0].author, "Repository Author");
    // newRecipe leaves this level unset, so the stored value is compared with the one computed
    // from the same settings.
    EXPECT_EQ(mine[0].minCompatLevel, rawValue(newRecipe(draft, name).settings.requiredCompatLevel()));

    // Another user taking the name, or the same settings, is refused with the author.
    SignedIn b("Second Author");
    const Uuid other = await(b.repo.createDraft(CameraBrand::fujifilm));
    using C = RecipeRepositoryError::Case;
    // Name and settings both clash here, and the name is the one reported. The next call changes
    // only the name, which leaves the settings as the conflict.
    EXPECT_EQ(repositoryErrorOf([&] { await(b.repo.upsertCustomRecipe(newRecipe(other, name))); }), C::nameTaken);
    EXPECT_EQ(repositoryErrorOf([&] { await(b.repo.upsertCustomRecipe(newRecipe(other, name + " two"))); }),
              C::duplicateSettings);
    // Switched to ricoh but otherwise holding just what newRecipe filled in.
    Recipe ricoh = newRecipe(other, "R");
    ricoh.cameraBrand = "ricoh";
    EXPECT_EQ(repositoryErrorOf([&] { await(b.repo.upsertCustomRecipe(ricoh)); }), C::missingBrandSettings);
    const auto taken = await(b.repo.checkRecipeNameAvailable(name, std::nullopt));
    EXPECT_FALSE(taken.available);
    EXPECT_EQ(taken.conflictAuthor, "Repository Author");

    // Favourites: twice is fine, removing a missing one is fine.
    await(b.repo.addFavorite(draft));
    await(b.repo.addFavorite(draft));
    // A set would hide a doubled entry, so what the second add shows is that it does not throw.
    EXPECT_EQ(await(b.repo.fetchFavoriteIDs()), std::set<Uuid>{draft});
    await(b.repo.removeFavorite(draft));
    await(b.repo.removeFavorite(draft));
    EXPECT_TRUE(await(b.repo.fetchFavoriteIDs()).empty());

    // Deleting: a visibility that does not match is refused, then it goes.
    EXPECT_THROW(await(a.repo.deleteRecipe(draft, std::string("draft"))), BackendError);
    // Without a visibility to match, the published recipe is deleted. The untouched ricoh draft
    // still exists, but the list is empty because drafts are left out.
    await(a.repo.deleteRecipe(draft, std::nullopt));
    EXPECT_TRUE(await(a.repo.fetchMyRecipes()).empty());
}

TEST(RecipeRepository, PhotoFilesAndRows) {
    SignedIn a("Photo Author");
    const Uuid recipe = await(a.repo.createDraft(CameraBrand::fujifilm));
    // Uploaded as b then a, so the sorted listing below cannot be mistaken for upload order.
    await(a.repo.uploadPhoto(recipe, "b.jpg", jpegBytes()));
    await(a.repo.uploadPhoto(recipe, "a.jpg", jpegBytes()));
    EXPECT_THROW(await(a.repo.uploadPhoto(recipe, "a.jpg", jpegBytes())), BackendError); // no overwrite
    EXPECT_THROW(await(a.repo.uploadPhoto(recipe, "c.jpg", QByteArray("<html>"))), BackendError);
    EXPECT_THROW(await(a.repo.uploadPhoto(recipe, "../c.jpg", jpegBytes())), BackendError);
    // Also shows that none of the three refused uploads left a file behind.
    EXPECT_EQ(await(a.repo.listPhotoFiles(recipe)), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(await(a.repo.listPhotoFiles(Uuid::random())).empty());

    RecipePhotoGear gear;
    gear.cameraMake = "FUJIFILM";
    gear.cameraModel = "X-T5";
    await(a.repo.insertPhotoRow(recipe, "a.jpg", 0, gear));
    await(a.repo.insertPhotoRow(recipe, "b.jpg", 1, RecipePhotoGear::empty()));
    // The rows went in as a at 0 and b at 1; after the swap b comes first, and a, now second, must
    // still carry its own gear.
    await(a.repo.setPhotoOrder(recipe, {"b.jpg", "a.jpg"}));
    const auto rows = await(a.repo.fetchPhotoRows(recipe));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fileName, "b.jpg");
    EXPECT_EQ(rows[1].gear, gear);

    await(a.repo.deletePhotoRow(recipe, "b.jpg"));
    // Deleting a row that is already gone is not an error.
    await(a.repo.deletePhotoRow(recipe, "b.jpg"));
    // The row and the stored file are removed by separate calls; afterwards a.jpg is the one left
    // in both places.
    await(a.repo.removePhotoFile(recipe, "b.jpg"));
    EXPECT_EQ(await(a.repo.listPhotoFiles(recipe)), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(await(a.repo.fetchPhotoRows(recipe)).size(), 1u);
}

TEST(RecipeRepository, RateLimitedFavouriteBecomesItsOwnError) {
    SignedIn a("Hasty");
    const auto recipes = await(a.repo.fetchPublishedRecipes());
    ASSERT_FALSE(recipes.empty());
    // The fault answers one matching POST and is then used up, so the removal further down needs
    // its own.
    BackendTestServer::instance().postJson(
        "/__test/faults", {{"path", "/rest/v1/favorites"}, {"method", "POST"}, {"status", 400}, {"times", 1},
                           {"body", {{"code", "P0001"}, {"message", "rate_limit_exceeded: at most 1 for favorites"}}}});
    try {
        await(a.repo.addFavorite(recipes.front().id));
        FAIL();
    } catch (const RecipeRepositoryError& e) {
        EXPECT_EQ(e.kind(), RecipeRepositoryError::Case::rateLimited);
        // The payload is the last word of the faked message, "rate_limit_exceeded: at most 1 for
        // favorites".
        EXPECT_EQ(e.payload(), "favorites");
    }
    BackendTestServer::instance().postJson(
        "/__test/faults", {{"path", "/rest/v1/favorites"}, {"method", "DELETE"}, {"status", 400}, {"times", 1},
                           {"body", {{"code", "P0001"}, {"message", "rate_limit_exceeded: x for favorites"}}}});
    // The same code and a similar message on a DELETE stay a plain backend error; adding a
    // favourite is where the rate limit gets its own kind.
    EXPECT_THROW(await(a.repo.removeFavorite(recipes.front().id)), BackendError); // not mapped
}
