// ImageMetadata::read on every sample photo, warm cache, one thread.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "metadata/ImageMetadata.hpp"
#include "metadata/SpecData.hpp"

namespace {

// Gathers the paths from three sample folders; only the exact endings .jpg and .JPG count, so a
// .jpeg or .Jpg file is left out.
std::vector<std::filesystem::path> samplePhotos() {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"fujifilm", "ricoh-pentax", "other"}) {
        const auto dir = std::filesystem::path(ZARID_SAMPLES_DIR) / folder;
        // The iterator below throws on a missing folder, so an absent one is passed over and the
        // others still count.
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const auto ext = entry.path().extension().string();
            if (ext == ".jpg" || ext == ".JPG") files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting gives the same reading order on each run over the
    // same samples.
    std::sort(files.begin(), files.end());
    return files;
}

void BM_ImageMetadataReadPerFile(benchmark::State& state) {
    zarid::SpecData::setCatalogueDirectoryForTesting(std::filesystem::path(ZARID_RESOURCES_DIR) / "catalogues");
    const auto files = samplePhotos();
    // An empty list must leave here, since the index step below takes a remainder by the file
    // count.
    if (files.empty()) {
        state.SkipWithError("no samples");
        return;
    }
    for (const auto& f : files) benchmark::DoNotOptimize(zarid::ImageMetadata::read(f)); // warm up
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarid::ImageMetadata::read(files[i]));
        // Each iteration reads one file and wraps round: with 3 files, i runs 0, 1, 2, 0. The
        // reported time is thus a mean over files of differing cost.
        i = (i + 1) % files.size();
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_ImageMetadataReadPerFile)->Unit(benchmark::kMicrosecond);

void BM_ImageMetadataFujifilmSample(benchmark::State& state) {
    zarid::SpecData::setCatalogueDirectoryForTesting(std::filesystem::path(ZARID_RESOURCES_DIR) / "catalogues");
    const auto file = std::filesystem::path(ZARID_SAMPLES_DIR) / "fujifilm" / "X-T50-FS-REALA_ACE.JPG";
    // Reports a missing sample as skipped instead of timing reads of a file that is not there.
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("no sample");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(zarid::ImageMetadata::read(file));
}
BENCHMARK(BM_ImageMetadataFujifilmSample)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
