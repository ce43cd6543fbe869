// The recipe browser's work on the GUI thread over a catalogue of 10,000
// recipes: rebuilding the visible list (store query, search, black-and-white,
// each sort, the scope filter, and the keyed model's diff) and computing the
// similar-recipes list of an open recipe. Both must stay within a frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <random>

#include "backend/Profile.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipeBrowserState.hpp"
#include "recipes/views/RecipeSimilarModel.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"

namespace {

using namespace zarid;

// The index alone decides the brand: 3, 7, 11 and so on become Ricoh, the rest Fujifilm. The other
// values come from the shared generator, so a recipe also depends on how many draws were made
// before it.
Recipe makeRecipe(int i, std::mt19937& rng) {
    static const char* const kFilms[] = {"Classic Chrome", "Provia", "Velvia", "Acros", "Classic Neg.", "Eterna",
                                         "Astia", "Pro Neg. Hi", "Nostalgic Neg.", "Monochrome"};
    static const char* const kGrain[] = {"Off", "Weak, Small", "Strong, Large"};
    static const char* const kWords[] = {"Kodak", "Portra", "Summer", "Night", "Street", "Golden", "Faded", "Warm"};
    std::uniform_int_distribution<int> pick(0, 1000);
    Recipe r;
    r.id = Uuid::random();
    // The index at the end keeps names distinct even when both words repeat.
    r.name = std::string(kWords[pick(rng) % 8]) + " " + kWords[pick(rng) % 8] + " " + std::to_string(i);
    r.author = "Author " + std::to_string(i % 97);
    r.visibility = "published";
    r.favoriteCount = pick(rng);
    // Dates and favourite counts take at most 1,001 different values, so 10,000 recipes hold many
    // ties and the sorts have to deal with equal keys.
    r.createdAt = Date{static_cast<double>(pick(rng)) * 1000};
    r.updatedAt = Date{static_cast<double>(pick(rng)) * 1000};
    if (i % 4 == 3) {
        r.cameraBrand = "ricoh";
        // A Ricoh recipe carries its real values in the ricoh member; the common settings only get
        // the placeholder.
        r.settings = RecipeSettings::ricohPlaceholder();
        RicohRecipeSettings s;
        s.imageControl = pick(rng) % 2 ? "Standard" : "Positive Film";
        s.whiteBalance = "Auto";
        // The remainder 0 to 8 is shifted to -4 to 4: a draw of 1000 leaves 1 and gives -3.
        s.contrast = pick(rng) % 9 - 4;
        s.sharpness = pick(rng) % 9 - 4;
        r.ricoh = s;
    } else {
        r.cameraBrand = "fujifilm";
        r.settings.filmSimulation = kFilms[pick(rng) % 10];
        r.settings.grainEffect = kGrain[pick(rng) % 3];
        r.settings.colorChromeEffect = pick(rng) % 2 ? "Off" : "Weak";
        r.settings.colorChromeFXBlue = "Off";
        r.settings.whiteBalance = "Auto";
        r.settings.whiteBalanceShift = "R" + std::to_string(pick(rng) % 5) + " B-" + std::to_string(pick(rng) % 5);
        r.settings.dynamicRange = "DR100";
        r.settings.highlight = std::to_string(pick(rng) % 5 - 2);
        r.settings.shadow = std::to_string(pick(rng) % 5 - 2);
        r.settings.color = std::to_string(pick(rng) % 9 - 4);
        r.settings.sharpness = std::to_string(pick(rng) % 5 - 2);
        r.settings.noiseReduction = std::to_string(pick(rng) % 9 - 4);
        r.settings.clarity = "0";
    }
    return r;
}


// One store of 10,000 published and 200 own recipes for every benchmark.
struct World {
    // The order matters: the repository is filled before the store loads from it, and the load is
    // finished before the browser is connected to the store.
    World() {
        std::mt19937 rng(11);
        auto repo = std::make_shared<test::MemoryRepository>();
        for (int i = 0; i < 10000; ++i) repo->published.push_back(makeRecipe(i, rng));
        for (int i = 0; i < 200; ++i) {
            Recipe r = makeRecipe(10000 + i, rng);
            r.visibility = "personal";
            repo->mine.push_back(r);
        }
        // Marks indices 0, 7, 14 up to 9996, which makes 1,429 favourites, all among the published
        // recipes.
        for (int i = 0; i < 10000; i += 7) repo->favourites.insert(repo->published[static_cast<std::size_t>(i)].id);
        RecipeStore::Options options;
        options.folder = dir.path().toStdString();
        store = std::make_unique<RecipeStore>(repo, options);
        auto done = store->load();
        // No event loop is running yet, so events are processed by hand while the load is pending;
        // whatever is posted to this thread could not be delivered if it simply blocked.
        while (!done.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        profile.id = Uuid::random();
        profile.cameras = {"fujifilm-x100v", "ricoh-gr-iii"};
        profiles.setProfile(profile);
        browser.setStore(store.get());
        browser.setProfileSource(&profiles);
        browser.setModeState(&mode);
    }
    // The browser gets plain pointers to the store, the profile source and the mode, so it is
    // declared after them: members are destroyed in reverse order, and it must not outlive what it
    // points to. The folder likewise comes before the store that uses it.
    QTemporaryDir dir;
    std::unique_ptr<RecipeStore> store;
    Profile profile;
    FixedProfileSource profiles;
    RecipesModeState mode;
    RecipeBrowserState browser;
};

// Built on the first call, which comes from a benchmark and so after main has made the application
// object. It is never deleted, so none of its destructors run after that object is gone. Changes
// to its mode or browser carry over into the next benchmark.
World& world() {
    static World* w = new World;
    return *w;
}

// The benchmarks index this table with their first argument or with step % 5, so a change of its
// length has to be followed there.
const RecipeSort kSorts[] = {RecipeSort::mostPopular, RecipeSort::newest, RecipeSort::oldest,
                             RecipeSort::recentlyUpdated, RecipeSort::nameAZ};

// The list alone: query, search, black-and-white, sort and scope filter.
void BM_VisibleList10k(benchmark::State& state) {
    World& w = world();
    const auto sort = kSorts[state.range(0)];
    const bool filtered = state.range(1) != 0;
    // Scope, search text and sort are all set here, before timing starts, since the shared world
    // still holds what the previous case left.
    w.mode.setBrowsingScope(filtered ? RecipeBrowsingScope::brand(CameraBrand::fujifilm) : RecipeBrowsingScope::allBrands());
    w.browser.setSearchText(filtered ? QStringLiteral("or") : QString());
    w.browser.setSelectedSort(sort);
    std::size_t shown = 0;
    for (auto _ : state) {
        RecipeSelection list = w.browser.computeVisibleRecipes();
        shown = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.SetLabel(std::string(rawValue(sort)) + (filtered ? " search+brand" : " all"));
    state.counters["shown"] = static_cast<double>(shown);
}
// Five sorts, each with and without the filter, make ten cases; the second argument 1 turns on
// both the search text and the brand scope.
BENCHMARK(BM_VisibleList10k)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

// What a click does: the new list and its diff into the grid's model, from
// one sort to the next (every row moves) and for a new search text.
void BM_VisibleListRebuildWithModel10k(benchmark::State& state) {
    World& w = world();
    w.mode.setBrowsingScope(RecipeBrowsingScope::allBrands());
    w.browser.setSearchText(QString());
    int step = 0;
    for (auto _ : state) {
        // Only the setter call is timed. Steps move through the five sorts in a circle, or
        // alternate between no text and "Kodak", so that neighbouring iterations never ask for the
        // same state.
        if (state.range(0) == 0)
            w.browser.setSelectedSort(kSorts[step % 5]);
        else
            w.browser.setSearchText(step % 2 ? QStringLiteral("Kodak") : QString());
        ++step;
    }
    state.SetLabel(state.range(0) == 0 ? "sort change" : "search on/off");
    state.counters["rows"] = w.browser.recipes()->count();
}
BENCHMARK(BM_VisibleListRebuildWithModel10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The similar list of one open recipe over the whole catalogue.
void BM_SimilarList10k(benchmark::State& state) {
    World& w = world();
    // The argument is a position in the published list. In the order they were generated, 0 is a
    // Fujifilm and 3 a Ricoh recipe; the label shows the brand actually taken.
    const Recipe& base = w.store->publishedRecipes()[static_cast<std::size_t>(state.range(0))];
    std::size_t listed = 0;
    // The ranking over the catalogue, then the rows a column shows at once
    // built with their differences.
    for (auto _ : state) {
        auto hits = RecipeSimilarModel::rank(w.store->publishedRecipes(), w.store->customRecipes(), base);
        listed = hits.size();
        for (std::size_t i = 0; i < std::min<std::size_t>(hits.size(), 12); ++i) {
            const Recipe* shown = nullptr;
            // A hit is resolved to its recipe by a linear search on the id, and that search is
            // part of the measured time. Hits from the custom recipes are not in this list, so
            // they leave the pointer null and are not compared.
            for (const Recipe& r : w.store->publishedRecipes())
                if (r.id == hits[i].id) {
                    shown = &r;
                    break;
                }
            if (shown) benchmark::DoNotOptimize(RecipeComparison::compare(*shown, base));
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(base.cameraBrand);
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_SimilarList10k)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

// Written out instead of using BENCHMARK_MAIN because the application object must exist before the
// first benchmark builds the world, which processes events, and must last until the final run is
// over.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
