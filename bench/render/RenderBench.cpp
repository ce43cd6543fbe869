// Render pipeline benchmarks: the editor preview (2250 x 1500) and a full
// 26-megapixel render (6240 x 4160), both with every light value and every
// effect set, 8-bit in and out, at several thread counts; and the preview
// with the light values alone, and with the light values and a halation
// (on a float buffer of the frame, and made from rows to save memory, as a
// written file is).
// "cpu_ms" is the processor time of every
// thread per render. The "peak_MB"
// counter is the process's resident high-water mark; run the full-size case
// alone (--benchmark_filter=Full) to read it for one render.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Log.hpp"
#include "editor/BandExecutor.hpp"
#include "editor/ImageEffectsEngine.hpp"
#include "editor/ImageLevelsEngine.hpp"
#include "editor/RenderContext.hpp"

using namespace zarid;

namespace {

std::shared_ptr<Rgba8Image> photoLike(int width, int height) {
    auto image = std::make_shared<Rgba8Image>(width, height);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image->row(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int n = int(seed >> 28) - 8;
            row[4 * x] = std::uint8_t(std::clamp(x * 255 / width + n, 0, 255));
            row[4 * x + 1] = std::uint8_t(std::clamp(y * 255 / height + n, 0, 255));
            row[4 * x + 2] = std::uint8_t(std::clamp(((x / 40 + y / 40) % 2) * 120 + 60 + n, 0, 255));
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

LevelsState everyLight() {
    LevelsState l;
    l.exposure = 0.3;
    l.contrast = 20;
    l.highlights = -40;
    l.shadows = 30;
    l.whites = 10;
    l.blacks = -15;
    l.temperature = 15;
    l.tint = 5;
    l.saturation = 10;
    l.vibrance = 25;
    l.manualCurve = {{0, 0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}};
    return l;
}

// Every amount set; the shaping values at their defaults.
EffectsState everyEffect() {
    EffectsState e;
    e.sharpnessAmount = 50;
    e.blackMist = 50;
    e.halationAmount = 50;
    e.fadeAmount = 30;
    e.grainAmount = 40;
    e.vignetteAmount = 40;
    return e;
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The light values and a halation alone.
EffectsState glowOnly() {
    EffectsState e;
    e.halationAmount = 50;
    return e;
}

enum class Chain { every, light, glow, glowSavingMemory };

void renderBench(benchmark::State& state, int width, int height, Chain chain = Chain::every) {
    const int threads = int(state.range(0));
    BandExecutor executor(threads);
    RenderContext context(executor);
    context.setSavesMemory(chain == Chain::glowSavingMemory);
    auto source = photoLike(width, height);
    Rgba8Image out(width, height);
    // The chains are built for every render, as the preview does.
    auto build = [&] {
        auto light = ImageLevelsEngine::apply(RenderImage::fromRgba8(source), everyLight());
        switch (chain) {
        case Chain::light: return light;
        case Chain::glow:
        case Chain::glowSavingMemory: return ImageEffectsEngine::apply(light, glowOnly());
        case Chain::every: break;
        }
        return ImageEffectsEngine::apply(light, everyEffect());
    };
    // One render outside the timing: it maps the float buffers, whose fresh
    // pages are expensive on virtual machines; later renders reuse them from
    // the pool, as a batch or a slider drag does.
    const auto coldStart = std::chrono::steady_clock::now();
    context.renderInto(build(), out.mutableView());
    const double coldMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - coldStart).count();
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        bool ok = context.renderInto(build(), out.mutableView());
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    // Processor time of every thread per render: steadier than the clock on a shared machine.
    state.counters["cpu_ms"] = (processCpuSeconds() - cpu0) * 1000 / double(state.iterations());
    state.counters["cold_ms"] = coldMs;
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["MPix/s"] =
        benchmark::Counter(double(width) * height * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Preview2250x1500(benchmark::State& state) { renderBench(state, 2250, 1500); }
// The light values alone (no effect): one pass of per-pixel steps.
void BM_PreviewLight2250x1500(benchmark::State& state) { renderBench(state, 2250, 1500, Chain::light); }
// The light values and a halation, on a buffer and made from rows.
void BM_PreviewGlow2250x1500(benchmark::State& state) { renderBench(state, 2250, 1500, Chain::glow); }
void BM_PreviewGlowSavingMemory2250x1500(benchmark::State& state) {
    renderBench(state, 2250, 1500, Chain::glowSavingMemory);
}
void BM_FullGlow6240x4160(benchmark::State& state) { renderBench(state, 6240, 4160, Chain::glow); }
void BM_FullGlowSavingMemory6240x4160(benchmark::State& state) { renderBench(state, 6240, 4160, Chain::glowSavingMemory); }
void BM_Full6240x4160(benchmark::State& state) { renderBench(state, 6240, 4160); }

} // namespace

// The machine may be shared: the minimum of the repetitions is the best
// estimate of an unhindered run, the median of a typical one.
static double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Preview2250x1500)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(7)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
BENCHMARK(BM_PreviewLight2250x1500)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(7)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
BENCHMARK(BM_PreviewGlow2250x1500)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(7)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
BENCHMARK(BM_PreviewGlowSavingMemory2250x1500)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(7)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
BENCHMARK(BM_FullGlow6240x4160)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(3)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
BENCHMARK(BM_FullGlowSavingMemory6240x4160)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(3)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
BENCHMARK(BM_Full6240x4160)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(3)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // The chains log their parameters at info level; keep the output to the figures.
    log::setSink([](log::Level level, std::string_view category, std::string_view message) {
        if (level >= log::Level::Warning) std::fprintf(stderr, "%.*s %.*s\n", int(category.size()), category.data(),
                                                       int(message.size()), message.data());
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
