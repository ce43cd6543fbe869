// The recipe browser filters its whole list on every scope or profile change:
// why each of 10,000 recipes is hidden, for every kind of scope, and how many
// allocations that costs (none: the reasons are constant texts). Also the
// trimming of a camera body picture, done once per picture on a worker.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "backend/Profile.hpp"
#include "backend/services/CameraBodyTrimmer.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/RecipeBrowsingScope.hpp"

// Every allocation of the program is counted; a benchmark reads the counter
// around the measured loop only.
namespace {
std::atomic<std::size_t> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace zarid;

std::vector<Recipe> recipes(std::size_t count) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(1, 5);
    std::vector<Recipe> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i].name = "Recipe " + std::to_string(i);
        out[i].cameraBrand = i % 3 == 2 ? "ricoh" : "fujifilm";
        out[i].minCompatLevel = level(rng);
    }
    return out;
}

RecipeBrowsingScope scopeCase(std::int64_t index) {
    switch (index) {
    case 0: return RecipeBrowsingScope::allBrands();
    case 1: return RecipeBrowsingScope::primaryCamera();
    case 2: return RecipeBrowsingScope::camera("fujifilm-x-t30");
    case 3: return RecipeBrowsingScope::brand(CameraBrand::fujifilm);
    default: return RecipeBrowsingScope::brand(CameraBrand::fujifilm, "fujifilm-x100v");
    }
}

const char* const kCaseNames[] = {"allBrands", "primaryCamera", "camera", "brand", "brand+model"};

void BM_UnavailableReason10k(benchmark::State& state) {
    const auto list = recipes(10000);
    Profile profile;
    profile.cameras = {"fujifilm-x-e4", "ricoh-gr-iii"};
    profile.cameraColors = {{"fujifilm-x-e4", "silver"}};
    const RecipeBrowsingScope scope = scopeCase(state.range(0));
    std::size_t shown = 0, allocated = 0;
    for (auto _ : state) {
        const std::size_t before = allocations.load(std::memory_order_relaxed);
        shown = 0;
        for (const auto& recipe : list) shown += !scope.unavailableReason(recipe, profile.cameras).has_value();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel(kCaseNames[state.range(0)]);
    state.counters["shown"] = static_cast<double>(shown);
    state.counters["allocs/pass"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UnavailableReason10k)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// A 512 × 512 picture as the decoder gives it (ARGB32) with a body drawing
// inside transparent margins.
void BM_TrimBodyPicture512(benchmark::State& state) {
    QImage picture(512, 512, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor("#454545"));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(43, 120, 426, 250), 24, 24);
        painter.drawEllipse(QPointF(256, 300), 100, 100);
    }
    for (auto _ : state) {
        auto trimmed = CameraBodyTrimmer::trim(picture);
        benchmark::DoNotOptimize(trimmed);
    }
}
BENCHMARK(BM_TrimBodyPicture512)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
