// Writing edited files of a 26-megapixel JPEG: the lossless crop next to
// `jpegtran -crop` on the same file and crop, and the full render with every
// light value, every effect and ten heal spots. The peak resident memory of
// the process is reported as a counter (run one benchmark per process, with
// --benchmark_filter, for a figure of that benchmark alone).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "editor/EditedFileWriter.hpp"
#include "metadata/JpegSegments.hpp"

extern char** environ;

using namespace zarid;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 6240, kHeight = 4160; // 26 MP

const fs::path& workDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("zarid-writer-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A photo-like 4:2:0 JPEG with an Exif segment, written once.
const fs::path& sourceFile() {
    static const fs::path file = [] {
        EditedFileWriter::RgbImage img{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 3)};
        std::mt19937 rng(5);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = img.pixels.data() + (std::size_t(y) * kWidth + x) * 3;
                const double base = 110 + 60 * std::sin(x * 0.004) * std::cos(y * 0.006);
                for (int c = 0; c < 3; ++c)
                    p[c] = std::uint8_t(std::clamp(base + c * 15 + int(rng() % 13) - 6, 0.0, 255.0));
            }
        auto jpeg = *EditedFileWriter::encodeJPEG(img, 2);
        const std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                                0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        jpeg = *JpegSegments::replaceExifSegment(jpeg, exif);
        const fs::path f = workDir() / "source.jpg";
        std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        return f;
    }();
    return file;
}

void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

PendingEdit cropOnly() {
    PendingEdit e;
    e.crop = CropState::forPhoto(kWidth, kHeight);
    e.crop.aspect = AspectRatio::makeFree();
    e.crop.cropPixels = {{101, 37}, {4000, 3000}};
    return e;
}

void BM_LosslessCrop(benchmark::State& state) {
    const fs::path src = sourceFile(), out = workDir() / "lossless.jpg";
    const PendingEdit edit = cropOnly();
    for (auto _ : state) {
        if (!EditedFileWriter::renderToOutput(src, out, edit)) state.SkipWithError("write failed");
    }
    reportPeakMemory(state);
}
// Single runs of either side vary by 15 % here; compare medians.
BENCHMARK(BM_LosslessCrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);

// The same cut by jpegtran (the crop is aligned the same way).
void BM_JpegtranCrop(benchmark::State& state) {
    const std::string src = sourceFile().string(), out = (workDir() / "jpegtran.jpg").string();
    std::vector<std::string> args = {"jpegtran", "-copy", "all", "-crop", "4000x3000+101+37", "-outfile", out, src};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "jpegtran", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("jpegtran is not installed (libjpeg-turbo-progs)");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_JpegtranCrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);

PendingEdit everything() {
    PendingEdit e = cropOnly();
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
    EffectsState& f = e.effects;
    f.sharpnessAmount = 40;
    f.blackMist = 30;
    f.halationAmount = 30;
    f.fadeAmount = 20;
    f.grainAmount = 30;
    f.grainSize = 40;
    f.vignetteAmount = 30;
    for (int i = 0; i < 10; ++i) {
        const double x = 500 + 500 * i, y = 800 + 250 * i;
        e.heal.spots.push_back(HealSpot{{x, y}, 40.0 + 5 * i, {x + 150, y + 60}, 1, Uuid::random()});
    }
    return e;
}

void BM_FullWrite(benchmark::State& state) {
    const fs::path src = sourceFile(), out = workDir() / "full.jpg";
    const PendingEdit edit = everything();
    for (auto _ : state) {
        if (!EditedFileWriter::renderToOutput(src, out, edit)) state.SkipWithError("write failed");
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_FullWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    sourceFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(workDir());
    return 0;
}
