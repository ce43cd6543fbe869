#pragma once
// The photo cache the recipe views draw from and build photo addresses on:
// the process's shared cache, unless a test or preview put another in place.
#include <QUrl>

#include <optional>

#include "backend/RecipePhoto.hpp"

namespace zarid {

class RecipePhotoCache;

// The cache set with setViewPhotoCache, else RecipePhotoCache::shared().
RecipePhotoCache& viewPhotoCache();
// nullptr goes back to the shared cache. The cache must outlive its use.
void setViewPhotoCache(RecipePhotoCache* cache);

// A photo's resized public address on the views' cache's backend (cover or
// contain); an empty URL when it cannot be built.
QUrl recipePhotoURL(const RecipePhoto& photo, int width, int height, bool contain);

} // namespace zarid
