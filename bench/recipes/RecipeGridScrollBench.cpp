// Scrolling the recipe browser's grid of 10,000 recipes at 1200 × 800, at
// 3,000 points a second, with the software renderer: every recipe has one
// photo whose cover rendition lies in the photo cache's disk folder (no
// network), so what a frame costs is the grid's own work plus the cache's
// synchronous lookups. Reports the median and 95th-percentile frame times.
//
// Run under Xvfb for real frames: `xvfb-run -a -s "-screen 0 1440x900x24"
// bench_recipe_grid`; the software renderer is chosen by the benchmark.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <fstream>
#include <string>
#include <functional>

#include "backend/services/FutureSupport.hpp"
#include "backend/services/RecipeRepository.hpp"
#include "core/MemoryScaledBudget.hpp"
#include "recipes/RecipeStoreFiles.hpp"
#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipeBrowserState.hpp"
#include "recipes/views/RecipeCoverLoader.hpp"
#include "recipes/views/RecipesModeState.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "support/QmlModules.hpp"

namespace {

using namespace zarid;

// The process's anonymous resident memory (its own heap and stacks, not the
// mapped code of Qt and Mesa), in MB.
double anonymousMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // For a line such as "RssAnon:   204800 kB", substr(8) drops the label, stod skips the blanks
    // and stops before the unit, and 204800 / 1024 gives 200 MB.
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) / 1024.0; // kB
    // Reached when the file cannot be read or has no such line; the growth counter then comes out
    // as 0 if both readings fail.
    return 0;
}

QGuiApplication& app() {
    // Qt keeps references to argc and argv for as long as the application object lives, so they
    // must be static and not locals of one call.
    static int argc = 1;
    static char name[] = "bench_recipe_grid";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        // The platform plugin is chosen while the application object is constructed, so the
        // variable has to be set before that. A platform given by the caller or an X display is
        // left in charge.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The graphics API has to be fixed before the first Quick window starts its scene graph;
        // later calls would have no effect on it.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return new QGuiApplication(argc, argv);
    }();
    return *instance;
}

// Keeps the event loop turning while it waits, so frames, timers and queued results go on. It
// returns as soon as the condition holds; with a condition that is always false it is a plain
// pause of the given length during which the interface stays alive.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    // Asked once more after the loop, so a condition that became true in the last round before the
    // timeout still counts.
    return done();
}

// One photo row per recipe; everything else is empty.
struct OnePhotoRepository : RecipeRepository {
    // The answers here are futures that are already finished, so nothing waits for a server. The
    // 10,000 recipes do not come from this class but from the files the benchmark writes into the
    // store's folder.
    QFuture<std::vector<Recipe>> fetchPublishedRecipes() override { return readyFuture(std::vector<Recipe>{}); }
    QFuture<std::optional<Recipe>> fetchRecipe(Uuid) override { return readyFuture(std::optional<Recipe>{}); }
    QFuture<std::vector<Recipe>> fetchPublishedRecipesByUser(Uuid) override { return readyFuture(std::vector<Recipe>{}); }
    QFuture<std::set<Uuid>> fetchFavoriteIDs() override { return readyFuture(std::set<Uuid>{}); }
    QFuture<void> addFavorite(Uuid) override { return readyFuture(); }
    QFuture<void> removeFavorite(Uuid) override { return readyFuture(); }
    QFuture<std::vector<Recipe>> fetchMyRecipes() override { return readyFuture(std::vector<Recipe>{}); }
    QFuture<void> upsertCustomRecipe(Recipe) override { return readyFuture(); }
    QFuture<void> deleteRecipe(Uuid, std::optional<std::string>) override { return readyFuture(); }
    QFuture<Uuid> createDraft(CameraBrand) override { return readyFuture(Uuid::random()); }
    QFuture<RecipeNameAvailability> checkRecipeNameAvailable(std::string, std::optional<Uuid>) override {
        return readyFuture(RecipeNameAvailability{});
    }
    QFuture<std::vector<std::string>> listPhotoFiles(Uuid) override { return readyFuture(std::vector<std::string>{}); }
    QFuture<void> uploadPhoto(Uuid, std::string, QByteArray) override { return readyFuture(); }
    QFuture<void> removePhotoFile(Uuid, std::string) override { return readyFuture(); }
    QFuture<std::vector<RecipePhotoRow>> fetchPhotoRows(Uuid) override {
        RecipePhotoRow row;
        // This name must equal the one used when the cover files are written below; the address of
        // a cover is built from the recipe id and this name, and another name would lead to a file
        // that is not on disk.
        row.fileName = "cover.jpg";
        return readyFuture(std::vector<RecipePhotoRow>{row});
    }
    QFuture<void> insertPhotoRow(Uuid, std::string, std::int64_t, RecipePhotoGear) override { return readyFuture(); }
    QFuture<void> deletePhotoRow(Uuid, std::string) override { return readyFuture(); }
    QFuture<void> setPhotoOrder(Uuid, std::vector<std::string>) override { return readyFuture(); }
};

std::vector<Recipe> recipes(int count) {
    std::vector<Recipe> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Recipe r;
        r.id = Uuid::random();
        r.name = "Recipe number " + std::to_string(i);
        r.author = "Author " + std::to_string(i % 97);
        r.settings.filmSimulation = "Classic Chrome";
        r.cameraBrand = i % 5 == 0 ? "ricoh" : "fujifilm";
        r.visibility = "published";
        r.favoriteCount = i % 300;
        out.push_back(std::move(r));
    }
    return out;
}

// A 640 × 960 JPEG of a gradient, as the server's cover rendition.
QByteArray coverJpeg(int seed) {
    // A format without transparency, since JPEG cannot store any.
    QImage image(640, 960, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 640, 960);
    // The factor 37 shares no divisor with 360, so the 50 seeds used give 50 different starting
    // hues: seed 10 gives 370 % 360 = 10. The same holds for 71 in the end colour.
    g.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 200));
    g.setColorAt(1, QColor::fromHsv(seed * 71 % 360, 160, 90));
    p.fillRect(image.rect(), g);
    // The painter must be finished before the image is read for saving.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 72);
    return bytes;
}

struct FrameTimes {
    std::vector<double> intervals;
    // Sorts a copy, so the intervals stay in the order they were measured, and takes the element
    // at q times the count. With 200 intervals, 0.95 gives index 190; the min keeps q = 1 within
    // the list. Without any frames the result is 0.
    double at(double q) const {
        if (intervals.empty()) return 0;
        auto v = intervals;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    }
};

void BM_ScrollRecipeGrid(benchmark::State& state) {
    // Has to come first: the images, the QML engine and the window below need the application
    // object.
    app();
    QTemporaryDir dir;
    const std::vector<Recipe> all = recipes(10000);
    {
        // Each temporary stream is closed at the end of its statement, so the three files are
        // complete on disk before the store is created on this folder.
        std::ofstream(dir.filePath("published-recipes.json").toStdString(), std::ios::binary)
            << RecipeStoreFiles::encodeRecipes(all);
        std::ofstream(dir.filePath("custom-recipes.json").toStdString(), std::ios::binary) << "[]";
        std::ofstream(dir.filePath("favourites.json").toStdString(), std::ios::binary) << "[]";
    }
    RecipePhotoCache::Options cacheOptions;
    // Points at the local machine, so a cover that is not found on disk causes no traffic to a
    // real server.
    cacheOptions.baseURL = "http://127.0.0.1:9";
    cacheOptions.cacheDir = (dir.path() + "/photos").toStdString();
    cacheOptions.trimAtStart = false;
    cacheOptions.followMemoryPressure = false;
    RecipePhotoCache cache(cacheOptions);
    // The grid reaches the cache through this global pointer. The cache is a local object, so the
    // pointer is cleared again after the loop, before the cache is destroyed.
    setViewPhotoCache(&cache);

    RecipeStore::Options storeOptions;
    storeOptions.folder = dir.path().toStdString();
    RecipeStore store(std::make_shared<OnePhotoRepository>(), storeOptions);

    // Every cover rendition on disk, as after an earlier run; 50 distinct images.
    std::vector<QByteArray> jpegs;
    for (int i = 0; i < 50; ++i) jpegs.push_back(coverJpeg(i));
    // An ofstream does not create missing folders, so this must precede the writing of the covers.
    std::filesystem::create_directories(cacheOptions.cacheDir);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const RecipePhoto photo = RecipePhoto::stored(all[i].id.toLowerString(), "cover.jpg");
        // The file name is derived from the whole address, so size and flag must be the same as in
        // the grid's own request, or the lookup would miss the file.
        const QUrl url = recipePhotoURL(photo, 640, 960, false);
        // The images repeat in a cycle, so recipe 123 gets image 23, but each recipe still has a
        // file of its own to be read and decoded.
        const QByteArray& bytes = jpegs[i % jpegs.size()];
        std::ofstream(cacheOptions.cacheDir / RecipePhotoCache::fileName(url), std::ios::binary)
            .write(bytes.constData(), bytes.size());
    }

    FrameTimes times;
    int coversShown = 0, coversWithImage = 0;
    // Memory: the process's own pages before the grid exists and after the
    // scroll, against the photo cache's two memory budgets.
    const double anonBefore = anonymousMegabytes();
    double anonAfter = anonBefore;
    for (auto _ : state) {
        // Locals are destroyed in reverse order, so the engine outlives the component, and the
        // browser outlives the window that shows it.
        QQmlEngine engine;
        test::setUpRecipesModules(engine);
        RecipesModeState mode;
        RecipeBrowserState browser;
        browser.setStore(&store);
        browser.setModeState(&mode);
        browser.appeared();
        // The covers, as the recipes view model hands them to the grid.
        RecipeCovers covers(&store);
        QQmlComponent component(&engine);
        component.setData(R"(import QtQuick
import Zarid.Recipes
Rectangle {
    id: root
    width: 1200; height: 800; color: "#191919"
    property var browser
    property RecipeCovers covers
    RecipeGrid {
        x: 224; y: 20; width: 956; height: 780
        model: browser.recipes
        covers: root.covers
        compareStore: browser.compareStore
    }
})", QUrl());
        // Qt 6.4 crashes creating a component that did not load.
        if (!component.isReady()) {
            // After an error is reported the loop has to be left at once; the code after it still
            // runs, clears the global pointer and reports counters from no frames.
            state.SkipWithError(component.errorString().toUtf8().constData());
            break;
        }
        QQuickWindow window;
        window.resize(1200, 800);
        // Initial properties are set before the bindings are first evaluated, so browser.recipes
        // in the QML text does not meet an undefined browser.
        auto* root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"browser", QVariant::fromValue(&browser)}, {"covers", QVariant::fromValue(&covers)}}));
        if (!root) {
            state.SkipWithError(component.errorString().toUtf8().constData());
            break;
        }
        // This sets only the visual parent. Ownership stays with this function, which is why root
        // is deleted by hand further down.
        root->setParentItem(window.contentItem());
        window.show();
        QQuickItem* grid = root->findChild<QQuickItem*>("recipeGrid");
        // The first screen settles: its photo lists and covers are in.
        waitFor([] { return false; }, 1500);

        QElapsedTimer clock;
        // The first swap has no predecessor, so -1 makes it only set the starting point; n swaps
        // give n - 1 intervals.
        qint64 last = -1;
        auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0) times.intervals.push_back(static_cast<double>(now - last) / 1e6);
            last = now;
        });
        // Runs before the scene is synchronised for a frame. The position follows from the time
        // elapsed and not from the number of frames: after 2 s it is 6,000 points however many
        // frames were drawn, so slow frames make larger jumps, as in a real scroll.
        auto driver = QObject::connect(&window, &QQuickWindow::afterAnimating, grid, [&] {
            const double y = static_cast<double>(clock.nsecsElapsed()) / 1e9 * 3000.0;
            const double maxY = grid->property("contentHeight").toDouble() - grid->height();
            // Stops at the end of the content; the inner max gives 0 when the content is shorter
            // than the grid.
            grid->setProperty("contentY", std::min(y, std::max(0.0, maxY)));
            // Asks for the next frame, so that drawing goes on even when the position no longer
            // changes.
            window.update();
        });
        clock.start();
        window.update();
        // The condition ends the scroll after 4 s, by then at 12,000 points at most; the 5 s are
        // only an upper limit.
        waitFor([&] { return clock.elapsed() > 4000; }, 5000);
        // Both must be cut before the pause that follows, or the scroll would go on and the idle
        // time would enter the frame intervals.
        QObject::disconnect(driver);
        QObject::disconnect(swapped);
        // The reported time is fixed at 4 s whatever the speed; the results to compare are the
        // counters.
        state.SetIterationTime(4.0);
        // How many of the covers on screen at the end show their photo.
        waitFor([] { return false; }, 2000);
        int shown = 0, withImage = 0;
        // Walks the item tree depth first. An invisible item is skipped with everything below it;
        // a std::function is used because a lambda cannot name itself to recurse.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (!child->isVisible()) continue;
                if (child->objectName() == QLatin1String("cover")) {
                    ++shown;
                    if (child->property("hasImage").toBool()) ++withImage;
                }
                visit(child);
            }
        };
        visit(root);
        // Read while the grid still exists, so its items and images are part of the figure.
        anonAfter = std::max(anonAfter, anonymousMegabytes());
        coversShown += shown;
        coversWithImage += withImage;
        // Deleted while the browser, the covers and the engine it is bound to are still alive.
        delete root;
        browser.disappeared();
    }
    setViewPhotoCache(nullptr);
    state.counters["median_ms"] = times.at(0.5);
    state.counters["p95_ms"] = times.at(0.95);
    state.counters["frames"] = static_cast<double>(times.intervals.size());
    state.counters["covers_on_screen"] = coversShown;
    state.counters["covers_with_photo"] = coversWithImage;
    state.counters["anon_growth_mb"] = anonAfter - anonBefore;
    // The sum of both scaled limits, turned from bytes into MB, so that it can be set beside the
    // measured growth.
    state.counters["cache_budget_mb"] =
        static_cast<double>(memoryScaledBudget(RecipePhotoCache::kMemoryCostLimit) +
                            memoryScaledBudget(RecipePhotoCache::kDecodedCostLimit)) / 1048576.0;
}
// One iteration already takes several seconds with its pauses; without the fixed count the library
// would pick the number of runs itself. Manual time requires SetIterationTime in each iteration.
BENCHMARK(BM_ScrollRecipeGrid)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
