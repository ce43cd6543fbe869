// Thumbnail throughput: small-tier thumbnails from cold on generated
// 24-megapixel JPEGs against vipsthumbnail over the same files with the same
// number of cores, warm disk hits, the synchronous memory peek, and the memory
// held by 10,000 small thumbnails.
//
// The photos are generated once into $ZARID_BENCH_THUMBS_DIR (default
// /tmp/zarid-bench-thumbnails) and kept for later runs.
#include "library/DecodeSlots.hpp"
#include "library/DiskThumbnailStore.hpp"
#include "library/ThumbnailDecoding.hpp"
#include "library/services/ThumbnailCache.hpp"

#include <benchmark/benchmark.h>
#include "BenchPhotos.hpp"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using zarid::DiskThumbnailStore;
using zarid::ThumbnailCache;
using zarid::ThumbnailTier;

constexpr int kPhotos = 200;

fs::path photoDir()
{
    const char* env = std::getenv("ZARID_BENCH_THUMBS_DIR");
    return env && *env ? fs::path(env) : fs::path("/tmp/zarid-bench-thumbnails");
}

const std::vector<fs::path>& photos()
{
    static const std::vector<fs::path> files = [] {
        const fs::path dir = photoDir();
        fs::create_directories(dir);
        std::vector<fs::path> list;
        for (int i = 0; i < kPhotos; ++i) list.push_back(dir / ("photo" + std::to_string(1000 + i) + ".jpg"));
        std::vector<std::thread> workers;
        for (int w = 0; w < 3; ++w)
            workers.emplace_back([&, w] {
                for (int i = w; i < kPhotos; i += 3)
                    if (!fs::exists(list[i]) || fs::file_size(list[i]) == 0) zarid::bench::writePhoto(list[i], static_cast<unsigned>(i));
            });
        for (auto& t : workers) t.join();
        // Read every file once so both contenders start from the page cache.
        for (const auto& f : list) zarid::readWholeFile(f);
        return list;
    }();
    return files;
}

QStringList photoPaths()
{
    QStringList paths;
    for (const auto& f : photos()) paths << QString::fromStdString(f.string());
    return paths;
}

ThumbnailCache::Options optionsFor(DiskThumbnailStore& store)
{
    ThumbnailCache::Options options;
    options.diskStore = &store;
    options.followMemoryPressure = false;
    return options;
}

void requestAll(ThumbnailCache& cache, const QStringList& paths)
{
    std::vector<QFuture<QImage>> futures;
    futures.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths) futures.push_back(cache.thumbnail(p, ThumbnailTier::Small));
    for (auto& f : futures) {
        f.waitForFinished();
        if (f.result().isNull()) std::abort();
    }
}

// Cold: nothing in memory or on disk; every photo is decoded and its
// thumbnail written to the disk store (the writes are included).
void BM_ColdSmallTier(benchmark::State& state)
{
    const QStringList paths = photoPaths();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = fs::temp_directory_path() / "zarid-bench-cold-store";
        fs::remove_all(dir);
        {
            DiskThumbnailStore store(dir);
            ThumbnailCache cache(optionsFor(store));
            state.ResumeTiming();
            requestAll(cache, paths);
            store.waitForPendingWork();
            state.PauseTiming();
        }
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    state.counters["thumbs_per_s"] = benchmark::Counter(static_cast<double>(paths.size()) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["cores"] = zarid::DecodeSlots::onlineProcessors();
}
BENCHMARK(BM_ColdSmallTier)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// vipsthumbnail -s 150 over the same files: one process per core, each given
// an equal share of the files and one worker thread (VIPS_CONCURRENCY=1).
void BM_VipsThumbnail(benchmark::State& state)
{
    const auto& files = photos();
    const int cores = zarid::DecodeSlots::onlineProcessors();
    const fs::path out = fs::temp_directory_path() / "zarid-bench-vips-out";
    const fs::path list = fs::temp_directory_path() / "zarid-bench-vips-list";
    {
        std::ofstream l(list);
        for (const auto& f : files) l << f.string() << '\n';
    }
    const int perProcess = (kPhotos + cores - 1) / cores;
    const std::string command = "VIPS_CONCURRENCY=1 xargs -a " + list.string() + " -P " + std::to_string(cores) + " -n "
                              + std::to_string(perProcess) + " vipsthumbnail -s 150 -o " + out.string() + "/%s.jpg";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail failed (is libvips-tools installed?)");
            return;
        }
    }
    fs::remove_all(out);
    state.counters["thumbs_per_s"] = benchmark::Counter(static_cast<double>(kPhotos) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["cores"] = cores;
}
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A store folder holding every photo's small thumbnail, made once per run.
const fs::path& warmStoreDir()
{
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "zarid-bench-warm-store";
        fs::remove_all(d);
        DiskThumbnailStore store(d);
        ThumbnailCache cache(optionsFor(store));
        requestAll(cache, photoPaths());
        store.waitForPendingWork();
        return d;
    }();
    return dir;
}

// Warm disk: every small thumbnail is on disk, the memory level is empty.
void BM_WarmDiskHits(benchmark::State& state)
{
    const QStringList paths = photoPaths();
    DiskThumbnailStore store(warmStoreDir());
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = std::make_unique<ThumbnailCache>(optionsFor(store));
        state.ResumeTiming();
        requestAll(*cache, paths);
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
    state.counters["hits_per_s"] = benchmark::Counter(static_cast<double>(paths.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WarmDiskHits)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The synchronous peek of a gallery cell, on a warm memory level.
void BM_MemoryPeek(benchmark::State& state)
{
    const QStringList paths = photoPaths();
    DiskThumbnailStore store(warmStoreDir());
    ThumbnailCache cache(optionsFor(store));
    requestAll(cache, paths);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QImage image = cache.cachedThumbnail(paths[static_cast<int>(i++ % paths.size())]);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(image);
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_MemoryPeek);

// 10,000 small thumbnails of 3:2 photos (150 x 100) through the memory level.
void BM_MemoryOfTenThousand(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / "zarid-bench-ten-thousand";
    fs::remove_all(dir);
    fs::create_directories(dir / "photos");
    QStringList paths;
    for (int i = 0; i < 10000; ++i) {
        const fs::path p = dir / "photos" / ("p" + std::to_string(i) + ".jpg");
        std::ofstream(p) << i;
        paths << QString::fromStdString(p.string());
    }
    for (auto _ : state) {
        DiskThumbnailStore store(dir / "store");
        ThumbnailCache::Options options = optionsFor(store);
        options.decoder = [](const fs::path&, ThumbnailTier, const std::atomic<bool>&) {
            QImage image(150, 100, QImage::Format_RGBX8888);
            image.fill(Qt::gray);
            return image;
        };
        ThumbnailCache cache(options);
        requestAll(cache, paths);
        const auto d = cache.diagnostics();
        state.counters["entries"] = static_cast<double>(d.memoryCount);
        state.counters["cost_MiB"] = static_cast<double>(d.memoryCost) / (1 << 20);
        state.counters["budget_MiB"] = static_cast<double>(d.costLimit) / (1 << 20);
        store.waitForPendingWork();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_MemoryOfTenThousand)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
