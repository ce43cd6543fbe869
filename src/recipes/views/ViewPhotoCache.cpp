/*
 * Resolves which photo cache the recipe views use and derives photo URLs from that cache's base
 * URL, so swapping the cache also changes the addresses.
 */
#include "recipes/views/ViewPhotoCache.hpp"

#include "recipes/services/RecipePhotoCache.hpp"

namespace zarid {

namespace {
RecipePhotoCache* gCache = nullptr;
} // namespace

RecipePhotoCache& viewPhotoCache() { return gCache ? *gCache : RecipePhotoCache::shared(); }

void setViewPhotoCache(RecipePhotoCache* cache) { gCache = cache; }

QUrl recipePhotoURL(const RecipePhoto& photo, int width, int height, bool contain) {
    const auto text = photo.url(viewPhotoCache().baseURL().toStdString(), width, height, false, contain);
    if (!text) return {};
    // Strict parsing rejects malformed text instead of repairing it.
    const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

} // namespace zarid
