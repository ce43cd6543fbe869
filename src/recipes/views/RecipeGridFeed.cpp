/*
 * Gathers state from the store, profile source and basket into one context for the list model, and
 * runs a cancellable photo prefetch beside it. Each source's change signals lead to
 * refreshContext, which rebuilds the context from scratch. Changes to the recipes, the store or
 * the on-screen flag go through restartPrefetch, which decides whether to keep, cancel or replace
 * the running prefetch.
 */
#include "recipes/views/RecipeGridFeed.hpp"

#include <algorithm>

#include "recipes/services/RecipePhotoPrefetch.hpp"
#include "recipes/views/ViewPhotoCache.hpp"

namespace zarid {

RecipeGridFeed::RecipeGridFeed(QObject* parent) : QObject(parent), list_(new RecipeListModel(this)) {
    refreshContext();
}

// Destroying a QFuture does not cancel its work, so this has to be asked for.
RecipeGridFeed::~RecipeGridFeed() { prefetch_.cancel(); }

void RecipeGridFeed::setStore(RecipeStore* store) {
    if (store == store_) return;
    // Without this, the old store's signals would go on triggering refreshes here.
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    if (store_) {
        connect(store_, &RecipeStore::favouriteIDsChanged, this, &RecipeGridFeed::refreshContext);
        connect(store_, &RecipeStore::customRecipesChanged, this, &RecipeGridFeed::refreshContext);
    }
    refreshContext();
    restartPrefetch();
}

void RecipeGridFeed::setProfileSource(CurrentProfileSource* source) {
    if (source == profiles_) return;
    if (profiles_) disconnect(profiles_, nullptr, this, nullptr);
    profiles_ = source;
    if (profiles_)
        connect(profiles_, &CurrentProfileSource::currentProfileChanged, this, &RecipeGridFeed::refreshContext);
    refreshContext();
}

void RecipeGridFeed::setCompareStore(CompareStore* basket) {
    if (basket == basket_) return;
    if (basket_) disconnect(basket_, nullptr, this, nullptr);
    basket_ = basket;
    if (basket_) connect(basket_, &CompareStore::recipesChanged, this, &RecipeGridFeed::refreshContext);
    refreshContext();
}

void RecipeGridFeed::setPillsShown(bool shown) {
    if (shown == pillsShown_) return;
    pillsShown_ = shown;
    refreshContext();
}

void RecipeGridFeed::setRecipes(RecipeSelection recipes) {
    // The model must have the new list first, because restartPrefetch reads the ids from it.
    list_->setRecipes(std::move(recipes));
    restartPrefetch();
}

void RecipeGridFeed::setOnScreen(bool onScreen) {
    if (onScreen == onScreen_) return;
    onScreen_ = onScreen;
    restartPrefetch();
}

void RecipeGridFeed::refreshContext() {
    RecipeListModel::Context context;
    if (store_) {
        context.favouriteIDs = store_->favouriteIDs();
        // Own recipes are recognised by id, taken from the store's custom recipes.
        for (const Recipe& r : store_->customRecipes()) context.ownIDs.insert(r.id);
    }
    if (basket_)
        for (const Recipe& r : basket_->recipes()) context.compareIDs.push_back(r.id);
    context.pillsShown = pillsShown_;
    if (profiles_) context.profile = profiles_->currentProfile();
    list_->setContext(std::move(context));
}

void RecipeGridFeed::restartPrefetch() {
    if (!onScreen_ || !store_ || list_->count() == 0) {
        prefetch_.cancel();
        prefetchIDs_.clear();
        return;
    }
    std::vector<Uuid> ids;
    std::vector<Recipe> first;
    const int n = std::min(list_->count(), kPrefetchWindow);
    for (int i = 0; i < n; ++i) {
        const Recipe& r = *list_->at(i);
        ids.push_back(r.id);
        first.push_back(r);
    }
    // Changes beyond the window leave the ids equal, so with 200 recipes a change at the 61st card
    // does not disturb the prefetch. A finished future is still valid and not cancelled, so a
    // completed window is not fetched again.
    if (ids == prefetchIDs_ && prefetch_.isValid() && !prefetch_.isCanceled()) return;
    prefetch_.cancel();
    prefetchIDs_ = std::move(ids);
    prefetch_ = prefetchRecipePhotos(first, kPrefetchWindow, *store_, &viewPhotoCache());
}

} // namespace zarid
