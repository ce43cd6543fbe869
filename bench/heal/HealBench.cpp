// The heal engine: one spot of radius 150 and one source search on a
// textured 26-megapixel image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "editor/HealEngine.hpp"

using namespace zarid;

namespace {

// Built on the first call and shared from then on, so a benchmark that writes pixels must take its
// own copy.
const Rgba8Image& texture() {
    static const Rgba8Image img = [] {
        Rgba8Image i(6240, 4160);
        std::mt19937 rng(3);
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x) {
                std::uint8_t* p = i.pixel(x, y);
                const double base = 120 + 50 * std::sin(x * 0.013) * std::cos(y * 0.009);
                // The wave spans 70 to 170, the channel offset adds up to 24 and the grain -8 to
                // 8, so values stay within 62 to 202.
                for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(base + c * 12 + int(rng() % 17) - 8, 0.0, 255.0));
                p[3] = 255;
            }
        return i;
    }();
    return img;
}

void BM_HealSpot(benchmark::State& state) {
    Rgba8Image img = texture();
    const double radius = double(state.range(0));
    // The source centre is about 2.7 radii away, so the two circles don't overlap: radius 150
    // gives (3375, 1850), some 404 pixels off.
    const HealSpot spot{{3000, 2000}, radius, {3000 + 2.5 * radius, 2000 - radius}, 1, Uuid::random()};
    for (auto _ : state) {
        // Heals in place: later iterations blend over the result of earlier ones.
        HealEngine::blendSpot(spot, img.mutableView());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HealSpot)->Arg(30)->Arg(150)->Unit(benchmark::kMillisecond);

// Ten spots of radius 40 to 85 into a copy of the whole image, as the full
// write does.
void BM_TenSpots(benchmark::State& state) {
    auto img = std::make_shared<const Rgba8Image>(texture());
    std::vector<HealSpot> spots;
    for (int i = 0; i < 10; ++i) {
        // The last spot, at (5000, 3050) with radius 85, and its source still lie inside the
        // image.
        const double x = 500 + 500 * i, y = 800 + 250 * i;
        spots.push_back(HealSpot{{x, y}, 40.0 + 5 * i, {x + 150, y + 60}, 1, Uuid::random()});
    }
    for (auto _ : state) {
        auto healed = HealEngine::applyHealSpots(spots, img);
        benchmark::DoNotOptimize(healed);
    }
}
BENCHMARK(BM_TenSpots)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SourceSearch(benchmark::State& state) {
    const Rgba8Image& img = texture();
    const double radius = double(state.range(0));
    // Every pixel is marked 255. The mask is built before timing starts, even for runs that pass
    // null instead.
    FaceSkinMask mask{img.width(), img.height(), std::vector<std::uint8_t>(std::size_t(img.width()) * img.height(), 255)};
    for (auto _ : state) {
        auto p = HealEngine::findBestSourcePatch(img.view(), state.range(1) ? &mask : nullptr, {3000, 2000}, radius);
        benchmark::DoNotOptimize(p);
    }
}
// The pairs are radius and whether the mask is passed.
BENCHMARK(BM_SourceSearch)->Args({30, 0})->Args({150, 0})->Args({150, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
