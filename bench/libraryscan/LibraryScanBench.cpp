// The folder scan over a generated folder of 10,000 entries: 9,770 hard links
// to four JPEGs (two with a camera-sized 60 KB EXIF block before the frame
// header), 30 short MPEG-4 clips (half of them turned a quarter), 100 hidden
// files and 100 text files.
//
//   ListAndSort          the shallow listing in file-name order (warm)
//   FullScan             listing, then every aspect ratio (warm)
//   FullScanColdFiles    the same after asking the kernel to drop each file's
//                        cached pages (posix_fadvise DONTNEED); directory and
//                        inode caches stay warm, which only a global
//                        drop_caches could clear.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "library/FolderScan.hpp"
#include "ScanFixtures.hpp"

namespace fs = std::filesystem;
using namespace zarid;

namespace {

std::string cameraLikeJpeg(int w, int h, int orientation) {
    std::string jpeg = test::scan::jpegBytes(w, h, orientation);
    // A 60 KB APP2 block after the EXIF segment, as a camera's maker notes
    // and preview push the frame header that far into the file.
    std::string body(60000, '\0');
    const std::size_t length = body.size() + 2;
    std::string segment{'\xFF', '\xE2', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    return jpeg.substr(0, 2) + segment + body + jpeg.substr(2);
}

struct Folder {
    fs::path root;
    std::vector<fs::path> distinct; // files with their own content
    bool videos = false;

    Folder() {
        root = fs::temp_directory_path() / ("zarid-bench-scan-" + std::to_string(::getpid()));
        fs::create_directories(root / "masters");
        const std::pair<std::string, std::string> masters[] = {
            {"m1.jpg", cameraLikeJpeg(1200, 800, 1)},
            {"m2.jpg", cameraLikeJpeg(1200, 800, 6)},
            {"m3.jpg", test::scan::jpegBytes(800, 800)},
            {"m4.jpg", test::scan::jpegBytes(1600, 900)},
        };
        for (const auto& [name, bytes] : masters) {
            test::scan::writeBytes(root / "masters" / name, bytes);
            distinct.push_back(root / "masters" / name);
        }
        const fs::path folder = root / "photos";
        fs::create_directories(folder);
        int n = 0;
        for (int i = 0; i < 9770; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "DSCF%04d.JPG", i + 1);
            fs::create_hard_link(distinct[static_cast<std::size_t>(i % 4)], folder / name);
            ++n;
        }
        std::string why;
        videos = true;
        for (int i = 0; i < 30 && videos; ++i) {
            const fs::path clip = folder / ("CLIP" + std::to_string(i) + ".mp4");
            videos = test::scan::writeVideo(clip, 320, 180, i % 2 ? 90 : 0, 12, &why);
            distinct.push_back(clip);
            ++n;
        }
        if (!videos) std::fprintf(stderr, "videos left out: %s\n", why.c_str());
        for (int i = 0; i < 100; ++i, ++n) test::scan::writeBytes(folder / (".hidden" + std::to_string(i) + ".jpg"), "x");
        for (; n < 10000; ++n) test::scan::writeBytes(folder / ("notes" + std::to_string(n) + ".txt"), "x");
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path photos() const { return root / "photos"; }

    void dropFileCaches() const {
        for (const auto& f : distinct) {
            const int fd = ::open(f.c_str(), O_RDONLY);
            if (fd < 0) continue;
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void ListAndSort(benchmark::State& state) {
    const auto dir = folder().photos();
    std::size_t count = 0;
    for (auto _ : state) {
        auto listing = listMediaFiles(dir);
        count = listing.files.size();
        benchmark::DoNotOptimize(listing);
    }
    state.counters["files"] = static_cast<double>(count);
}

void FullScan(benchmark::State& state) {
    const auto dir = folder().photos();
    std::size_t ratios = 0;
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            folder().dropFileCaches();
            state.ResumeTiming();
        }
        std::atomic<bool> cancelled{false};
        const auto listing = listMediaFiles(dir);
        const auto map = loadAspectRatios(listing.files, cancelled);
        ratios = map.size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["ratios"] = static_cast<double>(ratios);
}

} // namespace

BENCHMARK(ListAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(FullScan)->Arg(0)->Name("FullScan")->Unit(benchmark::kMillisecond);
BENCHMARK(FullScan)->Arg(1)->Name("FullScanColdFiles")->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
