/*
 * Drives a recipe store over a repository held in memory, and checks its lists, its JSON files,
 * its log lines and the requests it sends. A test fills in the repository's answers, makes a store
 * on a temporary folder and calls it. Answers come at once, as refusals, or wait in a queue until
 * the test releases them, which fixes the order of events that would otherwise race. The store
 * changes its lists in memory and writes its files in the background, so pending writes must be
 * waited for before a file is read. Time comes from a clock that the tests move by hand.
 */
#include "recipes/services/RecipeStore.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <deque>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

#include "backend/BackendError.hpp"
#include "backend/services/FutureSupport.hpp"
#include "core/Log.hpp"
#include "recipes/RecipeLogCapture.hpp"
#include "recipes/RecipeStoreFiles.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/Waiting.hpp"

namespace zarid {
namespace {

using test::spinFor;
using test::spinUntil;

// Waits for the future to finish; one that does not fails and ends the test.
template <typename T>
void await(QFuture<T> future, std::source_location where = std::source_location::current()) {
    // Looks at whether the future is finished and never at its result, so one that failed counts
    // as finished and does not throw here. The default argument makes a timeout name the caller's
    // line.
    if (!spinUntil([&] { return future.isFinished(); }, test::kWaitMs, where)) throw test::WaitTimedOut(where);
}

// Puts n in the last byte, where ids() reads it back. Just 0 to 255 stay distinct. The fixed first
// byte keeps the id from being all zero even for n = 0.
Uuid idOf(int n) {
    Uuid u;
    u.bytes[0] = 0x10;
    u.bytes[15] = static_cast<std::uint8_t>(n);
    return u;
}

// Two calls with the same arguments give the same recipe, so a test can build one again instead of
// keeping it.
Recipe recipe(int n, std::string visibility = "published") {
    Recipe r;
    r.id = idOf(n);
    r.name = "Recipe " + std::to_string(n);
    r.author = "Ada";
    r.settings.filmSimulation = "Classic Chrome";
    r.cameraBrand = "fujifilm";
    r.visibility = std::move(visibility);
    return r;
}

// Works for recipes whose id came from idOf(), as it reads just the last byte; the order of the
// list is kept.
std::vector<int> ids(const std::vector<Recipe>& list) {
    std::vector<int> out;
    for (const auto& r : list) out.push_back(r.id.bytes[15]);
    return out;
}

// A repository whose answers the test scripts: immediate, failing, or held
// until the test releases them.
struct ScriptedRepository : RecipeRepository {
    std::vector<Recipe> published;
    std::set<Uuid> favourites;
    std::vector<Recipe> mine;
    // What fetchRecipe() finds. An id that is not in here is answered with no recipe, which is an
    // answer and not a failure.
    std::map<Uuid, Recipe> byID;
    // Each flag is copied into the failing set whenever its fetch is called, so for these three
    // fetches the flag wins over a name put into the set by hand.
    bool failPublished = false, failFavourites = false, failMine = false;
    std::set<std::string> failing; // "add", "remove", "delete", "upsert"
    // holdLoad holds back the catalogue alone; favourites and own recipes are answered at once.
    // holdSyncs covers adding and removing favourites and deletions, but not saves.
    bool holdLoad = false, holdSyncs = false, holdFetch = false;

    struct Held {
        std::string op;
        Uuid id;
        std::function<void(bool ok)> answer;
    };
    std::deque<Held> held;
    // Requests in the order they were made, as "add:3", noted when asked and not when answered.
    // The calls below that return a ready or failed future directly leave no trace here.
    std::vector<std::string> sent;

    static BackendError refusal() { return BackendError::network("The Internet connection appears to be offline."); }

    template <typename T>
    QFuture<T> answer(const std::string& op, Uuid id, bool hold, std::function<T()> value) {
        sent.push_back(op + ":" + std::to_string(id.bytes[15]));
        auto promise = makePromise<T>();
        // Whether the request fails is fixed when it is made, but the value is read when it is
        // answered. Changing byID while a fetch is held therefore changes its answer, whereas
        // clearing the failing set does not rescue it. For void the value function is empty and is
        // never called.
        auto reply = [promise, value, fails = failing.contains(op)](bool ok) {
            if (!ok || fails) return reject(promise, std::make_exception_ptr(refusal()));
            if constexpr (std::is_void_v<T>) resolve(promise); else resolve(promise, value());
        };
        // Without a hold the future is already finished when the caller gets it.
        if (hold)
            held.push_back({op, id, reply});
        else
            reply(true);
        return promise->future();
    }
    // Answers the oldest held request; there must be one. It is taken off the queue before it is
    // answered, because the answer can lead the store to send its next request, which may join the
    // same queue.
    void release(bool ok = true) {
        auto h = held.front();
        held.pop_front();
        h.answer(ok);
    }

    QFuture<std::vector<Recipe>> fetchPublishedRecipes() override {
        if (failPublished) failing.insert("published"); else failing.erase("published");
        return answer<std::vector<Recipe>>("published", {}, holdLoad, [this] { return published; });
    }
    QFuture<std::optional<Recipe>> fetchRecipe(Uuid id) override {
        return answer<std::optional<Recipe>>("fetch", id, holdFetch, [this, id]() -> std::optional<Recipe> {
            if (auto it = byID.find(id); it != byID.end()) return it->second;
            return std::nullopt;
        });
    }
    // Not scripted, like the other calls here that return a ready future: the answer is empty and
    // cannot be held or refused.
    QFuture<std::vector<Recipe>> fetchPublishedRecipesByUser(Uuid) override { return readyFuture(std::vector<Recipe>{}); }
    QFuture<std::set<Uuid>> fetchFavoriteIDs() override {
        if (failFavourites) failing.insert("favourites"); else failing.erase("favourites");
        return answer<std::set<Uuid>>("favourites", {}, false, [this] { return favourites; });
    }
    QFuture<void> addFavorite(Uuid id) override { return answer<void>("add", id, holdSyncs, {}); }
    QFuture<void> removeFavorite(Uuid id) override { return answer<void>("remove", id, holdSyncs, {}); }
    QFuture<std::vector<Recipe>> fetchMyRecipes() override {
        if (failMine) failing.insert("mine"); else failing.erase("mine");
        return answer<std::vector<Recipe>>("mine", {}, false, [this] { return mine; });
    }
    QFuture<void> upsertCustomRecipe(Recipe r) override { return answer<void>("upsert", r.id, false, {}); }
    QFuture<void> deleteRecipe(Uuid id, std::optional<std::string>) override { return answer<void>("delete", id, holdSyncs, {}); }
    QFuture<Uuid> createDraft(CameraBrand) override { return readyFuture(Uuid::random()); }
    QFuture<RecipeNameAvailability> checkRecipeNameAvailable(std::string, std::optional<Uuid>) override {
        // A name check is refused every time, whatever the flags say.
        return failedFuture<RecipeNameAvailability>(refusal());
    }
    QFuture<std::vector<std::string>> listPhotoFiles(Uuid) override { return readyFuture(std::vector<std::string>{}); }
    QFuture<void> uploadPhoto(Uuid, std::string, QByteArray) override { return readyFuture(); }
    QFuture<void> removePhotoFile(Uuid, std::string) override { return readyFuture(); }
    QFuture<std::vector<RecipePhotoRow>> fetchPhotoRows(Uuid) override { return readyFuture(std::vector<RecipePhotoRow>{}); }
    QFuture<void> insertPhotoRow(Uuid, std::string, std::int64_t, RecipePhotoGear) override { return readyFuture(); }
    QFuture<void> deletePhotoRow(Uuid, std::string) override { return readyFuture(); }
    QFuture<void> setPhotoOrder(Uuid, std::vector<std::string>) override { return readyFuture(); }
};

class RecipeStoreTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureGuiApplication(); }

    // A second store made in the same test reads the files left in the same folder. The clock
    // function reads the fixture's member on each call, so moving that member moves the store's
    // time as well, and the store must not outlive the fixture.
    std::unique_ptr<RecipeStore> makeStore() {
        RecipeStore::Options options;
        options.folder = folder();
        options.clock = [this] { return clock; };
        return std::make_unique<RecipeStore>(repo, options);
    }
    std::filesystem::path folder() const { return dir.path().toStdString(); }
    // No value means that there is no file, which differs from an empty one. It does not wait for
    // the store's pending writes; callers do that first.
    std::optional<std::string> file(const char* name) {
        std::ifstream in(folder() / name, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeFile(const char* name, const std::string& bytes) { std::ofstream(folder() / name, std::ios::binary) << bytes; }
    std::set<Uuid> favouritesOnDisk(RecipeStore& store) {
        // A change in memory may not have reached the file yet, so without this the old content
        // could be read.
        store.waitForWrites();
        return RecipeStoreFiles::decodeFavourites(file(RecipeStoreFiles::kFavourites).value_or("x"));
    }
    std::vector<int> recipesOnDisk(RecipeStore& store, const char* name) {
        store.waitForWrites();
        return ids(RecipeStoreFiles::decodeRecipes(file(name).value_or("x")));
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
    Date clock{1000};
    // Captures for the whole test, so counts add up over its steps.
    test::LogCapture logs;
};

TEST_F(RecipeStoreTest, StartsFromTheFilesAndLogsOnlyUndecodableOwnLists) {
    struct Case {
        const char* what;
        std::optional<std::string> published, favourites, custom;
        std::vector<int> publishedIDs;
        std::size_t favouriteCount;
        std::vector<int> customIDs;
        int favouriteLogs, customLogs;
    };
    const std::string good = RecipeStoreFiles::encodeRecipes({recipe(1), recipe(2)});
    // A valid list with one field taken out: still good JSON, but no longer a recipe that can be
    // read.
    auto broken = recipesToJson({recipe(3)});
    broken[0].erase("author");
    const std::string id1 = "\"" + idOf(1).toLowerString() + "\"";
    const std::vector<Case> cases = {
        {"no files", std::nullopt, std::nullopt, std::nullopt, {}, 0, {}, 0, 0},
        {"catalogue not a list of recipes", "{\"a\":1}", "[" + id1 + "]", good, {}, 1, {1, 2}, 0, 0},
        {"one recipe lacks a field", broken.dump(), std::nullopt, broken.dump(), {}, 0, {}, 0, 1},
        {"favourites an object", good, "{}", std::nullopt, {1, 2}, 0, {}, 1, 0},
        {"an id twice", std::nullopt, "[" + id1 + "," + id1 + "]", "[]", {}, 1, {}, 0, 0},
    };
    for (const auto& c : cases) {
        // Also deletes the temporary folder itself, so it has to be made again before the case's
        // files are written.
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        if (c.published) writeFile(RecipeStoreFiles::kPublished, *c.published);
        if (c.favourites) writeFile(RecipeStoreFiles::kFavourites, *c.favourites);
        if (c.custom) writeFile(RecipeStoreFiles::kCustom, *c.custom);
        // The log runs on over the cases, so each one is judged by the difference to these counts.
        const int favouriteLogs = logs.count("Failed to decode favourites from favourites.json");
        const int customLogs = logs.count("Failed to decode custom recipes from custom-recipes.json");
        auto store = makeStore();
        EXPECT_EQ(ids(store->publishedRecipes()), c.publishedIDs) << c.what;
        EXPECT_EQ(store->favouriteIDs().size(), c.favouriteCount) << c.what;
        EXPECT_EQ(ids(store->customRecipes()), c.customIDs) << c.what;
        // Reading the files does not count as a load, so a store fresh from disk is still idle.
        EXPECT_EQ(store->loadState(), RecipeStore::LoadState::idle) << c.what;
        EXPECT_EQ(logs.count("Failed to decode favourites from favourites.json") - favouriteLogs, c.favouriteLogs) << c.what;
        EXPECT_EQ(logs.count("Failed to decode custom recipes from custom-recipes.json") - customLogs, c.customLogs) << c.what;
    }
}

TEST_F(RecipeStoreTest, LoadStepsAndTheirFailures) {
    repo->published = {recipe(1), recipe(2)};
    repo->favourites = {idOf(2)};
    repo->mine = {recipe(2), recipe(5, "personal")};
    auto store = makeStore();
    await(store->load());
    EXPECT_EQ(store->loadState(), RecipeStore::LoadState::loaded);
    EXPECT_EQ(store->lastLoadAt(), clock);
    EXPECT_EQ(recipesOnDisk(*store, RecipeStoreFiles::kPublished), (std::vector<int>{1, 2}));
    EXPECT_EQ(favouritesOnDisk(*store), repo->favourites);
    EXPECT_EQ(recipesOnDisk(*store, RecipeStoreFiles::kCustom), (std::vector<int>{2, 5}));

    // The catalogue fails: nothing changes, no file is written, the time stays.
    std::filesystem::remove(folder() / RecipeStoreFiles::kPublished);
    repo->failPublished = true;
    // Recipe 9 would turn up in the list if the failed answer were used.
    repo->published = {recipe(9)};
    clock = clock + 60;
    await(store->load());
    EXPECT_EQ(store->loadState(), RecipeStore::LoadState::failed);
    EXPECT_FALSE(store->loadError().isEmpty());
    // The clock stands at 1060, but a failed load leaves the time of the last good one.
    EXPECT_EQ(store->lastLoadAt(), Date{1000});
    EXPECT_EQ(ids(store->publishedRecipes()), (std::vector<int>{1, 2}));
    store->waitForWrites();
    EXPECT_FALSE(file(RecipeStoreFiles::kPublished));
    EXPECT_EQ(logs.count("RecipeStore.load() failed: "), 1);

    // Favourites fail, own recipes load: old set, new list, new time.
    repo->failPublished = false;
    repo->failFavourites = true;
    repo->favourites = {idOf(7)};
    repo->mine = {recipe(6, "personal")};
    await(store->load());
    EXPECT_EQ(store->loadState(), RecipeStore::LoadState::loaded);
    // Still the set from the first load and not the 7 the repository now holds. A failure of the
    // favourites does not fail the load, whereas a failed catalogue does.
    EXPECT_EQ(store->favouriteIDs(), std::set<Uuid>{idOf(2)});
    EXPECT_EQ(ids(store->customRecipes()), (std::vector<int>{6}));
    EXPECT_EQ(store->lastLoadAt(), clock);

    // The same catalogue again: no change published, photo lists dropped all the same.
    QSignalSpy published(store.get(), &RecipeStore::publishedRecipesChanged);
    const auto version = store->photoListVersion();
    await(store->load());
    // The list is compared before the signal is sent, so views are not rebuilt for equal content.
    EXPECT_EQ(published.count(), 0);
    // Each successful load raises the version by one, even with nothing new in the catalogue,
    // because photos can change without their recipe changing.
    EXPECT_EQ(store->photoListVersion(), version + 1);
}

TEST_F(RecipeStoreTest, RefreshIfStaleFollowsTheClock) {
    auto store = makeStore();
    await(store->refreshIfStale(5));
    // One load makes three requests: the catalogue, the favourites and the own recipes.
    EXPECT_EQ(repo->sent.size(), 3u); // nothing loaded yet: loads
    // The age is now 4.9, below the limit of 5, so no request may follow.
    clock = clock + 4.9;
    await(store->refreshIfStale(5));
    EXPECT_EQ(repo->sent.size(), 3u);
    // Set outright, so the age is exactly 5 with no rounding from 4.9 + 0.1. An age equal to the
    // limit already counts as stale.
    clock = Date{1005};
    await(store->refreshIfStale(5));
    EXPECT_EQ(repo->sent.size(), 6u);
    repo->holdLoad = true;
    clock = clock + 100;
    auto running = store->load();
    auto second = store->refreshIfStale(5);
    EXPECT_TRUE(second.isFinished()); // returns at once while a load runs
    // Six from the two finished loads and one from the running load, which asks for favourites and
    // own recipes after its catalogue has arrived.
    EXPECT_EQ(repo->sent.size(), 7u);
    // Lets the running load end before the store is destroyed.
    repo->release();
    await(running);
}

TEST_F(RecipeStoreTest, RefusedFavouriteRollsBackRewritesAndLogsOnce) {
    repo->failing = {"add"};
    auto store = makeStore();
    QSignalSpy changed(store.get(), &RecipeStore::favouriteIDsChanged);
    store->toggleFavourite(idOf(3));
    EXPECT_TRUE(store->favouriteIDs().contains(idOf(3))); // at once
    // The first signal is the change made at once, the second its rollback.
    spinUntil([&] { return changed.count() == 2; });
    EXPECT_TRUE(store->favouriteIDs().empty());
    EXPECT_TRUE(favouritesOnDisk(*store).empty());
    EXPECT_EQ(logs.count("toggleFavourite sync for "), 1);
    // An accepted toggle is followed by a fetch of the recipe, as the next test shows; a refused
    // one is not.
    EXPECT_EQ(repo->sent, (std::vector<std::string>{"add:3"})); // no refetch after a refusal
}

TEST_F(RecipeStoreTest, QuickTogglesReachTheBackendInOrder) {
    repo->holdSyncs = true;
    repo->byID[idOf(3)] = recipe(3);
    auto store = makeStore();
    store->toggleFavourite(idOf(3));
    store->toggleFavourite(idOf(3));
    // Changes to one favourite are sent one after the other. Sent together they could arrive in
    // reverse and leave the server with the opposite of what was chosen.
    EXPECT_EQ(repo->sent, (std::vector<std::string>{"add:3"})); // the remove waits for the add
    repo->release(false); // the add is refused; the remove already took the id away
    // The refusal frees the queue, and the waiting remove is now sent and held in turn.
    spinUntil([&] { return repo->held.size() == 1; });
    EXPECT_EQ(repo->sent, (std::vector<std::string>{"add:3", "remove:3"}));
    EXPECT_FALSE(store->favouriteIDs().contains(idOf(3)));
    repo->release();
    spinUntil([&] { return repo->sent.size() == 3; });
    EXPECT_EQ(repo->sent.back(), "fetch:3");
    // The fetch after the remove brings the recipe up to date but does not make it a favourite
    // again.
    EXPECT_FALSE(store->favouriteIDs().contains(idOf(3)));

    // Add refused while a remove and a new add are queued: the set keeps the last intent.
    store->toggleFavourite(idOf(4));
    store->toggleFavourite(idOf(4));
    store->toggleFavourite(idOf(4));
    repo->release(false);
    spinUntil([&] { return repo->held.size() == 1; });
    // Undoing the refused first add would take out the id that the third toggle put in, so a
    // rollback is skipped while later toggles of the id are queued.
    EXPECT_TRUE(store->favouriteIDs().contains(idOf(4)));
    repo->release();
    spinUntil([&] { return repo->held.size() == 1; });
    repo->release();
    // Recipe 4 is not in byID, so the fetch finds nothing; the id must stay a favourite all the
    // same.
    spinUntil([&] { return repo->held.empty() && repo->sent.back() == "fetch:4"; });
    EXPECT_TRUE(store->favouriteIDs().contains(idOf(4)));
}

TEST_F(RecipeStoreTest, ToggleDuringASlowLoadSurvivesIt) {
    repo->holdLoad = true;
    repo->holdSyncs = true;
    repo->favourites = {idOf(1)};
    // Disk and server agree on {1} at first, so a difference at the end stems from the two
    // toggles.
    writeFile(RecipeStoreFiles::kFavourites, RecipeStoreFiles::encodeFavourites({idOf(1)}));
    auto store = makeStore();
    auto loading = store->load();
    store->toggleFavourite(idOf(2)); // not yet answered when the load stores its set
    store->toggleFavourite(idOf(1)); // removal not yet answered
    // The load was started before the toggles, so its catalogue request is at the front of the
    // queue. Both toggles stay unanswered.
    repo->release(); // the catalogue answers; favourites and own recipes follow at once
    await(loading);
    // The server's set is {1}. With the pending removal of 1 and the pending addition of 2 laid
    // over it the result is {2}; taking the answer as it came would undo both toggles.
    EXPECT_EQ(store->favouriteIDs(), std::set<Uuid>{idOf(2)});
    EXPECT_EQ(favouritesOnDisk(*store), std::set<Uuid>{idOf(2)});
}

TEST_F(RecipeStoreTest, RefusedDeletionComesBackAtTheListEndsOnce) {
    repo->published = {recipe(1), recipe(2), recipe(3)};
    repo->mine = {recipe(2), recipe(4, "personal")};
    repo->failing = {"delete"};
    auto store = makeStore();
    await(store->load());

    // Set after the load, so the deletion is held and the lists can be seen without the recipe
    // before it is refused.
    repo->holdSyncs = true;
    store->deleteCustom(recipe(2));
    EXPECT_EQ(ids(store->publishedRecipes()), (std::vector<int>{1, 3}));
    EXPECT_EQ(ids(store->customRecipes()), (std::vector<int>{4}));
    repo->release(false);
    spinUntil([&] { return store->customRecipes().size() == 2; });
    // The recipe's old place is not remembered: it returns at the front of the catalogue and at
    // the end of the own list, and both files are written again.
    EXPECT_EQ(ids(store->publishedRecipes()), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(ids(store->customRecipes()), (std::vector<int>{4, 2}));
    EXPECT_EQ(recipesOnDisk(*store, RecipeStoreFiles::kPublished), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(recipesOnDisk(*store, RecipeStoreFiles::kCustom), (std::vector<int>{4, 2}));
    EXPECT_EQ(logs.count(") remote sync failed, rolled back: "), 1);

    // A load that answers while the deletion is pending keeps it out; a
    // refusal after a newer load brought it back adds no duplicate.
    store->deleteCustom(recipe(2));
    // Affects later requests alone; the deletion just sent stays in the queue.
    repo->holdSyncs = false;
    await(store->load());
    // The server still lists recipe 2, since the deletion has not been answered, and the load must
    // leave it out or it would flicker back.
    EXPECT_EQ(ids(store->customRecipes()), (std::vector<int>{4}));
    repo->release(false);
    spinUntil([&] { return store->customRecipes().size() == 2; });
    // Brings the server's order back, {2, 4} instead of {4, 2}, and shows that the refused
    // deletion no longer filters the recipe out.
    await(store->load());
    EXPECT_EQ(ids(store->customRecipes()), (std::vector<int>{2, 4}));
    EXPECT_EQ(ids(store->publishedRecipes()), (std::vector<int>{1, 2, 3}));

    // An unpublished own recipe: only the own list and its file change.
    repo->failing.clear();
    QSignalSpy published(store.get(), &RecipeStore::publishedRecipesChanged);
    store->deleteCustom(recipe(4, "personal"));
    // Recipe 4 was never in the catalogue, so its views need not hear of the deletion.
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(recipesOnDisk(*store, RecipeStoreFiles::kCustom), (std::vector<int>{2}));
}

TEST_F(RecipeStoreTest, SavesChangeTheStoreOnlyAfterTheBackendAccepted) {
    auto store = makeStore();
    auto mine = recipe(5, "personal");
    // A save is followed by a fetch of the recipe, and what that fetch finds replaces the saved
    // copy.
    repo->byID[mine.id] = mine;
    await(store->saveCustom(mine));
    EXPECT_EQ(ids(store->customRecipes()), (std::vector<int>{5}));
    auto renamed = mine;
    // The new name is not put into byID, so the server still answers "Recipe 5". Finding that name
    // below shows that the fetched copy wins over the one passed in.
    renamed.name = "second save";
    await(store->saveCustom(renamed)); // no second entry; the refetch decides the value
    EXPECT_EQ(ids(store->customRecipes()), (std::vector<int>{5}));
    EXPECT_EQ(store->customRecipes()[0].name, "Recipe 5");

    await(store->saveCustomInPlace(recipe(6, "personal"))); // missing: appended
    EXPECT_EQ(ids(store->customRecipes()), (std::vector<int>{5, 6}));

    repo->failing = {"upsert"};
    // Lets earlier writes finish, so the bytes compared at the end are not those of a write still
    // on its way.
    store->waitForWrites();
    const auto before = file(RecipeStoreFiles::kCustom);
    auto failed = store->saveCustomInPlace(recipe(7, "personal"));
    await(failed);
    // The wait above does not throw for a failed future; this call rethrows the stored error,
    // which shows that the refusal reaches the caller with its type.
    EXPECT_THROW(failed.waitForFinished(), BackendError);
    EXPECT_EQ(ids(store->customRecipes()), (std::vector<int>{5, 6}));
    store->waitForWrites();
    // Compared byte for byte: a refused save leaves the file as it was.
    EXPECT_EQ(file(RecipeStoreFiles::kCustom), before);
}

TEST_F(RecipeStoreTest, AnOlderRefetchAnswerDoesNotOverwriteANewerOne) {
    repo->published = {recipe(1)};
    auto store = makeStore();
    await(store->load());
    repo->holdFetch = true;
    auto older = store->refetchRecipe(idOf(1));
    // A second fetch of the same recipe does not join the first; both are now held.
    auto newer = store->refetchRecipe(idOf(1));
    auto v2 = recipe(1);
    v2.favoriteCount = 2;
    repo->byID[idOf(1)] = v2;
    // Taken from the back, so the later request is answered first, with a count of 2.
    auto second = repo->held.back();
    repo->held.pop_back();
    second.answer(true);
    await(newer);
    auto v1 = recipe(1);
    v1.favoriteCount = 1;
    // Read when the held request is answered, so the older fetch now delivers a count of 1.
    repo->byID[idOf(1)] = v1;
    repo->release();
    await(older);
    // What counts is the order of asking and not of arriving: the answer to the older request is
    // thrown away.
    EXPECT_EQ(store->publishedRecipes()[0].favoriteCount, 2);
}

// A recipe deleted elsewhere while a refetch of it (after a change of its
// row) is on its way: the late answer does not bring it back.
TEST_F(RecipeStoreTest, ARefetchAnsweredAfterADeletionDoesNotBringTheRecipeBack) {
    repo->published = {recipe(1), recipe(2)};
    auto store = makeStore();
    await(store->load());
    repo->holdFetch = true;
    auto refetch = store->refetchRecipe(idOf(1));
    PostgresChange deletion;
    deletion.type = PostgresChange::Type::del;
    // A deleted row has no new record; its id comes in the old one.
    deletion.oldRecord = {{"id", idOf(1).toString()}};
    // Finishes while the fetch is still held, so the deletion does not wait for it.
    await(store->handleRecipeChange(deletion));
    EXPECT_EQ(ids(store->publishedRecipes()), std::vector<int>{2});
    repo->byID[idOf(1)] = recipe(1); // as the row was when the fetch read it
    repo->release();
    await(refetch);
    EXPECT_EQ(ids(store->publishedRecipes()), std::vector<int>{2});
    // The late answer must not reach the file either, or the recipe would be back at the next
    // start.
    EXPECT_EQ(recipesOnDisk(*store, RecipeStoreFiles::kPublished), std::vector<int>{2});
}

TEST_F(RecipeStoreTest, SignOutEmptiesOwnListsAndIgnoresALoadBegunBefore) {
    repo->published = {recipe(1)};
    repo->favourites = {idOf(1)};
    repo->mine = {recipe(1)};
    auto store = makeStore();
    // An account id, well away from the numbers used for the recipes.
    store->signedIn(idOf(200));
    await(store->load());
    repo->holdLoad = true;
    auto loading = store->load();
    // Comes while the load still waits for its catalogue, so its favourites and own recipes belong
    // to an account that has already left.
    store->signedOut();
    EXPECT_TRUE(store->favouriteIDs().empty());
    EXPECT_TRUE(store->customRecipes().empty());
    // The repository would still answer with recipe 1 in both own lists, so taking over the rest
    // of the load would fail the checks below.
    repo->release();
    await(loading);
    EXPECT_TRUE(store->favouriteIDs().empty());
    EXPECT_TRUE(store->customRecipes().empty());
    // The catalogue belongs to no account and survives the sign-out.
    EXPECT_EQ(ids(store->publishedRecipes()), (std::vector<int>{1}));
    store->waitForWrites();
    // The files are written as empty lists, so the next start does not show the former account's
    // recipes.
    EXPECT_EQ(file(RecipeStoreFiles::kFavourites), "[]");
    EXPECT_EQ(file(RecipeStoreFiles::kCustom), "[]");
}

TEST_F(RecipeStoreTest, ManyQuickTogglesLeaveTheFinalSetOnDisk) {
    repo->holdSyncs = false;
    auto store = makeStore();
    // 200 = 28 * 7 + 4, so ids 0 to 3 are toggled 29 times and end in the set, while 4 to 6 are
    // toggled 28 times and end outside it.
    for (int i = 0; i < 200; ++i) store->toggleFavourite(idOf(i % 7));
    // Many writes are queued close together; the last state must win on disk, not the last write
    // to finish.
    EXPECT_EQ(favouritesOnDisk(*store), store->favouriteIDs());
    // Each accepted toggle sends its change and then a fetch, which makes 2 * 200 requests. The
    // second comparison shows that none of the answers altered the set.
    spinUntil([&] { return repo->sent.size() >= 400; });
    EXPECT_EQ(favouritesOnDisk(*store), store->favouriteIDs());
}

TEST_F(RecipeStoreTest, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    // Permission bits do not stop root, so the write would succeed and the test would say nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    writeFile(RecipeStoreFiles::kFavourites, "[]");
    auto store = makeStore();
    ::chmod(folder().c_str(), 0555);
    // Mode 0555 forbids new files in the folder but not writing into an existing one. The test
    // therefore also holds the store to writing through a new file; overwriting in place would
    // succeed and change the old content.
    store->toggleFavourite(idOf(1));
    // The write must have failed before the folder is opened up again, or it could still succeed.
    // The mode is restored so that the temporary folder can be removed.
    store->waitForWrites();
    ::chmod(folder().c_str(), 0755);
    EXPECT_EQ(file(RecipeStoreFiles::kFavourites), "[]");
    EXPECT_EQ(logs.count("Failed to write favourites: "), 1);
    // A failed write is logged but does not undo the change in memory.
    EXPECT_TRUE(store->favouriteIDs().contains(idOf(1)));
}


// ---- Realtime changes (the channels themselves are tested against the backend) ----

PostgresChange favouriteChange(PostgresChange::Type type, nlohmann::json value) {
    // Builds the change as it comes from the channel: a deletion carries its row in the old
    // record, the other types in the new one. The id is passed as JSON, so a test can also send a
    // number or text that is no UUID.
    PostgresChange change;
    change.type = type;
    change.table = "favorites";
    (type == PostgresChange::Type::del ? change.oldRecord : change.record) = {{"recipe_id", std::move(value)}};
    return change;
}

TEST_F(RecipeStoreTest, UuidFromRecordReadsOnlyUuidText) {
    const std::string id = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    struct Case {
        nlohmann::json row;
        bool found;
        int logged;
    } cases[] = {
        {{{"id", id}}, true, 0},
        {{{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}}, true, 0},
        {{{"id", "abc"}}, false, 1},
        {{{"id", 42}}, false, 0},
        {{{"id", nullptr}}, false, 0},
        {{{"id", {{"nested", id}}}}, false, 0},
        {{{"recipe_id", id}}, false, 0},
        {nlohmann::json::array({id}), false, 0},
    };
    for (const auto& c : cases) {
        // Text that cannot be read as a UUID is logged. A number, a null, an object, a missing key
        // or a row that is not an object gives no id without a word.
        const int before = logs.count("Realtime payload id is not a UUID: ");
        const auto parsed = RecipeStore::uuidFromRecord("id", c.row);
        EXPECT_EQ(parsed.has_value(), c.found) << c.row.dump();
        if (parsed) {
            // Upper-case text is accepted and gives the same id as lower-case text.
            EXPECT_EQ(parsed->toLowerString(), id);
        }
        EXPECT_EQ(logs.count("Realtime payload id is not a UUID: ") - before, c.logged) << c.row.dump();
    }
}

TEST_F(RecipeStoreTest, RemoteFavouriteChangesWriteOnlyWhenTheyShouldAndRefetch) {
    repo->byID[idOf(5)] = recipe(5);
    auto store = makeStore();
    // Replaces the file with text that the store never writes, so any later write shows. Pending
    // writes are waited for first, as one finishing late would wipe the marker and look like a new
    // write.
    const auto marker = [&] {
        store->waitForWrites();
        writeFile(RecipeStoreFiles::kFavourites, "untouched");
    };
    const nlohmann::json five = idOf(5).toString();
    using T = PostgresChange::Type;

    marker(); // added elsewhere
    await(store->handleFavoriteChange(favouriteChange(T::insert, five)));
    EXPECT_TRUE(store->favouriteIDs().contains(idOf(5)));
    EXPECT_EQ(favouritesOnDisk(*store), std::set<Uuid>{idOf(5)});

    marker(); // added again while already there: written again, fetched again
    await(store->handleFavoriteChange(favouriteChange(T::insert, five)));
    // The file is written even though the set did not change; the marker would still be there
    // otherwise.
    EXPECT_EQ(favouritesOnDisk(*store), std::set<Uuid>{idOf(5)});

    marker(); // an update changes nothing and fetches nothing
    repo->sent.clear();
    await(store->handleFavoriteChange(favouriteChange(T::update, five)));
    // An update of a favourite's row says nothing new about which recipe is one.
    EXPECT_TRUE(repo->sent.empty());

    // Takes the id out for real, so that the next deletion meets an id that is already gone.
    await(store->handleFavoriteChange(favouriteChange(T::del, five)));
    EXPECT_TRUE(favouritesOnDisk(*store).empty());
    marker(); // removed elsewhere while not a favourite: no write, still fetched
    repo->sent.clear();
    await(store->handleFavoriteChange(favouriteChange(T::del, five)));
    // Reading the raw file does not wait by itself, so without this a wrong write could be missed.
    store->waitForWrites();
    EXPECT_EQ(file(RecipeStoreFiles::kFavourites), "untouched");
    EXPECT_EQ(repo->sent, (std::vector<std::string>{"fetch:5"}));

    // Ids that are not UUID text are skipped.
    repo->sent.clear();
    // 17 is not text, and "abc" is text but not a UUID; both are skipped without a request.
    await(store->handleFavoriteChange(favouriteChange(T::insert, 17)));
    await(store->handleFavoriteChange(favouriteChange(T::insert, "abc")));
    EXPECT_TRUE(repo->sent.empty());
    EXPECT_TRUE(store->favouriteIDs().empty());
}

TEST_F(RecipeStoreTest, ARefusedFavouriteIsNotUndoneAfterARemoteChangeOfIt) {
    repo->holdSyncs = true;
    repo->byID[idOf(6)] = recipe(6);
    auto store = makeStore();
    store->toggleFavourite(idOf(6));
    // The same favourite arrives from another device before the refusal.
    await(store->handleFavoriteChange(favouriteChange(PostgresChange::Type::insert, idOf(6).toString())));
    // On its own this refusal would take id 6 out again. The remote insert has meanwhile shown
    // that the server does hold the favourite, so the rollback must not happen.
    repo->release(false);
    // The set does not change, so the log line is the sign that the refusal has been dealt with.
    spinUntil([&] { return logs.count("toggleFavourite sync for ") == 1; });
    EXPECT_TRUE(store->favouriteIDs().contains(idOf(6)));
    EXPECT_EQ(favouritesOnDisk(*store), std::set<Uuid>{idOf(6)});
}

TEST_F(RecipeStoreTest, RemoteRecipeChanges) {
    // Stored in the catalogue, the own list and the favourites, so one deletion has to clear all
    // three, in memory and on disk.
    auto own = recipe(7);
    repo->published = {recipe(8), own};
    repo->mine = {own};
    repo->favourites = {idOf(7)};
    auto store = makeStore();
    await(store->load());
    PostgresChange deletion;
    deletion.type = PostgresChange::Type::del;
    deletion.oldRecord = {{"id", idOf(7).toString()}};
    // Drops the load's three requests, so the check below sees just those made for the deletion.
    repo->sent.clear();
    await(store->handleRecipeChange(deletion));
    EXPECT_TRUE(repo->sent.empty()); // no refetch for a deletion
    EXPECT_EQ(ids(store->publishedRecipes()), std::vector<int>{8});
    EXPECT_TRUE(store->customRecipes().empty());
    EXPECT_TRUE(store->favouriteIDs().empty());
    EXPECT_EQ(recipesOnDisk(*store, RecipeStoreFiles::kPublished), std::vector<int>{8});
    EXPECT_TRUE(recipesOnDisk(*store, RecipeStoreFiles::kCustom).empty());
    EXPECT_TRUE(favouritesOnDisk(*store).empty());

    // Inserted elsewhere and published: at the front of the catalogue, not
    // among the own recipes; an unpublished one changes nothing.
    repo->byID[idOf(9)] = recipe(9);
    repo->byID[idOf(10)] = recipe(10, "private");
    for (int n : {9, 10}) {
        // The change carries no more than the id; name and visibility come from the fetch that
        // follows, which is how the private recipe 10 is left out.
        PostgresChange insert;
        insert.record = {{"id", idOf(n).toString()}};
        await(store->handleRecipeChange(insert));
    }
    EXPECT_EQ(ids(store->publishedRecipes()), (std::vector<int>{9, 8}));
    EXPECT_TRUE(store->customRecipes().empty());
}

TEST_F(RecipeStoreTest, ABrowserSelectionKeepsItsRecipesWhileTheStoreChanges) {
    repo->published = {recipe(1), recipe(2), recipe(3)};
    repo->mine = {recipe(2), recipe(4, "personal")};
    repo->favourites = {idOf(4), idOf(2)};
    auto store = makeStore();
    await(store->load());
    // The three recipes are equally popular, so they keep the catalogue's order.
    const auto community = store->browserRecipes(RecipeTab::community, "", false, RecipeSort::mostPopular);
    // Gathers the favourites from both lists: 2 is in the catalogue and in the own list but
    // appears once, and 4 is found in the own list alone.
    const auto favourites = store->browserRecipes(RecipeTab::favourites, "", false, RecipeSort::nameAZ);
    // The search text "4" matches the name "Recipe 4" and leaves recipe 2 out.
    const auto mine = store->browserRecipes(RecipeTab::myRecipes, "4", false, RecipeSort::nameAZ);
    EXPECT_EQ(ids(community.copies()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ids(favourites.copies()), (std::vector<int>{2, 4}));
    // Compares addresses: the selection refers to the store's recipe and has not copied it.
    EXPECT_EQ(&favourites[0], &store->publishedRecipes()[1]); // read in place, the catalogue's copy
    EXPECT_EQ(ids(mine.copies()), std::vector<int>{4});

    // Changed in place, removed, replaced: the selections still show what
    // they were taken from; new ones show the store as it is.
    auto renamed = recipe(1);
    renamed.name = "Renamed";
    repo->byID[idOf(1)] = renamed;
    // Changes the catalogue's entry in place, then one own recipe is removed and the whole
    // catalogue is replaced: the three ways in which a selection's recipes could be pulled from
    // under it.
    await(store->refetchRecipe(idOf(1)));
    store->removeRecipeLocally(idOf(4));
    repo->published = {recipe(5)};
    await(store->load());
    ASSERT_EQ(ids(store->publishedRecipes()), std::vector<int>{5});
    // The selection refers to recipes in place, so it must keep the lists it was taken from alive
    // and unchanged; otherwise this read would find the new name or freed memory.
    EXPECT_EQ(community[0].name, "Recipe 1");
    std::vector<std::string> names;
    // Iterating gives the same old recipes as indexing does.
    for (const Recipe& r : community) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Recipe 1", "Recipe 2", "Recipe 3"}));
    EXPECT_EQ(ids(favourites.copies()), (std::vector<int>{2, 4}));
    EXPECT_EQ(mine.size(), 1u);
    // Recipe 4 was removed from the store after the selection was made, yet it can still be read
    // in full here.
    EXPECT_EQ(mine[0].id, idOf(4));
    EXPECT_EQ(ids(store->browserRecipes(RecipeTab::community, "", false, RecipeSort::nameAZ).copies()),
              std::vector<int>{5});
}

} // namespace
} // namespace zarid
