/*
 * Keeps one recipe's photo list and turns it into the address of a single resized photo. A new
 * recipe id or a version change in the store starts a load, and its answer replaces the list if it
 * is still wanted. Size and index changes start no load, since the address is computed from the
 * held list on each read.
 */
#include "recipes/views/RecipeCoverLoader.hpp"

#include <QQmlEngine>

#include <algorithm>

#include "recipes/services/StoreOutcome.hpp"
#include "recipes/views/ViewPhotoCache.hpp"

namespace zarid {

RecipeCoverLoader::RecipeCoverLoader(RecipeStore* store, QObject* parent) : QObject(parent), store_(store) {
    if (store_) connect(store_, &RecipeStore::photoListVersionChanged, this, &RecipeCoverLoader::reload);
}

void RecipeCoverLoader::setRecipe(const RecipeValue& recipe) {
    if (recipe == recipe_) return;
    // An edit of the same recipe, such as a new name, keeps the photos on show; only a different
    // id, or a change to or from no recipe, clears and reloads them.
    const bool sameID = recipe.isValid() && recipe_.isValid() && recipe.recipe().id == recipe_.recipe().id;
    recipe_ = recipe;
    emit recipeChanged();
    if (sameID) return;
    // Another recipe: its own list only, never the previous one's.
    if (!photos_.empty()) {
        photos_.clear();
        emit urlChanged();
    }
    reload();
}

void RecipeCoverLoader::setPixelWidth(int width) {
    if (width == width_) return;
    width_ = width;
    emit urlChanged();
}

void RecipeCoverLoader::setPixelHeight(int height) {
    if (height == height_) return;
    height_ = height;
    emit urlChanged();
}

void RecipeCoverLoader::setPhotoIndex(int index) {
    if (index == index_) return;
    index_ = index;
    emit urlChanged();
}

QUrl RecipeCoverLoader::url() const {
    if (photos_.empty()) return {};
    const auto last = static_cast<int>(photos_.size()) - 1;
    // With three photos an index of 7 gives 2 and -1 gives 0. The stored index stays as set, so it
    // takes effect once a longer list arrives.
    const int i = std::max(0, std::min(index_, last));
    return recipePhotoURL(photos_[static_cast<std::size_t>(i)], width_, height_, false);
}

void RecipeCoverLoader::reload() {
    // Counted up before the checks below, so that even a call that loads nothing makes an answer
    // still under way stale.
    const std::uint64_t generation = ++generation_;
    if (!store_ || !recipe_.isValid()) return;
    const Recipe& recipe = recipe_.recipe();
    store::whenDone(store_->photos(recipe), this,
                    [this, generation, id = recipe.id](store::Outcome<std::vector<RecipePhoto>> listed) {
                        // Only the newest load, and only for the recipe still held.
                        if (generation != generation_ || !recipe_.isValid() || recipe_.recipe().id != id) return;
                        // A failed listing counts as an empty list, which clears the address.
                        std::vector<RecipePhoto> photos =
                            listed.value ? std::move(*listed.value) : std::vector<RecipePhoto>{};
                        if (photos == photos_) return;
                        photos_ = std::move(photos);
                        emit urlChanged();
                    });
}

RecipeCovers::RecipeCovers(RecipeStore* store, QObject* parent) : QObject(parent), store_(store) {}

RecipeCoverLoader* RecipeCovers::makeLoader(QObject* owner) const {
    auto* loader = new RecipeCoverLoader(store_, owner);
    // Handed to QML from a call, yet the cover that owns it deletes it.
    QQmlEngine::setObjectOwnership(loader, QQmlEngine::CppOwnership);
    return loader;
}

} // namespace zarid
