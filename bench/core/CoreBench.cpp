// Shared helpers on hot paths: the file-name order (every listing sort) and
// the JSON codec (every sidecar save).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "core/NaturalCompare.hpp"

namespace {

// The fixed seed repeats the same list from run to run. Mixed prefixes and extension case give the
// comparison letter case as well as digit runs to settle.
std::vector<std::string> names(size_t count) {
    std::vector<std::string> out;
    std::mt19937 rng(7);
    for (size_t i = 0; i < count; ++i)
        out.push_back((rng() % 2 ? "IMG_" : "dscf") + std::to_string(rng() % 100000) + (rng() % 2 ? ".JPG" : ".jpg"));
    return out;
}

void BM_NaturalSort10k(benchmark::State& state) {
    const auto base = names(10000);
    for (auto _ : state) {
        // Each pass sorts a fresh copy, since the second pass would otherwise get sorted input;
        // the time therefore includes copying 10,000 strings.
        auto copy = base;
        std::sort(copy.begin(), copy.end(), zarid::naturalLess);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_NaturalSort10k)->Unit(benchmark::kMillisecond);

void BM_JsonWriteSidecarSized(benchmark::State& state) {
    zarid::json::Json images = zarid::json::Json::object();
    // A name drawn twice overwrites its entry, so the object can hold slightly fewer than 5,000
    // images.
    for (const auto& n : names(5000)) images[n] = {{"rating", 3}, {"flag", zarid::json::enumObject("pick")}};
    const zarid::json::Json doc = {{"version", 1}, {"images", images}};
    for (auto _ : state) benchmark::DoNotOptimize(zarid::json::write(doc));
}
BENCHMARK(BM_JsonWriteSidecarSized)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
