// A batch apply over the originals of a folder of 24–26 MP JPEGs, side by
// side with the command-line peers on the same files, in one run.
//
// Photo sets (--photos):
//   camera    camera-like files without restart markers, as most cameras
//             write them: a real sample enlarged to 6000 x 4000, sensor-like
//             noise added, written by vips at quality 95, 4:2:0; made at the
//             start of the run in the work folder (needs vips)
//   restart   the same picture with a restart marker after every MCU row
//   sideways  the camera-like file stored sideways (Exif orientation 6)
//   generated the earlier synthetic files (24, 25 and 26 MP, quality 98, this
//             application's encoder: a restart marker after every MCU row)
// Cases (--cases):
//   light     the whole frame at +1 EV; peers `vips linear` (one thread per
//             process, 4:2:0) and `djpeg | cjpeg` (the decode-and-encode
//             floor), one process per core at a time, at --peer-quality
//   full      exposure, contrast, highlights, shadows, saturation, grain,
//             halation, vignette and a crop
//   every     crop, straighten, every light value, sharpness, grain, vignette
//   lossless  a crop cut on the block grid (no peer)
//
// Each Zarid run is a child process applying fresh copies (copied before the
// clock) through BatchApplyRunner with the real writer, as the main window
// starts it; each peer run works on fresh copies too, started by a small
// launcher of its own (bench_batch_launcher) so that the peers' peak memory
// is theirs alone. The cases run in interleaved rounds (every case once per
// round), so a busy machine weighs on all of them alike. Printed per run:
// files per second, processor seconds (user and system, every thread and
// child) per file, how many cores that kept busy, the peak resident memory,
// and for Zarid the longest lag of the GUI-thread probe; then the medians and
// the ratios.
//
//   bench_batch [--files N] [--rounds R] [--cases light,full,every,lossless]
//               [--photos camera,restart,sideways,generated] [--peer-quality Q]
//               [--one-core] [--dir DIR]
//   bench_batch --child FOLDER all|pinned   (one Zarid run, as above)
//
// Defaults: 16 files, 2 rounds, light and full on camera and restart, peers
// at quality 95, all cores, in /dev/shm when it exists (a tmpfs takes the
// disk's sync time out), else the temporary folder. --one-core adds Zarid
// runs pinned to one core. Paths may be relative.
#include <QCoreApplication>

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSamples.hpp"
#include "apply/BatchApplyRunner.hpp"
#include "core/Log.hpp"
#include "editor/EditedFileWriter.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/RatingStore.hpp"
#include "metadata/JpegSegments.hpp"
#include "platform/HeapTuning.hpp"
#include "platform/MemoryPressureMonitor.hpp"

extern char** environ;

using namespace zarid;
namespace fs = std::filesystem;

namespace {

struct PhotoSize {
    int width, height;
};

// A set of source photos: each folder copies them in turn.
struct PhotoSet {
    std::string name;
    std::vector<fs::path> files;
    std::vector<PhotoSize> sizes;
};

fs::path baseDir;

const fs::path& workDir() {
    static const fs::path dir = [] {
        fs::path d = baseDir / ("zarid-batch-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void writeFile(const fs::path& f, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// 24.0, 25.0 and 26.0 megapixel photo-like JPEGs with an Exif segment, from
// this application's encoder (a restart marker after every MCU row).
PhotoSet generatedSet() {
    constexpr PhotoSize kSizes[] = {{6000, 4000}, {6124, 4082}, {6240, 4160}};
    PhotoSet set{"generated", {}, {}};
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
        const fs::path f = workDir() / ("generated-" + std::to_string(index++) + ".jpg");
        writeFile(f, jpeg);
        set.files.push_back(f);
        set.sizes.push_back(size);
    }
    return set;
}

// The camera-like photo, without restart markers (`restart` false) or with
// one after every MCU row: a real camera sample (4000 x 2949) enlarged to
// 6000 x 4000, independent Gaussian noise of sigma 5 added to each channel
// (sensor-like grain, which makes the entropy-coded data as dense as a
// camera's), written by vips at quality 95 with 4:2:0 chroma. The sample's
// metadata comes along. Made once per run; nothing when vips fails.
std::optional<PhotoSet> cameraSet(bool restart) {
    static const std::optional<fs::path> picture = []() -> std::optional<fs::path> {
        const fs::path sample = zarid::bench::samplesDir() / "ricoh-pentax" / "GRIII_R0002265_nomakernote.JPG";
        const fs::path dir = workDir() / "camera";
        fs::create_directories(dir);
        const std::string script =
            "set -e; cd \"$1\"; vips resize \"$2\" big.v 1.5; vips crop big.v crop.v 0 212 6000 4000;"
            "vips gaussnoise n1.v 6000 4000 --sigma 5 --seed 1; vips gaussnoise n2.v 6000 4000 --sigma 5 --seed 2;"
            "vips gaussnoise n3.v 6000 4000 --sigma 5 --seed 3; vips bandjoin \"n1.v n2.v n3.v\" n.v;"
            "vips add crop.v n.v sum.v; vips cast sum.v picture.v uchar; rm -f big.v crop.v n1.v n2.v n3.v n.v sum.v";
        const std::string command = "sh -c '" + script + "' sh " + dir.string() + " " + sample.string();
        if (!fs::exists(sample) || std::system(command.c_str()) != 0) return std::nullopt;
        return dir / "picture.v";
    }();
    if (!picture) return std::nullopt;
    const fs::path out = workDir() / (restart ? "camera-restart.jpg" : "camera.jpg");
    // 375 MCUs of 16 x 16 pixels make a row of 6000.
    const std::string command = "vips jpegsave " + picture->string() + " " + out.string() +
                                " --Q 95 --subsample-mode on" + (restart ? " --restart-interval 375" : "");
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return PhotoSet{restart ? "restart" : "camera", {out}, {{6000, 4000}}};
}

// The camera-like photo stored sideways: its Exif says to turn it a quarter
// to the right (orientation 6), which sends it down the whole-picture path.
std::optional<PhotoSet> sidewaysSet() {
    const auto camera = cameraSet(false);
    if (!camera) return std::nullopt;
    std::ifstream in(camera->files[0], std::ios::binary);
    std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                            0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    const auto turned = JpegSegments::replaceExifSegment(jpeg, exif);
    if (!turned) return std::nullopt;
    const fs::path out = workDir() / "camera-sideways.jpg";
    writeFile(out, *turned);
    return PhotoSet{"sideways", {out}, {{4000, 6000}}};
}

PendingEdit cropEdit(const PhotoSize& size) {
    PendingEdit e;
    e.crop = CropState::forPhoto(size.width, size.height);
    e.crop.aspect = AspectRatio::makeFree();
    e.crop.cropPixels = {{101, 37}, {double(size.width) * 0.64, double(size.height) * 0.72}};
    e.lastModified = Date{1000};
    return e;
}

PendingEdit lightEdit() {
    PendingEdit e;
    e.levels.exposure = 1;
    e.lastModified = Date{1000};
    return e;
}

// Light values, effects and a crop.
PendingEdit fullEdit(const PhotoSize& size) {
    PendingEdit e = cropEdit(size);
    LevelsState& l = e.levels;
    l.exposure = 0.4;
    l.contrast = 20;
    l.highlights = -30;
    l.shadows = 25;
    l.saturation = 10;
    e.effects.grainAmount = 30;
    e.effects.halationAmount = 30;
    e.effects.vignetteAmount = 30;
    return e;
}

// Every light value, sharpness, grain, vignette, a crop and a straighten.
PendingEdit everyEdit(const PhotoSize& size) {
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

enum class Edit { light, full, every, lossless };

// The folder of `n` fresh copies of the set's photos and, for Zarid, its
// sidecar with one edit each.
fs::path layFolder(const PhotoSet& set, int n, Edit edit, bool sidecar) {
    const fs::path folder = workDir() / "folder";
    fs::remove_all(folder);
    fs::create_directories(folder);
    DirectoryMetadata metadata;
    metadata.version = DirectoryMetadata::kCurrentVersion;
    for (int i = 0; i < n; ++i) {
        const std::size_t k = std::size_t(i) % set.files.size();
        char name[32];
        std::snprintf(name, sizeof name, "DSC%04d.jpg", i);
        fs::copy_file(set.files[k], folder / name);
        const PhotoSize& size = set.sizes[k];
        metadata.pendingEdits[name] = edit == Edit::light  ? lightEdit()
                                      : edit == Edit::full ? fullEdit(size)
                                      : edit == Edit::every ? everyEdit(size)
                                                            : cropEdit(size);
    }
    if (sidecar) SidecarFile::write(folder, encodeDirectoryMetadata(metadata));
    return folder;
}

long highWaterKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// In the child (a fresh process: no thread of the parent's comes along): the
// batch over `folder`, as the main window starts it, in a process whose heap
// is set up as the application's is. Prints seconds, files, failures, the
// peak after ten files and at the end (MB) and the longest lag (ms).
int runChild(const fs::path& folder, bool pinned) {
    platform::heap::tuneForLargeBuffers();
    // The runner's notes of every file would only slow the run: warnings and errors only.
    log::setSink([](log::Level level, std::string_view category, std::string_view message) {
        if (level == log::Level::Warning || level == log::Level::Error)
            std::fprintf(stderr, "%s %.*s\n", log::categoryName(category).c_str(), int(message.size()), message.data());
    });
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
    double peakAfter10 = 0;
    QObject::connect(&runner, &BatchApplyRunner::completedChanged, &app, [&] {
        if (runner.completed() == 10) peakAfter10 = double(highWaterKiB()) / 1024.0;
    });
    QObject::connect(&runner, &BatchApplyRunner::phaseChanged, &app, [&] {
        if (runner.phase() == BatchApplyRunner::Phase::finished) app.quit();
    });
    const auto start = std::chrono::steady_clock::now();
    runner.run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    // Nothing pending (a folder applied before): the runner does not start.
    if (runner.phase() != BatchApplyRunner::Phase::running) {
        std::fprintf(stderr, "nothing to apply in %s\n", folder.c_str());
        return 1;
    }
    app.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%f %f %f %f %f %f\n", seconds, double(runner.successFilenames().size()), double(runner.errors().size()),
                peakAfter10, double(highWaterKiB()) / 1024.0, double(runner.longestLagMs()));
    return 0;
}

double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6 + double(u.ru_stime.tv_sec) +
           double(u.ru_stime.tv_usec) / 1e6;
}

struct Figures {
    double seconds = 0, files = 0, cpu = 0, peakMB = 0, peakAfter10MB = 0, lagMs = 0;
    bool ok = false;
    double rate() const { return seconds > 0 ? files / seconds : 0; }
    double cpuPerFile() const { return files > 0 ? cpu / files : 0; }
    double cores() const { return seconds > 0 ? cpu / seconds : 0; }
};

// A process from `args`, its standard output into `outFd`.
pid_t spawn(const std::vector<std::string>& args, int outFd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs `args` and reads the numbers it prints.
std::vector<double> runNumbers(const std::vector<std::string>& args, rusage& usage) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = spawn(args, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<double> values;
    std::istringstream in(text);
    for (double v; in >> v;) values.push_back(v);
    return values;
}

fs::path selfPath() { return fs::read_symlink("/proc/self/exe"); }

Figures runZarid(const PhotoSet& set, int n, Edit edit, bool pinned) {
    const fs::path folder = layFolder(set, n, edit, true); // copies before the clock
    rusage usage{};
    const auto v = runNumbers({selfPath().string(), "--child", folder.string(), pinned ? "pinned" : "all"}, usage);
    Figures f;
    if (v.size() != 6 || v[2] > 0 || v[1] < n) return f;
    f.seconds = v[0];
    f.files = v[1];
    f.peakAfter10MB = v[3];
    f.peakMB = v[4];
    f.lagMs = v[5];
    f.cpu = cpuSeconds(usage);
    f.ok = true;
    return f;
}

// `peer` (vips or djpeg) on fresh copies, one process per core at a time,
// through the small launcher.
Figures runPeer(const PhotoSet& set, int n, const std::string& peer, int quality) {
    const fs::path folder = layFolder(set, n, Edit::light, false);
    const fs::path out = workDir() / "peer-out";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args = {(selfPath().parent_path() / "bench_batch_launcher").string(), peer,
                                     std::to_string(quality),
                                     std::to_string(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN))), out.string()};
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) args.push_back(f.string());
    rusage usage{};
    const auto v = runNumbers(args, usage);
    Figures f;
    if (v.size() != 5) return f;
    f.seconds = v[0];
    f.files = v[1];
    f.cpu = v[2];
    f.peakMB = v[3];
    f.ok = v[4] == 1 && f.files == n;
    return f;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Options {
    int files = 16, rounds = 2, peerQuality = 95;
    bool light = true, full = true, every = false, lossless = false, oneCore = false;
    std::vector<std::string> photos = {"camera", "restart"};
};

int runBench(const Options& o) {
    std::vector<PhotoSet> sets;
    for (const auto& name : o.photos) {
        std::optional<PhotoSet> set;
        if (name == "generated") set = generatedSet();
        else if (name == "camera" || name == "restart") set = cameraSet(name == "restart");
        else if (name == "sideways") set = sidewaysSet();
        if (!set) {
            std::fprintf(stderr, "could not make the %s photos\n", name.c_str());
            fs::remove_all(workDir());
            return 1;
        }
        const auto size = fs::file_size(set->files[0]);
        std::printf("photos %-10s %zu source(s), the first %d x %d, %.1f MB\n", set->name.c_str(), set->files.size(),
                    set->sizes[0].width, set->sizes[0].height, double(size) / 1e6);
        sets.push_back(std::move(*set));
    }
    std::fflush(stdout);
    std::map<std::string, std::vector<Figures>> runs;
    std::vector<std::string> order;
    const auto record = [&](const std::string& name, const Figures& f, int round) {
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
        runs[name].push_back(f);
        std::printf("round %d  %-36s %s %6.2f files/s  %5.2f CPU-s/file  %4.1f cores  peak %6.0f MB", round,
                    name.c_str(), f.ok ? "  " : "!!", f.rate(), f.cpuPerFile(), f.cores(), f.peakMB);
        if (name.rfind("zarid", 0) == 0) std::printf("  (after 10: %.0f MB)  lag %.0f ms", f.peakAfter10MB, f.lagMs);
        std::printf("\n");
        std::fflush(stdout);
    };
    const std::string q = std::to_string(o.peerQuality);
    for (int round = 1; round <= o.rounds; ++round) {
        for (const PhotoSet& set : sets) {
            const std::string on = ", " + set.name;
            if (o.light) {
                record("zarid light" + on, runZarid(set, o.files, Edit::light, false), round);
                record("vips linear" + on, runPeer(set, o.files, "vips", o.peerQuality), round);
                if (o.oneCore) record("zarid light, one core" + on, runZarid(set, o.files, Edit::light, true), round);
            }
            record("djpeg | cjpeg" + on, runPeer(set, o.files, "djpeg", o.peerQuality), round);
            if (o.full) {
                record("zarid full" + on, runZarid(set, o.files, Edit::full, false), round);
                if (o.oneCore) record("zarid full, one core" + on, runZarid(set, o.files, Edit::full, true), round);
            }
            if (o.every) record("zarid every" + on, runZarid(set, o.files, Edit::every, false), round);
            if (o.lossless) {
                record("zarid lossless" + on, runZarid(set, o.files, Edit::lossless, false), round);
                if (o.oneCore)
                    record("zarid lossless, one core" + on, runZarid(set, o.files, Edit::lossless, true), round);
            }
        }
    }
    std::map<std::string, double> rate;
    std::printf("\nmedians of %d rounds, %d files each, peers at quality %s (%s):\n", o.rounds, o.files, q.c_str(),
                workDir().c_str());
    for (const auto& name : order) {
        std::vector<double> r, c, k, p, lag;
        for (const Figures& f : runs[name]) {
            r.push_back(f.rate());
            c.push_back(f.cpuPerFile());
            k.push_back(f.cores());
            p.push_back(f.peakMB);
            lag.push_back(f.lagMs);
        }
        rate[name] = median(r);
        std::printf("  %-36s %6.2f files/s  %5.2f CPU-s/file  %4.1f cores  peak %6.0f MB (max %.0f)", name.c_str(),
                    median(r), median(c), median(k), median(p), *std::max_element(p.begin(), p.end()));
        if (name.rfind("zarid", 0) == 0) std::printf("  lag max %.0f ms", *std::max_element(lag.begin(), lag.end()));
        std::printf("\n");
    }
    for (const PhotoSet& set : sets) {
        const std::string on = ", " + set.name;
        const auto ratio = [&](const std::string& a, const std::string& b) {
            if (rate.count(a) && rate.count(b) && rate[b] > 0)
                std::printf("  %-36s %.2f x %s\n", a.c_str(), rate[a] / rate[b], b.c_str());
        };
        ratio("zarid light" + on, "vips linear" + on);
        ratio("zarid light" + on, "djpeg | cjpeg" + on);
        ratio("zarid full" + on, "djpeg | cjpeg" + on);
        ratio("zarid every" + on, "djpeg | cjpeg" + on);
    }
    bool ok = true;
    for (const auto& [name, list] : runs)
        for (const Figures& f : list) ok = ok && f.ok;
    fs::remove_all(workDir());
    if (!ok) std::printf("some runs failed (marked !!)\n");
    return ok ? 0 : 1;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // Every path is made absolute first: the runner records its folder, and a
    // relative one would not name the same folder from elsewhere.
    if (argc == 4 && std::string(argv[1]) == "--child")
        return runChild(fs::absolute(argv[2]).lexically_normal(), std::string(argv[3]) == "pinned");
    Options o;
    baseDir = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        bool known = true;
        if (a == "--files" && hasValue) o.files = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds" && hasValue) o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--peer-quality" && hasValue) o.peerQuality = std::clamp(std::atoi(argv[++i]), 1, 100);
        else if (a == "--dir" && hasValue) baseDir = fs::absolute(argv[++i]).lexically_normal();
        else if (a == "--one-core") o.oneCore = true;
        else if (a == "--photos" && hasValue) {
            o.photos = splitList(argv[++i]);
            for (const auto& p : o.photos) known = known && (p == "camera" || p == "restart" || p == "sideways" || p == "generated");
        } else if (a == "--cases" && hasValue) {
            const auto cases = splitList(argv[++i]);
            const auto has = [&](const char* c) { return std::find(cases.begin(), cases.end(), c) != cases.end(); };
            o.light = has("light");
            o.full = has("full");
            o.every = has("every");
            o.lossless = has("lossless");
            for (const auto& c : cases) known = known && (c == "light" || c == "full" || c == "every" || c == "lossless");
        } else known = false;
        if (!known) {
            std::fprintf(stderr,
                         "usage: bench_batch [--files N] [--rounds R] [--cases light,full,every,lossless] "
                         "[--photos camera,restart,sideways,generated] [--peer-quality Q] [--one-core] [--dir DIR]\n"
                         "       bench_batch --child FOLDER all|pinned\n");
            return 2;
        }
    }
    return runBench(o);
}
