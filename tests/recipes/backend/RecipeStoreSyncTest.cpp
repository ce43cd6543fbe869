// The recipe store's loads, favourites, deletions and saves against the real
// backend: the backend's faults make refusals and slow answers, its request
// log proves what was sent and in which order, a second client plays the
// other device.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "backend/RecipeRepositoryError.hpp"
#include "StoreBackendSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// "METHOD /path" of each answered request under the prefix, in answer order.
std::vector<std::string> sent(const std::string& prefix) {
    // Reads the server's own log, so the result shows what reached the backend and not what the
    // store believes it sent.
    std::vector<std::string> out;
    for (const auto& r : BackendTestServer::instance().get("/__test/requests").json()) {
        const auto path = r["path"].get<std::string>();
        // Matches from the start of the path. The prefix of the recipes table therefore leaves out
        // recipe_photos and the upsert call, which begin differently.
        if (path.rfind(prefix, 0) == 0) out.push_back(r["method"].get<std::string>() + " " + path);
    }
    return out;
}

// Compares the full text, method included, unlike the prefix match in sent().
int countOf(const std::vector<std::string>& requests, const std::string& request) {
    return static_cast<int>(std::count(requests.begin(), requests.end(), request));
}

Recipe personalRecipe(const std::string& name) {
    Recipe r = publishedRecipe(name);
    r.visibility = "personal";
    return r;
}

// Unlike holds(), this tells one entry from two, which the tests on duplicates need.
int occurrences(const std::vector<Recipe>& list, const Uuid& id) {
    return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const Recipe& r) { return r.id == id; }));
}

// Keeps the list's order, so comparing two results also compares the order of the recipes.
std::vector<Uuid> ids(const std::vector<Recipe>& list) {
    std::vector<Uuid> out;
    for (const auto& r : list) out.push_back(r.id);
    return out;
}

// Null when the id is missing. The pointer leads into the list that was passed and is no longer
// valid once that list changes or goes away.
const Recipe* find(const std::vector<Recipe>& list, const Uuid& id) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const Recipe& r) { return r.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// These paths serve twice: as the path of a fault and as the prefix for sent().
constexpr const char* kRecipes = "/rest/v1/recipes";
constexpr const char* kFavourites = "/rest/v1/favorites";
constexpr const char* kCleanup = "/functions/v1/recipe-cleanup";
constexpr const char* kUpsert = "/rest/v1/rpc/upsert_custom_recipe";

// Two clients of one account: `device` carries the store under test, while `elsewhere` prepares
// data and reads back what the backend holds, without touching the store.
struct StoreSync : ::testing::Test {
    Session account = BackendTestServer::instance().signUp("Store Sync");
    Device device, elsewhere;
    // Stands still until a test assigns a new value, so ages can be tested to the exact second.
    Date clock{1000};
    std::unique_ptr<StoreOnDisk> s;
    LogCapture logs;

    void SetUp() override {
        clearFaults();
        device.signIn(account);
        elsewhere.signIn(account);
        // The function captures the fixture and reads `clock` on each call, so a later assignment
        // is seen by the store. Nothing is loaded here; each test decides when the first load
        // runs.
        s = std::make_unique<StoreOnDisk>(device, [this] { return clock; });
    }
    // A test that stopped early may leave a fault behind on the shared server.
    void TearDown() override { clearFaults(); }

    RecipeStore& store() { return *s->store; }
    // Asks through the other device, so the answer does not depend on the state of the store under
    // test.
    std::set<Uuid> serverFavourites() { return await(elsewhere.repo->fetchFavoriteIDs()); }
    Recipe savedElsewhere(Recipe r) {
        await(elsewhere.repo->upsertCustomRecipe(r));
        return r;
    }
};

} // namespace

// A table of steps that run in order on one store: each step starts from the lists, files and load
// time the previous one left behind.
TEST_F(StoreSync, LoadAndRefreshFollowTheClockAndTheBackendsFailures) {
    const Recipe mine = savedElsewhere(publishedRecipe("Loaded"));
    await(elsewhere.repo->addFavorite(mine.id));
    // Not saved yet; a later step does that just before its load.
    const Recipe later = personalRecipe("Made while the favourites fail");
    const auto folder = std::filesystem::path(s->dir.path().toStdString());

    // A first start without files: empty lists, nothing loaded.
    EXPECT_EQ(store().loadState(), RecipeStore::LoadState::idle);
    EXPECT_TRUE(store().publishedRecipes().empty() && store().favouriteIDs().empty() && store().customRecipes().empty());

    enum class Call { load, refresh };
    // One call with its preparation, the requests it may send, the state it should leave and
    // further checks.
    struct Step {
        const char* what;
        double at; // the clock when the call is made
        std::function<void()> before;
        const char* failingRead; // a path whose next GET the backend refuses, or null
        Call call;
        // The catalogue and the own recipes are read from the same path, so a full load shows 2
        // reads there and 1 of the favourites. A refused catalogue ends the load after 1 and 0.
        int catalogueAndOwnReads, favouriteReads;
        RecipeStore::LoadState state;
        std::optional<double> loadTime; // lastLoadAt afterwards
        std::function<void()> then;
    };
    const std::vector<Step> steps = {
        {"nothing loaded yet: a refresh loads", 1000, {}, nullptr, Call::refresh, 2, 1, RecipeStore::LoadState::loaded, 1000,
         [&] {
             EXPECT_TRUE(holds(store().publishedRecipes(), mine.id));
             EXPECT_TRUE(holds(store().customRecipes(), mine.id));
             EXPECT_EQ(store().favouriteIDs(), std::set<Uuid>{mine.id});
             EXPECT_EQ(s->favouritesOnDisk(), std::set<Uuid>{mine.id});
         }},
        {"4.9 s later a refresh of 5 s does nothing", 1004.9, {}, nullptr, Call::refresh, 0, 0,
         RecipeStore::LoadState::loaded, 1000, {}},
        {"at exactly 5 s it loads", 1005, {}, nullptr, Call::refresh, 2, 1, RecipeStore::LoadState::loaded, 1005, {}},
        {"the catalogue refused: failed, lists and time kept, no file written", 1100,
         [&] {
             // A write still under way could put the file back after it was removed.
             store().waitForWrites();
             std::filesystem::remove(folder / RecipeStoreFiles::kPublished);
         },
         kRecipes, Call::load, 1, 0, RecipeStore::LoadState::failed, 1005,
         [&] {
             EXPECT_FALSE(store().loadError().isEmpty());
             EXPECT_TRUE(holds(store().publishedRecipes(), mine.id));
             EXPECT_EQ(store().favouriteIDs(), std::set<Uuid>{mine.id});
             store().waitForWrites();
             // The file was removed before the call, so its absence shows that the failed load
             // wrote nothing.
             EXPECT_FALSE(std::filesystem::exists(folder / RecipeStoreFiles::kPublished));
             EXPECT_EQ(logs.count("RecipeStore.load() failed: "), 1);
         }},
        {"the favourites refused: old set, new own recipes, new time", 1100,
         [&] {
             savedElsewhere(later);
             // The backend no longer has this favourite, so finding it in the store afterwards
             // shows that the old set was kept and not read again.
             await(elsewhere.repo->removeFavorite(mine.id));
         },
         kFavourites, Call::refresh, 2, 1, RecipeStore::LoadState::loaded, 1100,
         [&] {
             EXPECT_EQ(store().favouriteIDs(), std::set<Uuid>{mine.id});
             EXPECT_TRUE(holds(store().customRecipes(), later.id));
             store().waitForWrites();
             // The file removed in the step before is back, because this time the catalogue was
             // read and written.
             EXPECT_TRUE(std::filesystem::exists(folder / RecipeStoreFiles::kPublished));
         }},
    };
    for (const auto& step : steps) {
        // Runs before the fault is set and the log cleared, so its own requests neither use up the
        // fault nor get counted.
        if (step.before) step.before();
        if (step.failingRead) fault({{"method", "GET"}, {"path", step.failingRead}, {"status", 503}, {"times", 1}});
        clock = Date{step.at};
        clearRequests();
        // The age is the clock minus the last successful load. 1004.9 - 1000 = 4.9 is below 5 and
        // does nothing; 1005 - 1000 = 5 loads. After the failed load at 1100 the age is still 1100
        // - 1005 = 95, so the next refresh loads.
        await(step.call == Call::load ? store().load() : store().refreshIfStale(5));
        const auto reads = sent(kRecipes);
        EXPECT_EQ(static_cast<int>(reads.size()), step.catalogueAndOwnReads) << step.what;
        EXPECT_EQ(static_cast<int>(sent(kFavourites).size()), step.favouriteReads) << step.what;
        EXPECT_EQ(store().loadState(), step.state) << step.what;
        // Dereferences the expected time, so each step has to give one.
        EXPECT_EQ(store().lastLoadAt(), std::optional<Date>(Date{*step.loadTime})) << step.what;
        if (step.then) step.then();
        clearFaults();
    }

    // The same catalogue again: no change published, the photo lists dropped all the same.
    QSignalSpy published(&store(), &RecipeStore::publishedRecipesChanged);
    const auto version = store().photoListVersion();
    await(store().load());
    EXPECT_EQ(published.count(), 0);
    // The version goes up by one with the load even though the catalogue is unchanged.
    EXPECT_EQ(store().photoListVersion(), version + 1);
    EXPECT_TRUE(store().favouriteIDs().empty()); // the removal made elsewhere arrives now

    // A refresh while a slow load runs returns at once and sends nothing.
    fault({{"method", "GET"}, {"path", kRecipes}, {"delay_ms", 500}, {"times", 1}});
    // Far past the last load, and the limit below is 0, so the age gives no reason to skip; the
    // running load is what holds the refresh back.
    clock = Date{2000};
    clearRequests();
    auto running = store().load();
    auto refresh = store().refreshIfStale(0);
    // Checked before anything is awaited, so the refresh cannot have waited for the slow load.
    EXPECT_TRUE(refresh.isFinished());
    await(running);
    // The reads of one load, 2 and 1; a second load would have doubled them.
    EXPECT_EQ(sent(kRecipes).size(), 2u);
    EXPECT_EQ(sent(kFavourites).size(), 1u);
}

// The change is shown and written at once, then taken back when the backend refuses it.
TEST_F(StoreSync, ARefusedFavouriteAddRollsBackRewritesTheFileAndLogsOnce) {
    const Recipe recipe = savedElsewhere(publishedRecipe("Refused favourite"));
    fault({{"method", "POST"}, {"path", kFavourites}, {"status", 500}, {"times", 1}});
    clearRequests();
    QSignalSpy changed(&store(), &RecipeStore::favouriteIDsChanged);
    store().toggleFavourite(recipe.id);
    EXPECT_TRUE(store().favouriteIDs().contains(recipe.id)); // shown at once
    EXPECT_EQ(s->favouritesOnDisk(), std::set<Uuid>{recipe.id});
    // Two signals are expected: one for the change shown at once and one for taking it back.
    spinUntil([&] { return changed.count() == 2; });
    EXPECT_TRUE(store().favouriteIDs().empty());
    EXPECT_TRUE(s->favouritesOnDisk().empty());
    EXPECT_EQ(logs.count("toggleFavourite sync for "), 1);
    // Leaves time for a retry or a refetch, which the next two checks would then find in the log.
    spinFor(200);
    EXPECT_EQ(sent(kFavourites), std::vector<std::string>{"POST /rest/v1/favorites"});
    EXPECT_TRUE(sent(kRecipes).empty()); // no refetch after a refusal
    EXPECT_TRUE(serverFavourites().empty());
}

TEST_F(StoreSync, QuickTogglesReachTheBackendInTheOrderMade) {
    const Recipe recipe = savedElsewhere(publishedRecipe("Toggled quickly"));
    // With an odd number of toggles the recipe ends up a favourite, with an even number it does
    // not.
    struct Case {
        int toggles;
        std::vector<std::string> requests;
        bool favourite;
    };
    const std::vector<Case> cases = {
        {2, {"POST /rest/v1/favorites", "DELETE /rest/v1/favorites"}, false},
        {3, {"POST /rest/v1/favorites", "DELETE /rest/v1/favorites", "POST /rest/v1/favorites"}, true},
    };
    // Both cases start from a recipe that is not a favourite: the first one toggles twice and so
    // leaves it as it was.
    for (const auto& c : cases) {
        // A slow add: a remove sent beside it would overtake it.
        fault({{"method", "POST"}, {"path", kFavourites}, {"delay_ms", 400}, {"times", 1}});
        clearRequests();
        // No waiting between the toggles, so the later ones are made while the slow add is
        // unanswered.
        for (int i = 0; i < c.toggles; ++i) store().toggleFavourite(recipe.id);
        // The store already shows the final choice, before the backend has answered the first
        // request.
        EXPECT_EQ(store().favouriteIDs().contains(recipe.id), c.favourite) << c.toggles;
        // Each accepted change fetches the recipe again; the last refetch ends the run.
        spinUntil([&] { return sent(kRecipes).size() == c.requests.size(); });
        EXPECT_EQ(sent(kFavourites), c.requests) << c.toggles;
        // Backend, memory and file have to agree in the end; a remove that overtook the add would
        // leave the backend with the wrong answer.
        EXPECT_EQ(serverFavourites(), store().favouriteIDs()) << c.toggles;
        EXPECT_EQ(s->favouritesOnDisk(), store().favouriteIDs()) << c.toggles;
    }
    EXPECT_EQ(logs.count("toggleFavourite sync for "), 0);
}

// Covers both directions in one load: `added` is switched on and `kept` switched off while the
// backend still reports the old set.
TEST_F(StoreSync, AToggleDuringASlowLoadSurvivesIt) {
    const Recipe kept = savedElsewhere(publishedRecipe("Favourite before the load"));
    const Recipe added = savedElsewhere(publishedRecipe("Favourite during the load"));
    await(elsewhere.repo->addFavorite(kept.id));
    await(store().load());
    ASSERT_EQ(store().favouriteIDs(), std::set<Uuid>{kept.id});

    // The load reads the favourites while both changes are still unanswered.
    fault({{"method", "GET"}, {"path", kFavourites}, {"delay_ms", 300}, {"times", 1}});
    // Five times as long as the delayed read of the favourites, so the load ends well before
    // either change is answered.
    fault({{"method", "POST"}, {"path", kFavourites}, {"delay_ms", 1500}, {"times", 1}});
    fault({{"method", "DELETE"}, {"path", kFavourites}, {"delay_ms", 1500}, {"times", 1}});
    clearRequests();
    // Started before the toggles, so both happen while it runs.
    auto loading = store().load();
    store().toggleFavourite(added.id);
    store().toggleFavourite(kept.id);
    await(loading);
    // The log holds answered requests, so a lone GET proves that neither change had been accepted
    // when the load finished.
    ASSERT_EQ(sent(kFavourites), std::vector<std::string>{"GET /rest/v1/favorites"}); // both still in flight
    // The backend's answer was {kept}. The pending add puts `added` in and the pending removal
    // takes `kept` out, which leaves {added}.
    EXPECT_EQ(store().favouriteIDs(), std::set<Uuid>{added.id});
    EXPECT_EQ(s->favouritesOnDisk(), std::set<Uuid>{added.id});
    // One GET, one POST and one DELETE; then the backend has taken both changes.
    spinUntil([&] { return sent(kFavourites).size() == 3; });
    EXPECT_EQ(serverFavourites(), std::set<Uuid>{added.id});
    EXPECT_EQ(store().favouriteIDs(), std::set<Uuid>{added.id});
}

// Both lists are arranged so that the recipe is not already at the place where the refusal puts
// it; otherwise a restored position could not be told from the old one.
TEST_F(StoreSync, ARefusedDeletionOfAPublishedOwnRecipeComesBackAtTheListEnds) {
    // A second own recipe that is older, so the newest one is not at the end of the list.
    savedElsewhere(personalRecipe("Older own"));
    const Recipe popular = savedElsewhere(publishedRecipe("Popular own"));
    await(elsewhere.repo->addFavorite(popular.id));
    const Recipe doomed = savedElsewhere(publishedRecipe("Refused deletion"));
    await(store().load());
    ASSERT_TRUE(holds(store().publishedRecipes(), doomed.id));
    ASSERT_NE(store().publishedRecipes().front().id, doomed.id); // a favourite ranks above it
    ASSERT_NE(store().customRecipes().back().id, doomed.id);     // the newest own recipe

    fault({{"method", "POST"}, {"path", kCleanup}, {"status", 500}, {"times", 1}});
    clearRequests();
    // Returns nothing to wait for, so the outcome is read from the lists: gone at once, back after
    // the refusal.
    store().deleteCustom(doomed);
    EXPECT_FALSE(holds(store().publishedRecipes(), doomed.id));
    EXPECT_FALSE(holds(store().customRecipes(), doomed.id));
    EXPECT_FALSE(holds(s->recipesOnDisk(RecipeStoreFiles::kCustom), doomed.id));
    spinUntil([&] { return holds(store().customRecipes(), doomed.id); });
    // The old place is not restored: the recipe comes back at the front of the catalogue and at
    // the end of the own recipes, in memory and in the files alike.
    EXPECT_EQ(store().publishedRecipes().front().id, doomed.id);
    EXPECT_EQ(store().customRecipes().back().id, doomed.id);
    EXPECT_EQ(s->recipesOnDisk(RecipeStoreFiles::kPublished).front().id, doomed.id);
    EXPECT_EQ(s->recipesOnDisk(RecipeStoreFiles::kCustom).back().id, doomed.id);
    EXPECT_EQ(logs.count(") remote sync failed, rolled back: "), 1);
    // A single request: the refusal is final and the deletion is not tried again.
    EXPECT_EQ(sent(kCleanup), std::vector<std::string>{"POST /functions/v1/recipe-cleanup"});
    EXPECT_TRUE(await(elsewhere.repo->fetchRecipe(doomed.id)).has_value());
}

TEST_F(StoreSync, ALoadWhileADeletionIsPendingLeavesNoDuplicateAfterTheRefusal) {
    const Recipe recipe = savedElsewhere(publishedRecipe("Deleted during a load"));
    await(store().load());
    // Delay and status together: the refusal arrives 1.5 s later, which leaves room for a whole
    // load in between.
    fault({{"method", "POST"}, {"path", kCleanup}, {"status", 500}, {"delay_ms", 1500}, {"times", 1}});
    clearRequests();
    store().deleteCustom(recipe);
    await(store().load()); // the backend still holds it; the pending deletion keeps it out
    // No answered deletion yet, so the load really ran while it was pending; if not, the test has
    // to stop.
    ASSERT_TRUE(sent(kCleanup).empty());
    EXPECT_FALSE(holds(store().publishedRecipes(), recipe.id));
    EXPECT_FALSE(holds(store().customRecipes(), recipe.id));
    spinUntil([&] { return holds(store().customRecipes(), recipe.id); });
    // Round 0 checks the lists right after the rollback, round 1 after a further load, which must
    // not add a second copy beside the restored one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(occurrences(store().publishedRecipes(), recipe.id), 1) << round;
        EXPECT_EQ(occurrences(store().customRecipes(), recipe.id), 1) << round;
        EXPECT_EQ(occurrences(s->recipesOnDisk(RecipeStoreFiles::kPublished), recipe.id), 1) << round;
        EXPECT_EQ(occurrences(s->recipesOnDisk(RecipeStoreFiles::kCustom), recipe.id), 1) << round;
        await(store().load());
    }
}

// Runs through both ways of saving, first accepted and then failing, with the list and its file
// compared each time.
TEST_F(StoreSync, SavesChangeTheStoreOnlyAfterTheBackendAccepted) {
    // A second saveCustom adds no second entry; the refetch brings the backend's copy.
    Recipe mine = personalRecipe("Saved");
    clearRequests();
    await(store().saveCustom(mine));
    ASSERT_EQ(occurrences(store().customRecipes(), mine.id), 1);
    // The id stays the same, so this is a change to the held recipe and not a new one.
    mine.name += " renamed";
    await(store().saveCustom(mine));
    EXPECT_EQ(occurrences(store().customRecipes(), mine.id), 1);
    EXPECT_EQ(find(store().customRecipes(), mine.id)->name, mine.name);
    // Two saves, two upserts; the upsert has its own path, so the refetches are counted
    // separately.
    EXPECT_EQ(countOf(sent(kUpsert), std::string("POST ") + kUpsert), 2);
    EXPECT_EQ(countOf(sent(kRecipes), std::string("GET ") + kRecipes), 2); // one refetch each
    EXPECT_EQ(occurrences(s->recipesOnDisk(RecipeStoreFiles::kCustom), mine.id), 1);

    // In place: a recipe missing here (saved on the other device) is appended,
    // one held here is replaced where it stands.
    Recipe other = savedElsewhere(personalRecipe("Saved elsewhere"));
    other.name += " edited";
    await(store().saveCustomInPlace(other));
    EXPECT_EQ(store().customRecipes().back().id, other.id);
    mine.name += " again";
    await(store().saveCustomInPlace(mine));
    // Two recipes and no third, so each of the two saves in place left one entry.
    ASSERT_EQ(store().customRecipes().size(), 2u);
    EXPECT_EQ(store().customRecipes().front().id, mine.id);
    EXPECT_EQ(store().customRecipes().front().name, mine.name);
    // Compares ids in order, so the file has to keep the same sequence as the list.
    EXPECT_EQ(ids(s->recipesOnDisk(RecipeStoreFiles::kCustom)), ids(store().customRecipes()));

    // Failed saves change nothing and fetch nothing: a refusal of the backend
    // (the settings of a recipe it holds) and a failing answer.
    const auto lists = store().customRecipes();
    const auto file = s->file(RecipeStoreFiles::kCustom);
    Recipe copy = personalRecipe("Same settings");
    // Another id and name but the settings `mine` was saved with, which is what the backend
    // refuses.
    copy.settings = mine.settings;
    clearRequests();
    auto refused = store().saveCustom(copy);
    // Waits without await(), so that the error can be caught by its type below. The assertion
    // stops the test if the save never ends, as waitForFinished() would then block.
    ASSERT_TRUE(spinUntil([&] { return refused.isFinished(); }));
    try {
        // Rethrows the error stored in the future; reaching the line after it means that the save
        // was accepted.
        refused.waitForFinished();
        ADD_FAILURE() << "a recipe with the settings of another was saved";
    } catch (const RecipeRepositoryError& e) {
        EXPECT_EQ(e.kind(), RecipeRepositoryError::Case::duplicateSettings);
    }
    fault({{"method", "POST"}, {"path", kUpsert}, {"status", 500}, {"times", 1}});
    // Changes the local copy alone, so the new name would show in the list if the failed save had
    // been applied.
    mine.name += " once more";
    EXPECT_THROW(await(store().saveCustomInPlace(mine)), std::exception);
    // Compares whole recipes and not just ids, so a changed name would be found as well.
    EXPECT_EQ(store().customRecipes(), lists);
    EXPECT_EQ(s->file(RecipeStoreFiles::kCustom), file);
    // An accepted save is followed by a refetch; none here shows that both failures ended without
    // one.
    EXPECT_TRUE(sent(kRecipes).empty());
}
