/*
 * Relays both list-change signals of a recipe store as recipesChanged and builds the candidate
 * list anew on each recipes call.
 */
#include "mainwindow/RecipeStoreCaptionSource.hpp"

#include "recipes/views/InspectorRecipesMatch.hpp"

namespace zarid {

RecipeStoreCaptionSource::RecipeStoreCaptionSource(RecipeStore& store, QObject* parent)
    : TemplateRecipeSource(parent), store_(&store) {
    connect(&store, &RecipeStore::publishedRecipesChanged, this, &TemplateRecipeSource::recipesChanged);
    connect(&store, &RecipeStore::customRecipesChanged, this, &TemplateRecipeSource::recipesChanged);
}

std::vector<Recipe> RecipeStoreCaptionSource::recipes() const {
    // The QPointer turns null once the store is destroyed, and the list is then empty.
    if (!store_) return {};
    return InspectorRecipesMatch::candidates(store_->publishedRecipes(), store_->customRecipes());
}

} // namespace zarid
