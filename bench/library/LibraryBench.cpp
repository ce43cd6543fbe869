// The library's hot paths: rebuilding the filtered listing of a large folder
// after a rating change, pasting edits onto a thousand photos (one rebuild,
// one sidecar write), and switching between two folders of a thousand edited
// photos (the sidecar written and read, the folder scanned).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zarid;


struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() / ("zarid-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::vector<fs::path> listing(const fs::path& dir, int count) {
    std::vector<fs::path> urls;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DSCF%05d.%s", i, i % 10 == 9 ? "RAF" : "JPG");
        urls.push_back(dir / name);
    }
    return urls;
}

PhotoLibrary::Options benchOptions() {
    PhotoLibrary::Options o;
    // The application's Qt timers; no event loop runs, so no debounced save
    // fires inside a measurement.
    o.scheduler = std::make_shared<QtDelayScheduler>();
    o.trash = [](const fs::path&, std::string&) { return false; };
    return o;
}

// 10,000 photos, a third rated, a tenth edited.
void prepare(PhotoLibrary& lib, const fs::path& folder, const std::vector<fs::path>& urls) {
    lib.setCurrentFolderURL(folder);
    lib.ratingStore()->load(folder);
    RatingMap ratings;
    PendingEditMap edits;
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const auto name = urls[i].filename().string();
        if (i % 3 == 0) ratings[name] = ImageRating{i % 2 ? std::optional(ImageFlag::pick) : std::nullopt,
                                                    static_cast<std::int64_t>(rng() % 6)};
        if (i % 10 == 0) edits[name] = PendingEdit{};
        lib.arCache()[urls[i].native()] = 1.5 + (i % 3) * 0.1;
    }
    lib.ratingStore()->setRatings(ratings);
    lib.ratingStore()->setPendingEdits(edits);
    lib.setImageURLs(urls);
}

// Each iteration changes one rating, which rebuilds the listing through the
// store's callback (argument: the star filter, 0 = none).
void BM_RebuildFilteredListing10k(benchmark::State& state) {
    Folder folder;
    PhotoLibrary lib(benchOptions());
    const auto urls = listing(folder.path, 10000);
    prepare(lib, folder.path, urls);
    lib.setFilterMinRating(state.range(0));
    std::int64_t stars = 0;
    for (auto _ : state) {
        lib.ratingStore()->setRating(stars = (stars + 1) % 6, urls[4242].filename().string());
        benchmark::DoNotOptimize(lib.filteredItems().data());
    }
    state.counters["shown"] = static_cast<double>(lib.filteredItems().size());
}
BENCHMARK(BM_RebuildFilteredListing10k)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Each iteration switches the picks filter on or off: the rebuild publishes a
// listing with different rows (argument: 1 = also a star filter).
void BM_ToggleFilter10k(benchmark::State& state) {
    Folder folder;
    PhotoLibrary lib(benchOptions());
    const auto urls = listing(folder.path, 10000);
    prepare(lib, folder.path, urls);
    if (state.range(0)) lib.setFilterMinRating(1);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        lib.setFilterFlags(on ? FlagFilter{FlagFilter::picks} : FlagFilter{});
        benchmark::DoNotOptimize(lib.filteredItems().data());
    }
}
BENCHMARK(BM_ToggleFilter10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// JPEG files to paste onto: hard links to a real camera JPEG when the samples
// are there (its header with maker notes is what a paste reads), else a
// small generated header.
void makePhotos(const fs::path& dir, const std::vector<fs::path>& urls) {
    const fs::path sample = fs::path(ZARID_SAMPLES_DIR) / "fujifilm" / "X-S10-FS-CLASSIC_NEG.JPG";
    const bool haveSample = fs::exists(sample);
    for (const auto& url : urls) {
        std::error_code ec;
        if (haveSample) fs::create_hard_link(sample, url, ec);
        if (!haveSample || ec) {
            std::ofstream out(url, std::ios::binary);
            const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0x0F, 0xA0, 0x17, 0x70, 3,
                                          1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9};
            out.write(reinterpret_cast<const char*>(jpeg), sizeof jpeg);
        }
    }
    (void)dir;
}

void BM_PasteOnto1000(benchmark::State& state) {
    Folder folder;
    auto urls = listing(folder.path, 1000);
    for (auto& u : urls) u.replace_extension(".JPG");
    makePhotos(folder.path, urls);
    EditPayload payload;
    payload.levels.exposure = 0.4;
    payload.effects.grainAmount = 25;
    std::uint64_t rebuilds = 0, writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(folder.path / ".zarid-metadata.json");
        auto lib = std::make_unique<PhotoLibrary>(benchOptions());
        lib->setCurrentFolderURL(folder.path);
        lib->ratingStore()->load(folder.path);
        lib->setImageURLs(urls);
        PathSet selection;
        for (const auto& u : urls) selection.insert(u);
        lib->setSelectedURLs(selection);
        lib->editClipboard()->setPayload(payload);
        const auto rebuildsBefore = lib->rebuildCount();
        const auto writesBefore = lib->ratingStore()->writeCount();
        state.ResumeTiming();

        const int pasted = lib->pasteEdits();

        state.PauseTiming();
        if (pasted != 1000) state.SkipWithError("not every photo was pasted onto");
        rebuilds = lib->rebuildCount() - rebuildsBefore;
        writes = lib->ratingStore()->writeCount() - writesBefore;
        lib.reset();
        state.ResumeTiming();
    }
    state.counters["rebuilds"] = static_cast<double>(rebuilds);
    state.counters["writes"] = static_cast<double>(writes);
}
BENCHMARK(BM_PasteOnto1000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Two folders of 1,000 photos, each photo rated and edited; each iteration
// rates a photo and opens the other folder: the ordered switch writes the
// sidecar left, reads the next (1,000 edits), then the scan publishes.
// "switch" is the call itself, the time to the published listing is the
// benchmark's.
void BM_SwitchFolders1000(benchmark::State& state) {
    Folder root;
    std::vector<fs::path> folders = {root.path / "A", root.path / "B"};
    for (const auto& folder : folders) {
        fs::create_directories(folder);
        auto urls = listing(folder, 1000);
        for (auto& u : urls) u.replace_extension(".JPG");
        makePhotos(folder, urls);
        DirectoryMetadata metadata;
        metadata.version = DirectoryMetadata::kCurrentVersion;
        for (std::size_t i = 0; i < urls.size(); ++i) {
            const auto name = urls[i].filename().string();
            metadata.images[name].rating = static_cast<std::int64_t>(i % 6);
            PendingEdit edit;
            edit.crop = CropState::forPhoto(6240, 4160);
            edit.levels.exposure = 0.01 * static_cast<double>(i % 100);
            metadata.pendingEdits[name] = edit;
        }
        std::ofstream(folder / ".zarid-metadata.json", std::ios::binary) << encodeDirectoryMetadata(metadata);
    }
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    PhotoLibrary lib(benchOptions());
    LibrarySources::Options options;
    options.settings = &settings;
    LibrarySources sources(lib, options);
    bool published = false;
    QObject::connect(&sources, &LibrarySources::scanPublished, [&] { published = true; });
    const auto open = [&](const fs::path& folder) {
        published = false;
        sources.openFolder(folder);
        while (!published) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!published) QThread::usleep(100);
        }
    };
    open(folders[0]);
    std::size_t next = 1;
    double switchMs = 0;
    std::int64_t rating = 0;
    for (auto _ : state) {
        lib.ratingStore()->setRating(++rating % 6, std::string("DSCF00001.JPG"));
        const auto started = std::chrono::steady_clock::now();
        published = false;
        sources.openFolder(folders[next]);
        switchMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        while (!published) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!published) QThread::usleep(100);
        }
        next = 1 - next;
    }
    state.counters["switch_ms"] = switchMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SwitchFolders1000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
