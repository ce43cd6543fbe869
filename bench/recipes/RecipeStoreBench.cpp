// The recipe store over a 10,000-recipe catalogue: building it from the
// catalogue file, what one catalogue write costs the GUI thread, and the
// browser's lists by popularity, by name and with a search over black and
// white recipes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "backend/services/FutureSupport.hpp"
#include "core/Log.hpp"
#include "metadata/SpecData.hpp"
#include "recipes/RecipeStoreFiles.hpp"
#include "recipes/services/RecipeStore.hpp"

namespace {

using namespace zarid;

constexpr std::size_t kCatalogueSize = 10'000;

const char* pick(std::mt19937& rng, std::initializer_list<const char*> options) {
    std::uniform_int_distribution<std::size_t> d(0, options.size() - 1);
    return options.begin()[d(rng)];
}

// A community catalogue as the backend returns it: names, authors, slugs,
// descriptions and dates; one recipe in ten a Ricoh one; highest favourite
// count first.
const std::vector<Recipe>& catalogue() {
    static const std::vector<Recipe> recipes = [] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> favourites(0, 900), photos(0, 12), days(0, 900);
        std::vector<Recipe> out;
        out.reserve(kCatalogueSize);
        for (std::size_t i = 0; i < kCatalogueSize; ++i) {
            Recipe r;
            r.id = Uuid::random();
            r.name = std::string(pick(rng, {"Kodachrome", "Portra", "Street", "Golden Hour", "Tri-X", "Cinestill",
                                            "Ektar", "Velvia Dream", "Noir", "Summer", "Überfilm", "Café"})) +
                     " " + pick(rng, {"64", "400", "Pushed", "Faded", "Classic", "Night", "Soft", "Crisp"}) + " " +
                     std::to_string(i);
            r.slug = "recipe-" + std::to_string(i);
            r.author = pick(rng, {"Ana Lima", "Ben Okafor", "Chloé Martin", "Dai Chen", "Eva Novak"});
            r.authorUserID = Uuid::random();
            r.description = "A recipe for everyday light, with soft highlights and deep, warm shadows.";
            r.visibility = "published";
            r.favoriteCount = favourites(rng);
            r.photoCount = photos(rng);
            r.createdAt = Date{700'000'000.0 + days(rng) * 86'400.0};
            r.updatedAt = *r.createdAt + 3600;
            if (i % 10 == 9) {
                r.cameraBrand = "ricoh";
                r.settings = {"--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--"};
                RicohRecipeSettings ricoh;
                ricoh.imageControl = pick(rng, {"Standard", "Positive Film", "Negative Film", "Monotone",
                                                "Hard Monotone", "Retro", "Bleach Bypass"});
                ricoh.whiteBalance = "Daylight";
                r.ricoh = ricoh;
            } else {
                r.cameraBrand = "fujifilm";
                r.settings = {pick(rng, {"Provia", "Velvia", "Classic Chrome", "Classic Neg.", "Eterna Bleach Bypass",
                                         "Nostalgic Neg.", "Reala ACE", "Acros+R", "Monochrome", "Pro Neg. Hi"}),
                              pick(rng, {"Off", "Weak/Small", "Strong/Large"}),
                              pick(rng, {"Off", "Weak", "Strong"}),
                              pick(rng, {"Off", "Weak", "Strong"}),
                              pick(rng, {"Auto", "Daylight", "5200K"}),
                              pick(rng, {"R0 B0", "R+2 B-4", "R-1 B+3"}),
                              pick(rng, {"DR100", "DR200", "DR400"}),
                              pick(rng, {"-1", "0", "+1"}),
                              pick(rng, {"-1", "0", "+2"}),
                              pick(rng, {"-2", "0", "+2"}),
                              pick(rng, {"-2", "0", "+2"}),
                              pick(rng, {"-4", "0"}),
                              pick(rng, {"-3", "0", "+2"})};
            }
            out.push_back(std::move(r));
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const Recipe& a, const Recipe& b) { return a.favoriteCount > b.favoriteCount; });
        return out;
    }();
    return recipes;
}

// The store only reads its files here; the repository is never asked.
struct NoRepository : RecipeRepository {
    template <typename T>
    static QFuture<T> unused() {
        return failedFuture<T>(std::runtime_error("not used by the benchmark"));
    }
    QFuture<std::vector<Recipe>> fetchPublishedRecipes() override { return unused<std::vector<Recipe>>(); }
    QFuture<std::optional<Recipe>> fetchRecipe(Uuid) override { return unused<std::optional<Recipe>>(); }
    QFuture<std::vector<Recipe>> fetchPublishedRecipesByUser(Uuid) override { return unused<std::vector<Recipe>>(); }
    QFuture<std::set<Uuid>> fetchFavoriteIDs() override { return unused<std::set<Uuid>>(); }
    QFuture<void> addFavorite(Uuid) override { return unused<void>(); }
    QFuture<void> removeFavorite(Uuid) override { return unused<void>(); }
    QFuture<std::vector<Recipe>> fetchMyRecipes() override { return unused<std::vector<Recipe>>(); }
    QFuture<void> upsertCustomRecipe(Recipe) override { return unused<void>(); }
    QFuture<void> deleteRecipe(Uuid, std::optional<std::string>) override { return unused<void>(); }
    QFuture<Uuid> createDraft(CameraBrand) override { return unused<Uuid>(); }
    QFuture<RecipeNameAvailability> checkRecipeNameAvailable(std::string, std::optional<Uuid>) override {
        return unused<RecipeNameAvailability>();
    }
    QFuture<std::vector<std::string>> listPhotoFiles(Uuid) override { return unused<std::vector<std::string>>(); }
    QFuture<void> uploadPhoto(Uuid, std::string, QByteArray) override { return unused<void>(); }
    QFuture<void> removePhotoFile(Uuid, std::string) override { return unused<void>(); }
    QFuture<std::vector<RecipePhotoRow>> fetchPhotoRows(Uuid) override { return unused<std::vector<RecipePhotoRow>>(); }
    QFuture<void> insertPhotoRow(Uuid, std::string, std::int64_t, RecipePhotoGear) override {
        return unused<void>();
    }
    QFuture<void> deletePhotoRow(Uuid, std::string) override { return unused<void>(); }
    QFuture<void> setPhotoOrder(Uuid, std::vector<std::string>) override { return unused<void>(); }
};

// A folder holding the catalogue file, written once per run.
const std::filesystem::path& catalogueFolder() {
    static QTemporaryDir dir;
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path = dir.path().toStdString();
        std::ofstream(path / RecipeStoreFiles::kPublished, std::ios::binary)
            << RecipeStoreFiles::encodeRecipes(catalogue());
        return path;
    }();
    return folder;
}

// A store over its own copy of the catalogue file (stores write their files).
struct StoreOverCatalogue {
    QTemporaryDir dir;
    std::unique_ptr<RecipeStore> store;
    StoreOverCatalogue() {
        const std::filesystem::path folder = dir.path().toStdString();
        std::filesystem::copy_file(catalogueFolder() / RecipeStoreFiles::kPublished, folder / RecipeStoreFiles::kPublished);
        store = makeStore(folder);
    }
    static std::unique_ptr<RecipeStore> makeStore(const std::filesystem::path& folder) {
        RecipeStore::Options options;
        options.folder = folder;
        return std::make_unique<RecipeStore>(std::make_shared<NoRepository>(), options);
    }
};

void BM_BuildStoreFromCatalogueFile(benchmark::State& state) {
    catalogueFolder();
    for (auto _ : state) {
        auto store = StoreOverCatalogue::makeStore(catalogueFolder());
        benchmark::DoNotOptimize(store->publishedRecipes().size());
        state.PauseTiming();
        if (store->publishedRecipes().size() != kCatalogueSize) state.SkipWithError("the catalogue did not load");
        store.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(catalogueFolder() /
                                                                               RecipeStoreFiles::kPublished)) / 1e6;
}
BENCHMARK(BM_BuildStoreFromCatalogueFile)->Iterations(10)->Unit(benchmark::kMillisecond);

// One change of the catalogue that writes its file, timed on the calling
// thread only (a recipe removed, as a deletion seen elsewhere does).
// Argument 0: the last recipe, with the writer idle: a scan of the ids, one
// destruction and the hand-over of the snapshot, i.e. the write itself.
// 1: the first recipe, writer idle: the list shifts all its elements.
// 2: the last recipe while the previous write is still being encoded: the
// list the writer holds is copied before it changes.
void BM_CatalogueWriteOnGuiThread(benchmark::State& state) {
    const auto mode = state.range(0);
    StoreOverCatalogue s;
    RecipeStore& store = *s.store;
    std::vector<double> millis;
    for (auto _ : state) {
        if (mode != 2) {
            state.PauseTiming();
            store.waitForWrites();
            state.ResumeTiming();
        }
        const Uuid id = mode == 1 ? store.publishedRecipes().front().id : store.publishedRecipes().back().id;
        const auto start = std::chrono::steady_clock::now();
        store.removeRecipeLocally(id);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    store.waitForWrites();
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["p95_ms"] = millis[millis.size() * 95 / 100];
}
BENCHMARK(BM_CatalogueWriteOnGuiThread)->Arg(0)->Arg(1)->Arg(2)->Iterations(100)->Unit(benchmark::kMillisecond);

// The community tab over the whole catalogue. Arguments: the sort, then
// whether the search ("soft") and the black-and-white filter apply.
void BM_BrowserRecipes(benchmark::State& state) {
    const auto sort = static_cast<RecipeSort>(state.range(0));
    const bool filtered = state.range(1) == 1;
    StoreOverCatalogue s;
    std::size_t shown = 0;
    for (auto _ : state) {
        auto list = s.store->browserRecipes(RecipeTab::community, filtered ? "soft" : "", filtered, sort);
        shown = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_BrowserRecipes)
    ->Args({static_cast<int>(RecipeSort::mostPopular), 0})
    ->Args({static_cast<int>(RecipeSort::nameAZ), 0})
    ->Args({static_cast<int>(RecipeSort::mostPopular), 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zarid::log::setSink([](zarid::log::Level, std::string_view, std::string_view) {});
    zarid::SpecData::setCatalogueDirectoryForTesting(std::filesystem::path(ZARID_RESOURCES_DIR) / "catalogues");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
