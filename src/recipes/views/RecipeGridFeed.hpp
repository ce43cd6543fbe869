#pragma once
// What a grid of recipe cards is fed: its recipes as a keyed list model
// (RecipeListModel) whose rows also say whether each recipe is a favourite,
// the user's own, in the comparison basket, which visibility pill it shows
// and the author avatar resolved for the signed-in user; and, while the
// grid is on screen, the photo cache kept warm for the covers of its first
// kPrefetchWindow cards. It follows the store's favourites and own recipes,
// the basket (when the grid has one) and the profile by itself; the owner
// hands it the recipes. The recipe browser and the public profile page each
// feed their RecipeGrid with one.
#include <QFuture>
#include <QObject>
#include <QPointer>

#include <vector>

#include "backend/services/CurrentProfileSource.hpp"
#include "recipes/RecipeListing.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/CompareStore.hpp"
#include "recipes/views/RecipeListModel.hpp"

namespace zarid {

class RecipeGridFeed : public QObject {
    Q_OBJECT

public:
    static constexpr int kPrefetchWindow = 60;

    explicit RecipeGridFeed(QObject* parent = nullptr);
    ~RecipeGridFeed() override;

    RecipeListModel* model() const { return list_; }
    RecipeStore* store() const { return store_; }
    void setStore(RecipeStore* store);
    void setProfileSource(CurrentProfileSource* source);
    // The basket the cards toggle; none: no card is in compare.
    void setCompareStore(CompareStore* basket);
    // Own recipes show their visibility pill (the browser's My Recipes).
    void setPillsShown(bool shown);

    // Applies the list to the model (as a diff) and re-aims the prefetch.
    void setRecipes(RecipeSelection recipes);
    // The prefetch runs only while the grid is on screen and has recipes.
    void setOnScreen(bool onScreen);
    bool isOnScreen() const { return onScreen_; }
    // The ids whose covers the running prefetch warms, in order (tests).
    const std::vector<Uuid>& prefetchIDs() const { return prefetchIDs_; }

private:
    void refreshContext();
    void restartPrefetch();

    RecipeListModel* list_ = nullptr;
    QPointer<RecipeStore> store_;
    QPointer<CurrentProfileSource> profiles_;
    QPointer<CompareStore> basket_;
    bool pillsShown_ = false;
    bool onScreen_ = false;
    std::vector<Uuid> prefetchIDs_;
    QFuture<void> prefetch_;
};

} // namespace zarid
