#pragma once
// Warms the photo cache for a recipe grid: the first photo of each of the
// first `window` recipes, as its 640 × 960 rendition decoded at 960 pixels.
#include <QFuture>

#include <vector>

#include "recipes/Recipe.hpp"

namespace zarid {

class RecipePhotoCache;
class RecipeStore;

inline constexpr int kPrefetchMaxPixel = 960;

// On the GUI thread. Asks the store for the photo lists of the first
// min(window, size) recipes all at once, then has the cache load the first
// photo of each, in list order (a recipe listed twice counts twice); recipes
// without photos add nothing. A negative window stops the program. Cancelling
// the returned future stops the work before the cache is asked. `cache`
// defaults to the shared one.
QFuture<void> prefetchRecipePhotos(const std::vector<Recipe>& recipes, int window, RecipeStore& store,
                                   RecipePhotoCache* cache = nullptr);

} // namespace zarid
