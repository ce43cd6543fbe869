// The recipe store following changes made on another device, over the
// backend's realtime feed.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "backend/services/RealtimeClient.hpp"
#include "StoreBackendSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// Sorted, so that the result can be compared with topicsFor() whatever order the channels were
// opened in.
QStringList topics(Device& device) {
    QStringList out;
    for (auto* c : device.t.client->realtime().channels()) out << c->topic();
    out.sort();
    return out;
}

QStringList topicsFor(const Session& account) {
    // Parsing and printing the id again gives it the spelling the topics use. The account's userId
    // has to be a valid UUID, since the result is dereferenced unchecked.
    const QString id = QString::fromStdString(Uuid::parse(account.userId)->toString());
    // Written in sorted order, as topics() returns it; a new topic has to be inserted at its
    // sorted place.
    return {"realtime:favorites:" + id, "realtime:recipes:" + id};
}

// True when there is at least one channel and all are joined. The check for empty is needed
// because all_of is true for an empty list, which would end a wait before the channels exist.
bool joined(Device& device) {
    const auto channels = device.t.client->realtime().channels();
    return !channels.empty() && std::all_of(channels.begin(), channels.end(), [](RealtimeChannel* c) {
        return c->state() == RealtimeChannel::State::joined;
    });
}

// `store` on `here` follows `account`, whose `recipe` `elsewhere` then saves;
// the channels rejoin 1.5 s after a drop or an error.
bool followWhileElsewhereSaves(Device& here, Device& elsewhere, RecipeStore& store, const Session& account, const Recipe& recipe) {
    // Set before the listener starts and before sign-in, so the channels work with these timings
    // from their first join.
    here.t.client->realtime().setTimings(1500, 5000, RealtimeClient::kHeartbeatMs);
    store.startRealtimeListener(*here.t.client);
    here.signIn(account);
    elsewhere.signIn(account);
    // Both sides have to be ready: the client's channels joined and the store holding them.
    spinUntil([&] { return joined(here) && store.hasRealtimeChannels(); });
    // Saving before the channels have joined could lose the change, and the test would then fail
    // for the wrong reason.
    if (!joined(here)) return false;
    await(elsewhere.repo->upsertCustomRecipe(recipe));
    spinUntil([&] { return holds(store.publishedRecipes(), recipe.id); });
    // Asked again because the wait may have timed out; a false result stops the caller at its
    // ASSERT_TRUE.
    return holds(store.publishedRecipes(), recipe.id);
}

} // namespace

// One long run in which each part builds on the lists left by the part before: publish, favourite,
// delete, change of account and sign-out.
TEST(RecipeStoreRealtime, FollowsTheOtherDeviceAndTheAccount) {
    auto& server = BackendTestServer::instance();
    const Session first = server.signUp("Realtime First");
    Device here, elsewhere;
    StoreOnDisk s(here);
    RecipeStore& store = *s.store;
    // Started while nobody is signed in, so the sign-in that follows has to open the channels.
    store.startRealtimeListener(*here.t.client);
    store.startRealtimeListener(*here.t.client); // a second call changes nothing
    here.signIn(first);
    elsewhere.signIn(first);
    // Compares the whole list of topics, so a channel too many, such as one from the second
    // listener call, would also keep this waiting.
    spinUntil([&] { return joined(here) && topics(here) == topicsFor(first); });
    ASSERT_EQ(topics(here), topicsFor(first));
    ASSERT_TRUE(joined(here));

    // An own recipe published elsewhere: at the catalogue front, not among the own recipes.
    const Recipe mine = publishedRecipe("Published elsewhere");
    await(elsewhere.repo->upsertCustomRecipe(mine));
    spinUntil([&] { return holds(store.publishedRecipes(), mine.id); });
    ASSERT_FALSE(store.publishedRecipes().empty());
    EXPECT_EQ(store.publishedRecipes().front().id, mine.id);
    EXPECT_FALSE(holds(store.customRecipes(), mine.id));
    // The feed put the recipe into the catalogue alone; a load brings it into the own recipes,
    // where the deletion below needs it.
    await(store.load());
    ASSERT_TRUE(holds(store.customRecipes(), mine.id));

    // A favourite added and removed elsewhere.
    await(elsewhere.repo->addFavorite(mine.id));
    spinUntil([&] { return store.favouriteIDs().contains(mine.id); });
    EXPECT_TRUE(store.favouriteIDs().contains(mine.id));
    // Checked without a further wait, so the file has to be written by the time the set shows the
    // change.
    EXPECT_EQ(s.favouritesOnDisk(), std::set<Uuid>{mine.id});
    await(elsewhere.repo->removeFavorite(mine.id));
    spinUntil([&] { return !store.favouriteIDs().contains(mine.id); });
    EXPECT_FALSE(store.favouriteIDs().contains(mine.id));
    EXPECT_TRUE(s.favouritesOnDisk().empty());

    // Deleted elsewhere while in all three lists: gone from lists and files.
    await(elsewhere.repo->addFavorite(mine.id));
    // Has to arrive before the deletion, or the recipe would not be in all three lists.
    spinUntil([&] { return store.favouriteIDs().contains(mine.id); });
    await(elsewhere.repo->deleteRecipe(mine.id, std::nullopt));
    // Waits for all three together, as the lists need not change at the same moment.
    spinUntil([&] { return !holds(store.customRecipes(), mine.id) && !holds(store.publishedRecipes(), mine.id) &&
                           !store.favouriteIDs().contains(mine.id); });
    EXPECT_FALSE(holds(store.customRecipes(), mine.id));
    EXPECT_FALSE(holds(store.publishedRecipes(), mine.id));
    EXPECT_FALSE(store.favouriteIDs().contains(mine.id));
    EXPECT_FALSE(holds(s.recipesOnDisk(RecipeStoreFiles::kCustom), mine.id));
    EXPECT_FALSE(holds(s.recipesOnDisk(RecipeStoreFiles::kPublished), mine.id));
    EXPECT_TRUE(s.favouritesOnDisk().empty());

    // A row that names another user is not applied, whatever the channel.
    PostgresChange foreign;
    // A random user id cannot be the account signed in here. The record goes straight to the
    // handler, because the server would not send such a row on this account's channel.
    foreign.record = {{"user_id", Uuid::random().toString()}, {"recipe_id", Uuid::random().toString()}};
    await(store.handleFavoriteChange(foreign));
    EXPECT_TRUE(store.favouriteIDs().empty());

    // Another account signs in on this device: its own channels replace the first's.
    const Session second = server.signUp("Realtime Second");
    // Signs in over the first account without a sign-out in between, so the store has to notice
    // the change of user by itself.
    here.signIn(second);
    spinUntil([&] { return joined(here) && topics(here) == topicsFor(second); });
    EXPECT_EQ(topics(here), topicsFor(second));
    EXPECT_EQ(store.realtimeUser(), Uuid::parse(second.userId));
    // `elsewhere` stays on the first account, whose later changes are needed to show that they no
    // longer arrive.
    Device secondElsewhere;
    secondElsewhere.signIn(second);
    const Recipe theirs = publishedRecipe("Second account's");
    await(secondElsewhere.repo->upsertCustomRecipe(theirs));
    await(secondElsewhere.repo->addFavorite(theirs.id));
    spinUntil([&] { return store.favouriteIDs().contains(theirs.id); });
    EXPECT_TRUE(store.favouriteIDs().contains(theirs.id));
    // The first account's changes no longer arrive.
    const Recipe firstAgain = publishedRecipe("First account again");
    await(elsewhere.repo->upsertCustomRecipe(firstAgain));
    await(elsewhere.repo->addFavorite(firstAgain.id));
    // Something that must not happen cannot be waited for, so the change gets a fixed half second
    // to turn up.
    spinFor(500);
    EXPECT_FALSE(store.favouriteIDs().contains(firstAgain.id));

    // Sign-out empties the favourites and own recipes and their files; the catalogue stays.
    await(store.load());
    // Makes sure the own recipes are not empty before the sign-out; otherwise finding them empty
    // afterwards would prove nothing.
    ASSERT_TRUE(holds(store.customRecipes(), theirs.id));
    // The "local" scope ends this session alone and leaves the account's other sessions signed in.
    await(here.t.client->auth().signOut("local"));
    spinUntil([&] { return store.favouriteIDs().empty() && store.customRecipes().empty() && !store.hasRealtimeChannels(); });
    EXPECT_TRUE(store.favouriteIDs().empty());
    EXPECT_TRUE(store.customRecipes().empty());
    EXPECT_FALSE(store.hasRealtimeChannels());
    EXPECT_TRUE(holds(store.publishedRecipes(), theirs.id));
    // The files stay and hold an empty JSON array, so a later start reads an empty list and not
    // the old account's data.
    EXPECT_EQ(s.file(RecipeStoreFiles::kFavourites), "[]");
    EXPECT_EQ(s.file(RecipeStoreFiles::kCustom), "[]");
    // Waited for separately, because the client may still be closing channels the store has
    // already let go.
    spinUntil([&] { return topics(here).isEmpty(); });
    EXPECT_TRUE(topics(here).isEmpty());
}

// Drops the connection, makes a change while nobody listens, and expects a single load to bring it
// after the rejoin.
TEST(RecipeStoreRealtime, AfterADropTheRejoinLoadsOnceAndBringsWhatChangedMeanwhile) {
    const Session account = BackendTestServer::instance().signUp("Realtime Drop");
    Device here, elsewhere;
    StoreOnDisk s(here);
    RecipeStore& store = *s.store;
    const Recipe recipe = publishedRecipe("Changed while away");
    ASSERT_TRUE(followWhileElsewhereSaves(here, elsewhere, store, account, recipe));

    // Created after the first join, so that one is not counted, and before the drop, so that no
    // signal is missed.
    QSignalSpy rejoinLoads(&store, &RecipeStore::realtimeRejoinLoadStarted);
    BackendTestServer::instance().request("POST", "/__test/realtime/drop");
    // The favourite must not be added until the connection is seen to be down, or it could still
    // arrive over the feed.
    spinUntil([&] { return !here.t.client->realtime().isConnected(); });
    await(elsewhere.repo->addFavorite(recipe.id)); // made while the channels are away
    // The signal marks the start of the load, so the state has to be checked as well to know that
    // it has ended.
    spinUntil([&] { return rejoinLoads.count() > 0 && store.loadState() == RecipeStore::LoadState::loaded; });
    EXPECT_EQ(rejoinLoads.count(), 1);
    spinUntil([&] { return store.favouriteIDs().contains(recipe.id); });
    EXPECT_TRUE(store.favouriteIDs().contains(recipe.id));
    // Shows that a load took place: the feed adds a recipe saved elsewhere to the catalogue but
    // not to the own recipes.
    EXPECT_TRUE(holds(store.customRecipes(), recipe.id));
    // Gives a second load, started by the other channel's rejoin, time to show itself.
    spinFor(300);
    EXPECT_EQ(rejoinLoads.count(), 1); // both channels rejoined, one load
}

// Here the connection stays up and the feed itself fails on one change, so the store has to fetch
// what it could not be sent.
TEST(RecipeStoreRealtime, AChannelTheFeedEndsWithAnErrorRejoinsAndLoadsWhatItMissed) {
    const Session account = BackendTestServer::instance().signUp("Realtime Error");
    Device here, elsewhere;
    StoreOnDisk s(here);
    RecipeStore& store = *s.store;
    Recipe recipe = publishedRecipe("Before the error");
    ASSERT_TRUE(followWhileElsewhereSaves(here, elsewhere, store, account, recipe));

    // The feed cannot check the recipe's next change (its checks read in a
    // repeatable-read transaction, the app's reads do not): the channel
    // errs instead of the change going missing.
    struct FailingCheck {
        // Installs a function that raises for this one recipe, and only inside a repeatable-read
        // transaction; for other rows and ordinary reads it returns true.
        explicit FailingCheck(const std::string& id) {
            sql("create or replace function public.realtime_check_fails(p_id uuid) returns boolean language plpgsql as $$ begin "
                "if p_id = '" + id + "' and current_setting('transaction_isolation') = 'repeatable read' then "
                "raise exception 'not now'; end if; return true; end $$");
            // A restrictive policy is combined with the existing ones by AND, so returning true
            // grants nothing new. The function has to exist before the policy that calls it.
            sql("create policy realtime_check_fails on public.recipes as restrictive for select to authenticated "
                "using (public.realtime_check_fails(id))");
        }
        // Runs when the test ends early as well, so the shared database does not keep the failing
        // check. The policy goes first, because the function cannot be dropped while the policy
        // depends on it.
        ~FailingCheck() {
            sql("drop policy if exists realtime_check_fails on public.recipes");
            sql("drop function if exists public.realtime_check_fails(uuid)");
        }
        static void sql(const std::string& statement) { BackendTestServer::instance().sql(statement); }
    } failing(recipe.id.toLowerString());
    // Created after the first joins, so the count below covers the rejoin after the error alone.
    QSignalSpy rejoinLoads(&store, &RecipeStore::realtimeRejoinLoadStarted);
    recipe.name = "After the error";
    await(elsewhere.repo->upsertCustomRecipe(recipe));
    // Looks the name up anew on each call, since the list may be replaced while waiting. A missing
    // recipe gives an empty text, which matches neither name and keeps the wait going.
    auto nameHere = [&] {
        for (const Recipe& r : store.publishedRecipes())
            if (r.id == recipe.id) return r.name;
        return std::string();
    };
    // The failing check is still installed at this point. The new name can arrive all the same,
    // because the load reads outside a repeatable-read transaction.
    spinUntil([&] { return rejoinLoads.count() > 0 && nameHere() == "After the error"; });
    EXPECT_EQ(rejoinLoads.count(), 1);
    EXPECT_EQ(nameHere(), "After the error");
    EXPECT_TRUE(joined(here));
}
