// A batch apply over the originals of a folder of generated 24–26 MP JPEGs:
// a lossless crop, and a full render (crop, straighten, every light value,
// three effects). Each run happens in a child process on fresh copies of the
// photos (copied before the clock starts), on every core or pinned to one.
// Counters: files per second, the child's peak resident memory after the
// first ten files and at the end, and the longest lag of the GUI-thread probe.
//
// ZARID_BATCH_BENCH_FILES sets the number of photos (100 by default);
// ZARID_BATCH_BENCH_DIR the folder to work in (the temporary folder by
// default; a tmpfs such as /dev/shm takes the disk's sync time out).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "editor/EditedFileWriter.hpp"
#include "editor/batch/BatchApplyRunner.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/RatingStore.hpp"
#include "metadata/JpegSegments.hpp"
#include "platform/HeapTuning.hpp"
#include "platform/MemoryPressureMonitor.hpp"

using namespace zarid;
namespace fs = std::filesystem;

namespace {

struct PhotoSize {
    int width, height;
};
// 24.0, 25.0 and 26.0 megapixels, 3:2.
constexpr PhotoSize kSizes[] = {{6000, 4000}, {6124, 4082}, {6240, 4160}};

int fileCount() {
    const char* given = std::getenv("ZARID_BATCH_BENCH_FILES");
    const int n = given ? std::atoi(given) : 100;
    return n > 0 ? n : 100;
}

const fs::path& workDir() {
    static const fs::path dir = [] {
        const char* given = std::getenv("ZARID_BATCH_BENCH_DIR");
        const fs::path base = given && *given ? fs::path(given) : fs::temp_directory_path();
        fs::path d = base / ("zarid-batch-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// One photo-like JPEG of each size with an Exif segment, made once.
const std::vector<fs::path>& sources() {
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        int index = 0;
        for (const auto& size : kSizes) {
            EditedFileWriter::RgbImage img{size.width, size.height,
                                           std::vector<std::uint8_t>(std::size_t(size.width) * size.height * 3)};
            std::mt19937 rng(static_cast<unsigned>(7 + index));
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    std::uint8_t* p = img.pixels.data() + (std::size_t(y) * size.width + x) * 3;
                    const double base = 110 + 60 * std::sin(x * 0.004 + index) * std::cos(y * 0.006);
                    for (int c = 0; c < 3; ++c)
                        p[c] = std::uint8_t(std::clamp(base + c * 15 + int(rng() % 13) - 6, 0.0, 255.0));
                }
            auto jpeg = *EditedFileWriter::encodeJPEG(img, 2);
            const std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                                    0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
            jpeg = *JpegSegments::replaceExifSegment(jpeg, exif);
            const fs::path f = workDir() / ("source-" + std::to_string(index++) + ".jpg");
            std::ofstream(f, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
            out.push_back(f);
        }
        return out;
    }();
    return files;
}

PendingEdit cropEdit(const PhotoSize& size) {
    PendingEdit e;
    e.crop = CropState::forPhoto(size.width, size.height);
    e.crop.aspect = AspectRatio::makeFree();
    e.crop.cropPixels = {{101, 37}, {double(size.width) * 0.64, double(size.height) * 0.72}};
    e.lastModified = Date{1000};
    return e;
}

PendingEdit fullEdit(const PhotoSize& size) {
    PendingEdit e = cropEdit(size);
    e.crop.angle = 0.05;
    e.crop.clampCropRect(true);
    LevelsState& l = e.levels;
    l.exposure = 0.4;
    l.contrast = 20;
    l.highlights = -30;
    l.shadows = 25;
    l.whites = 10;
    l.blacks = -10;
    l.temperature = 15;
    l.tint = -5;
    l.saturation = 10;
    l.vibrance = 20;
    e.effects.sharpnessAmount = 40;
    e.effects.grainAmount = 30;
    e.effects.vignetteAmount = 30;
    return e;
}

// The folder of `n` fresh copies and its sidecar with one edit each.
fs::path layFolder(int n, bool full) {
    const fs::path folder = workDir() / (full ? "full" : "lossless");
    fs::remove_all(folder);
    fs::create_directories(folder);
    DirectoryMetadata metadata;
    metadata.version = DirectoryMetadata::kCurrentVersion;
    for (int i = 0; i < n; ++i) {
        const std::size_t k = std::size_t(i) % std::size(kSizes);
        char name[32];
        std::snprintf(name, sizeof name, "DSC%04d.jpg", i);
        fs::copy_file(sources()[k], folder / name);
        metadata.pendingEdits[name] = full ? fullEdit(kSizes[k]) : cropEdit(kSizes[k]);
    }
    SidecarFile::write(folder, encodeDirectoryMetadata(metadata));
    return folder;
}

long highWaterKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct ChildResult {
    double seconds = 0;
    double files = 0;
    double failed = 0;
    double peakAfter10MB = 0;
    double peakMB = 0;
    double lagMs = 0;
};

// In the child (a fresh process: no thread of the parent's comes along): the
// batch over `folder`, as the main window starts it, in a process whose heap
// is set up as the application's is.
int runChild(const fs::path& folder, bool pinned) {
    platform::heap::tuneForLargeBuffers();
    if (pinned) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    int argc = 1;
    char arg0[] = "bench_batch";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    MemoryPressureMonitor quiet(MemoryPressureSources{QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent")},
                                3'600'000);
    BatchApplyRunner::Options options;
    options.monitor = &quiet;
    options.invalidateThumbnail = [](const fs::path&) {};
    BatchApplyRunner runner(std::move(options));
    RatingStore store;
    store.load(folder);
    ChildResult result;
    QObject::connect(&runner, &BatchApplyRunner::completedChanged, &app, [&] {
        if (runner.completed() == 10) result.peakAfter10MB = double(highWaterKiB()) / 1024.0;
    });
    QObject::connect(&runner, &BatchApplyRunner::phaseChanged, &app, [&] {
        if (runner.phase() == BatchApplyRunner::Phase::finished) app.quit();
    });
    const auto start = std::chrono::steady_clock::now();
    runner.run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    app.exec();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.files = double(runner.successFilenames().size());
    result.failed = double(runner.errors().size());
    result.peakMB = double(highWaterKiB()) / 1024.0;
    result.lagMs = double(runner.longestLagMs());
    std::printf("%f %f %f %f %f %f\n", result.seconds, result.files, result.failed, result.peakAfter10MB,
                result.peakMB, result.lagMs);
    return 0;
}

void BM_Batch(benchmark::State& state, bool full, bool pinned) {
    const int n = fileCount();
    ChildResult total;
    for (auto _ : state) {
        const fs::path folder = layFolder(n, full); // copies before the clock
        const std::string command = fs::read_symlink("/proc/self/exe").string() + " --child " + folder.string() +
                                    (pinned ? " pinned" : " all");
        FILE* child = ::popen(command.c_str(), "r");
        ChildResult result;
        const bool read = child && std::fscanf(child, "%lf %lf %lf %lf %lf %lf", &result.seconds, &result.files,
                                               &result.failed, &result.peakAfter10MB, &result.peakMB,
                                               &result.lagMs) == 6;
        if (child) ::pclose(child);
        if (!read || result.failed > 0) {
            state.SkipWithError("the batch failed");
            break;
        }
        state.SetIterationTime(result.seconds);
        total = result;
    }
    state.counters["files"] = total.files;
    state.counters["files_per_s"] = total.seconds > 0 ? total.files / total.seconds : 0;
    state.counters["peak_after_10_MB"] = total.peakAfter10MB;
    state.counters["peak_MB"] = total.peakMB;
    state.counters["longest_lag_ms"] = total.lagMs;
}

BENCHMARK_CAPTURE(BM_Batch, lossless_all_cores, false, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Batch, lossless_one_core, false, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Batch, full_all_cores, true, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Batch, full_one_core, true, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return runChild(argv[2], std::string(argv[3]) == "pinned");
    benchmark::Initialize(&argc, argv);
    sources();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(workDir());
    return 0;
}
