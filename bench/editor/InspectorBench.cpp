// Editor inspector benchmarks, on one core:
//  - LuminanceCount: counting a 2250 x 1500 RGBA image into the tone
//    curve's 256 luminance bins (target 5 ms).
//  - HistogramFromJpeg26MP: a 26-megapixel JPEG file (6240 x 4160) to its
//    bins, as the Light panel does after its pause: the decode of at most
//    512 pixels from the full image and the count (target 150 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "editor/LuminanceHistogram.hpp"
#include "editor/views/HistogramData.hpp"

using namespace zarid;

namespace {

// Smooth gradients with grain, so the JPEG has realistic entropy.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    std::uint32_t seed = 11;
    for (int y = 0; y < height; ++y) {
        auto* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;
            row[4 * x] = std::uint8_t(std::clamp(x * 255 / width + n, 0, 255));
            row[4 * x + 1] = std::uint8_t(std::clamp(y * 255 / height + n, 0, 255));
            row[4 * x + 2] = std::uint8_t(std::clamp(((x + y) / 16) % 256 + n, 0, 255));
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

void BM_LuminanceCount(benchmark::State& state) {
    const QImage image = photoLike(2250, 1500);
    const Rgba8View view{image.constBits(), image.width(), image.height(), image.bytesPerLine()};
    for (auto _ : state) {
        auto bins = luminanceHistogram(view);
        benchmark::DoNotOptimize(bins.data());
    }
}

void BM_HistogramFromJpeg26MP(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("photo.jpg"));
    if (!photoLike(6240, 4160).convertToFormat(QImage::Format_RGB888).save(file, "JPEG", 92)) {
        state.SkipWithError("could not write the JPEG");
        return;
    }
    const std::filesystem::path path = file.toStdString();
    for (auto _ : state) {
        auto bins = HistogramData::computeLuminance(path);
        if (bins.size() != 256) {
            state.SkipWithError("no bins");
            return;
        }
        benchmark::DoNotOptimize(bins.data());
    }
}

} // namespace

BENCHMARK(BM_LuminanceCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramFromJpeg26MP)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
