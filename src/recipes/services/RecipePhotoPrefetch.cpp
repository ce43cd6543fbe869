/*
 * Gathers the photo lists of the leading recipes and hands the first picture of each to the photo
 * cache as one batch. The answers meet in a shared Run, and the one that brings its counter to
 * zero builds the URL list. The returned future finishes once the cache's own work has settled,
 * whether or not it succeeded.
 */
#include "recipes/services/RecipePhotoPrefetch.hpp"

#include <QPromise>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/services/StoreOutcome.hpp"

namespace zarid {

QFuture<void> prefetchRecipePhotos(const std::vector<Recipe>& recipes, int window, RecipeStore& store,
                                   RecipePhotoCache* cache) {
    // Tested before the cast to size_t below, which would turn -1 into a huge number and so take
    // the whole list.
    if (window < 0) {
        std::fprintf(stderr, "prefetchRecipePhotos: negative window %d\n", window);
        std::abort();
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const std::size_t count = std::min(recipes.size(), static_cast<std::size_t>(window));
    if (count == 0) {
        promise->finish();
        return future;
    }
    // The callbacks hold this reference, so a cache passed in must outlive them.
    RecipePhotoCache& target = cache ? *cache : RecipePhotoCache::shared();
    struct Run {
        std::vector<Uuid> ids; // the taken recipes in list order
        std::map<Uuid, QUrl> firstPhoto;
        std::size_t pending = 0;
    };
    auto run = std::make_shared<Run>();
    run->pending = count;
    const std::string base = target.baseURL().toStdString();
    // Ids and counter are complete before the first request, so an early answer cannot reach zero
    // too soon. For recipes A, B, A the ids keep A twice while firstPhoto holds it once, which
    // gives the URLs A, B, A.
    for (std::size_t i = 0; i < count; ++i) run->ids.push_back(recipes[i].id);
    for (std::size_t i = 0; i < count; ++i) {
        const Uuid id = recipes[i].id;
        store::whenDone(store.photos(recipes[i]), &store,
                        [run, promise, id, base, &target](store::Outcome<std::vector<RecipePhoto>> outcome) {
                            if (outcome.value && !outcome.value->empty()) {
                                if (auto text = outcome.value->front().url(base, 640, 960, false, false))
                                    run->firstPhoto[id] = QUrl(QString::fromStdString(*text), QUrl::StrictMode);
                            }
                            // A failed or empty answer counts down too; otherwise the future would
                            // never finish.
                            if (--run->pending > 0) return;
                            if (promise->isCanceled()) return promise->finish();
                            QList<QUrl> urls;
                            for (const Uuid& taken : run->ids)
                                if (auto it = run->firstPhoto.find(taken); it != run->firstPhoto.end()) urls.push_back(it->second);
                            if (promise->isCanceled()) return promise->finish();
                            store::onSettled(target.prefetch(urls, kPrefetchMaxPixel),
                                             [promise](store::Outcome<void>) { promise->finish(); });
                        });
    }
    return future;
}

} // namespace zarid
