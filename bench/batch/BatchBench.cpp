// A batch apply over the originals of a folder of camera-sized JPEGs, side
// by side with the command-line peers on the same files, in one run.
//
// Photo sets (--photos), made at the start of the run in the work folder
// (needs vips and cjpeg) from a real sample enlarged, with noise of mean 0
// (sigma 5.5, sensor-like grain that does not lift the levels):
//   camera    24 MP (6000 x 4000), quality 95, 4:2:0, no restart markers,
//             as most cameras write them
//   exif      the same with a Fujifilm camera's Exif, maker note and thumbnail
//   restart   26 MP (6240 x 4160), quality 95, 4:2:0, a restart marker
//             after every MCU row
//   large     40 MP (7728 x 5152), quality 98, 4:2:2, no restart markers
//   sideways  the camera file stored sideways (Exif orientation 6)
//   generated the earlier synthetic files (24, 25 and 26 MP, quality 98, this
//             application's encoder: a restart marker after every MCU row)
// Each set's mean level, spread and share of white pixels are printed, and a
// set too flat or too bright to stand for photos is refused.
// Cases (--cases):
//   light     the whole frame at +1 EV; peers `vips linear` (one thread per
//             process) and `djpeg | cjpeg` (the decode-and-encode floor), one
//             process per core at a time, at --peer-quality in the set's
//             subsampling: they write what this application writes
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
// the ratios. With --compare-with, the first round's Zarid files of each case
// and set are also written by another build of this benchmark (main's, say)
// and compared byte for byte.
//
//   bench_batch [--files N] [--rounds R] [--cases light,full,every,lossless]
//               [--photos camera,exif,restart,large,sideways,generated]
//               [--peer-quality Q] [--one-core] [--compare-with OTHER-BENCH]
//               [--dir DIR]
//   bench_batch --child FOLDER all|pinned   (one Zarid run, as above)
//
// Defaults: 16 files, 3 rounds, light and full on camera, exif, restart and
// large, peers at quality 98 (what Zarid writes), all cores, in /dev/shm when
// it exists (a tmpfs takes the disk's sync time out), else the temporary
// folder. --one-core adds Zarid runs pinned to one core, and the floor one
// process at a time on that core. Paths may be relative.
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
#include "editor/JpegStripDecoder.hpp"
#include "editor/Rgba8Image.hpp"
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
    std::string sampling; // cjpeg's -sample of the files: 2x2 (4:2:0), 2x1 (4:2:2), 1x1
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
    PhotoSet set{"generated", {}, {}, "2x2"};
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

// The camera-like pictures: a real camera sample enlarged to fill the size
// (cut to its middle), independent Gaussian noise of mean 0 and sigma 5.5
// added to each channel (sensor-like grain, which makes the entropy-coded data
// as dense as a camera's without lifting the levels), as a PPM. Made once per
// size and run; nothing when vips fails.
std::optional<fs::path> cameraPicture(int width, int height) {
    static std::map<std::pair<int, int>, std::optional<fs::path>> made;
    const auto key = std::pair{width, height};
    if (const auto it = made.find(key); it != made.end()) return it->second;
    const fs::path sample = zarid::bench::samplesDir() / "ricoh-pentax" / "GRIII_R0002265_nomakernote.JPG";
    const fs::path dir = workDir() / "camera";
    fs::create_directories(dir);
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string out = "picture-" + w + "x" + h + ".ppm";
    const std::string noise = " " + w + " " + h + " --mean 0 --sigma 5.5 --seed ";
    const std::string script =
        "set -e; cd \"$1\"; vips thumbnail \"$2\" big.v " + w + " --height " + h + " --size both --crop centre;" +
        "vips gaussnoise n1.v" + noise + "1; vips gaussnoise n2.v" + noise + "2; vips gaussnoise n3.v" + noise + "3;" +
        "vips bandjoin \"n1.v n2.v n3.v\" n.v; vips add big.v n.v sum.v; vips cast sum.v picture.v uchar;" +
        "vips copy picture.v " + out + "; rm -f big.v n1.v n2.v n3.v n.v sum.v picture.v";
    const std::string command = "sh -c '" + script + "' sh " + dir.string() + " " + sample.string();
    std::optional<fs::path> result;
    if (fs::exists(sample) && std::system(command.c_str()) == 0) result = dir / out;
    made[key] = result;
    return result;
}

// A camera's Exif segment (with its maker note and thumbnail), from a real
// Fujifilm photo beside the sample.
std::optional<std::vector<std::uint8_t>> cameraExif() {
    const fs::path donor = zarid::bench::samplesDir() / "fujifilm" / "X-E2S-Automodus.JPG";
    std::ifstream in(donor, std::ios::binary);
    const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto exif = JpegSegments::findExifSegment(jpeg);
    if (!exif || exif->segmentOffset + exif->segmentLength > jpeg.size()) return std::nullopt;
    return std::vector<std::uint8_t>(jpeg.begin() + std::ptrdiff_t(exif->payloadOffset),
                                     jpeg.begin() + std::ptrdiff_t(exif->segmentOffset + exif->segmentLength));
}

// The camera-like sets, written by cjpeg (libjpeg's standard tables, as a
// camera's encoder):
//   camera    24 MP (6000 x 4000), quality 95, 4:2:0, no restart markers
//   exif      the same picture with a Fujifilm camera's Exif: its maker
//             note and its thumbnail
//   restart   26 MP (6240 x 4160), quality 95, 4:2:0, a restart marker after
//             every MCU row
//   large     40 MP (7728 x 5152), quality 98, 4:2:2, no restart markers
std::optional<PhotoSet> cameraSet(const std::string& name) {
    struct Spec {
        const char* name;
        int width, height, quality;
        const char* sampling;
        bool restart;
    };
    static constexpr Spec kSpecs[] = {{"camera", 6000, 4000, 95, "2x2", false},
                                      {"exif", 6000, 4000, 95, "2x2", false},
                                      {"restart", 6240, 4160, 95, "2x2", true},
                                      {"large", 7728, 5152, 98, "2x1", false}};
    const auto spec = std::find_if(std::begin(kSpecs), std::end(kSpecs), [&](const Spec& s) { return s.name == name; });
    if (spec == std::end(kSpecs)) return std::nullopt;
    const auto picture = cameraPicture(spec->width, spec->height);
    if (!picture) return std::nullopt;
    const fs::path out = workDir() / (name + ".jpg");
    const std::string command = "cjpeg -quality " + std::to_string(spec->quality) + " -sample " + spec->sampling +
                                (spec->restart ? " -restart 1" : "") + " " + picture->string() + " > " + out.string();
    if (std::system(command.c_str()) != 0) return std::nullopt;
    if (name == "exif") {
        std::ifstream in(out, std::ios::binary);
        const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const auto exif = cameraExif();
        const auto tagged = exif ? JpegSegments::replaceExifSegment(jpeg, *exif) : std::nullopt;
        if (!tagged) return std::nullopt;
        writeFile(out, *tagged);
    }
    return PhotoSet{name, {out}, {{spec->width, spec->height}}, spec->sampling};
}

// The camera-like photo stored sideways: its Exif says to turn it a quarter
// to the right (orientation 6), which sends it down the whole-picture path.
std::optional<PhotoSet> sidewaysSet() {
    const auto camera = cameraSet("camera");
    if (!camera) return std::nullopt;
    std::ifstream in(camera->files[0], std::ios::binary);
    std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                            0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    const auto turned = JpegSegments::replaceExifSegment(jpeg, exif);
    if (!turned) return std::nullopt;
    const fs::path out = workDir() / "camera-sideways.jpg";
    writeFile(out, *turned);
    return PhotoSet{"sideways", {out}, {{4000, 6000}}, camera->sampling};
}

// The levels of a set's first photo: the mean of its channels (0 to 255),
// their spread, and the share of pixels white in every channel. A set too
// flat or too bright to stand for photos is refused: noise of mean 128
// once lifted a set to a mean of 197 with 15 % white, and such files
// decode and encode faster than photos.
struct Levels {
    double mean = 0, spread = 0, white = 0;
    bool ok() const { return mean >= 40 && mean <= 170 && spread >= 20 && white <= 0.01; }
};

std::optional<Levels> levelsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto rows = JpegStripDecoder::Rows::open(jpeg);
    if (!rows) return std::nullopt;
    const int w = rows->width(), h = rows->height();
    Rgba8Image band = Rgba8Image::uninitialized(w, 64);
    double sum = 0, squares = 0, white = 0;
    for (int y = 0; y < h; y += 64) {
        const int n = std::min(64, h - y);
        if (!rows->read(MutableRgba8View{band.row(0), w, n, band.stride()})) return std::nullopt;
        for (int j = 0; j < n; ++j) {
            const std::uint8_t* p = band.row(j);
            for (int x = 0; x < w; ++x, p += 4) {
                const double v = p[0] + p[1] + p[2];
                sum += v;
                squares += double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2];
                white += (p[0] & p[1] & p[2]) == 255;
            }
        }
    }
    const double values = 3.0 * w * h;
    Levels l;
    l.mean = sum / values;
    l.spread = std::sqrt(std::max(0.0, squares / values - l.mean * l.mean));
    l.white = white / (double(w) * h);
    return l;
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

// Runs `args` (on the first core alone when `pinned`) and reads the numbers it prints.
std::vector<double> runNumbers(const std::vector<std::string>& args, rusage& usage, bool pinned = false) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    cpu_set_t all;
    CPU_ZERO(&all);
    ::sched_getaffinity(0, sizeof all, &all);
    if (pinned) {
        // The process starts with the affinity its parent has at the spawn.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    const pid_t pid = spawn(args, pipeFds[1]);
    if (pinned) ::sched_setaffinity(0, sizeof all, &all);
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

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

// Another build of this benchmark (--compare-with), whose writer's files
// this one's must equal byte for byte.
std::string otherBench;

// The folder `ours` (written by this build) against the same photos and
// edits written by the other build: how many photos are byte for byte the
// same, of how many.
std::pair<int, int> compareWithOther(const PhotoSet& set, int n, Edit edit, const fs::path& ours) {
    const fs::path kept = workDir() / "folder-ours";
    fs::remove_all(kept);
    fs::rename(ours, kept);
    const fs::path folder = layFolder(set, n, edit, true);
    rusage usage{};
    const auto v = runNumbers({otherBench, "--child", folder.string(), "all"}, usage);
    int same = 0;
    if (v.size() == 6)
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "DSC%04d.jpg", i);
            same += sameBytes(kept / name, folder / name) ? 1 : 0;
        }
    fs::remove_all(kept);
    // The other build's figures on the same photos, run just after this
    // one's: the rates of two builds side by side.
    if (v.size() == 6 && v[0] > 0)
        std::printf("         the other build on the same files: %.2f files/s, %.2f CPU-s/file, peak %.0f MB\n", v[1] / v[0],
                    cpuSeconds(usage) / std::max(1.0, v[1]), v[4]);
    return {same, n};
}

Figures runZarid(const PhotoSet& set, int n, Edit edit, bool pinned, bool compare = false) {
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
    if (compare && !otherBench.empty()) {
        const auto [same, of] = compareWithOther(set, n, edit, folder);
        std::printf("         byte-identical to %s: %d of %d files\n", otherBench.c_str(), same, of);
        f.ok = same == of;
    }
    return f;
}

// `peer` (vips or djpeg) on fresh copies, one process per core at a time
// (or one at a time on the first core when `pinned`), through the small
// launcher, in the set's subsampling.
Figures runPeer(const PhotoSet& set, int n, const std::string& peer, int quality, bool pinned = false) {
    const fs::path folder = layFolder(set, n, Edit::light, false);
    const fs::path out = workDir() / "peer-out";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args = {(selfPath().parent_path() / "bench_batch_launcher").string(), peer,
                                     std::to_string(quality), set.sampling,
                                     pinned ? "1" : std::to_string(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN))),
                                     out.string()};
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) args.push_back(f.string());
    rusage usage{};
    const auto v = runNumbers(args, usage, pinned);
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
    int files = 16, rounds = 3, peerQuality = 98;
    bool light = true, full = true, every = false, lossless = false, oneCore = false;
    std::vector<std::string> photos = {"camera", "exif", "restart", "large"};
};

int runBench(const Options& o) {
    std::vector<PhotoSet> sets;
    for (const auto& name : o.photos) {
        std::optional<PhotoSet> set;
        if (name == "generated") set = generatedSet();
        else if (name == "sideways") set = sidewaysSet();
        else set = cameraSet(name);
        if (!set) {
            std::fprintf(stderr, "could not make the %s photos\n", name.c_str());
            fs::remove_all(workDir());
            return 1;
        }
        const auto size = fs::file_size(set->files[0]);
        const auto levels = levelsOf(set->files[0]);
        std::printf("photos %-10s %zu source(s), the first %d x %d, -sample %s, %.1f MB, mean level %.0f, "
                    "spread %.0f, white %.2f %%\n",
                    set->name.c_str(), set->files.size(), set->sizes[0].width, set->sizes[0].height,
                    set->sampling.c_str(), double(size) / 1e6, levels ? levels->mean : 0, levels ? levels->spread : 0,
                    levels ? 100 * levels->white : 0);
        if (!levels || !levels->ok()) {
            std::fprintf(stderr,
                         "the %s photos do not look like photos (mean level 40 to 170, spread 20 or more, "
                         "at most 1 %% white): refused\n",
                         set->name.c_str());
            fs::remove_all(workDir());
            return 1;
        }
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
            const bool compare = round == 1;
            if (o.light) {
                record("zarid light" + on, runZarid(set, o.files, Edit::light, false, compare), round);
                record("vips linear" + on, runPeer(set, o.files, "vips", o.peerQuality), round);
                if (o.oneCore) record("zarid light, one core" + on, runZarid(set, o.files, Edit::light, true), round);
            }
            record("djpeg | cjpeg" + on, runPeer(set, o.files, "djpeg", o.peerQuality), round);
            if (o.oneCore) record("djpeg | cjpeg, one core" + on, runPeer(set, o.files, "djpeg", o.peerQuality, true), round);
            if (o.full) {
                record("zarid full" + on, runZarid(set, o.files, Edit::full, false, compare), round);
                if (o.oneCore) record("zarid full, one core" + on, runZarid(set, o.files, Edit::full, true), round);
            }
            if (o.every) record("zarid every" + on, runZarid(set, o.files, Edit::every, false, compare), round);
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
        ratio("zarid light, one core" + on, "djpeg | cjpeg, one core" + on);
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
        else if (a == "--compare-with" && hasValue) otherBench = fs::absolute(argv[++i]).lexically_normal().string();
        else if (a == "--photos" && hasValue) {
            o.photos = splitList(argv[++i]);
            for (const auto& p : o.photos)
                known = known && (p == "camera" || p == "exif" || p == "restart" || p == "large" || p == "sideways" ||
                                  p == "generated");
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
                         "[--photos camera,exif,restart,large,sideways,generated] [--peer-quality Q] [--one-core] "
                         "[--compare-with OTHER-BENCH] [--dir DIR]\n"
                         "       bench_batch --child FOLDER all|pinned\n");
            return 2;
        }
    }
    return runBench(o);
}
