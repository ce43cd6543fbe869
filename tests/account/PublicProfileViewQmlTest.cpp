// The public profile page in the QML harness (any warning fails), driven by
// real clicks and keys over scripted requests: the profile column's cards,
// the filter card with its sort and black-and-white switch, the search field
// and its clear button, choosing a card, and both Retry buttons.
#include <gtest/gtest.h>

#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "AccountTestSupport.hpp"
#include "backend/services/ProfileService.hpp"
#include "recipes/views/PublicProfileModel.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

const char* kUser = "00000000-0000-4000-8000-000000000002";

// Takes the id as text because a card's object name contains it, which is how the test finds the
// card to click. The parse result is used unchecked, so the id must be a valid UUID.
Recipe recipe(const char* id, std::string name, std::int64_t favourites, std::string film) {
    return publishedRecipe(*Uuid::parse(id), std::move(name), favourites, std::move(film));
}

// The members' order carries their lifetimes: `root` is declared after the harness and the page,
// so the view is destroyed first, while the model it is bound to still exists.
class PublicProfileViewQml : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpViewTests(); }
    OfflineAuth offline;
    ProfileService profiles{*offline.client, false};
    AccountHarness harness;
    PublicProfileModel page{{offline.auth.get(), &profiles, nullptr}}; // as the application makes it
    std::unique_ptr<QQuickItem> root;
    PublicProfileModel* model = nullptr;
    std::vector<std::shared_ptr<QPromise<Profile>>> profileRequests;
    std::vector<std::shared_ptr<QPromise<std::vector<Recipe>>>> recipeRequests;

    void SetUp() override {
        // The condition is never true, so this just runs the event loop for the given time before
        // the page starts.
        QmlHarness::waitFor([] { return false; }, 50);
        page.start();
        // `chosen` lives on the root item and gathers the ids from recipeSelected, so the test can
        // read them back as a property.
        root = harness.item(R"(
PublicProfileView {
    width: 1100; height: 760
    property var chosen: []
    onRecipeSelected: (recipe) => chosen = chosen.concat([recipe.id])
})",
                            {{"model", QVariant::fromValue<QObject*>(&page)}});
        ASSERT_NE(root, nullptr);
        // The same object as `page`, read back through the view: this fails if the view did not
        // take the model it was given.
        model = root->property("model").value<PublicProfileModel*>();
        ASSERT_NE(model, nullptr);
        // The user id is ignored here, as these tests stay on one user; requests are told apart by
        // their index.
        model->setProfileFetcher([this](Uuid) {
            profileRequests.push_back(std::make_shared<QPromise<Profile>>());
            profileRequests.back()->start();
            return profileRequests.back()->future();
        });
        model->setRecipeFetcher([this](Uuid) {
            recipeRequests.push_back(std::make_shared<QPromise<std::vector<Recipe>>>());
            recipeRequests.back()->start();
            return recipeRequests.back()->future();
        });
        harness.render(root.get(), QSize(1100, 760));
        // Must come last: the user id starts both loads, so the fetchers have to be in place. Each
        // test therefore begins with one open request of each kind.
        model->setUserID(kUser);
    }
    void TearDown() override {
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
    }
    // Searches the whole window by default, so items placed beside the page, such as a popover's
    // options, are found as well. A missing item is reported and returned as null, which most
    // callers use directly, so the name must exist by then.
    QQuickItem* find(const char* name, QQuickItem* in = nullptr) {
        QQuickItem* item = findItem(in ? in : root->window()->contentItem(), name);
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // False also when a parent is hidden. The item itself has to exist even while it is not shown.
    bool shown(const char* name) { return find(name)->isVisible(); }
    // Renders a frame first, so the layouts have placed what changed.
    void click(QQuickItem* item) {
        harness.render(root.get(), QSize(1100, 760));
        // The centre is worked out after the frame, so the click lands where the item is now and
        // not where it was before the last change.
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(item));
        QCoreApplication::processEvents();
    }
    void click(const char* name) { click(find(name)); }
    // Runs the event loop before returning, so the bindings show the new state at the next check.
    template <typename T, typename V>
    static void answer(const std::shared_ptr<QPromise<T>>& p, V value) {
        p->addResult(std::move(value));
        p->finish();
        settle();
    }
    template <typename T>
    static void fail(const std::shared_ptr<QPromise<T>>& p) {
        p->setException(std::make_exception_ptr(std::runtime_error("Offline.")));
        p->finish();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Reads the grid's own count instead of counting card items.
    int cardCount() { return find("recipeGrid")->property("count").toInt(); }
};

} // namespace

TEST_F(PublicProfileViewQml, ColumnCardsFiltersSearchAndChoosing) {
    EXPECT_TRUE(shown("profileSpinner"));
    EXPECT_TRUE(shown("recipesSpinner"));
    ASSERT_EQ(profileRequests.size(), 1u);
    Profile p;
    p.id = *Uuid::parse(kUser);
    p.username = "ada_l";
    p.displayName = "Ada Lovelace";
    p.bio = "Street, mostly.";
    p.socialLinks = SocialLinks{{"instagram.com/ada"}};
    p.cameras = {"fujifilm-x100v"};
    answer(profileRequests[0], p);
    // Only the middle recipe has a black and white film, so the switch takes the grid from 3 cards
    // to 1. Its 9 favourites also put it first.
    answer(recipeRequests[0], std::vector<Recipe>{recipe("00000000-0000-4000-8000-000000000101", "Velvia Pop", 5, "Velvia"),
                                                 recipe("00000000-0000-4000-8000-000000000102", "Acros Night", 9, "Acros"),
                                                 recipe("00000000-0000-4000-8000-000000000103", "Classic", 1,
                                                        "Classic Chrome")});
    EXPECT_FALSE(shown("profileSpinner"));
    EXPECT_TRUE(shown("profileHeader"));
    EXPECT_EQ(find("username")->property("text").toString(), "@ada_l");
    EXPECT_TRUE(shown("aboutCard"));
    EXPECT_TRUE(shown("linkButton_0"));
    EXPECT_TRUE(shown("camerasCard"));
    EXPECT_TRUE(shown("statsCard"));
    EXPECT_EQ(find("recipeCount")->property("text").toString(), "3");
    EXPECT_TRUE(shown("recipeGrid"));
    EXPECT_EQ(cardCount(), 3);

    // The filter panel opens with its chevron turned; the switch keeps only black and white.
    EXPECT_FALSE(shown("filtersPanel"));
    // Closed, the card is just the height of its button row; once open it must be over 100.
    EXPECT_EQ(find("filtersCard")->height(), 32);
    click("filtersButton");
    EXPECT_EQ(find("filtersChevron")->property("direction").toString(), "up");
    EXPECT_TRUE(model->showFilters());
    // The panel slides open in 0.15 s; the search field stays in the window.
    // Its switch is clipped away until the slide ends (on a busy machine the
    // slide's frames come late, so only its end is waited for, not a height).
    ASSERT_TRUE(QmlHarness::waitFor([&] {
        // The panel slides inside its parent, whose height is what grows. The slide is over when
        // the parent has the panel's full height and the card has its own full height, and only
        // then can the switch be clicked.
        QQuickItem* card = find("filtersCard");
        QQuickItem* panel = find("filtersPanel");
        return panel->parentItem()->height() == panel->implicitHeight() && card->height() == card->implicitHeight();
    }, 10000));
    EXPECT_GT(find("filtersCard")->height(), 100);
    EXPECT_TRUE(shown("filtersPanel"));
    // Takes the point 32 below the field's top and maps it to the window: it must stay at least 20
    // above the bottom edge at 760, even with the panel open.
    EXPECT_LE(find("searchField")->mapToScene(QPointF(0, 32)).y(), 760 - 20);
    click("bwToggle");
    EXPECT_TRUE(model->bwOnly());
    EXPECT_EQ(cardCount(), 1);
    click("bwToggle");
    EXPECT_EQ(cardCount(), 3);

    // Sort by name through the dropdown's popover.
    click("sortDropdown");
    QQuickItem* option = nullptr;
    QmlHarness::waitFor([&] {
        // Options are numbered from 0 in the order of sortOptions(), so option4 is the name order.
        // The search starts at the window's content, and a width above 0 is awaited so that the
        // option has a centre to click.
        option = findItem(root->window()->contentItem(), "option4");
        return option && option->isVisible() && option->width() > 0;
    });
    ASSERT_NE(option, nullptr);
    click(option);
    EXPECT_EQ(model->selectedSort(), RecipeSort::nameAZ);
    EXPECT_EQ(model->recipeGrid()->recipeAt(0).name(), "Acros Night");

    // Search, nothing matching, then the clear button brings the list back.
    EXPECT_FALSE(shown("clearSearch"));
    // The click gives the field the keyboard focus; without it the typed keys would not reach the
    // field.
    click("searchInput");
    typeText(root->window(), "zzz");
    EXPECT_EQ(model->searchText(), "zzz");
    EXPECT_TRUE(shown("recipesMessage"));
    EXPECT_EQ(find("recipesMessage")->property("text").toString(), "No recipes match your filters.");
    EXPECT_TRUE(shown("clearSearch"));
    click("clearSearch");
    EXPECT_EQ(model->searchText(), "");
    EXPECT_FALSE(shown("clearSearch"));
    EXPECT_EQ(cardCount(), 3);

    // A card hands its recipe on.
    QQuickItem* card = nullptr;
    QmlHarness::waitFor([&] {
        card = findItem(root.get(), "recipeCard_00000000-0000-4000-8000-000000000102");
        // Looked up afresh on each try. A hidden card counts as none, so the check after the wait
        // fails on null instead of clicking something that is not on screen.
        card = card && card->isVisible() ? card : nullptr;
        return card && card->width() > 0;
    });
    ASSERT_NE(card, nullptr);
    click(card);
    const QStringList chosen = root->property("chosen").toStringList();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], "00000000-0000-4000-8000-000000000102");
}

TEST_F(PublicProfileViewQml, BothRetriesAskAgain) {
    fail(profileRequests[0]);
    fail(recipeRequests[0]);
    EXPECT_TRUE(shown("profileError"));
    EXPECT_TRUE(shown("recipesError"));
    EXPECT_FALSE(shown("statsCard"));
    // Both error messages contain a button of this name, so the search starts inside the one that
    // is meant.
    click(find("retryButton", find("profileError")));
    EXPECT_EQ(profileRequests.size(), 2u);
    EXPECT_TRUE(shown("profileSpinner"));
    click(find("retryButton", find("recipesError")));
    EXPECT_EQ(recipeRequests.size(), 2u);
    EXPECT_TRUE(shown("recipesSpinner"));
    answer(recipeRequests[1], std::vector<Recipe>{});
    EXPECT_EQ(find("recipesMessage")->property("text").toString(), "No published recipes yet.");
    // The recipes have arrived, but this card also waits for the profile.
    EXPECT_FALSE(shown("statsCard")); // the profile is still loading
    Profile p;
    p.id = *Uuid::parse(kUser);
    // A profile with nothing but an id is enough to show the card, and the empty recipe list is
    // counted as 0.
    answer(profileRequests[1], p);
    EXPECT_TRUE(shown("statsCard"));
    EXPECT_EQ(find("recipeCount")->property("text").toString(), "0");
}
