// The recipe photo cache: a decoded hit, a disk hit decoded at 960 pixels,
// 2,000 photos against both memory budgets, and the trim of 5,000 files.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "backend/services/RecipePhotoEncoder.hpp"
#include "core/Log.hpp"
#include "recipes/services/RecipePhotoCache.hpp"

namespace {

using namespace zarid;

// Times a photo cache against files that the benchmarks place on disk themselves. Each cache
// benchmark builds a cache over its own temporary folder, and put() writes one shared JPEG to the
// path the cache gives for a URL, so a later image() call finds it there. The futures are driven
// to completion on the calling thread by await(). The trim benchmark needs no cache object: it
// fills a folder and calls the static evict() on it. The base below goes into both the cache
// options and the photo URLs, so the two must stay the same.
const QString kBase = QStringLiteral("http://127.0.0.1:9");

QUrl photoURL(int i) {
    return QUrl(kBase + QStringLiteral("/storage/v1/render/image/public/recipe-photos/0b5ad0e8-4b3c-4d2e-9f00-6a1c2b3d4e5f/%1.jpg"
                                       "?width=640&height=960&quality=72&resize=cover")
                            .arg(i));
}

// A stored recipe photo as the backend renders it for the grid: a real
// sample through the upload encoder, then fitted into 640 × 960.
const QByteArray& rendition() {
    // The sample is encoded once, on the first call; later calls return the same bytes, so every
    // photo in a run has identical content and differs only in its URL.
    static const QByteArray bytes = [] {
        const auto sample = std::filesystem::path(ZARID_SAMPLES_DIR) / "fujifilm/X-T50-FS-REALA_ACE.JPG";
        QImage image;
        if (std::filesystem::exists(sample)) image.loadFromData(RecipePhotoEncoder::encodeFile(sample));
        if (image.isNull()) {
            image = QImage(2000, 1333, QImage::Format_RGB32);
            image.fill(qRgb(90, 120, 150));
        }
        // Expanding scales until both sides cover the target, then the copy keeps the top-left
        // part: the 2000 × 1333 fallback becomes about 1440 × 960 and is cut to 640 × 960.
        image = image.scaled(640, 960, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, 640, 960);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 72);
        return out;
    }();
    return bytes;
}

std::unique_ptr<RecipePhotoCache> makeCache(const QTemporaryDir& dir) {
    RecipePhotoCache::Options options;
    options.baseURL = kBase;
    options.cacheDir = dir.path().toStdString();
    options.followMemoryPressure = false;
    options.trimAtStart = false;
    return std::make_unique<RecipePhotoCache>(options);
}

void put(const RecipePhotoCache& cache, const QUrl& url) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // caller asks for the image.
    std::ofstream(cache.diskFile(url), std::ios::binary).write(rendition().constData(), rendition().size());
}

QImage await(QFuture<QImage> future) {
    while (!future.isFinished()) {
        // Events are processed while waiting, so work posted to this thread can run; the short
        // sleep keeps the loop from spinning and adds a little to the measured time.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!future.isFinished()) QThread::usleep(20);
    }
    return future.result();
}

void BM_CachedImageHit(benchmark::State& state) {
    QTemporaryDir dir;
    auto cache = makeCache(dir);
    put(*cache, photoURL(0));
    // Loads the photo once, so that the lookups below find it already decoded.
    await(cache->image(photoURL(0), 960));
    std::vector<double> micros;
    // Room for 1,048,576 samples, so the vector does not reallocate up to that many iterations.
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QImage image = cache->cachedImage(photoURL(0), 960);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(image);
    }
    std::sort(micros.begin(), micros.end());
    // With 1,000 sorted samples this reads index 990; with one sample, index 0.
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_CachedImageHit);

void BM_DiskHitDecodedAt960(benchmark::State& state) {
    QTemporaryDir dir;
    auto cache = makeCache(dir);
    put(*cache, photoURL(0));
    for (auto _ : state) {
        state.PauseTiming();
        cache->handleMemoryPressure(); // only the disk file is left
        state.ResumeTiming();
        benchmark::DoNotOptimize(await(cache->image(photoURL(0), 960)));
    }
}
BENCHMARK(BM_DiskHitDecodedAt960)->Unit(benchmark::kMillisecond);

void BM_TwoThousandPhotosWithinTheBudgets(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        auto cache = makeCache(dir);
        for (int i = 0; i < 2000; ++i) put(*cache, photoURL(i));
        // Each photo is awaited before the next is requested, so the loads never overlap.
        for (int i = 0; i < 2000; ++i) benchmark::DoNotOptimize(await(cache->image(photoURL(i), 960)));
        const auto d = cache->diagnostics();
        state.counters["decoded_MiB"] = d.decodedCost / 1048576.0;
        state.counters["decoded_limit_MiB"] = d.decodedCostLimit / 1048576.0;
        state.counters["memory_MiB"] = d.memoryCost / 1048576.0;
        state.counters["memory_limit_MiB"] = d.memoryCostLimit / 1048576.0;
    }
}
BENCHMARK(BM_TwoThousandPhotosWithinTheBudgets)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TrimFiveThousandFiles(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        for (int i = 0; i < 5000; ++i) {
            const auto path = std::filesystem::path(dir.path().toStdString()) / (std::to_string(i) + ".bin");
            { std::ofstream(path, std::ios::binary); }
            // The stream is already closed here, so the empty file only has its length changed.
            std::filesystem::resize_file(path, 50'000); // sparse: 250 MB listed
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(RecipePhotoCache::evict(dir.path().toStdString(), RecipePhotoCache::kDiskCapBytes));
    }
}
BENCHMARK(BM_TrimFiveThousandFiles)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The application object must exist before the benchmarks run, because await() processes its
    // events.
    QCoreApplication app(argc, argv);
    zarid::log::setSink([](zarid::log::Level, std::string_view, std::string_view) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
