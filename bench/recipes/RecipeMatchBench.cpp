// Matching one photo against 10,000 recipes, and the similar-recipes search
// over the same catalogue.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "metadata/SpecData.hpp"
#include "recipes/RecipeComparison.hpp"
#include "recipes/RecipeMatch.hpp"

namespace {

using namespace zarid;

const char* pick(std::mt19937& rng, std::initializer_list<const char*> options) {
    std::uniform_int_distribution<std::size_t> d(0, options.size() - 1);
    return options.begin()[d(rng)];
}

std::vector<Recipe> catalogue(std::size_t count) {
    std::mt19937 rng(42);
    std::vector<Recipe> recipes;
    recipes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Recipe r;
        r.id = Uuid::random();
        r.name = "Recipe " + std::to_string(i);
        r.author = "Bench";
        r.cameraBrand = "fujifilm";
        r.visibility = "published";
        r.settings = {pick(rng, {"Provia", "Velvia", "Classic Chrome", "Classic Neg.", "Eterna Bleach Bypass",
                                 "Nostalgic Neg.", "Reala ACE", "Acros+R", "Pro Neg. Hi"}),
                      pick(rng, {"Off", "Weak/Small", "Weak/Large", "Strong/Small", "Strong/Large"}),
                      pick(rng, {"Off", "Weak", "Strong"}),
                      pick(rng, {"Off", "Weak", "Strong"}),
                      pick(rng, {"Auto", "Daylight", "Shade", "5200K", "Fluorescent 1"}),
                      pick(rng, {"R0 B0", "R+2 B-4", "R-1 B+3"}),
                      pick(rng, {"DR100", "DR200", "DR400", "Auto"}),
                      pick(rng, {"-2", "-1", "0", "+1", "+1.5", "+2"}),
                      pick(rng, {"-2", "-1", "0", "+0.5", "+1", "+3"}),
                      pick(rng, {"-2", "0", "+2", "+4"}),
                      pick(rng, {"-2", "0", "+2"}),
                      pick(rng, {"-4", "-2", "0"}),
                      pick(rng, {"-3", "0", "+2"})};
        recipes.push_back(std::move(r));
    }
    return recipes;
}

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
    for (auto _ : state) benchmark::DoNotOptimize(RecipeComparison::similarRecipes(recipes, 0.45, recipes[17]));
}
BENCHMARK(BM_SimilarRecipes10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
