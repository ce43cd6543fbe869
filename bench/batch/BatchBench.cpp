// A batch apply over the originals of a folder of generated 24–26 MP JPEGs,
// side by side with the command-line peers on the same files, in one run:
//
//   light     the whole frame at +1 EV; peers `vips linear` (×2, quality 98)
//             and `djpeg | cjpeg -quality 98`, eight processes at a time
//   full      crop, straighten, every light value, sharpness, grain,
//             vignette; peer `djpeg | cjpeg` (the decode-and-encode floor)
//   lossless  a crop cut on the block grid (no peer)
//
// Each Zarid run is a child process applying fresh copies (copied before the
// clock) through BatchApplyRunner with the real writer, as the main window
// starts it; each peer run works on fresh copies too. The cases run in
// interleaved rounds (every case once per round), so a busy machine weighs
// on all of them alike. Printed per run: files per second, processor
// seconds (user and system, every thread and child) per file, how many
// cores that kept busy, the peak resident memory, and for Zarid the longest
// lag of the GUI-thread probe; then the medians and the ratios.
//
//   bench_batch [--files N] [--rounds R] [--cases light,full,lossless]
//               [--one-core] [--dir DIR]
//
// Defaults: 48 files, 3 rounds, light and full, all cores, in /dev/shm when
// it exists (a tmpfs takes the disk's sync time out), else the temporary
// folder. --one-core adds Zarid runs pinned to one core.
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
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apply/BatchApplyRunner.hpp"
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
// 24.0, 25.0 and 26.0 megapixels, 3:2.
constexpr PhotoSize kSizes[] = {{6000, 4000}, {6124, 4082}, {6240, 4160}};

fs::path baseDir;

const fs::path& workDir() {
    static const fs::path dir = [] {
        fs::path d = baseDir / ("zarid-batch-bench-" + std::to_string(::getpid()));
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

PendingEdit lightEdit() {
    PendingEdit e;
    e.levels.exposure = 1;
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

enum class Edit { light, full, lossless };

// The folder of `n` fresh copies and, for Zarid, its sidecar with one edit each.
fs::path layFolder(int n, Edit edit, bool sidecar) {
    const fs::path folder = workDir() / "folder";
    fs::remove_all(folder);
    fs::create_directories(folder);
    DirectoryMetadata metadata;
    metadata.version = DirectoryMetadata::kCurrentVersion;
    for (int i = 0; i < n; ++i) {
        const std::size_t k = std::size_t(i) % std::size(kSizes);
        char name[32];
        std::snprintf(name, sizeof name, "DSC%04d.jpg", i);
        fs::copy_file(sources()[k], folder / name);
        metadata.pendingEdits[name] =
            edit == Edit::light ? lightEdit() : edit == Edit::full ? fullEdit(kSizes[k]) : cropEdit(kSizes[k]);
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

// A process from `argv`, its standard output into `out` when given.
pid_t spawn(const std::vector<std::string>& args, int outFd = -1) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The peer commands, mapping (input, output) to an argument list.
std::vector<std::string> peerCommand(const std::string& peer, const std::string& in, const std::string& out) {
    if (peer == "vips") return {"vips", "linear", in, out + "[Q=98]", "2", "0", "--uchar"};
    return {"sh", "-c", "djpeg -dct int \"$1\" | cjpeg -quality 98 -dct int > \"$2\"", "sh", in, out};
}

// In a launcher process of its own (a fresh, small process, so that the
// peers' peak memory is theirs and not the benchmark's, which a spawned
// process inherits as its starting high-water mark): `peer` on every file of
// `folder`, one process per core at a time. Prints seconds, files, processor
// seconds, the sum of the largest peaks of as many processes as run at once,
// and 1 when every process succeeded.
int runPeerLauncher(const std::string& peer, const fs::path& folder, const fs::path& out) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<double> peaks;
    double cpu = 0;
    bool ok = true;
    std::size_t next = 0;
    int running = 0;
    const auto start = std::chrono::steady_clock::now();
    while (next < files.size() || running > 0) {
        while (running < processors && next < files.size()) {
            const fs::path& in = files[next++];
            if (spawn(peerCommand(peer, in.string(), (out / in.filename()).string())) <= 0) {
                ok = false;
                continue;
            }
            ++running;
        }
        int status = 0;
        rusage usage{};
        if (running == 0 || ::wait4(-1, &status, 0, &usage) <= 0) break;
        --running;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
        cpu += cpuSeconds(usage);
        peaks.push_back(double(usage.ru_maxrss) / 1024.0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(peaks.rbegin(), peaks.rend());
    double peak = 0;
    for (std::size_t i = 0; i < peaks.size() && i < std::size_t(processors); ++i) peak += peaks[i];
    std::printf("%f %f %f %f %d\n", seconds, double(files.size()), cpu, peak, ok ? 1 : 0);
    return 0;
}

// Runs `args` (this program in one of its roles) and reads the numbers it prints.
std::vector<double> runSelf(const std::vector<std::string>& args, rusage& usage) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    std::vector<std::string> argv = {fs::read_symlink("/proc/self/exe").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = spawn(argv, pipeFds[1]);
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

Figures runZarid(int n, Edit edit, bool pinned) {
    const fs::path folder = layFolder(n, edit, true); // copies before the clock
    rusage usage{};
    const auto v = runSelf({"--child", folder.string(), pinned ? "pinned" : "all"}, usage);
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

Figures runPeer(int n, const std::string& peer) {
    const fs::path folder = layFolder(n, Edit::light, false);
    const fs::path out = workDir() / "peer-out";
    fs::remove_all(out);
    fs::create_directories(out);
    rusage usage{};
    const auto v = runSelf({"--peer", peer, folder.string(), out.string()}, usage);
    Figures f;
    if (v.size() != 5) return f;
    f.seconds = v[0];
    f.files = v[1];
    f.cpu = v[2];
    f.peakMB = v[3];
    f.ok = v[4] == 1 && f.files == n;
    return f;
}

Figures runVipsLinear(int n) { return runPeer(n, "vips"); }
Figures runDjpegCjpeg(int n) { return runPeer(n, "djpeg"); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Options {
    int files = 48, rounds = 3;
    bool light = true, full = true, lossless = false, oneCore = false;
};

int runBench(const Options& o) {
    sources();
    std::map<std::string, std::vector<Figures>> runs;
    std::vector<std::string> order;
    const auto record = [&](const std::string& name, const Figures& f, int round) {
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
        runs[name].push_back(f);
        std::printf("round %d  %-28s %s %6.2f files/s  %5.2f CPU-s/file  %4.1f cores  peak %6.0f MB", round,
                    name.c_str(), f.ok ? "  " : "!!", f.rate(), f.cpuPerFile(), f.cores(), f.peakMB);
        if (name.rfind("zarid", 0) == 0) std::printf("  (after 10: %.0f MB)  lag %.0f ms", f.peakAfter10MB, f.lagMs);
        std::printf("\n");
        std::fflush(stdout);
    };
    for (int round = 1; round <= o.rounds; ++round) {
        if (o.light) {
            record("zarid light", runZarid(o.files, Edit::light, false), round);
            record("vips linear", runVipsLinear(o.files), round);
            if (o.oneCore) record("zarid light, one core", runZarid(o.files, Edit::light, true), round);
        }
        if (o.light || o.full) record("djpeg | cjpeg", runDjpegCjpeg(o.files), round);
        if (o.full) {
            record("zarid full", runZarid(o.files, Edit::full, false), round);
            if (o.oneCore) record("zarid full, one core", runZarid(o.files, Edit::full, true), round);
        }
        if (o.lossless) {
            record("zarid lossless", runZarid(o.files, Edit::lossless, false), round);
            if (o.oneCore) record("zarid lossless, one core", runZarid(o.files, Edit::lossless, true), round);
        }
    }
    std::map<std::string, double> rate;
    std::printf("\nmedians of %d rounds, %d files each (%s):\n", o.rounds, o.files, workDir().c_str());
    for (const auto& name : order) {
        std::vector<double> r, c, k, p;
        for (const Figures& f : runs[name]) {
            r.push_back(f.rate());
            c.push_back(f.cpuPerFile());
            k.push_back(f.cores());
            p.push_back(f.peakMB);
        }
        rate[name] = median(r);
        std::printf("  %-28s %6.2f files/s  %5.2f CPU-s/file  %4.1f cores  peak %6.0f MB (max %.0f)\n", name.c_str(),
                    median(r), median(c), median(k), median(p), *std::max_element(p.begin(), p.end()));
    }
    const auto ratio = [&](const char* a, const char* b) {
        if (rate.count(a) && rate.count(b) && rate[b] > 0)
            std::printf("  %-28s %.2f x %s\n", a, rate[a] / rate[b], b);
    };
    ratio("zarid light", "vips linear");
    ratio("zarid light", "djpeg | cjpeg");
    ratio("zarid full", "djpeg | cjpeg");
    bool ok = true;
    for (const auto& [name, list] : runs)
        for (const Figures& f : list) ok = ok && f.ok;
    fs::remove_all(workDir());
    if (!ok) std::printf("some runs failed (marked !!)\n");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return runChild(argv[2], std::string(argv[3]) == "pinned");
    if (argc == 5 && std::string(argv[1]) == "--peer") return runPeerLauncher(argv[2], argv[3], argv[4]);
    Options o;
    baseDir = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--files" && hasValue) o.files = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds" && hasValue) o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && hasValue) baseDir = argv[++i];
        else if (a == "--one-core") o.oneCore = true;
        else if (a == "--cases" && hasValue) {
            const std::string cases = argv[++i];
            o.light = cases.find("light") != std::string::npos;
            o.full = cases.find("full") != std::string::npos;
            o.lossless = cases.find("lossless") != std::string::npos;
        } else {
            std::fprintf(stderr,
                         "usage: bench_batch [--files N] [--rounds R] [--cases light,full,lossless] [--one-core] "
                         "[--dir DIR]\n");
            return 2;
        }
    }
    return runBench(o);
}
