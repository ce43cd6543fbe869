// Matching one photo against 10,000 recipes, and the similar-recipes search
// over the same catalogue.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "metadata/SpecData.hpp"
#include "recipes/RecipeComparison.hpp"
#include "recipes/RecipeMatch.hpp"
#include "BenchRecipes.hpp"

namespace {

using namespace zarid;

using bench::catalogue;

// Called by the matching and similarity benchmarks before their timed loops, so the directory is
// set before anything measured can need it. The path comes from a build definition.
void useShippedCatalogue() {
    SpecData::setCatalogueDirectoryForTesting(std::filesystem::path(ZARID_RESOURCES_DIR) / "catalogues");
}

FujifilmSettings photo() {
    FujifilmSettings p;
    p.filmSimulation = "Classic Chrome";
    p.dynamicRange = "DR200";
    p.grainEffect = "Weak/Small";
    p.colorChromeEffect = "Strong";
    p.colorChromeFXBlue = "Weak";
    p.whiteBalance = "Daylight";
    p.highlightTone = "-1";
    p.shadowTone = "+1";
    p.sharpness = "-2";
    p.noiseReduction = "-4";
    p.clarity = "0";
    p.color = "+2";
    return p;
}

void BM_FujifilmMatches10k(benchmark::State& state) {
    useShippedCatalogue();
    const auto recipes = catalogue(10000);
    const auto p = photo();
    // Benchmark arguments are whole numbers, so the threshold is given in hundredths: 55 becomes
    // 0.55 and 101 becomes 1.01. The kept counter shows how many recipes pass each one.
    const double threshold = static_cast<double>(state.range(0)) / 100.0;
    std::size_t kept = 0;
    for (auto _ : state) {
        auto matches = RecipeMatch::fujifilmMatches(recipes, p, threshold);
        kept = matches.size();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_FujifilmMatches10k)->Arg(55)->Arg(0)->Arg(101)->Unit(benchmark::kMillisecond);

// What copying the recipes alone costs (a match holds a copy of its recipe).
void BM_CopyRecipes10k(benchmark::State& state) {
    // The same seed gives the same names and settings as in the matching benchmark, so this
    // copying time can be set against the time measured there.
    const auto recipes = catalogue(10000);
    for (auto _ : state) {
        std::vector<Recipe> copy = recipes;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyRecipes10k)->Unit(benchmark::kMillisecond);

void BM_SimilarRecipes10k(benchmark::State& state) {
    useShippedCatalogue();
    const auto recipes = catalogue(10000);
    // The base recipe is itself an element of the list that is searched. The fixed seed gives
    // entry 17 the same settings in each run, so results stay comparable.
    for (auto _ : state) benchmark::DoNotOptimize(RecipeComparison::similarRecipes(recipes, 0.45, recipes[17]));
}
BENCHMARK(BM_SimilarRecipes10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
