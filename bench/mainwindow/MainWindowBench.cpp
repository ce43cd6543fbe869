// The main window's GUI-thread work on its two busy roads: a slider drag in
// the editor (each step stores the photo's pending edit; the sidecar waits
// for its delay) and a mode switch in a folder of 1,000 photos with 1,000
// pending edits (the sidecar is written at once on the switch).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <filesystem>
#include <memory>
#include <time.h>
#include <unistd.h>

#include "edit/PendingEdit.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/views/LibraryLayoutSettings.hpp"
#include "mainwindow/MainView.hpp"
#include "metadata/SpecData.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zarid;

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "bench_mainwindow";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The editor's recipes panel matches photos against the camera catalogues.
    SpecData::setCatalogueDirectoryForTesting(fs::path(ZARID_RESOURCES_DIR) / "catalogues");
    static QGuiApplication* instance = new QGuiApplication(argc, argv);
    return *instance;
}

// The calling thread's CPU time: on a shared machine it moves far less with
// the load than the wall clock (it leaves out waits for the disk).
double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() / ("zarid-bench-mainwindow-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

struct Window {
    Folder folder;
    PhotoLibrary library;
    ImageDocument document;
    EditorSession session;
    QSettings settings;
    LibraryLayoutSettings layout;
    std::unique_ptr<MainView> view;
    int sidecarWrites = 0;

    Window()
        : library(options()),
          settings((folder.path / "settings.ini").c_str(), QSettings::IniFormat),
          layout(&settings) {
        session.setDocument(&document);
        QObject::connect(library.ratingStore(), &RatingStore::lastSavedHashChanged, [this] { ++sidecarWrites; });
    }
    static PhotoLibrary::Options options() {
        PhotoLibrary::Options o;
        o.scheduler = std::make_shared<QtDelayScheduler>(); // no event loop runs during a measurement
        return o;
    }
    void make(const char* lastTab) {
        settings.setValue("lastBrowseTab", lastTab);
        MainView::Services s;
        s.library = &library;
        s.document = &document;
        s.session = &session;
        s.layout = &layout;
        s.settings = &settings;
        s.analytics = [](const QString&, const QJsonObject&) {};
        view = std::make_unique<MainView>(std::move(s));
    }
};

// 120 slider steps on the open photo: GUI time per pending-edit store and
// the sidecar writes during the drag (counters).
void BM_SliderDrag120Steps(benchmark::State& state) {
    app();
    Window w;
    const fs::path photo = w.folder.path / "a.jpg";
    fs::copy_file(fs::path(ZARID_SAMPLES_DIR) / "fujifilm/X-S10-Clarity-5.JPG", photo);
    w.library.setCurrentFolderURL(w.folder.path);
    w.library.ratingStore()->load(w.folder.path);
    w.library.setImageURLs({photo});
    w.make("library");
    w.view->openImage(0);
    QElapsedTimer wait;
    wait.start();
    while ((!w.document.hasImage() || w.document.isLoading()) && wait.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(); // the load's queued end
    double worstMs = 0;
    int writesDuringDrags = 0;
    for (auto _ : state) {
        const int before = w.sidecarWrites;
        QElapsedTimer t;
        t.start();
        for (int step = 1; step <= 120; ++step) w.session.setLightValue("Exposure", step / 120.0);
        const double ms = t.nsecsElapsed() / 1e6;
        worstMs = std::max(worstMs, ms / 120);
        writesDuringDrags = std::max(writesDuringDrags, w.sidecarWrites - before);
        state.SetIterationTime(ms / 1000);
        w.session.setLightValue("Exposure", 0);
    }
    state.counters["ms_per_store_worst"] = worstMs;
    state.counters["sidecar_writes_during_drag"] = writesDuringDrags;
}
BENCHMARK(BM_SliderDrag120Steps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A switch between the library and the editor in a folder of 1,000 photos
// with 1,000 pending edits, the sidecar written at once.
void BM_ModeSwitch1000Edits(benchmark::State& state) {
    app();
    Window w;
    std::vector<fs::path> urls;
    PendingEditMap edits;
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DSCF%05d.JPG", i);
        urls.push_back(w.folder.path / name);
        PendingEdit edit = PendingEdit::from(EditState::forPhoto(6000, 4000), Date::now());
        edit.levels.exposure = 0.01 * i;
        edits[name] = edit;
    }
    w.library.setCurrentFolderURL(w.folder.path);
    w.library.ratingStore()->load(w.folder.path);
    w.library.ratingStore()->setPendingEdits(edits);
    w.library.setImageURLs(urls);
    w.make("library");
    int i = 0;
    double worstMs = 0;
    double flushMs = 0;
    double switchCpuMs = 0;
    auto change = [&] {
        // A change waiting for its delay, so the next flush writes the sidecar.
        PendingEdit edit = edits.begin()->second;
        edit.levels.exposure = 0.001 * ++i;
        w.library.ratingStore()->setPendingEdit(edit, edits.begin()->first, false);
    };
    for (auto _ : state) {
        // The sidecar's own write, for comparison (not measured as the switch).
        change();
        QElapsedTimer f;
        f.start();
        w.library.ratingStore()->flush();
        flushMs += f.nsecsElapsed() / 1e6;
        change();
        const int before = w.sidecarWrites;
        const double cpu = threadCpuMs();
        QElapsedTimer t;
        t.start();
        w.view->selectMode(w.view->viewMode() == MainView::ViewMode::library ? MainView::ViewMode::editor
                                                                               : MainView::ViewMode::library);
        const double ms = t.nsecsElapsed() / 1e6;
        switchCpuMs += threadCpuMs() - cpu;
        worstMs = std::max(worstMs, ms);
        if (w.sidecarWrites == before) state.SkipWithError("the switch wrote no sidecar");
        state.SetIterationTime(ms / 1000);
    }
    state.counters["ms_worst"] = worstMs;
    state.counters["sidecar_flush_ms_mean"] = flushMs / state.iterations();
    state.counters["switch_cpu_ms_mean"] = switchCpuMs / state.iterations();
}
BENCHMARK(BM_ModeSwitch1000Edits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

BENCHMARK_MAIN();
