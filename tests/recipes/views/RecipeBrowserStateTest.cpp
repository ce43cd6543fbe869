// The recipe browser's state over a real store: the visible list (tab,
// search, black-and-white, per-tab sort, scope) and how the list model
// reports its changes; the scope slots; the prefill opener; deletion; the
// comparison basket and the mode's shared values.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "backend/services/CurrentProfileSource.hpp"
#include "recipes/views/RecipeBrowserState.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;
using Scope = RecipeBrowsingScope;
using Tab = RecipeBrowserState::Tab;

// Reduces each row, top to bottom, to the number its recipe id was made from, so a test can state
// contents and order together as a plain list such as {2, 1, 4, 3}.
std::vector<int> shown(const RecipeListModel& model) {
    std::vector<int> out;
    for (int i = 0; i < model.count(); ++i) out.push_back(numberOf(model.recipeAt(i).recipe().id));
    return out;
}

// The same reduction for a selection, so a freshly computed list can be compared directly with the
// rows the model holds.
std::vector<int> numbers(const RecipeSelection& selection) {
    std::vector<int> out;
    for (const Recipe& r : selection) out.push_back(numberOf(r.id));
    return out;
}

// Takes the recipe by value and returns the altered copy. One number serves as both creation and
// update date, so sorting by either date gives the same order in these tests.
Recipe named(Recipe r, std::int64_t favourites, std::int64_t created) {
    r.favoriteCount = favourites;
    r.createdAt = Date{static_cast<double>(created)};
    r.updatedAt = Date{static_cast<double>(created)};
    return r;
}

// The repository is filled before load(), and the state is connected only afterwards, so it starts
// on a loaded store. Members are destroyed in reverse order: state goes first, while the mode and
// profile source it was given still exist, and the store in the base goes after them.
struct BrowserFixture : StoreFixture {
    BrowserFixture() {
        ensureGuiApplication();
        repo->published = {named(fujiRecipe(1, "Kodak Gold"), 5, 10), named(fujiRecipe(2, "Acros Night"), 9, 30),
                           named(ricohRecipe(3, "Positive Film"), 1, 20), named(fujiRecipe(4, "Kodak Portra"), 3, 40)};
        // Index 1 is recipe 2, "Acros Night". This film simulation makes it the one favourite left
        // when the black-and-white filter is on.
        repo->published[1].settings.filmSimulation = "Acros";
        repo->mine = {named(fujiRecipe(10, "My Kodak", "personal"), 0, 50), named(fujiRecipe(11, "Mine Too", "personal"), 0, 5)};
        // One published and one own recipe, so the Favourites tab has to draw on both lists.
        repo->favourites = {recipeID(2), recipeID(10)};
        load();
        state.setStore(store.get());
        state.setProfileSource(&profiles);
        state.setModeState(&mode);
    }
    FixedProfileSource profiles;
    RecipesModeState mode;
    RecipeBrowserState state;
};

TEST(RecipeBrowserStateTest, VisibleListOverTabSearchFilterSortAndScope) {
    BrowserFixture f;
    // The favourite counts are 9, 5, 3 and 1 for recipes 2, 1, 4 and 3.
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{2, 1, 4, 3})); // most popular
    f.state.setSelectedSortName("oldest");
    // By creation date: 10, 20, 30 and 40 for recipes 1, 3, 2 and 4.
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{1, 3, 2, 4}));
    f.state.setSearchText("kodak");
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{1, 4}));
    // Search and black-and-white belong to the browser; the sort to the tab.
    f.state.setSelectedTab(Tab::MyRecipes);
    EXPECT_EQ(f.state.selectedSortName(), "recentlyUpdated");
    // "kodak" is still in force after the tab change, so "My Kodak" stays and "Mine Too" drops
    // out.
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{10}));
    f.state.setSelectedTab(Tab::Favourites);
    EXPECT_EQ(f.state.selectedSortLabel(), "Most popular");
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{10}));
    f.state.setSearchText("");
    // With the search cleared both favourites return, and recipe 2 leads with 9 favourites against
    // 0.
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{2, 10}));
    f.state.setBwOnly(true);
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{2}));
    f.state.setSelectedTab(Tab::Community);
    EXPECT_TRUE(f.state.bwOnly());
    // The sort chosen earlier on Community is back, although the two other tabs showed their own
    // in between.
    EXPECT_EQ(f.state.selectedSortName(), "oldest");
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{2}));
    f.state.setBwOnly(false);

    // Scope: other brands hidden; an unknown camera empties the grid.
    f.mode.setBrowsingScope(Scope::brand(CameraBrand::ricoh));
    // Recipe 3 is the only Ricoh recipe among the four published ones.
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{3}));
    f.mode.setBrowsingScope(Scope::camera("no-such-camera"));
    EXPECT_EQ(shown(*f.state.recipes()), (std::vector<int>{}));
    EXPECT_TRUE(f.state.showsEmptyState());
    EXPECT_EQ(f.state.emptyStateTitle(), "No recipes here for this camera profile");
    f.mode.setBrowsingScope(Scope::allBrands());
    // The rows were reached through many incremental changes, so they are checked against a list
    // computed from scratch.
    EXPECT_EQ(numbers(f.state.computeVisibleRecipes()), shown(*f.state.recipes()));
    EXPECT_FALSE(f.state.showsEmptyState());
    // My Recipes shows the New Recipe tile even with nothing listed.
    f.state.setSelectedTab(Tab::MyRecipes);
    f.state.setSearchText("zzz");
    EXPECT_TRUE(f.state.showAddCard());
    EXPECT_FALSE(f.state.showsEmptyState());
}

TEST(RecipeBrowserStateTest, ListChangesAreReportedAsRowChangesNeverResets) {
    BrowserFixture f;
    RecipeListModel& model = *f.state.recipes();
    // The spies are attached after the fixture has filled the model, so the initial load is not
    // counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    f.state.setSearchText("kodak");
    EXPECT_EQ(removed.count(), 2); // two runs: 2 and 3
    f.state.setSearchText("");
    // Recipe 2 returns at the front and recipe 3 at the end. They are not neighbours, so they need
    // two separate insertions.
    EXPECT_EQ(inserted.count(), 2);
    f.state.setSelectedSortName("newest");
    EXPECT_GT(moved.count(), 0);
    EXPECT_EQ(shown(model), (std::vector<int>{4, 2, 3, 1}));
    EXPECT_EQ(shown(model), numbers(f.state.computeVisibleRecipes()));
    EXPECT_EQ(resets.count(), 0);
    // A changed recipe with the same id is reported as changed data.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The list is sorted by newest here, so a higher favourite count leaves the order alone and
    // the reload only has to report changed data.
    f.repo->published[0].favoriteCount = 99;
    f.load();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model.recipeAt(model.indexOf(QString::fromStdString(recipeID(1).toString()))).favoriteCount(), 99);
}

TEST(RecipeListModelTest, DiffsMatchTheTargetForMixedChanges) {
    ensureGuiApplication();
    // Many lists in a row: removals, insertions, small and large reorders.
    auto owned = std::make_shared<std::vector<Recipe>>();
    for (int i = 0; i < 300; ++i) owned->push_back(fujiRecipe(i));
    // Builds a selection of pointers into the shared vector and hands over the vector as its
    // owner. All 300 recipes are pushed before this is used, because growing the vector later
    // could move them and leave the pointers dangling.
    auto selection = [&owned](const std::vector<int>& order) {
        std::vector<const Recipe*> rows;
        for (int i : order) rows.push_back(&(*owned)[static_cast<std::size_t>(i)]);
        return RecipeSelection(rows, {owned});
    };
    RecipeListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    std::vector<std::vector<int>> orders;
    std::vector<int> all(300);
    for (int i = 0; i < 300; ++i) all[static_cast<std::size_t>(i)] = i;
    orders.push_back(all);
    std::vector<int> reversed(all.rbegin(), all.rend());
    orders.push_back(reversed);                                  // large: one layout change
    orders.push_back({5, 1, 2, 3, 4, 0, 250, 7});                // removals and moves
    orders.push_back({7, 5, 1, 9, 2, 3, 4, 0, 250, 8});          // insertions among moves
    orders.push_back({});                                        // all removed
    orders.push_back({3, 3, 4});                                 // a repeated id shows once
    for (const auto& order : orders) {
        // Each list is applied on top of the previous one, so what is tested is the step between
        // neighbours in `orders`. Reordering the entries would test different changes.
        model.setRecipes(selection(order));
        std::vector<int> expected;
        // insert() reports true only for the first sighting of a number, so {3, 3, 4} is expected
        // as {3, 4}.
        std::set<int> seen;
        for (int i : order)
            if (seen.insert(i).second) expected.push_back(i);
        EXPECT_EQ(shown(model), expected);
    }
    EXPECT_EQ(resets.count(), 0);
    // Counted over all six lists: only the full reversal of 300 rows may use a layout change,
    // while the smaller reorders have to appear as row moves.
    EXPECT_EQ(model.changes().layoutChanges, 1);
    EXPECT_GT(model.changes().moved, 0);
}

TEST(RecipeBrowserStateTest, ScopeSlotsFollowTabsProfileAndFirstCamera) {
    BrowserFixture f;
    Profile p;
    p.id = recipeID(100);
    p.cameras = {"fujifilm-x100v"};
    // The profile arrives after the browser came on screen.
    f.state.appeared();
    // Coming on screen without a profile must not seed the slots, since the starting scope depends
    // on the profile's cameras.
    EXPECT_FALSE(f.state.scopeSlots().seeded);
    f.profiles.setProfile(p);
    EXPECT_TRUE(f.state.scopeSlots().seeded);
    EXPECT_EQ(f.mode.browsingScope().scope(), Scope::primaryCamera());
    f.state.setSelectedTab(Tab::Favourites);
    EXPECT_EQ(f.mode.browsingScope().scope(), Scope::allBrands());
    // Changed while Favourites is open, so the new scope belongs to the slot that Favourites
    // shares with My Recipes. Community keeps its own, as the next tab changes show.
    f.mode.setBrowsingScope(Scope::brand(CameraBrand::ricoh)); // the toolbar's workspace pill
    f.state.setSelectedTab(Tab::MyRecipes);
    EXPECT_EQ(f.mode.browsingScope().scope(), Scope::brand(CameraBrand::ricoh));
    f.state.setSelectedTab(Tab::Community);
    EXPECT_EQ(f.mode.browsingScope().scope(), Scope::primaryCamera());
    f.state.setSelectedTab(Tab::Favourites);
    EXPECT_EQ(f.mode.browsingScope().scope(), Scope::brand(CameraBrand::ricoh));

    // A user without cameras adds a first one while on My Recipes.
    BrowserFixture g;
    Profile none;
    none.id = recipeID(101);
    g.profiles.setProfile(none);
    // The tab is chosen before the browser appears, so seeding happens with My Recipes open.
    g.state.setSelectedTab(Tab::MyRecipes);
    g.state.appeared();
    EXPECT_EQ(g.mode.browsingScope().scope(), Scope::allBrands());
    none.cameras = {"fujifilm-x100v"};
    g.profiles.setProfile(none);
    // The first camera must not change the scope under the user's eyes on My Recipes. It only
    // updates the scope saved for Community, which takes effect on the switch to that tab.
    EXPECT_EQ(g.mode.browsingScope().scope(), Scope::allBrands());
    EXPECT_EQ(g.state.scopeSlots().savedDiscover, Scope::primaryCamera());
    g.state.setSelectedTab(Tab::Community);
    EXPECT_EQ(g.mode.browsingScope().scope(), Scope::primaryCamera());
}

TEST(RecipeBrowserStateTest, OnePrefillOpensOneEditor) {
    BrowserFixture f;
    RecipePrefill prefill;
    prefill.id = recipeID(50);
    f.mode.setPendingPhotoPrefill(prefill); // queued before the browser shows
    // Attached after the prefill is queued, so the single signal expected below comes from
    // appeared() opening it.
    QSignalSpy sessions(&f.mode, &RecipesModeState::editorSessionChanged);
    EXPECT_FALSE(f.mode.hasEditorSession());
    f.state.appeared();
    EXPECT_FALSE(f.mode.hasPendingPhotoPrefill());
    // The session id is built from the prefill's id, so two different prefills give two different
    // sessions.
    EXPECT_EQ(f.mode.editorSessionID().toStdString(), "fromPhoto-" + prefill.id.toString());
    EXPECT_EQ(sessions.count(), 1);
    f.state.appeared(); // again on screen: nothing left to open
    EXPECT_EQ(sessions.count(), 1);
    RecipePrefill second;
    second.id = recipeID(51);
    f.mode.setPendingPhotoPrefill(second); // while on screen
    EXPECT_EQ(sessions.count(), 2);
    EXPECT_EQ(f.mode.editorSessionKind(), RecipesModeState::EditorKind::NewFromPhoto);
    EXPECT_FALSE(f.mode.hasPendingPhotoPrefill());
}

TEST(RecipeBrowserStateTest, ActionsWriteTheModeAndTheStore) {
    BrowserFixture f;
    const QString own = QString::fromStdString(recipeID(10).toString());
    const QString published = QString::fromStdString(recipeID(1).toString());
    f.state.openRecipe(published);
    f.state.openAuthor(QString::fromStdString(recipeID(77).toString()));
    ASSERT_EQ(f.mode.navDepth(), 2);
    EXPECT_EQ(f.mode.navDest(0).recipe().name(), "Kodak Gold");
    EXPECT_EQ(f.mode.navDest(1).kind(), RecipesNavDestValue::Kind::Author);
    f.state.openCompare();
    // Two navigation entries plus the compare view on top. The first back() closes only the
    // compare view, and the second removes the author page.
    EXPECT_EQ(f.mode.backCount(), 3);
    f.mode.back();
    EXPECT_FALSE(f.mode.showCompareView());
    f.mode.back();
    EXPECT_EQ(f.mode.navDepth(), 1);

    f.state.addRecipe();
    EXPECT_EQ(f.mode.editorSessionID(), "new");
    // Recipe 1 is published by someone else, so the call is ignored and the "new" session stays.
    f.state.editRecipe(published); // not an own recipe
    EXPECT_EQ(f.mode.editorSessionID(), "new");
    f.state.editRecipe(own);
    EXPECT_EQ(f.mode.editorSessionID(), own);

    // Delete asks first; Cancel keeps; Delete removes through the store.
    f.state.askDelete(published);
    // Asking about a recipe that is not the user's own leaves nothing to confirm.
    EXPECT_FALSE(f.state.hasRecipeToDelete());
    f.state.askDelete(own);
    EXPECT_EQ(f.state.deleteMessage(), QString::fromUtf8("Delete \u201CMy Kodak\u201D? This cannot be undone."));
    f.state.cancelDelete();
    EXPECT_FALSE(f.state.hasRecipeToDelete());
    EXPECT_TRUE(f.repo->deleted.empty());
    f.state.askDelete(own);
    f.state.confirmDelete();
    EXPECT_FALSE(f.state.hasRecipeToDelete());
    // Exactly one id: the cancelled request left no deletion behind.
    EXPECT_EQ(f.repo->deleted, (std::vector<Uuid>{recipeID(10)}));
    EXPECT_FALSE(f.state.isOwn(own));

    // Favourite and compare toggles reach the rows.
    RecipeListModel& model = *f.state.recipes();
    // The row is looked up once and reused, which relies on the toggles leaving this recipe in its
    // place.
    const int row = model.indexOf(published);
    EXPECT_FALSE(model.data(model.index(row), RecipeListModel::IsFavouriteRole).toBool());
    f.state.toggleFavourite(published);
    EXPECT_TRUE(model.data(model.index(row), RecipeListModel::IsFavouriteRole).toBool());
    f.state.toggleCompare(published);
    EXPECT_TRUE(model.data(model.index(row), RecipeListModel::IsInCompareRole).toBool());
    f.state.toggleCompare(published);
    EXPECT_FALSE(model.data(model.index(row), RecipeListModel::IsInCompareRole).toBool());
}

TEST(CompareStoreTest, LimitsAndWhichOperationsNotify) {
    ensureGuiApplication();
    CompareStore basket;
    QSignalSpy told(&basket, &CompareStore::recipesChanged);
    QSignalSpy warned(&basket, &CompareStore::recipesAboutToChange);
    // One operation, the ids expected in the basket afterwards, and how often each of the two
    // signals should fire during it. Adding B, C and D in one step expects 3.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<int> after;
        int notified;
    };
    Recipe a = fujiRecipe(1);
    Recipe renamed = a;
    renamed.name = "New name";
    // The steps share one basket and each starts from what the last one left, so their order
    // matters. The fifth recipe, for example, is refused at four and accepted only once B has been
    // removed.
    const std::vector<Step> steps = {
        {"add A", [&] { basket.add(a); }, {1}, 1},
        {"add A again", [&] { basket.add(a); }, {1}, 0},
        {"add renamed A: the stale copy stays", [&] { basket.add(renamed); }, {1}, 0},
        {"add B C D", [&] { basket.add(fujiRecipe(2)); basket.add(fujiRecipe(3)); basket.add(fujiRecipe(4)); }, {1, 2, 3, 4}, 3},
        {"fifth refused", [&] { basket.add(fujiRecipe(5)); }, {1, 2, 3, 4}, 0},
        {"remove B", [&] { basket.remove(recipeID(2)); }, {1, 3, 4}, 1},
        {"fifth appends now", [&] { basket.add(fujiRecipe(5)); }, {1, 3, 4, 5}, 1},
        {"remove unknown still tells", [&] { basket.remove(recipeID(99)); }, {1, 3, 4, 5}, 1},
        {"same list tells nothing", [&] { basket.setRecipes(basket.recipes()); }, {1, 3, 4, 5}, 0},
        {"reordered list tells", [&] { basket.setRecipes({fujiRecipe(3), a, fujiRecipe(4), fujiRecipe(5)}); }, {3, 1, 4, 5}, 1},
        {"remove all", [&] { basket.removeAll(); }, {}, 1},
        {"remove all when empty still tells", [&] { basket.removeAll(); }, {}, 1},
    };
    for (const auto& step : steps) {
        // Both spies are cleared so that the counts belong to this step alone.
        told.clear();
        warned.clear();
        step.run();
        std::vector<int> held;
        for (const Recipe& r : basket.recipes()) held.push_back(numberOf(r.id));
        EXPECT_EQ(held, step.after) << step.what;
        EXPECT_EQ(told.count(), step.notified) << step.what;
        // The warning before a change has to come exactly as often as the notice after it,
        // including for the removals that change nothing.
        EXPECT_EQ(warned.count(), step.notified) << step.what;
    }
    basket.add(a);
    basket.add(renamed);
    // The basket was empty after the last step. Adding the same id again keeps the first copy, so
    // the old name remains.
    EXPECT_EQ(basket.recipes().front().name, a.name);
    // The two adds left only one recipe, which is not enough to compare. A second id makes it
    // possible.
    EXPECT_FALSE(basket.canCompare());
    basket.add(fujiRecipe(2));
    EXPECT_TRUE(basket.canCompare());
}

} // namespace
} // namespace zarid
