#pragma once
// A recipe store over an in-memory repository and a photo service whose
// answers the test holds or gives, for the recipe view models and views.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/services/FutureSupport.hpp"
#include "metadata/FujifilmSettings.hpp"
#include "recipes/services/RecipePhotoService.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipesViewModel.hpp"
#include "support/Waiting.hpp"

namespace zarid::test {

template <typename T>
bool await(QFuture<T> future, int timeoutMs = 5000, std::source_location where = std::source_location::current()) {
    return spinUntil([&] { return future.isFinished(); }, timeoutMs, where);
}

// A recipe id from a small number (its last byte).
inline Uuid recipeID(int n) {
    Uuid u;
    u.bytes[0] = 0x20;
    u.bytes[14] = static_cast<std::uint8_t>(n >> 8);
    u.bytes[15] = static_cast<std::uint8_t>(n);
    return u;
}

inline int numberOf(const Uuid& id) { return (id.bytes[14] << 8) | id.bytes[15]; }

inline Recipe fujiRecipe(int n, std::string name = {}, std::string visibility = "published") {
    Recipe r;
    r.id = recipeID(n);
    r.name = name.empty() ? "Recipe " + std::to_string(n) : std::move(name);
    r.author = "Ada";
    r.cameraBrand = "fujifilm";
    r.visibility = std::move(visibility);
    r.settings.filmSimulation = "Classic Chrome";
    r.settings.grainEffect = "Off";
    r.settings.colorChromeEffect = "Off";
    r.settings.colorChromeFXBlue = "Off";
    r.settings.whiteBalance = "Auto";
    r.settings.whiteBalanceShift = "R0 B0";
    r.settings.dynamicRange = "DR100";
    r.settings.highlight = "0";
    r.settings.shadow = "0";
    r.settings.color = "0";
    r.settings.sharpness = "0";
    r.settings.noiseReduction = "0";
    r.settings.clarity = "0";
    return r;
}

// A published recipe written from a photo's own Fujifilm settings.
inline Recipe recipeFromPhoto(const FujifilmSettings& p, const std::string& name, int n = 7) {
    Recipe r = fujiRecipe(n, name);
    auto v = [](const std::optional<std::string>& s) { return s.value_or("--"); };
    r.settings = {v(p.filmSimulation), v(p.grainEffect), v(p.colorChromeEffect), v(p.colorChromeFXBlue),
                  v(p.whiteBalance),   "R0 B0",          v(p.dynamicRange),      v(p.highlightTone),
                  v(p.shadowTone),     v(p.color),       v(p.sharpness),         v(p.noiseReduction),
                  v(p.clarity)};
    return r;
}

inline Recipe ricohRecipe(int n, std::string name = {}) {
    Recipe r = fujiRecipe(n, std::move(name));
    r.cameraBrand = "ricoh";
    r.settings = RecipeSettings::ricohPlaceholder();
    RicohRecipeSettings s;
    s.imageControl = "Standard";
    s.whiteBalance = "Auto";
    r.ricoh = s;
    return r;
}

// The lists load() gives; every other call answers at once with nothing.
struct MemoryRepository : RecipeRepository {
    std::vector<Recipe> published;
    std::set<Uuid> favourites;
    std::vector<Recipe> mine;
    // What an author's page gets, whoever the author.
    std::vector<Recipe> byAuthor;
    std::vector<Uuid> deleted;
    std::vector<Uuid> favouriteCalls;

    QFuture<std::vector<Recipe>> fetchPublishedRecipes() override { return readyFuture(published); }
    QFuture<std::optional<Recipe>> fetchRecipe(Uuid) override { return readyFuture(std::optional<Recipe>{}); }
    QFuture<std::vector<Recipe>> fetchPublishedRecipesByUser(Uuid) override { return readyFuture(byAuthor); }
    QFuture<std::set<Uuid>> fetchFavoriteIDs() override { return readyFuture(favourites); }
    QFuture<void> addFavorite(Uuid id) override {
        favouriteCalls.push_back(id);
        return readyFuture();
    }
    QFuture<void> removeFavorite(Uuid id) override {
        favouriteCalls.push_back(id);
        return readyFuture();
    }
    QFuture<std::vector<Recipe>> fetchMyRecipes() override { return readyFuture(mine); }
    QFuture<void> upsertCustomRecipe(Recipe) override { return readyFuture(); }
    QFuture<void> deleteRecipe(Uuid id, std::optional<std::string>) override {
        deleted.push_back(id);
        return readyFuture();
    }
    // Drafts come at once, or, while `heldDraft` is set, when the test answers it.
    std::shared_ptr<QPromise<Uuid>> heldDraft;
    int drafts = 0;
    QFuture<Uuid> createDraft(CameraBrand) override {
        ++drafts;
        if (!heldDraft) return readyFuture(Uuid::random());
        heldDraft->start();
        return heldDraft->future();
    }
    QFuture<RecipeNameAvailability> checkRecipeNameAvailable(std::string, std::optional<Uuid>) override {
        return readyFuture(RecipeNameAvailability{});
    }
    QFuture<std::vector<std::string>> listPhotoFiles(Uuid) override { return readyFuture(std::vector<std::string>{}); }
    QFuture<void> uploadPhoto(Uuid, std::string, QByteArray) override { return readyFuture(); }
    QFuture<void> removePhotoFile(Uuid, std::string) override { return readyFuture(); }
    QFuture<std::vector<RecipePhotoRow>> fetchPhotoRows(Uuid) override { return readyFuture(std::vector<RecipePhotoRow>{}); }
    QFuture<void> insertPhotoRow(Uuid, std::string, std::int64_t, RecipePhotoGear) override { return readyFuture(); }
    QFuture<void> deletePhotoRow(Uuid, std::string) override { return readyFuture(); }
    QFuture<void> setPhotoOrder(Uuid, std::vector<std::string>) override { return readyFuture(); }
};

// Photo lists by recipe; answered at once unless `hold` is set, then only
// when the test calls give().
struct ScriptedPhotos : RecipePhotoService {
    std::map<Uuid, std::vector<RecipePhoto>> lists;
    bool hold = false;
    std::vector<std::pair<Uuid, std::shared_ptr<QPromise<std::vector<RecipePhoto>>>>> waiting;
    int calls = 0;

    QFuture<std::vector<RecipePhoto>> listPhotos(Uuid id) override {
        ++calls;
        auto promise = std::make_shared<QPromise<std::vector<RecipePhoto>>>();
        promise->start();
        auto future = promise->future();
        if (hold) {
            waiting.push_back({id, promise});
        } else {
            promise->addResult(lists[id]);
            promise->finish();
        }
        return future;
    }
    // Answers the oldest waiting request for `id` with its current list.
    bool give(const Uuid& id) {
        for (auto it = waiting.begin(); it != waiting.end(); ++it)
            if (it->first == id) {
                auto promise = it->second;
                waiting.erase(it);
                promise->addResult(lists[id]);
                promise->finish();
                return true;
            }
        return false;
    }

    static std::vector<RecipePhoto> named(const Uuid& id, std::initializer_list<const char*> files) {
        std::vector<RecipePhoto> out;
        for (const char* f : files) out.push_back(RecipePhoto::stored(id.toLowerString(), f));
        return out;
    }
};

// A store in a temporary folder over the two fakes.
struct StoreFixture {
    StoreFixture() {
        RecipeStore::Options options;
        options.folder = dir.path().toStdString();
        options.photoService = photos;
        store = std::make_unique<RecipeStore>(repo, options);
    }
    // Loads the repository's lists into the store.
    bool load() { return await(store->load()); }

    QTemporaryDir dir;
    std::shared_ptr<MemoryRepository> repo = std::make_shared<MemoryRepository>();
    std::shared_ptr<ScriptedPhotos> photos = std::make_shared<ScriptedPhotos>();
    std::unique_ptr<RecipeStore> store;
};

// The recipes view model's services for a test: the mode and the store,
// optionally a network state; nothing else.
inline RecipesViewModel::Services recipesServices(RecipesModeState* mode, RecipeStore* store,
                                                  NetworkReachability* reachability = nullptr) {
    RecipesViewModel::Services s;
    s.modeState = mode;
    s.store = store;
    s.reachability = reachability;
    return s;
}

} // namespace zarid::test
