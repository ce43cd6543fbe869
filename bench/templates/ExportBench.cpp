// The inspector's two exports as the application runs them, from the save
// dialog's answer to the file on disk: the ExportController over a 26 MP
// photo open in a real ImageDocument, the TemplateState (Layout 9 with the
// camera's full settings grid, a recipe caption and two more photos) and a
// library that shows the destination folder (so each export ends with its
// rescan). The time runs from exportTemplate()/exportBorderedPhoto() and
// fileChosen() to exportFinished (written, back on the GUI thread). Over
// the worst iteration: gui_wait_ms, the longest a timer ticking every
// millisecond on the GUI thread waited (what the user feels, the machine's
// other load included); gui_busy_ms and gui_busy_cpu_ms, the longest one
// event (or the click's own call) took on the GUI thread, in wall and in
// that thread's processor time (what the export itself costs it).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <filesystem>

#include "BenchPhotos.hpp"
#include "edit/EditState.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "metadata/ImageMetadata.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "templates/views/CameraBodyImageLoader.hpp"
#include "templates/views/ExportController.hpp"
#include "templates/views/TemplateRecipeSource.hpp"
#include "templates/views/TemplateState.hpp"
#include "ui/UiSetup.hpp"

using namespace zarid;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 6240, kHeight = 4160; // 26 MP

// The application, timing every event the GUI thread handles (outermost
// only): the longest is the longest the GUI thread was busy with one thing.
class TimedApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread() || depth_ > 0) return QGuiApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer t;
        t.start();
        const qint64 cpu = threadCpuNs();
        const bool result = QGuiApplication::notify(receiver, event);
        longestNs = std::max(longestNs, t.nsecsElapsed());
        longestCpuNs = std::max(longestCpuNs, threadCpuNs() - cpu);
        --depth_;
        return result;
    }
    static qint64 threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    qint64 longestNs = 0;
    qint64 longestCpuNs = 0;

private:
    int depth_ = 0;
};

// Everything an export in the running application has around it.
struct Scene {
    fs::path folder = fs::temp_directory_path() / ("zarid-export-bench-" + std::to_string(::getpid()));
    fs::path photo = folder / "DSCF0001.JPG";
    ImageDocument document;
    PhotoLibrary library;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<LibrarySources> sources;
    RecipeListSource recipes;
    CameraBodyImageLoader bodies{QUrl()};
    std::unique_ptr<TemplateState> state;
    std::unique_ptr<ExportController> exporter;
    EditState edit = EditState::forPhoto(kWidth, kHeight);
    int serial = 0;

    Scene() {
        fs::create_directories(folder);
        bench::writePhoto(photo, 3, kWidth, kHeight);
        // The camera's own settings (a real Fujifilm maker note) and a recipe made from them.
        const auto metadata = ImageMetadata::read(fs::path(ZARID_SAMPLES_DIR) / "fujifilm" / "X-S10-Clarity-5.JPG");
        if (metadata && metadata->fujifilm) recipes.setRecipes({test::recipeFromPhoto(*metadata->fujifilm, "Harbour Morning")}, {});
        settings = std::make_unique<QSettings>(QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
        LibrarySources::Options so;
        so.settings = settings.get();
        sources = std::make_unique<LibrarySources>(library, so);
        sources->addSource(folder, false);
        sources->openFolder(folder, photo);
        TemplateState::Options to;
        to.document = &document;
        to.library = &library;
        to.recipes = &recipes;
        to.bodyLoader = &bodies;
        to.readMetadata = [metadata](const fs::path&) { return metadata; };
        state = std::make_unique<TemplateState>(to);
        ExportController::Options eo;
        eo.document = &document;
        eo.state = state.get();
        eo.library = &library;
        eo.sources = sources.get();
        eo.editState = [this] { return edit; };
        exporter = std::make_unique<ExportController>(eo);
        settle();
        document.load(QUrl::fromLocalFile(QString::fromStdString(photo.string())));
        waitFor([&] { return document.hasImage() && !document.isLoading() && !state->isLoadingSlots(); });
        state->selectTemplateCard({TemplateID::layout9, std::nullopt});
        state->setSlotOverride(1, photoOf(1800, 1200, 1), metadata);
        state->setSlotOverride(2, photoOf(1200, 1800, 2));
        state->setBorderStyle(QStringLiteral("polaroid"));
        state->setBorderHex(QStringLiteral("F5E9D5"));
    }
    ~Scene() {
        exporter.reset();
        state.reset();
        sources.reset();
        fs::remove_all(folder);
    }

    static CardImage photoOf(int w, int h, int seed) {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7 + seed * 40) % 256, 120 + (x * 60) / w, 80 + (y * 90) / h));
        return CardImage::fromQImage(img);
    }

    static void waitFor(const std::function<bool()>& done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void settle() { waitFor([&] { return sources->pendingTasks() == 0; }); }

    // One export, timed from the click to the written file; the longest
    // the GUI thread went without handling its events meanwhile.
    struct Timing {
        double seconds = 0;
        double guiBlockMs = 0; // the longest wait of the 1 ms ticker
        double guiBusyMs = 0;  // the longest event or call handled on the GUI thread
        double guiBusyCpuMs = 0; // the same in the GUI thread's processor time
        bool written = false;
    };
    Timing run(bool card) {
        const fs::path out = folder / ("export-" + std::to_string(++serial) + ".jpg");
        Timing t;
        QElapsedTimer lastTick;
        QTimer ticker;
        ticker.setInterval(1);
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            t.guiBlockMs = std::max(t.guiBlockMs, double(lastTick.nsecsElapsed()) / 1e6);
            lastTick.restart();
        });
        bool finished = false;
        const auto connection = QObject::connect(exporter.get(), &ExportController::exportFinished,
                                                 [&](bool written, const QUrl&) {
                                                     t.written = written;
                                                     finished = true;
                                                 });
        auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
        QElapsedTimer clock;
        lastTick.start();
        ticker.start();
        clock.start();
        const qint64 cpu = TimedApplication::threadCpuNs();
        card ? exporter->exportTemplate() : exporter->exportBorderedPhoto();
        exporter->fileChosen(QUrl::fromLocalFile(QString::fromStdString(out.string())));
        // The click's own work.
        app->longestNs = clock.nsecsElapsed();
        app->longestCpuNs = TimedApplication::threadCpuNs() - cpu;
        waitFor([&] { return finished; });
        t.seconds = double(clock.nsecsElapsed()) / 1e9;
        t.guiBusyMs = double(app->longestNs) / 1e6;
        t.guiBusyCpuMs = double(app->longestCpuNs) / 1e6;
        ticker.stop();
        QObject::disconnect(connection);
        // The rescan it started, then the next export starts from the same folder.
        settle();
        fs::remove(out);
        return t;
    }
};

Scene* current = nullptr;
Scene& scene() { return *current; }

void exportBenchmark(benchmark::State& state, bool card, bool edited) {
    Scene& s = scene();
    s.edit = EditState::forPhoto(kWidth, kHeight);
    if (edited) {
        s.edit.crop.setAngle(0.05);
        s.edit.crop.clampCropRect(true);
        s.edit.levels.exposure = 0.4;
        s.edit.levels.contrast = 20;
        s.edit.levels.highlights = -30;
        s.edit.levels.shadows = 25;
        s.edit.levels.temperature = 15;
        s.edit.levels.vibrance = 20;
        s.edit.effectsState.sharpnessAmount = 40;
        s.edit.effectsState.blackMist = 30;
        s.edit.effectsState.grainAmount = 30;
        s.edit.effectsState.vignetteAmount = 30;
    }
    double worstBlock = 0;
    double worstBusy = 0;
    double worstBusyCpu = 0;
    for (auto _ : state) {
        const Scene::Timing t = s.run(card);
        if (!t.written) state.SkipWithError(s.exporter->alertMessage().toStdString().c_str());
        state.SetIterationTime(t.seconds);
        worstBlock = std::max(worstBlock, t.guiBlockMs);
        worstBusy = std::max(worstBusy, t.guiBusyMs);
        worstBusyCpu = std::max(worstBusyCpu, t.guiBusyCpuMs);
    }
    state.counters["gui_wait_ms"] = worstBlock;
    state.counters["gui_busy_ms"] = worstBusy;
    state.counters["gui_busy_cpu_ms"] = worstBusyCpu;
}

void BM_ExportLayout9Card(benchmark::State& state) { exportBenchmark(state, true, false); }
BENCHMARK(BM_ExportLayout9Card)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExportFramedPhoto(benchmark::State& state) { exportBenchmark(state, false, state.range(0) == 1); }
BENCHMARK(BM_ExportFramedPhoto)->Arg(0)->Arg(1)->ArgName("edited")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ZARID_RESOURCES_DIR")) qputenv("ZARID_RESOURCES_DIR", ZARID_RESOURCES_DIR);
    TimedApplication app(argc, argv);
    ui::registerFonts();
    benchmark::Initialize(&argc, argv);
    {
        Scene s;
        current = &s;
        benchmark::RunSpecifiedBenchmarks();
        current = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
