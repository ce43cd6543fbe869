// Editor canvas benchmarks on a 26-megapixel photo (6240 x 4160):
//  - Auto-straighten: horizon detection of the decoded photo.
//  - CanvasZoomPanFrame: one zoom or pan step of the canvas (1240 x 800)
//    until its frame is rendered; the photo's texture is not uploaded again
//    (checked: the run fails otherwise).
//  - LightStepToCanvas: one Light slider step (exposure) until the new
//    preview is on the canvas and rendered, counted from the end of the
//    renderer's 30 ms pause (the pause is set to 0 here).
//  - FilmstripScroll10k: the editor's filmstrip over 10,000 photos scrolled
//    from end to end, 600 points a frame; each step is set, rendered and
//    its delivered thumbnails taken in. Thumbnails come from a counting
//    decoder; the run fails when a photo is decoded whose cell never came
//    on screen.
// The frame figures use Qt Quick's software renderer on the offscreen
// platform (no GPU on the benchmark machine): a frame is a full render of the
// window into an image. p50/p95 are per-step times in milliseconds.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <mutex>
#include <set>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/Log.hpp"
#include "editor/HorizonDetector.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "editor/views/EditorCanvasItem.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "library/DiskThumbnailStore.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "library/views/ThumbnailItem.hpp"

using namespace zarid;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 6240, kHeight = 4160;

// A landscape-like photo: sky over ground split by a horizon tilted 2.5°,
// with grain and a few hard-edged shapes for the edge detector to sort out.
QImage tiltedLandscape() {
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
    const double slope = std::tan(2.5 * 3.141592653589793 / 180);
    std::uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            const bool sky = y < kHeight * 0.45 + slope * (x - kWidth / 2.0);
            const bool block = !sky && ((x / 700 + y / 500) % 3 == 0);
            const int r = sky ? 180 + y * 40 / kHeight : (block ? 120 : 70);
            const int g = sky ? 200 + y * 30 / kHeight : (block ? 90 : 85);
            const int b = sky ? 235 : (block ? 70 : 55);
            row[4 * x] = std::uint8_t(std::clamp(r + n, 0, 255));
            row[4 * x + 1] = std::uint8_t(std::clamp(g + n, 0, 255));
            row[4 * x + 2] = std::uint8_t(std::clamp(b + n, 0, 255));
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

struct Percentiles {
    double p50 = 0, p95 = 0;
};

Percentiles percentiles(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(std::ceil(q * ms.size())) - 1)]; };
    return {at(0.5), at(0.95)};
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One 26 MP photo decoded once, in an editor session shown on a 1240 x 800
// canvas.
struct Editor {
    QTemporaryDir dir;
    ImageDocument document;
    EditorSession session;
    QQuickWindow window;
    EditorCanvasItem* canvas = nullptr;
    bool ready = false;

    Editor() {
        const QString path = dir.filePath(QStringLiteral("landscape.jpg"));
        if (!tiltedLandscape().save(path, "JPEG", 92)) return;
        session.setDocument(&document);
        document.load(QUrl::fromLocalFile(path));
        if (!waitFor([&] { return document.hasImage() && !document.isLoading(); })) return;
        session.startPhoto(EditState::forPhoto(document.image()->width(), document.image()->height()));
        window.resize(1240, 800);
        canvas = new EditorCanvasItem(window.contentItem());
        canvas->setSize(QSizeF(1240, 800));
        canvas->setSession(&session);
        window.show();
        render();
        ready = canvas->textureUploads() == 1;
    }
    // One full frame of the window.
    void render() { (void)window.grabWindow(); }

    static Editor& instance() {
        static Editor editor;
        return editor;
    }
};

void BM_AutoStraighten26MP(benchmark::State& state) {
    const QImage photo = tiltedLandscape();
    const Rgba8View view{photo.constBits(), photo.width(), photo.height(), photo.bytesPerLine()};
    // The first detection of the process also starts OpenCV's workers.
    static double firstMs = [&] {
        const auto start = Clock::now();
        (void)HorizonDetector::detect(view);
        return msSince(start);
    }();
    double degrees = 0;
    for (auto _ : state) {
        const auto result = HorizonDetector::detect(view);
        if (result.error) {
            state.SkipWithError(result.error->c_str());
            return;
        }
        degrees = HorizonDetector::straightenDegrees(result.observations, false, false).value_or(0);
    }
    state.counters["degrees"] = degrees;
    state.counters["first_ms"] = firstMs;
}

void BM_CanvasZoomPanFrame(benchmark::State& state) {
    Editor& e = Editor::instance();
    if (!e.ready) {
        state.SkipWithError("the photo did not open");
        return;
    }
    e.session.setViewZoom(2);
    e.render();
    const int uploads = e.canvas->textureUploads();
    const Size displayed = e.canvas->layout().sourceImageScreenSize;
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        switch (step++ % 4) {
        case 0: e.session.applyPanDelta(40, 25, 1240, 800, displayed.width, displayed.height); break;
        case 1: e.session.applyZoomDelta(1); break;
        case 2: e.session.applyPanDelta(-40, -25, 1240, 800, displayed.width, displayed.height); break;
        default: e.session.applyZoomDelta(-1); break;
        }
        e.render();
        const double ms = msSince(start);
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    if (e.canvas->textureUploads() != uploads) state.SkipWithError("a zoom or pan step uploaded the texture");
    const auto p = percentiles(times);
    state.counters["p50_ms"] = p.p50;
    state.counters["p95_ms"] = p.p95;
    e.session.setViewZoom(1);
}

void BM_LightStepToCanvas(benchmark::State& state) {
    Editor& e = Editor::instance();
    if (!e.ready) {
        state.SkipWithError("the photo did not open");
        return;
    }
    PreviewRenderer* renderer = e.session.previewRenderer();
    renderer->setDebounce(std::chrono::milliseconds(0));
    // The first step makes the renderer's downscaled copy; the slider's
    // later steps reuse it.
    EditState edit = e.session.editState();
    edit.levels.exposure = 0.05;
    e.session.setEditState(edit);
    waitFor([&] { return renderer->hasDisplayImage() && !renderer->hasTask(); });
    e.render();
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        const int uploads = e.canvas->textureUploads();
        edit.levels.exposure = 0.05 * (1 + (++step % 20));
        const qint64 before = renderer->displayImage().cacheKey();
        const auto start = Clock::now();
        e.session.setEditState(edit);
        if (!waitFor([&] { return renderer->displayImage().cacheKey() != before; })) {
            state.SkipWithError("the preview did not arrive");
            return;
        }
        e.render();
        const double ms = msSince(start);
        if (e.canvas->textureUploads() != uploads + 1) {
            state.SkipWithError("the new preview did not reach the canvas");
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    const auto p = percentiles(times);
    state.counters["p50_ms"] = p.p50;
    state.counters["p95_ms"] = p.p95;
}

void BM_FilmstripScroll10k(benchmark::State& state) {
    constexpr int kPhotos = 10000;
    constexpr double kCell = 71; // 69 points and the 2-point gap
    QTemporaryDir dir;
    std::mutex mutex;
    std::set<std::string> decoded;
    DiskThumbnailStore disk(dir.filePath(QStringLiteral("store")).toStdString());
    ThumbnailCache::Options options;
    options.diskStore = &disk;
    options.followMemoryPressure = false;
    options.decoder = [&](const std::filesystem::path& file, ThumbnailTier, const std::atomic<bool>&) {
        {
            std::lock_guard lock(mutex);
            decoded.insert(file.filename().string());
        }
        QImage image(150, 100, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 160));
        return image;
    };
    ThumbnailCache cache(options);
    ThumbnailItem::setCache(&cache);
    const std::filesystem::path folder = dir.filePath(QStringLiteral("photos")).toStdString();
    std::vector<std::filesystem::path> urls;
    for (int i = 0; i < kPhotos; ++i) urls.push_back(folder / ("P" + std::to_string(100000 + i) + ".jpg"));
    PhotoLibrary library;
    library.setCurrentFolderURL(folder);
    library.setImageURLs(urls);

    QQmlEngine engine;
    editor::setUpEngine(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zarid/Editor/Filmstrip.qml")));
    std::unique_ptr<QQuickItem> strip(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("library"), QVariant::fromValue(&library)}})));
    if (!strip) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        ThumbnailItem::setCache(nullptr);
        return;
    }
    QQuickWindow window;
    window.resize(1240, 69);
    strip->setParentItem(window.contentItem());
    strip->setSize(QSizeF(1240, 69));
    window.show();
    (void)window.grabWindow();
    auto* list = strip->findChild<QQuickItem*>(QStringLiteral("strip"));
    std::set<int> shown; // cells on screen in some frame
    std::vector<double> times;
    for (auto _ : state) {
        shown.clear();
        times.clear();
        const double end = kPhotos * kCell - 2 + 8 - 1240;
        for (double x = 0;; x = std::min(end, x + 600)) {
            const auto start = Clock::now();
            list->setProperty("contentX", x - 4);
            QCoreApplication::processEvents();
            (void)window.grabWindow();
            times.push_back(msSince(start));
            for (int i = std::max(0, int((x - 4) / kCell)); i <= std::min(kPhotos - 1, int((x + 1240) / kCell)); ++i)
                shown.insert(i);
            if (x >= end) break;
        }
        cache.waitUntilIdle();
    }
    int strays = 0;
    {
        std::lock_guard lock(mutex);
        for (const auto& name : decoded)
            if (!shown.count(std::stoi(name.substr(1, 6)) - 100000)) ++strays;
        state.counters["decoded"] = double(decoded.size());
    }
    state.counters["cells_shown"] = double(shown.size());
    const auto p = percentiles(times);
    state.counters["p50_ms"] = p.p50;
    state.counters["p95_ms"] = p.p95;
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
    state.counters["frames"] = double(times.size());
    if (strays > 0) state.SkipWithError("a thumbnail was decoded for a cell that never came on screen");
    strip.reset();
    ThumbnailItem::setCache(nullptr);
}

} // namespace

BENCHMARK(BM_AutoStraighten26MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK(BM_CanvasZoomPanFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_LightStepToCanvas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(BM_FilmstripScroll10k)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    log::setSink([](log::Level level, std::string_view category, std::string_view message) {
        if (level >= log::Level::Warning)
            std::fprintf(stderr, "%.*s %.*s\n", int(category.size()), category.data(), int(message.size()), message.data());
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
