// The library photo picker's listing of a 10,000-photo folder with aspect
// ratios (warm: the files were read once before), and the inspector's
// recipes panel matching one photo against 10,000 recipes.
#include <benchmark/benchmark.h>

#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "metadata/SpecData.hpp"
#include "recipes/views/InspectorRecipesMatch.hpp"
#include "recipes/views/LibraryPhotoListing.hpp"
#include "recipes/views/LibraryPhotoPicking.hpp"
#include "BenchRecipes.hpp"

namespace {

using namespace zarid;
namespace fs = std::filesystem;

constexpr int kPhotos = 10000;

// A folder of small JPEGs, kept for the run.
const fs::path& photoFolder() {
    // The initialiser of a static runs once, so the files are written on the first call and later
    // calls only return the path. The process id in the name keeps two simultaneous runs apart.
    static const fs::path folder = [] {
        const fs::path dir = fs::temp_directory_path() / ("zarid-picker-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::vector<unsigned char> rgb(96 * 64 * 3, 128);
        tjhandle handle = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // With a null buffer and size 0 the library allocates the output itself, which is why
        // tjFree must release it. The pitch of 0 means tightly packed rows, here 96 * 3 = 288
        // bytes.
        tjCompress2(handle, rgb.data(), 96, 0, 64, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
        // Each file gets the same JPEG bytes under its own name, DSCF0.JPG to DSCF9999.JPG. The
        // temporary stream closes at the end of the statement, so no more than one file is open at
        // a time.
        for (int i = 0; i < kPhotos; ++i)
            std::ofstream(dir / ("DSCF" + std::to_string(i) + ".JPG"), std::ios::binary)
                .write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
        tjFree(out);
        tjDestroy(handle);
        return dir;
    }();
    return folder;
}

struct RemoveFolder {
    // The path is put together again rather than taken from photoFolder(): that static is
    // completed later than this object and so destroyed earlier, and calling the function in a run
    // without the picker benchmark would create all the files. The error code keeps remove_all
    // from throwing on a file system error, which would end the program in a destructor; a folder
    // that was never made is no error.
    ~RemoveFolder() {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("zarid-picker-bench-" + std::to_string(::getpid())), ec);
    }
} removeAtExit;

void BM_PickerListing10k(benchmark::State& state) {
    const auto& folder = photoFolder();
    const auto& extensions = LibraryPhotoPicking::recipePhotoExtensions();
    benchmark::DoNotOptimize(LibraryPhotoPicking::listFolderPhotos(folder, extensions)); // warm
    std::size_t listed = 0;
    for (auto _ : state) {
        auto items = LibraryPhotoPicking::listFolderPhotos(folder, extensions);
        listed = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["photos"] = static_cast<double>(listed);
}
// Wall-clock time also covers waiting for the disk and work on other threads, which the CPU time
// of the calling thread would leave out.
BENCHMARK(BM_PickerListing10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecipesPanelMatch10k(benchmark::State& state) {
    SpecData::setCatalogueDirectoryForTesting(fs::path(ZARID_RESOURCES_DIR) / "catalogues");
    const auto all = bench::catalogue(10000);
    const std::vector<Recipe> published(all.begin(), all.begin() + 9000);
    // Published takes indices 0 to 8999 and custom 8990 to 9999, so 10,010 entries stand for
    // 10,000 recipes and the candidates are built from lists that overlap.
    const std::vector<Recipe> custom(all.begin() + 8990, all.end()); // ten also published
    ImageMetadata photo;
    // The settings must exist before the following lines write through the arrow. Fields not named
    // there keep their defaults.
    photo.fujifilm = FujifilmSettings{};
    photo.fujifilm->filmSimulation = "Classic Chrome";
    photo.fujifilm->dynamicRange = "DR200";
    photo.fujifilm->grainEffect = "Weak/Small";
    photo.fujifilm->whiteBalance = "Daylight";
    photo.fujifilm->highlightTone = "0";
    photo.fujifilm->shadowTone = "+1";
    // The candidates are taken once per change of the store's lists.
    const auto candidates = InspectorRecipesMatch::candidates(published, custom);
    std::size_t matches = 0;
    for (auto _ : state) {
        const auto verdict = InspectorRecipesMatch::matchState(photo, candidates);
        matches = verdict.matches.size();
        benchmark::DoNotOptimize(verdict);
    }
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_RecipesPanelMatch10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Taking the candidates from the store's lists (on a change of the lists).
void BM_RecipesPanelCandidates10k(benchmark::State& state) {
    const auto all = bench::catalogue(10000);
    const std::vector<Recipe> published(all.begin(), all.begin() + 9000);
    const std::vector<Recipe> custom(all.begin() + 8990, all.end());
    // Here the candidates are built anew in each iteration, the step that the matching benchmark
    // does once before its timed loop.
    for (auto _ : state) benchmark::DoNotOptimize(InspectorRecipesMatch::candidates(published, custom));
}
BENCHMARK(BM_RecipesPanelCandidates10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
