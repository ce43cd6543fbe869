// The library views: row packing and a repack shown after a width change;
// the first screen of a folder of 24-megapixel JPEGs, cold and warm, against
// the same requests to the thumbnail cache alone; scrolling 10,000 photos at
// 3,000 points a second in both layouts against a bare GridView of images;
// and the memory held after scrolling through all of them.
//
// Photos are generated once into $ZARID_BENCH_VIEWS_DIR (default
// /tmp/zarid-bench-libraryviews): 200 distinct 24 MP JPEGs, and folders of
// hard links to them (a link is a file of its own to the cache: its own path
// and key; cold runs drop the pages of every file first).
//
// Frame times need a real scene graph: run the scrolling benchmarks under
// Xvfb (OpenGL on llvmpipe), e.g. `xvfb-run -a -s "-screen 0 1440x900x24"
// bench_libraryviews --benchmark_filter=Scroll`; with QT_QUICK_BACKEND=software
// they measure the software renderer.
//
// The memory benchmark prints glibc's arena statistics with
// ZARID_BENCH_MALLOC_STATS=1 and copies /proc/self/smaps to the file named
// by ZARID_BENCH_SMAPS, after scrolling.
#include <benchmark/benchmark.h>
#include "BenchPhotos.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <pthread.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "library/DiskThumbnailStore.hpp"
#include "library/services/FilteredPhotoModel.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/PhotoOperations.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "library/services/ThumbnailDecoder.hpp"
#include "library/DecodeSlots.hpp"
#include "library/views/GalleryItemActions.hpp"
#include "library/views/GalleryLayout.hpp"
#include "library/views/GalleryViewModel.hpp"
#include "library/views/GalleryRowsModel.hpp"
#include "library/views/LibraryLayoutSettings.hpp"
#include "library/views/LibraryViewsSetup.hpp"
#include "library/views/ThumbnailItem.hpp"
#include "library/views/ThumbnailRequestQueue.hpp"
#include "platform/FileClipboard.hpp"
#include "platform/FileRevealer.hpp"
#include "platform/HeapTuning.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zarid;

constexpr int kDistinct = 200;

fs::path benchDir() {
    const char* env = std::getenv("ZARID_BENCH_VIEWS_DIR");
    return env && *env ? fs::path(env) : fs::path("/tmp/zarid-bench-libraryviews");
}


// A folder of `count` files, hard links to the distinct photos in turn.
fs::path folderOf(int count) {
    const fs::path originals = benchDir() / "originals";
    static const bool generated = [&] {
        fs::create_directories(originals);
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w)
            workers.emplace_back([&, w] {
                for (int i = w; i < kDistinct; i += 4) {
                    const fs::path f = originals / ("photo" + std::to_string(1000 + i) + ".jpg");
                    if (!fs::exists(f) || fs::file_size(f) == 0) zarid::bench::writePhoto(f, static_cast<unsigned>(i));
                }
            });
        for (auto& t : workers) t.join();
        return true;
    }();
    (void)generated;
    const fs::path folder = benchDir() / ("links" + std::to_string(count));
    if (!fs::exists(folder / ("IMG_" + std::to_string(100000 + count - 1) + ".jpg"))) {
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            const fs::path link = folder / ("IMG_" + std::to_string(100000 + i) + ".jpg");
            if (!fs::exists(link))
                fs::create_hard_link(originals / ("photo" + std::to_string(1000 + i % kDistinct) + ".jpg"), link);
        }
    }
    return folder;
}

std::vector<fs::path> listing(const fs::path& folder, int count) {
    std::vector<fs::path> out;
    for (int i = 0; i < count; ++i) out.push_back(folder / ("IMG_" + std::to_string(100000 + i) + ".jpg"));
    return out;
}

void dropPages(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "bench_libraryviews";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        // As the application starts.
        platform::heap::tuneForLargeBuffers();
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *instance;
}

// Runs an event loop, as the application does (deferred deletions
// included), until `condition` holds, checking it every 2 ms, or until `ms`
// have passed.
bool waitFor(const std::function<bool()>& condition, int ms) {
    if (condition()) return true;
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        met = condition();
        if (met || t.elapsed() > ms) loop.quit();
    });
    poll.start();
    loop.exec();
    return met;
}

// The calling thread's CPU time in nanoseconds.
double threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The CPU clock of the calling thread, readable from any thread (a frame
// is swapped on the render thread under a threaded render loop).
clockid_t callingThreadClock() {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}

// CPU time in nanoseconds on a thread's clock.
double cpuNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The process's CPU time (every thread) in nanoseconds.
double processCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e9 + static_cast<double>(ts.tv_nsec);
}

// ---- Packing ----

std::vector<PhotoItem> items(int n) {
    std::vector<PhotoItem> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        PhotoItem p;
        p.id = "/photos/IMG_" + std::to_string(100000 + i) + ".jpg";
        p.actualIndex = i;
        p.aspectRatio = (i % 5 == 0) ? 0.6667 : (i % 7 == 0 ? 1.0 : 1.5);
        out.push_back(std::move(p));
    }
    return out;
}

void BM_PackRows10k(benchmark::State& state) {
    const auto photos = items(10000);
    for (auto _ : state) {
        auto rows = gallery::packRows(photos, 1200, 200, 3);
        auto table = gallery::rowOfPositions(rows);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_PackRows10k)->Unit(benchmark::kMicrosecond);

// The rows model applying a new packing after a width change (10,000 photos).
void BM_RepackModel10k(benchmark::State& state) {
    app();
    FilteredPhotoModel photos;
    photos.apply(items(10000));
    GalleryRowsModel rows(photos);
    rows.setGeometry(1200, 1);
    double width = 1200;
    for (auto _ : state) {
        width = width == 1200 ? 1183 : 1200;
        rows.setGeometry(width, 1);
    }
}
BENCHMARK(BM_RepackModel10k)->Unit(benchmark::kMicrosecond);

// ---- A gallery in a window ----

struct GalleryWindow {
    bool appReady = (app(), true); // before any Qt member
    QTemporaryDir settingsDir;
    QSettings settings{settingsDir.filePath("s.ini"), QSettings::IniFormat};
    PhotoLibrary library;
    LibrarySources* sources = nullptr;
    std::unique_ptr<PhotoOperations> operations;
    platform::MemoryFileClipboard clipboard;
    platform::DesktopFileRevealer revealer;
    std::unique_ptr<LibraryLayoutSettings> layout;
    std::unique_ptr<GalleryItemActions> actions;
    std::unique_ptr<GalleryViewModel> gallery;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* view = nullptr;

    GalleryWindow(ThumbnailCache& cache, const std::vector<fs::path>& files, const QString& mode, QSize size) {
        app();
        LibrarySources::Options o;
        o.settings = &settings;
        sources = new LibrarySources(library, o);
        operations = std::make_unique<PhotoOperations>(*sources);
        layout = std::make_unique<LibraryLayoutSettings>(&settings);
        layout->setGridMode(mode);
        GalleryItemActions::Options a;
        a.clipboard = &clipboard;
        a.revealer = &revealer;
        actions = std::make_unique<GalleryItemActions>(library, *sources, *operations, a);
        GalleryViewModel::Options g;
        g.cache = &cache;
        gallery = std::make_unique<GalleryViewModel>(library, *layout, *actions, g);
        ThumbnailItem::setCache(&cache);
        if (!files.empty()) {
            library.setCurrentFolderURL(files.front().parent_path());
            library.setImageURLs(files);
        }
        library::setUpEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Zarid.Library\nGalleryView { }", QUrl());
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        auto* item = qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"viewModel", QVariant::fromValue(gallery.get())}}));
        if (!item) {
            qWarning() << component.errors();
            std::abort();
        }
        item->setParentItem(window->contentItem());
        item->setSize(size);
        view = item;
        window->show();
    }
    ~GalleryWindow() {
        delete view;
        window.reset();
        ThumbnailItem::setCache(nullptr);
        gallery.reset();
        actions.reset();
        delete sources;
    }
    // The cells whose thumbnails show in the window.
    std::vector<ThumbnailItem*> visibleCells() const {
        std::vector<ThumbnailItem*> out;
        const QRectF shown(0, 0, window->width(), window->height());
        // Delegates are children in the visual tree, not in the object tree.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
            for (QQuickItem* child : parent->childItems()) {
                if (!child->isVisible()) continue;
                if (auto* item = qobject_cast<ThumbnailItem*>(child); item && !item->path().isEmpty()) {
                    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                    if (r.intersects(shown) && r.height() > 0) out.push_back(item);
                }
                walk(child);
            }
        };
        walk(window->contentItem());
        return out;
    }
    // Every visible cell shows a picture of its own tier (or larger).
    bool screenComplete() const {
        const auto cells = visibleCells();
        if (cells.empty()) return false;
        for (auto* c : cells) {
            const QSize s = c->pictureSize();
            if (std::max(s.width(), s.height()) < c->tier()) return false;
        }
        return true;
    }
};

// An item of the visual tree by its objectName.
QQuickItem* findVisual(QQuickItem* root, const QString& name) {
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = findVisual(child, name)) return found;
    }
    return nullptr;
}

// ZARID_BENCH_PROCESSORS=N makes the cache count N processors (its decode
// slots follow), to see whether the slots bound a cold screen.
// Decodes the bench caches ran, by tier (small, medium, large): a warm
// gallery should make few.
std::atomic<int> gDecodes[3];
int decodesSoFar(ThumbnailTier tier) {
    return gDecodes[tier == ThumbnailTier::Small ? 0 : tier == ThumbnailTier::Medium ? 1 : 2].load();
}

ThumbnailCache::Options cacheOptions(DiskThumbnailStore& store) {
    ThumbnailCache::Options o;
    o.diskStore = &store;
    o.followMemoryPressure = false;
    o.decoder = [](const fs::path& file, ThumbnailTier tier, const std::atomic<bool>& cancelled) {
        ++gDecodes[tier == ThumbnailTier::Small ? 0 : tier == ThumbnailTier::Medium ? 1 : 2];
        return decodeTier(file, tier, cancelled);
    };
    if (const int n = qEnvironmentVariableIntValue("ZARID_BENCH_PROCESSORS"); n > 0) o.processors = [n] { return n; };
    return o;
}

// The first screen of 1,000 photos at zoom 1 in 1200 × 800: from showing the
// view until every visible cell shows its tier. Cold: an empty store, the
// files' pages dropped. Warm: the store filled by an earlier run, a new cache
// (as in a new process).
void firstScreen(benchmark::State& state, bool warm, bool viaGallery) {
    app(); // the cache alone runs in a process set up as the application's (its heap tuned)
    const fs::path folder = folderOf(1000);
    const auto files = listing(folder, 1000);
    const fs::path store = benchDir() / (warm ? "store-warm" : "store-cold");
    std::size_t cells = 0;
    double guiCpuNs = 0, frames = 0, listedNs = 0, processCpu = 0, drawnNs = 0;
    if (warm) { // fill the store once, untimed
        DiskThumbnailStore disk(store);
        ThumbnailCache cache(cacheOptions(disk));
        std::vector<QFuture<QImage>> futures;
        for (int i = 0; i < 200; ++i)
            futures.push_back(cache.thumbnail(QString::fromStdString(files[static_cast<std::size_t>(i)].string()),
                                              gallery::tierFor(1, 180)));
        for (auto& f : futures) f.waitForFinished();
        cache.waitUntilIdle();
        disk.waitForPendingWork();
    }
    for (auto _ : state) {
        if (!warm) fs::remove_all(store);
        dropPages(folder);
        {
            DiskThumbnailStore disk(store);
            ThumbnailCache cache(cacheOptions(disk));
            QElapsedTimer t;
            const double processStart = processCpuNs();
            if (viaGallery) {
                // The window is up with no folder; the timer starts as the folder's listing arrives.
                GalleryWindow w(cache, {}, "grid", QSize(1200, 800));
                waitFor([] { return false; }, 200);
                t.start();
                const double cpuStart = threadCpuNs();
                w.library.setCurrentFolderURL(folder);
                w.library.setImageURLs(files);
                listedNs += t.nsecsElapsed();
                // Frames are swapped on the render thread under a threaded
                // render loop (Xvfb). The screen is drawn once a frame
                // synchronised after it completed has been swapped.
                std::atomic<qint64> firstFrame{-1}, drawnAt{-1};
                std::atomic<int> swapped{0};
                std::atomic<bool> complete{false}, syncedComplete{false};
                QObject::connect(w.window.get(), &QQuickWindow::afterSynchronizing, w.window.get(), [&] {
                    if (complete) syncedComplete = true;
                }, Qt::DirectConnection);
                QObject::connect(w.window.get(), &QQuickWindow::frameSwapped, w.window.get(), [&] {
                    if (firstFrame < 0) firstFrame = t.nsecsElapsed();
                    if (syncedComplete && drawnAt < 0) drawnAt = t.nsecsElapsed();
                    ++swapped;
                }, Qt::DirectConnection);
                if (!waitFor([&] { return w.screenComplete(); }, 60000)) {
                    int shown = 0;
                    const auto visible = w.visibleCells();
                    for (auto* c : visible) shown += std::max(c->pictureSize().width(), c->pictureSize().height()) >= c->tier();
                    fprintf(stderr, "screen: %d of %zu cells complete\n", shown, visible.size());
                    if (!visible.empty())
                        fprintf(stderr, "first: tier %d picture %dx%d\n", visible.front()->tier(),
                                visible.front()->pictureSize().width(), visible.front()->pictureSize().height());
                    state.SkipWithError("screen never completed");
                }
                state.SetIterationTime(t.nsecsElapsed() / 1e9);
                guiCpuNs += threadCpuNs() - cpuStart;
                frames += swapped;
                complete = true;
                w.window->update();
                waitFor([&] { return drawnAt >= 0; }, 5000);
                drawnNs += static_cast<double>(drawnAt);
                cells = w.visibleCells().size();
                state.counters["first_frame_ms"] = static_cast<double>(firstFrame) / 1e6;
            } else {
                // The same requests: the cells of that screen at their tier.
                const int columns = gallery::standardColumnCount(1200, 1, gallery::kStandardGap);
                const double cell = gallery::standardCellWidth(1200, columns, gallery::kStandardGap, 1);
                const int rows = static_cast<int>(std::ceil(800 / (cell / 1.5 + gallery::kStandardGap)));
                const auto tier = gallery::tierFor(1, 180);
                t.start();
                std::vector<QFuture<QImage>> futures;
                for (int i = 0; i < std::min(1000, rows * columns); ++i)
                    futures.push_back(cache.thumbnail(QString::fromStdString(files[static_cast<std::size_t>(i)].string()), tier));
                for (auto& f : futures) f.waitForFinished();
                state.SetIterationTime(t.nsecsElapsed() / 1e9);
                cells = futures.size();
            }
            cache.waitUntilIdle();
            disk.waitForPendingWork();
            processCpu += processCpuNs() - processStart;
        }
    }
    state.counters["cells"] = static_cast<double>(cells);
    // Every thread's CPU time for one screen (the gallery's window included).
    state.counters["process_cpu_ms"] = processCpu / 1e6 / static_cast<double>(state.iterations());
    if (viaGallery) {
        // The GUI thread's CPU time and the frames drawn until the screen was complete.
        state.counters["gui_cpu_ms"] = guiCpuNs / 1e6 / static_cast<double>(state.iterations());
        state.counters["frames"] = frames / static_cast<double>(state.iterations());
        state.counters["listed_ms"] = listedNs / 1e6 / static_cast<double>(state.iterations());
        // Until the complete screen was drawn (its frame swapped): the time
        // above ends when the last picture is set.
        state.counters["drawn_ms"] = drawnNs / 1e6 / static_cast<double>(state.iterations());
    }
}

void BM_FirstScreenCold(benchmark::State& s) { firstScreen(s, false, true); }
void BM_FirstScreenColdCacheAlone(benchmark::State& s) { firstScreen(s, false, false); }
void BM_FirstScreenWarm(benchmark::State& s) { firstScreen(s, true, true); }
void BM_FirstScreenWarmCacheAlone(benchmark::State& s) { firstScreen(s, true, false); }
BENCHMARK(BM_FirstScreenCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FirstScreenColdCacheAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FirstScreenWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FirstScreenWarmCacheAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A width change of the justified gallery over 10,000 photos, until the
// window has drawn the new rows (the time is taken as the frame is swapped).
// With `pictures`, every cell shows a thumbnail from memory, as a browsed
// folder does; without, every load fails and the cells show their spinners,
// whose animation keeps the window drawing frames of its own.
void repackShown(benchmark::State& state, bool pictures) {
    app();
    const auto files = pictures ? listing(folderOf(10000), 10000) : [] {
        std::vector<fs::path> out;
        for (int i = 0; i < 10000; ++i) out.push_back("/nonexistent/IMG_" + std::to_string(100000 + i) + ".jpg");
        return out;
    }();
    QTemporaryDir storeDir;
    DiskThumbnailStore disk(storeDir.path().toStdString());
    ThumbnailCache::Options o = cacheOptions(disk);
    o.decoder = [pictures](const fs::path&, ThumbnailTier tier, const std::atomic<bool>&) {
        if (!pictures) return QImage();
        const int side = static_cast<int>(tier);
        QImage image(side, side * 2 / 3, QImage::Format_RGBX8888);
        image.fill(QColor(90, 120, 150));
        return image;
    };
    ThumbnailCache cache(o);
    GalleryWindow w(cache, files, "justified", QSize(1200, 800));
    waitFor([&] { return pictures && w.screenComplete(); }, pictures ? 20000 : 300);
    waitFor([] { return false; }, 300);
    // The GUI thread's CPU time until the swap (offscreen, the frame is
    // made and drawn on that thread): the wall time also holds the
    // platform's wait before it draws an update (about 5 ms offscreen).
    // Under Xvfb the swap is reported on the render thread, so the GUI
    // thread's clock is read by its id.
    const clockid_t guiClock = callingThreadClock();
    auto threadCpu = [guiClock] { return cpuNs(guiClock); };
    QElapsedTimer t;
    qint64 drawnAt = -1;
    double cpuStart = 0, cpuAtSwap = 0, cpuTotal = 0;
    QObject::connect(w.window.get(), &QQuickWindow::frameSwapped, [&] {
        if (drawnAt >= 0) return;
        drawnAt = t.nsecsElapsed();
        cpuAtSwap = threadCpu();
    });
    int width = 1200;
    for (auto _ : state) {
        width = width == 1200 ? 1183 : 1200;
        t.start();
        cpuStart = threadCpu();
        drawnAt = -1;
        w.view->setWidth(width);
        w.window->update();
        waitFor([&] { return drawnAt >= 0; }, 2000);
        state.SetIterationTime(drawnAt / 1e9);
        cpuTotal += cpuAtSwap - cpuStart;
        if (pictures) waitFor([&] { return w.screenComplete(); }, 2000); // untimed: the new cells' pictures
    }
    state.counters["gui_cpu_ms"] = cpuTotal / 1e6 / static_cast<double>(state.iterations());
    cache.waitUntilIdle();
    disk.waitForPendingWork();
}
void BM_RepackShown10k(benchmark::State& s) { repackShown(s, true); }
void BM_RepackShown10kLoadsFailing(benchmark::State& s) { repackShown(s, false); }
BENCHMARK(BM_RepackShown10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_RepackShown10kLoadsFailing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// One cold cell's work on the thread that runs it: the medium-tier decode of
// a 24 MP JPEG (a DCT-scaled decode), the file read included; with
// `dropped`, the file's pages are dropped first (untimed), as in the cold
// first screen. Run pinned to an idle core (`taskset -c N`) for the rate of
// one core; the first screen runs as many of these at once as the medium
// decode slots allow.
void scaledDecode(benchmark::State& state, bool dropped) {
    folderOf(1000);
    const fs::path originals = benchDir() / "originals";
    const std::atomic<bool> cancelled{false};
    int i = 0;
    for (auto _ : state) {
        const fs::path file = originals / ("photo" + std::to_string(1000 + i++ % kDistinct) + ".jpg");
        if (dropped) {
            state.PauseTiming();
            const int fd = ::open(file.c_str(), O_RDONLY);
            if (fd >= 0) {
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
            state.ResumeTiming();
        }
        QImage image = decodeTier(file, ThumbnailTier::Medium, cancelled);
        if (image.isNull()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["decode_slots"] = DecodeSlots::limit(ThumbnailTier::Medium, DecodeSlots::onlineProcessors());
}
void BM_ScaledDecodeMedium(benchmark::State& s) { scaledDecode(s, false); }
void BM_ScaledDecodeMediumPagesDropped(benchmark::State& s) { scaledDecode(s, true); }
BENCHMARK(BM_ScaledDecodeMedium)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ScaledDecodeMediumPagesDropped)->Unit(benchmark::kMillisecond)->Iterations(40);

// ---- Scrolling ----

struct FrameTimes {
    std::vector<double> intervals; // ms
    double median() const { return at(0.5); }
    double p95() const { return at(0.95); }
    double at(double q) const {
        if (intervals.empty()) return 0;
        auto v = intervals;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    }
};

constexpr double kScrollSeconds = 3.0;
constexpr double kScrollSpeed = 3000.0; // points a second

// Scrolls `flickable` at 3,000 points a second for `seconds`, recording the
// time between frames.
FrameTimes scroll(QQuickWindow& window, QQuickItem* flickable, double seconds) {
    FrameTimes times;
    QElapsedTimer clock;
    qint64 last = -1;
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0) times.intervals.push_back((now - last) / 1e6);
        last = now;
    });
    // Moved once per frame, before the scene is synchronised, as an
    // animation would move it.
    auto driver = QObject::connect(&window, &QQuickWindow::afterAnimating, flickable, [&] {
        const double y = clock.nsecsElapsed() / 1e9 * kScrollSpeed;
        const double maxY = flickable->property("contentHeight").toDouble() - flickable->height();
        flickable->setProperty("contentY", std::min(y, std::max(0.0, maxY)));
        window.update();
    });
    clock.start();
    window.update();
    waitFor([&] { return clock.elapsed() > seconds * 1000; }, static_cast<int>(seconds * 1000) + 1000);
    QObject::disconnect(driver);
    QObject::disconnect(connection);
    return times;
}

// Fills `store` with every thumbnail a scroll down to `distance` shows, as an
// earlier session that had shown those cells leaves it: the gallery is moved
// down half a screen at a time, each step waiting until its cells show their
// tier, and then the cache is let go (a new process starts with none).
void primeStore(const fs::path& store, const std::vector<fs::path>& files, const QString& mode, double distance) {
    DiskThumbnailStore disk(store);
    ThumbnailCache cache(cacheOptions(disk));
    GalleryWindow w(cache, files, mode, QSize(1200, 800));
    waitFor([&] { return w.screenComplete(); }, 20000);
    QQuickItem* flickable = findVisual(w.window->contentItem(), mode == "grid" ? "standardGrid" : "justifiedList");
    if (!flickable) return;
    for (double y = 0; y <= distance + 400; y += 400) {
        flickable->setProperty("contentY", y);
        waitFor([&] { return w.screenComplete(); }, 20000);
        // The window around the cells goes out once they are served.
        waitFor([] { return false; }, 2 * GalleryViewModel::Options{}.boostDelayMs);
        cache.waitUntilIdle();
    }
    disk.waitForPendingWork();
}

void scrollGallery(benchmark::State& state, const QString& mode, bool warm) {
    const fs::path folder = folderOf(10000);
    const auto files = listing(folder, 10000);
    // The cold run starts from an empty store; the warm run's store first
    // gets every thumbnail its scroll shows (a scroll at this speed outruns
    // the decodes, so a cold run leaves only some of them).
    const fs::path store = benchDir() / ("store-scroll-" + mode.toStdString());
    if (warm) primeStore(store, files, mode, kScrollSeconds * kScrollSpeed);
    FrameTimes all;
    double leftBusyMs = 0;
    // Decodes begun during the scrolls (a warm store should need none).
    int decodesSmall = 0, decodesMedium = 0;
    for (auto _ : state) {
        if (!warm) fs::remove_all(store);
        DiskThumbnailStore disk(store);
        ThumbnailCache cache(cacheOptions(disk));
        GalleryWindow w(cache, files, mode, QSize(1200, 800));
        waitFor([&] { return w.screenComplete(); }, 20000);
        QQuickItem* flickable = findVisual(w.window->contentItem(), mode == "grid" ? "standardGrid" : "justifiedList");
        if (!flickable) {
            state.SkipWithError("no flickable");
            break;
        }
        const int smallBefore = decodesSoFar(ThumbnailTier::Small);
        const int mediumBefore = decodesSoFar(ThumbnailTier::Medium);
        const FrameTimes t = scroll(*w.window, flickable, kScrollSeconds);
        decodesSmall += decodesSoFar(ThumbnailTier::Small) - smallBefore;
        decodesMedium += decodesSoFar(ThumbnailTier::Medium) - mediumBefore;
        all.intervals.insert(all.intervals.end(), t.intervals.begin(), t.intervals.end());
        state.SetIterationTime(kScrollSeconds);
        // Loads the scroll left running: reads and decodes for cells long gone.
        QElapsedTimer left;
        left.start();
        cache.waitUntilIdle();
        leftBusyMs += static_cast<double>(left.elapsed());
        disk.waitForPendingWork();
    }
    state.counters["left_busy_ms"] = leftBusyMs;
    state.counters["decodes_small"] = decodesSmall;
    state.counters["decodes_medium"] = decodesMedium;
    state.counters["median_ms"] = all.median();
    state.counters["p95_ms"] = all.p95();
    state.counters["frames"] = static_cast<double>(all.intervals.size());
}

// A bare GridView of images of the same size, from memory.
class FlatProvider : public QQuickImageProvider {
public:
    FlatProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString&, QSize* size, const QSize&) override {
        static const QImage image = [] {
            QImage i(300, 200, QImage::Format_RGB32);
            i.fill(QColor(90, 120, 150));
            return i;
        }();
        if (size) *size = image.size();
        return image;
    }
};

void BM_ScrollBareGridView(benchmark::State& state) {
    app();
    FrameTimes all;
    for (auto _ : state) {
        QQmlEngine engine;
        engine.addImageProvider("flat", new FlatProvider);
        QQmlComponent component(&engine);
        component.setData(R"(import QtQuick
GridView {
    objectName: "bare"
    width: 1200; height: 800
    cellWidth: 150; cellHeight: 100
    model: 10000
    delegate: Image { width: 139; height: 92; source: "image://flat/" + index; asynchronous: true }
})", QUrl());
        QQuickWindow window;
        window.resize(1200, 800);
        auto* item = qobject_cast<QQuickItem*>(component.create());
        item->setParentItem(window.contentItem());
        window.show();
        waitFor([] { return false; }, 500);
        const FrameTimes t = scroll(window, item, kScrollSeconds);
        all.intervals.insert(all.intervals.end(), t.intervals.begin(), t.intervals.end());
        state.SetIterationTime(kScrollSeconds);
        delete item;
    }
    state.counters["median_ms"] = all.median();
    state.counters["p95_ms"] = all.p95();
    state.counters["frames"] = static_cast<double>(all.intervals.size());
}

void BM_ScrollGridWarm(benchmark::State& s) { scrollGallery(s, "grid", true); }
void BM_ScrollGridCold(benchmark::State& s) { scrollGallery(s, "grid", false); }
void BM_ScrollJustifiedWarm(benchmark::State& s) { scrollGallery(s, "justified", true); }
void BM_ScrollJustifiedCold(benchmark::State& s) { scrollGallery(s, "justified", false); }
BENCHMARK(BM_ScrollBareGridView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ScrollGridCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ScrollGridWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ScrollJustifiedCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ScrollJustifiedWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- Memory ----

// A line of /proc/self/status in MB: "VmRSS:" (everything resident,
// mapped library code included) or "RssAnon:" (the process's own memory).
double statusMegabytes(const std::string& field = "VmRSS:") {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            double kb = 0;
            in >> kb;
            return kb / 1024;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

// Moves `flickable` down by `step` points a frame, as a fast fling would,
// until its end has been shown.
void scrollThrough(QQuickWindow& window, QQuickItem* flickable, double step) {
    double y = 0;
    bool atEnd = false;
    auto driver = QObject::connect(&window, &QQuickWindow::afterAnimating, flickable, [&] {
        const double maxY = std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
        y = std::min(y + step, maxY);
        flickable->setProperty("contentY", y);
        atEnd = y >= maxY;
        window.update();
    });
    window.update();
    waitFor([&] { return atEnd; }, 600000);
    QObject::disconnect(driver);
}

// After scrolling through all 10,000 photos (both layouts), the process holds
// at most the cache's budget plus 100 MB.
void BM_MemoryAfterScrollingAll(benchmark::State& state) {
    const fs::path folder = folderOf(10000);
    const auto files = listing(folder, 10000);
    const fs::path store = benchDir() / "store-scroll-grid";
    double rss = 0, anon = 0, budget = 0, before = 0;
    for (auto _ : state) {
        DiskThumbnailStore disk(store);
        ThumbnailCache cache(cacheOptions(disk));
        before = statusMegabytes();
        for (const char* mode : {"grid", "justified"}) {
            GalleryWindow w(cache, files, mode, QSize(1200, 800));
            waitFor([&] { return w.screenComplete(); }, 20000);
            QQuickItem* flickable =
                findVisual(w.window->contentItem(), QString(mode) == "grid" ? "standardGrid" : "justifiedList");
            if (!flickable) {
                state.SkipWithError("no flickable");
                return;
            }
            scrollThrough(*w.window, flickable, 400);
            waitFor([] { return false; }, 2000);
        }
        rss = statusMegabytes();
        anon = statusMegabytes("RssAnon:");
        budget = cache.diagnostics().costLimit / (1024.0 * 1024.0);
        state.counters["cache_MB"] = cache.diagnostics().memoryCost / (1024.0 * 1024.0);
        state.counters["in_flight"] = static_cast<double>(cache.diagnostics().inFlight);
        {
            // Shown at once: waiting for the queued loads below may take long.
            const auto d = cache.diagnostics();
            const auto& queue = ThumbnailRequestQueue::of(cache);
            fprintf(stderr, "after scrolling: rss %.0f MB, cache %.0f of %.0f MB, loads %zu, queue waiting %d running %d\n",
                    rss, d.memoryCost / 1048576.0, d.costLimit / 1048576.0, d.inFlight, queue.waitingCount(),
                    queue.runningCount());
        }
        // What of it is the loads still queued, and what the allocator keeps.
        cache.waitUntilIdle();
        disk.waitForPendingWork();
        state.counters["rss_idle_MB"] = statusMegabytes();
        if (std::getenv("ZARID_BENCH_MALLOC_STATS")) malloc_stats();
        malloc_trim(0);
        state.counters["rss_trimmed_MB"] = statusMegabytes();
        state.counters["anon_trimmed_MB"] = statusMegabytes("RssAnon:");
        if (const char* dump = std::getenv("ZARID_BENCH_SMAPS")) {
            std::ifstream in("/proc/self/smaps");
            std::ofstream(dump) << in.rdbuf();
        }
        state.SetIterationTime(1);
    }
    state.counters["rss_MB"] = rss;
    state.counters["anon_MB"] = anon;
    state.counters["rss_before_MB"] = before;
    state.counters["cache_budget_MB"] = budget;
    state.counters["limit_MB"] = budget + 100;
}
BENCHMARK(BM_MemoryAfterScrollingAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
