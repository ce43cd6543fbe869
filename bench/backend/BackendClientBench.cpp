// Decoding and mapping 10,000 recipe rows (on a pool thread, and what the
// calling thread pays), and encoding a 26 MP JPEG for upload (time and the
// peak memory it adds).
#include <benchmark/benchmark.h>

#include <QFuture>
#include <QPromise>

#include <malloc.h>

#include <fstream>
#include <string>

#include "backend/BackendRows.hpp"
#include "backend/services/BackendCalls.hpp"
#include "backend/services/RecipePhotoEncoder.hpp"
#include "library/ThumbnailDecoding.hpp"

namespace {

using namespace zarid;

std::string recipeRowsText(int count) {
    std::string body = "[";
    for (int i = 0; i < count; ++i) {
        const std::string id = Uuid::random().toString();
        const std::string user = Uuid::random().toString();
        if (i) body += ",";
        body += R"({"id":")" + id + R"(","name":"Recipe )" + std::to_string(i) +
                R"(","slug":"recipe-)" + std::to_string(i) +
                R"(","description":"Warm tones for late light.","camera_brand":"fujifilm","visibility":"published","user_id":")" + user +
                R"(","min_compat_level":4,"tags":["warm"],"favorite_count":)" + std::to_string(i % 300) +
                R"(,"created_at":"2024-05-01T10:00:00.123+00:00","updated_at":"2024-05-02T10:00:00Z",)"
                R"("profiles":{"id":")" + user + R"(","display_name":"Mika","avatar_url":null,"social_links":{"urls":["https://one.test"]}},)"
                R"("fujifilm_settings":{"recipe_id":")" + id +
                R"(","film_simulation":"Classic Chrome","grain_effect":"Weak","grain_size":"Small","color_chrome_effect":"Strong",)"
                R"("color_chrome_fx_blue":"Off","white_balance":"Auto","wb_shift_red":2,"wb_shift_blue":-3,"dynamic_range":"DR400",)"
                R"("highlight":1.5,"shadow":-0.5,"color":3,"sharpness":-2,"noise_reduction":-4,"clarity":0},)"
                R"("ricoh_settings":null,"recipe_photos":[{"count":3}]})";
    }
    return body + "]";
}

// Off the GUI thread: the whole decode and mapping.
void BM_DecodeAndMap10000RecipeRows(benchmark::State& state) {
    const std::string body = recipeRowsText(10000);
    for (auto _ : state) {
        auto recipes = recipesFromRowsText(body);
        if (recipes.size() != 10000) state.SkipWithError("rows dropped");
        benchmark::DoNotOptimize(recipes);
    }
    state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_DecodeAndMap10000RecipeRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the calling (GUI) thread spends: starting the decode on the pool, and
// taking the decoded list from the finished future.
void BM_CallerThreadFor10000RecipeRows(benchmark::State& state) {
    const std::string body = recipeRowsText(10000);
    const QByteArray bytes(body.data(), static_cast<qsizetype>(body.size()));
    for (auto _ : state) {
        state.PauseTiming();
        QPromise<QByteArray> answer;
        QFuture<QByteArray> future = answer.future();
        answer.start();
        state.ResumeTiming();
        auto decoded = backendcalls::decodeAsync<std::vector<Recipe>>(future, [](const QByteArray& b) {
            return recipesFromRowsText(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
        });
        answer.addResult(bytes);
        answer.finish();
        state.PauseTiming();
        decoded.waitForFinished();
        state.ResumeTiming();
        auto recipes = decoded.takeResult();
        benchmark::DoNotOptimize(recipes);
    }
}
BENCHMARK(BM_CallerThreadFor10000RecipeRows)->Unit(benchmark::kMillisecond)->UseRealTime();

long peakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}
long currentRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string photo26MP() {
    ThumbnailImage image = ThumbnailImage::allocate(6240, 4160);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
            p[1] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
            p[2] = static_cast<std::uint8_t>(y * 255 / image.height);
            p[3] = 255;
        }
    return encodeThumbnailJpeg(image, 92);
}

void BM_EncodeRecipePhoto26MP(benchmark::State& state) {
    const std::string jpeg = photo26MP();
    for (auto _ : state) {
        const QByteArray out = RecipePhotoEncoder::encode(jpeg);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodeRecipePhoto26MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Run it alone (--benchmark_filter=PeakMemory): memory the heap kept from
// earlier benchmarks would hide the peak; it also changes the heap settings
// for the rest of the process.
void BM_EncodeRecipePhoto26MPPeakMemory(benchmark::State& state) {
    // Large buffers always mapped and unmapped, so each run's peak shows in
    // the resident size instead of hiding in memory the heap kept.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    const std::string jpeg = photo26MP();
    long added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long before = currentRssKiB();
        resetPeakRss();
        state.ResumeTiming();
        const QByteArray out = RecipePhotoEncoder::encode(jpeg);
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        added = std::max(added, peakRssKiB() - before);
        state.ResumeTiming();
    }
    state.counters["peak_added_MB"] = static_cast<double>(added) / 1024.0;
    state.counters["source_MB"] = static_cast<double>(jpeg.size()) / 1e6;
}
BENCHMARK(BM_EncodeRecipePhoto26MPPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
