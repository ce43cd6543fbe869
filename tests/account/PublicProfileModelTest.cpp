// The public profile page's state without QML: the filter, search and sort
// of the recipe list, the profile section's and the recipe area's states with
// Retry, the own page read live from the profile service, and a change of
// user that resets the page and drops the previous user's late answers.
// Requests go to scripted fetchers answered by the tests.
#include <gtest/gtest.h>

#include <QPromise>

#include "AccountTestSupport.hpp"
#include "account/AccountSettingsModel.hpp"
#include "backend/services/ProfileService.hpp"
#include "recipes/views/PublicProfileModel.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;
using Section = PublicProfileModel::ProfileSection;
using Area = PublicProfileModel::RecipesArea;

namespace {

// Puts n, padded to twelve digits, into the last group, so userOf(2) ends in 000000000002. The
// parse result is dereferenced unchecked: n must not be negative, as a minus sign would stand
// where a digit belongs.
Uuid userOf(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}
QString idText(int n) { return QString::fromStdString(userOf(n).toString()); }

// Recipe ids start at 1000 + n, which keeps them apart from the small user numbers: recipe(65,
// ...) has the id userOf(1065).
Recipe recipe(int n, std::string name, std::int64_t favourites = 0, std::string film = "Classic Chrome") {
    return publishedRecipe(userOf(1000 + n), std::move(name), favourites, std::move(film));
}

// Without an imageControl the recipe has the brand but no settings at all. Its film name stays the
// default "Classic Chrome" either way, so only imageControl can make it black and white.
Recipe ricoh(int n, std::string name, std::optional<std::string> imageControl) {
    Recipe r = recipe(n, std::move(name));
    r.cameraBrand = "ricoh";
    if (imageControl) {
        RicohRecipeSettings s;
        s.imageControl = *imageControl;
        r.ricoh = s;
    }
    return r;
}

// Keeps the order, so one comparison checks both which recipes passed and how they were sorted.
std::vector<std::string> names(const std::vector<Recipe>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.name);
    return out;
}

Profile profileOf(int n, std::optional<std::string> displayName = "Ada Lovelace") {
    Profile p;
    p.id = userOf(n);
    p.username = "ada";
    p.displayName = std::move(displayName);
    return p;
}

// A request the model has made and the test has not yet ended. Holding the promise keeps the
// future open, since a QPromise destroyed unfinished cancels it; the test thus decides when and in
// what order requests end. `user` records whose data was asked for.
template <typename T>
struct Pending {
    Uuid user;
    std::shared_ptr<QPromise<T>> promise;
};

// Requests are recorded in the order made, so index 0 is the first load and a retry or a new user
// adds the next one. The profile and recipe lists count separately.
class PublicProfileModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }

    // Order matters here: the service is built from the offline client, and the model from the
    // auth object and the service. Members are destroyed in reverse, so the model goes before what
    // it was given.
    OfflineAuth offline;
    ProfileService profiles{*offline.client, false};
    // As the view models make it (no recipe store).
    PublicProfileModel model{{offline.auth.get(), &profiles, nullptr}};
    std::vector<Pending<Profile>> profileRequests;
    std::vector<Pending<std::vector<Recipe>>> recipeRequests;

    void SetUp() override { start(model); }
    // Scripted requests for `page`, then a live page: each new user id loads.
    void start(PublicProfileModel& page) {
        page.setProfileFetcher([this](Uuid user) {
            auto p = std::make_shared<QPromise<Profile>>();
            // Marks the future as running before the model receives it; the result comes later
            // through answer() or fail().
            p->start();
            profileRequests.push_back({user, p});
            return p->future();
        });
        page.setRecipeFetcher([this](Uuid user) {
            auto p = std::make_shared<QPromise<std::vector<Recipe>>>();
            p->start();
            recipeRequests.push_back({user, p});
            return p->future();
        });
        // Let the signed-out start reach the profile service first.
        QmlHarness::waitFor([] { return false; }, 50);
        // Comes after both fetchers are set, so a load started from here on is recorded in the
        // lists above.
        page.start();
    }

    // Hands the sign-in event straight to the auth object, with no request. signInAs(n) followed
    // by open(n) gives the own page.
    void signInAs(int n) {
        AuthSession s;
        s.user.id = userOf(n);
        s.expiresAt = 4e9;
        offline.auth->applyEventForTest(AuthChangeEvent::signedIn, s);
    }
    void open(int n) { model.setUserID(idText(n)); }
    // Ends a request with a value and runs the event loop, so the model has taken the value in by
    // the next check. `r` is not used after settle(), because a request made there could grow the
    // vector and move its elements. A promise can be ended only once.
    template <typename T, typename V>
    static void answer(Pending<T>& r, V value) {
        r.promise->addResult(std::move(value));
        r.promise->finish();
        settle();
    }
    // The exception's message reaches the page's error text: "Offline." becomes "Couldn't load
    // recipes. Offline."
    template <typename T>
    static void fail(Pending<T>& r, const char* message) {
        r.promise->setException(std::make_exception_ptr(std::runtime_error(message)));
        r.promise->finish();
        settle();
    }
    // Several passes, because the handler of one queued event may queue another.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

} // namespace

TEST(PublicProfileRules, FilterSearchAndSort) {
    // The list order is part of the test. Four recipes share 3 favourites and the two ricoh ones
    // have 0, so under mostPopular they must come out in the order written here.
    const std::vector<Recipe> repo = {
        recipe(1, "Kodachrome Dream", 9),
        recipe(2, "Acros Street", 3, "Acros+R"),
        recipe(3, "acros lower case sim", 3, "acros+r"), // not a monochrome name
        recipe(4, "Classic Neg", 3, "Classic Negative"),
        ricoh(5, "GR Monotone", "Hard Monotone"),
        ricoh(6, "GR without settings", std::nullopt),
        [] {
            // Has a monochrome film name under another brand, and is missing from the black and
            // white result: the film name alone does not decide.
            Recipe r = recipe(7, "Other Brand Acros", 1, "Acros");
            r.cameraBrand = "leica";
            return r;
        }(),
        recipe(8, "Two  Spaces", 3),
        recipe(9, "Émile", 2),
    };
    struct Case {
        const char* what;
        std::string search;
        bool bwOnly;
        RecipeSort sort;
        std::vector<std::string> expected;
    };
    // In the first case two of the nine pass: "Acros Street" by its film "Acros+R", and "GR
    // Monotone" by its image control. The ricoh recipe without settings is left out.
    const Case cases[] = {
        {"black and white only, by favourites",
         "",
         true,
         RecipeSort::mostPopular,
         {"Acros Street", "GR Monotone"}},
        {"search inside names, any case", "ACROS", false, RecipeSort::mostPopular,
         {"Acros Street", "acros lower case sim", "Other Brand Acros"}},
        {"spaces are searched as typed", "  ", false, RecipeSort::mostPopular, {"Two  Spaces"}},
        {"accents are not folded", "emile", false, RecipeSort::mostPopular, {}},
        {"an accented letter matches itself in the other case", "émi", false, RecipeSort::mostPopular, {"Émile"}},
        {"ties keep the repository's order",
         "",
         false,
         RecipeSort::mostPopular,
         {"Kodachrome Dream", "Acros Street", "acros lower case sim", "Classic Neg", "Two  Spaces", "Émile",
          "Other Brand Acros", "GR Monotone", "GR without settings"}},
        {"search and black and white together", "street", true, RecipeSort::nameAZ, {"Acros Street"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(PublicProfileModel::filteredRecipes(repo, c.search, c.bwOnly, c.sort)), c.expected) << c.what;

    // Name order and back: the favourites order returns, ties as the repository gave them.
    std::vector<Recipe> few = {recipe(1, "b", 1), recipe(2, "C", 5), recipe(3, "a", 1)};
    // Case is ignored: by plain character codes "C" would come before "a" and "b".
    EXPECT_EQ(names(PublicProfileModel::filteredRecipes(few, "", false, RecipeSort::nameAZ)),
              (std::vector<std::string>{"a", "b", "C"}));
    // "C" leads with 5 favourites. "b" and "a" tie at 1, and "b" comes first because it is first
    // in `few`; sorting on from the name order would have given "a" first.
    EXPECT_EQ(names(PublicProfileModel::filteredRecipes(few, "", false, RecipeSort::mostPopular)),
              (std::vector<std::string>{"C", "b", "a"}));
    EXPECT_EQ(few[0].name, "b"); // the loaded list itself never changes
}

TEST(PublicProfileRules, SortOptionsInCaseOrder) {
    QStringList labels, values;
    // Each option is a map with the label to show and the value that setSelectedSortName() takes.
    // Positions count too: the page's dropdown names its entries by index, so nameAZ is option 4.
    for (const QVariant& v : PublicProfileModel::sortOptions()) {
        labels << v.toMap()["label"].toString();
        values << v.toMap()["value"].toString();
    }
    EXPECT_EQ(labels, (QStringList{"Most popular", "Newest first", "Oldest first", "Recently updated",
                                   QString::fromUtf8("Name (A\u2013Z)")}));
    EXPECT_EQ(values, (QStringList{"mostPopular", "newest", "oldest", "recentlyUpdated", "nameAZ"}));
}

TEST_F(PublicProfileModelTest, AnotherUsersPageLoadsFailsAndRetries) {
    // Nobody is signed in, so user 2 is someone else. The checks follow without running the event
    // loop: open() itself sends both requests and enters both loading states.
    open(2);
    EXPECT_FALSE(model.isOwnProfile());
    EXPECT_EQ(model.profileSection(), Section::Loading);
    EXPECT_EQ(model.recipesArea(), Area::RecipesLoading);
    ASSERT_EQ(profileRequests.size(), 1u);
    ASSERT_EQ(recipeRequests.size(), 1u);
    EXPECT_EQ(profileRequests[0].user, userOf(2));
    EXPECT_EQ(recipeRequests[0].user, userOf(2));

    fail(profileRequests[0], "The network connection was lost.");
    EXPECT_EQ(model.profileSection(), Section::Failed);
    EXPECT_EQ(model.profileError(), "Couldn't load this profile. The network connection was lost.");
    EXPECT_EQ(model.recipesArea(), Area::RecipesLoading); // the recipes load on their own

    // An empty list is still a loaded one, which separates "nothing published" from "failed to
    // load".
    answer(recipeRequests[0], std::vector<Recipe>{});
    EXPECT_EQ(model.recipesArea(), Area::NoRecipes);
    EXPECT_EQ(model.recipesMessage(), "No published recipes yet.");
    EXPECT_TRUE(model.hasLoadedRecipes());
    EXPECT_EQ(model.recipeCount(), 0); // the stats card shows 0

    // The retry clears the error and shows loading at once, before any answer. It adds a second
    // request, while the failed one stays at index 0.
    model.retryProfile();
    EXPECT_EQ(model.profileSection(), Section::Loading);
    EXPECT_TRUE(model.profileError().isEmpty());
    ASSERT_EQ(profileRequests.size(), 2u);
    answer(profileRequests[1], profileOf(2));
    EXPECT_EQ(model.profileSection(), Section::Content);
    EXPECT_EQ(model.displayName(), "Ada Lovelace");
    EXPECT_EQ(model.headerAccessibleName(), "Profile: Ada Lovelace, @ada");
}

// A profile that never chose a username has no "@" handle to read out.
TEST_F(PublicProfileModelTest, AProfileWithoutAUsernameIsReadWithoutAHandle) {
    open(2);
    Profile p = profileOf(2);
    // The name is then read without the ", @ada" part, so no bare "@" is left behind.
    p.username.clear();
    answer(profileRequests[0], p);
    EXPECT_EQ(model.username(), "");
    EXPECT_EQ(model.headerAccessibleName(), "Profile: Ada Lovelace");
}

TEST_F(PublicProfileModelTest, RecipeFailureThenRetryShowsTheGridAndStats) {
    open(2);
    answer(profileRequests[0], profileOf(2));
    fail(recipeRequests[0], "Offline.");
    EXPECT_EQ(model.recipesArea(), Area::RecipesFailed);
    EXPECT_EQ(model.recipesError(), "Couldn't load recipes. Offline.");
    EXPECT_FALSE(model.hasLoadedRecipes()); // no stats card

    model.loadRecipes(false); // not forced: still asks, nothing was loaded
    ASSERT_EQ(recipeRequests.size(), 2u);
    answer(recipeRequests[1], std::vector<Recipe>{recipe(1, "Kodachrome", 4), recipe(2, "Velvia", 7)});
    EXPECT_EQ(model.recipesArea(), Area::Grid);
    EXPECT_EQ(model.recipeCount(), 2);
    ASSERT_EQ(model.recipeGrid()->count(), 2);
    // The default order is by favourites, so Velvia with 7 comes before Kodachrome with 4, the
    // reverse of the answer.
    EXPECT_EQ(model.recipeGrid()->recipeAt(0).name(), "Velvia");

    model.loadRecipes(false); // loaded: skipped
    EXPECT_EQ(recipeRequests.size(), 2u);
    model.retryRecipes(); // forced: asks again and hides the grid meanwhile
    EXPECT_EQ(recipeRequests.size(), 3u);
    EXPECT_EQ(model.recipesArea(), Area::RecipesLoading);
    // The area follows the latest request, while hasLoadedRecipes() and the count follow the last
    // list that arrived. After this failure they therefore disagree on purpose: an error in the
    // area, and still 2 recipes counted.
    fail(recipeRequests[2], "Offline.");
    EXPECT_EQ(model.recipesArea(), Area::RecipesFailed);
    EXPECT_TRUE(model.hasLoadedRecipes()); // the earlier list and its count stay
    EXPECT_EQ(model.recipeCount(), 2);
}

TEST_F(PublicProfileModelTest, FilterStatesAndTheEmptyTexts) {
    // The signed-in user and the page's user are the same, which selects the wording of the empty
    // text at the end.
    signInAs(1);
    open(1);
    answer(recipeRequests[0], std::vector<Recipe>{recipe(1, "Kodachrome", 4)});
    EXPECT_EQ(model.recipesArea(), Area::Grid);
    // The filters work on the list already loaded. Nothing new is requested, which is why the
    // retry further down is request 1.
    model.setSearchText("velvia");
    EXPECT_EQ(model.recipesArea(), Area::NoMatches);
    EXPECT_EQ(model.recipesMessage(), "No recipes match your filters.");
    EXPECT_EQ(model.recipeGrid()->count(), 0);
    model.setSearchText("");
    model.setBwOnly(true);
    // The one recipe has the film "Classic Chrome", so the black and white filter hides it.
    EXPECT_EQ(model.recipesArea(), Area::NoMatches);
    model.setBwOnly(false);
    model.setSelectedSortName("nameAZ");
    EXPECT_EQ(model.selectedSort(), RecipeSort::nameAZ);
    EXPECT_EQ(model.selectedSortLabel(), QString::fromUtf8("Name (A\u2013Z)"));
    model.setSelectedSortName("bogus"); // not an order: ignored
    EXPECT_EQ(model.selectedSort(), RecipeSort::nameAZ);

    // No recipes: the own page speaks to the user, whatever the filters say.
    model.setBwOnly(true);
    model.retryRecipes();
    answer(recipeRequests[1], std::vector<Recipe>{});
    // The black and white filter is still on, yet the area is NoRecipes, not NoMatches: an empty
    // list is decided before the filters are considered.
    EXPECT_EQ(model.recipesArea(), Area::NoRecipes);
    EXPECT_EQ(model.recipesMessage(), "You haven't published any recipes yet.");
}

TEST_F(PublicProfileModelTest, OwnPageReadsTheProfileServiceLive) {
    signInAs(1);
    // Set before the page opens, so the page has its content straight away.
    profiles.setCurrentProfileForTest(profileOf(1));
    open(1);
    EXPECT_TRUE(model.isOwnProfile());
    EXPECT_TRUE(profileRequests.empty()); // no request for the own profile
    EXPECT_EQ(model.profileSection(), Section::Content);
    EXPECT_FALSE(model.isLoadingProfile());
    EXPECT_EQ(model.displayName(), "Ada Lovelace");

    Profile saved = profileOf(1, "Ada L.");
    // No event loop runs between this and the next check: the page shows the service's new profile
    // at once.
    profiles.setCurrentProfileForTest(saved);
    EXPECT_EQ(model.displayName(), "Ada L.");

    // Without a profile in the service: the fallback, whose Retry asks by id.
    profiles.setCurrentProfileForTest(std::nullopt);
    EXPECT_EQ(model.profileSection(), Section::OwnFallback);
    model.retryProfile();
    // On the own page a retry is what leads to a profile request; opening it did not, so this is
    // request 0.
    EXPECT_EQ(model.profileSection(), Section::Loading);
    ASSERT_EQ(profileRequests.size(), 1u);
    EXPECT_EQ(profileRequests[0].user, userOf(1));
    fail(profileRequests[0], "Offline.");
    EXPECT_EQ(model.profileError(), "Couldn't load your profile. Offline.");
    model.retryProfile();
    answer(profileRequests[1], profileOf(1, "From the request"));
    // The service still has no profile here, so the fetched one fills the page.
    EXPECT_EQ(model.profileSection(), Section::Content);
    EXPECT_EQ(model.displayName(), "From the request");

    // Signing out makes it another user's page.
    offline.auth->applyEventForTest(AuthChangeEvent::signedOut, std::nullopt);
    // The page's user id is unchanged; only the signed-in user is gone.
    EXPECT_FALSE(model.isOwnProfile());
}

TEST_F(PublicProfileModelTest, ProfileColumnContents) {
    struct Case {
        const char* what;
        std::optional<std::string> displayName;
        std::optional<std::string> bio;
        std::vector<std::string> links;
        bool hasAbout;
        QString shownName;
        int chips;
    };
    // A bio counts from its first character, even a space, and links alone are enough for the
    // about part. "User" replaces a missing or empty display name, but a name of two spaces is
    // shown as it is.
    const Case cases[] = {
        {"no display name", std::nullopt, std::nullopt, {}, false, "User", 0},
        {"empty display name", "", std::nullopt, {}, false, "User", 0},
        {"spaces-only bio counts", "  ", "   ", {}, true, "  ", 0},
        {"links only", "Ada", std::nullopt, {"instagram.com/ada", "https://ada.dev"}, true, "Ada", 2},
        {"empty bio, no links", "Ada", "", {}, false, "Ada", 0},
    };
    // Each case gets a user id of its own, from 10 upwards, because opening a new id is what
    // resets the page and sends the request that back() then answers.
    int n = 10;
    for (const auto& c : cases) {
        Profile p = profileOf(n, c.displayName);
        p.bio = c.bio;
        // Without links the field stays unset, rather than holding an empty list.
        if (!c.links.empty()) p.socialLinks = SocialLinks{c.links};
        open(n);
        answer(profileRequests.back(), p);
        EXPECT_EQ(model.hasAbout(), c.hasAbout) << c.what;
        EXPECT_EQ(model.displayName(), c.shownName) << c.what;
        EXPECT_EQ(model.linkChips().size(), c.chips) << c.what;
        ++n;
    }
}

TEST_F(PublicProfileModelTest, CameraPills) {
    Profile p = profileOf(2);
    p.cameras = {"fujifilm-x100v", "no-such-camera", "ricoh-gr-iii"};
    p.cameraColors = {{"fujifilm-x100v", "silver"}};
    open(2);
    answer(profileRequests[0], p);
    const QVariantList pills = model.cameraPills();
    // Three ids give two pills: the unknown camera is left out and the others keep the profile's
    // order. The x100v has a stored colour, and the GR, having none, gets "black".
    ASSERT_EQ(pills.size(), 2);
    EXPECT_EQ(pills[0].toMap()["id"].toString(), "fujifilm-x100v");
    EXPECT_EQ(pills[0].toMap()["bodyColor"].toString(), "silver");
    EXPECT_EQ(pills[1].toMap()["id"].toString(), "ricoh-gr-iii");
    EXPECT_EQ(pills[1].toMap()["bodyColor"].toString(), "black");

    // When no id is known the list is empty, with no placeholder. A second user is opened because
    // that sends a fresh request.
    p.cameras = {"no-such-camera"};
    open(3);
    answer(profileRequests[1], p);
    EXPECT_TRUE(model.cameraPills().isEmpty());
}

TEST_F(PublicProfileModelTest, ChangingUserResetsThePageAndDropsLateAnswers) {
    open(2);
    answer(profileRequests[0], profileOf(2));
    answer(recipeRequests[0], std::vector<Recipe>{recipe(1, "Velvia")});
    // Moves each filter away from its default, so the checks after the change of user can tell a
    // reset from a value that was never set.
    model.setSearchText("vel");
    model.setBwOnly(true);
    model.setSelectedSort(RecipeSort::oldest);
    model.setShowFilters(true);
    model.retryProfile(); // still running when the user changes
    model.retryRecipes();

    // The reset and the new requests happen inside this call. Index 0 is user 2's first load,
    // index 1 the retries still open, and index 2 user 3's load.
    model.setUserID(idText(3));
    EXPECT_EQ(model.searchText(), "");
    EXPECT_FALSE(model.bwOnly());
    EXPECT_EQ(model.selectedSort(), RecipeSort::mostPopular);
    EXPECT_FALSE(model.showFilters());
    EXPECT_EQ(model.profileSection(), Section::Loading);
    EXPECT_EQ(model.recipesArea(), Area::RecipesLoading);
    EXPECT_FALSE(model.hasLoadedRecipes());
    ASSERT_EQ(profileRequests.size(), 3u);
    EXPECT_EQ(profileRequests[2].user, userOf(3));

    // The previous user's late answers write nothing.
    answer(profileRequests[1], profileOf(2, "Previous"));
    answer(recipeRequests[1], std::vector<Recipe>{recipe(2, "Previous recipe")});
    // Had the late answers been accepted, the page would show "Previous" and a grid. It still
    // waits for user 3.
    EXPECT_EQ(model.profileSection(), Section::Loading);
    EXPECT_EQ(model.recipesArea(), Area::RecipesLoading);
    fail(profileRequests[2], "Offline.");
    EXPECT_EQ(model.profileError(), "Couldn't load this profile. Offline.");
    // Dropping the old answers does not block the new user's: this list arrives and is counted.
    answer(recipeRequests[2], std::vector<Recipe>{recipe(3, "Acros", 0, "Acros")});
    EXPECT_EQ(model.recipeCount(), 1);
}

// The page feeds the browser's grid: its rows follow the store's favourites,
// and while the grid shows, the covers of its first 60 cards are warmed, in
// the order shown; a list that matches nothing warms nothing.
TEST_F(PublicProfileModelTest, TheGridFollowsTheStoreAndWarmsTheFirstSixtyCovers) {
    // Declared before the page, so it outlives the page that is given its pointer.
    StoreFixture store;
    ASSERT_TRUE(store.load());
    // A page over the store, in place of the fixture's.
    PublicProfileModel page({offline.auth.get(), &profiles, store.store.get()});
    // The fixture's vectors record this page's requests too, hence back() for the one it has just
    // made.
    start(page);
    page.setUserID(idText(2));
    std::vector<Recipe> many;
    // Recipe n has n favourites, so the list arrives in the reverse of the order shown. Recipe 65
    // comes first, with the id userOf(1065), and the sixty warmed covers are those of recipes 65
    // down to 6.
    for (int n = 1; n <= 65; ++n) many.push_back(recipe(n, "Recipe " + std::to_string(n), n));
    answer(recipeRequests.back(), many);
    ASSERT_EQ(page.recipeGrid()->count(), 65);
    ASSERT_EQ(page.gridFeed().prefetchIDs().size(), 60u);
    EXPECT_EQ(page.gridFeed().prefetchIDs().front(), userOf(1065)) << "most favourited first";

    const RecipeListModel& grid = *page.recipeGrid();
    // Row 0 is recipe 65, the one toggled below: once through the store and once through the page,
    // each time read back from the same row.
    EXPECT_FALSE(grid.data(grid.index(0), RecipeListModel::IsFavouriteRole).toBool());
    store.store->toggleFavourite(userOf(1065));
    EXPECT_TRUE(grid.data(grid.index(0), RecipeListModel::IsFavouriteRole).toBool());
    // The card's heart goes through the page to the same store.
    page.toggleFavourite(uuidText(userOf(1065)));
    EXPECT_FALSE(grid.data(grid.index(0), RecipeListModel::IsFavouriteRole).toBool());

    page.setSearchText("nothing like it");
    EXPECT_EQ(page.recipeGrid()->count(), 0);
    EXPECT_TRUE(page.gridFeed().prefetchIDs().empty());
}

TEST_F(PublicProfileModelTest, SelectingAndOpening) {
    open(2);
    answer(recipeRequests[0], std::vector<Recipe>{recipe(1, "Velvia")});
    std::vector<RecipeValue> chosen;
    QObject::connect(&model, &PublicProfileModel::recipeSelected, [&](const RecipeValue& r) { chosen.push_back(r); });
    // recipe(1, ...) has the id userOf(1001). The second call names an id that is not in the list
    // and emits nothing, so one recipe is chosen in total.
    model.selectRecipe(QString::fromStdString(userOf(1001).toString()));
    model.selectRecipe("not-loaded");
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].recipe(), *model.recipe(chosen[0].id())); // the page's own copy

    std::vector<QUrl> opened;
    // The opener is static, shared by the whole process, and here it records links instead of
    // opening them.
    AccountSettingsModel::setLinkOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    EXPECT_TRUE(model.openLink(QUrl("https://ada.dev")));
    // These schemes are turned down before the opener is called, so it has recorded just the https
    // link at the end.
    EXPECT_FALSE(model.openLink(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(model.openLink(QUrl("javascript:alert(1)")));
    // Needed before the test ends: the opener holds a reference to the local `opened`, and a later
    // test would call into a vector that is gone.
    AccountSettingsModel::setLinkOpener({});
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(PublicProfileModelTest, AnIdThatIsNoUserAsksNothing) {
    // Gives the page a user with both requests open, so the counts below show that the bad id
    // added none and the states show that loading has ended.
    open(2);
    model.setUserID("not a uuid");
    EXPECT_EQ(profileRequests.size(), 1u);
    EXPECT_EQ(recipeRequests.size(), 1u);
    EXPECT_EQ(model.profileSection(), Section::Empty);
    EXPECT_EQ(model.recipesArea(), Area::NoRecipes);
}
