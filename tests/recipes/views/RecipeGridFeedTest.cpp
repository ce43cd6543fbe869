// What feeds a recipe grid, over a real store: the rows' favourite, own and
// compare flags follow the store and the basket; the covers of the first 60
// recipes are warmed while the grid is on screen, and nothing is warmed off
// screen or for an empty grid.
#include <gtest/gtest.h>

#include <algorithm>

#include "recipes/views/RecipeGridFeed.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

RecipeSelection owned(std::vector<Recipe> recipes) {
    auto list = std::make_shared<const std::vector<Recipe>>(std::move(recipes));
    std::vector<const Recipe*> refs;
    for (const Recipe& r : *list) refs.push_back(&r);
    return RecipeSelection(std::move(refs), {list});
}

QVariant role(const RecipeListModel& model, int row, RecipeListModel::Role r) {
    return model.data(model.index(row), r);
}

TEST(RecipeGridFeed, RowsFollowTheStoreAndTheBasket) {
    ensureGuiApplication();
    StoreFixture fixture;
    fixture.repo->mine = {fujiRecipe(2, {}, "personal")};
    ASSERT_TRUE(fixture.load());
    CompareStore basket;
    RecipeGridFeed feed;
    feed.setStore(fixture.store.get());
    feed.setRecipes(owned({fujiRecipe(1), fujiRecipe(2, {}, "personal")}));
    const RecipeListModel& model = *feed.model();
    ASSERT_EQ(model.count(), 2);
    EXPECT_FALSE(role(model, 0, RecipeListModel::IsOwnRole).toBool());
    EXPECT_TRUE(role(model, 1, RecipeListModel::IsOwnRole).toBool());
    EXPECT_EQ(role(model, 1, RecipeListModel::VisibilityPillRole).toString(), "") << "pills only when asked";

    fixture.store->toggleFavourite(recipeID(1));
    EXPECT_TRUE(role(model, 0, RecipeListModel::IsFavouriteRole).toBool());
    basket.add(fujiRecipe(1));
    EXPECT_FALSE(role(model, 0, RecipeListModel::IsInCompareRole).toBool()) << "no basket given yet";
    feed.setCompareStore(&basket);
    EXPECT_TRUE(role(model, 0, RecipeListModel::IsInCompareRole).toBool());
    basket.remove(recipeID(1));
    EXPECT_FALSE(role(model, 0, RecipeListModel::IsInCompareRole).toBool());
    feed.setPillsShown(true);
    EXPECT_EQ(role(model, 1, RecipeListModel::VisibilityPillRole).toString(), "PRIVATE");
}

TEST(RecipeGridFeed, WarmsTheFirstSixtyCoversOnlyWhileOnScreen) {
    ensureGuiApplication();
    StoreFixture fixture;
    ASSERT_TRUE(fixture.load());
    std::vector<Recipe> many;
    for (int n = 1; n <= 75; ++n) many.push_back(fujiRecipe(n));
    RecipeGridFeed feed;
    feed.setStore(fixture.store.get());
    feed.setRecipes(owned(many));
    EXPECT_TRUE(feed.prefetchIDs().empty()) << "off screen";

    feed.setOnScreen(true);
    ASSERT_EQ(feed.prefetchIDs().size(), 60u);
    EXPECT_EQ(feed.prefetchIDs().front(), recipeID(1));
    EXPECT_EQ(feed.prefetchIDs().back(), recipeID(60));

    // A new order re-aims it at the new first sixty.
    std::reverse(many.begin(), many.end());
    feed.setRecipes(owned(many));
    EXPECT_EQ(feed.prefetchIDs().front(), recipeID(75));
    feed.setRecipes({});
    EXPECT_TRUE(feed.prefetchIDs().empty());
    feed.setRecipes(owned({fujiRecipe(5)}));
    EXPECT_EQ(feed.prefetchIDs(), std::vector<Uuid>{recipeID(5)});
    feed.setOnScreen(false);
    EXPECT_TRUE(feed.prefetchIDs().empty());
}

} // namespace
} // namespace zarid
