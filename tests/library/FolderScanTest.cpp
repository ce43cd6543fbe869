/*
 * Checks how a folder's media files are listed, put in order and measured for their aspect ratios.
 * A listing feeds its files to loadAspectRatios, which asks an image or a video reader for each
 * ratio and leaves out files that give none. Several tests swap in their own readers to count
 * calls, threads and overlap without decoding anything, while one runs the real readers on
 * generated files. The cloud status and the log sink are installed from outside the objects under
 * test, so both are reset before a test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "core/Log.hpp"
#include "library/CloudFileStatus.hpp"
#include "library/FolderScan.hpp"
#include "library/VideoProbe.hpp"
#include "ScanFixtures.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

// Keeps the order of the input, so comparing the result also checks the sorting.
std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.filename().string());
    return out;
}

// Files whose name starts with "cloud" are only in the cloud.
class CloudByName final : public CloudFileStatus {
public:
    // With start position 0, rfind can match only at the beginning: "cloud1.jpg" gives 0 and is
    // not local, "local.jpg" gives npos and is.
    bool isAvailableLocally(const fs::path& f) const override { return f.filename().string().rfind("cloud", 0) != 0; }
    bool needsDownload(const fs::path& f) const override { return !isAvailableLocally(f); }
};

// Installs the fake status for one scope. The destructor resets it even when an ASSERT leaves the
// test early, so later tests do not inherit it.
struct CloudGuard {
    CloudGuard() { setCloudFileStatus(std::make_shared<CloudByName>()); }
    ~CloudGuard() { setCloudFileStatus(nullptr); }
};

TEST(FolderScan, ListsVisibleMediaFilesOnly) {
    test::TempDir dir;
    test::writeFile(dir / "a.JPG", "x");
    test::writeFile(dir / "b.heic", "x");
    test::writeFile(dir / ".hidden.jpg", "x");
    test::writeFile(dir / "notes.txt", "x");
    test::writeFile(dir / ".zarid-metadata.json", "{}");
    // A link to a listed photo and a folder with a media extension show that the file type counts
    // as well as the name.
    fs::create_symlink(dir / "a.JPG", dir / "link.jpg");
    fs::create_directory(dir / "trip.jpg");
    const auto listing = listMediaFiles(dir.path());
    EXPECT_EQ(names(listing.files), (std::vector<std::string>{"a.JPG", "b.heic"}));
    EXPECT_EQ(listing.cloudOnly, 0);

    // A folder that does not exist gives an empty listing, not an exception.
    const auto missing = listMediaFiles(dir / "gone");
    EXPECT_TRUE(missing.files.empty());
    EXPECT_EQ(missing.cloudOnly, 0);
}

TEST(FolderScan, SortsByNaturalFileNameOrderStably) {
    struct Case {
        std::vector<std::string> in, out;
    };
    // Runs of digits compare as numbers, so img2 comes before img10, and letter case does not
    // matter. In the last row "a 2" and "a 10" precede "a.jpg", as the space sorts before the dot.
    const Case cases[] = {
        {{"img10.jpg", "img2.jpg", "IMG1.jpg"}, {"IMG1.jpg", "img2.jpg", "img10.jpg"}},
        {{"img2.jpg", "IMG10.jpg", "img1.jpg"}, {"img1.jpg", "img2.jpg", "IMG10.jpg"}},
        {{"b.jpg", "a 2.jpg", "a.jpg", "a 10.jpg"}, {"a 2.jpg", "a 10.jpg", "a.jpg", "b.jpg"}},
    };
    for (const auto& c : cases) {
        std::vector<fs::path> urls;
        for (const auto& n : c.in) urls.push_back(fs::path("/x") / n);
        sortURLsByFileName(urls);
        EXPECT_EQ(names(urls), c.out);
    }
    // The same name in two folders keeps its input order.
    std::vector<fs::path> twins{"/b/a.jpg", "/a/a.jpg"};
    // Both names are equal, so only a stable sort keeps /b first; a tie broken by the full path
    // would put /a first.
    sortURLsByFileName(twins);
    EXPECT_EQ(twins.front(), fs::path("/b/a.jpg"));
}

TEST(FolderScan, CloudOnlyFilesAreListedCountedAndNeverOpened) {
    CloudGuard cloud;
    test::TempDir dir;
    test::writeFile(dir / "cloud1.jpg", "x");
    test::writeFile(dir / "local.jpg", "x");
    const auto listing = listMediaFiles(dir.path());
    EXPECT_EQ(names(listing.files), (std::vector<std::string>{"cloud1.jpg", "local.jpg"}));
    EXPECT_EQ(listing.cloudOnly, 1);

    std::vector<std::string> opened;
    std::mutex openedMutex;
    AspectRatioReaders readers;
    // Answers 1.0 for whatever it is given, so a cloud file missing from the result was never
    // passed here. The lock is needed because readers may run on several threads.
    readers.image = [&](const fs::path& f) -> std::optional<double> {
        std::lock_guard lock(openedMutex);
        opened.push_back(f.filename().string());
        return 1.0;
    };
    std::atomic<bool> cancelled{false};
    const auto ratios = loadAspectRatios(listing.files, cancelled, readers);
    EXPECT_EQ(opened, std::vector<std::string>{"local.jpg"});
    EXPECT_EQ(ratios.size(), 1u);
    EXPECT_FALSE(ratios.count((dir / "cloud1.jpg").native()));
}

TEST(FolderScan, AspectRatiosOfOrientedPhotosRotatedVideosAndUnreadableFiles) {
    test::TempDir dir;
    test::scan::writeBytes(dir / "upright.jpg", test::scan::jpegBytes(60, 40));
    // The stored pixels are 60 by 40 as in upright.jpg, but the orientation swaps the sides: 40/60
    // is expected, not 1.5.
    test::scan::writeBytes(dir / "turned.jpg", test::scan::jpegBytes(60, 40, 6));
    test::writeFile(dir / "broken.jpg", "not a jpeg");
    test::writeFile(dir / "broken.mp4", "not a video");
    std::string why;
    // The second video is not attempted when the first fails, so the text in why belongs to the
    // failure that caused the skip.
    const bool haveVideo = test::scan::writeVideo(dir / "portrait.mp4", 160, 90, 90, 3, &why) &&
                           test::scan::writeVideo(dir / "plain.mp4", 160, 90, 0, 3, &why);

    std::vector<std::string> logged;
    log::setSink([&](log::Level, std::string_view, std::string_view m) { logged.emplace_back(m); });
    std::atomic<bool> cancelled{false};
    const auto listing = listMediaFiles(dir.path());
    const auto ratios = loadAspectRatios(listing.files, cancelled);
    // The sink refers to the local vector, so it has to be removed before that vector goes out of
    // scope.
    log::setSink(nullptr);

    // An absent file stays distinct from a ratio. Where a number is expected, value_or(0) turns
    // absence into a failed comparison instead of an exception.
    auto ratio = [&](const char* name) -> std::optional<double> {
        auto it = ratios.find((dir / name).native());
        return it == ratios.end() ? std::nullopt : std::optional<double>(it->second);
    };
    EXPECT_DOUBLE_EQ(ratio("upright.jpg").value_or(0), 1.5);
    EXPECT_DOUBLE_EQ(ratio("turned.jpg").value_or(0), 40.0 / 60.0);
    EXPECT_FALSE(ratio("broken.jpg"));
    EXPECT_FALSE(ratio("broken.mp4"));
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& m) {
        return m.rfind("Failed to read video aspect for ", 0) == 0;
    }));
    // Skips only here, so the photo and broken-file checks above still run on machines that cannot
    // write video.
    if (!haveVideo) GTEST_SKIP() << "cannot write a test video here: " << why;
    // The 160 by 90 frame is rotated by 90 degrees, so the ratio is 90/160 = 0.5625.
    EXPECT_NEAR(ratio("portrait.mp4").value_or(0), 0.5625, 1e-9);
    EXPECT_NEAR(ratio("plain.mp4").value_or(0), 16.0 / 9.0, 1e-9);
    EXPECT_NEAR(videoAspectRatio(dir / "portrait.mp4").value_or(0), 0.5625, 1e-9);
}

TEST(FolderScan, CancelledWalkStopsAtTheNextHundred) {
    std::vector<fs::path> urls;
    for (int i = 0; i < 250; ++i) urls.push_back("/none/p" + std::to_string(i) + ".jpg");
    std::atomic<bool> cancelled{false};
    std::atomic<int> calls{0};
    AspectRatioReaders readers;
    readers.image = [&](const fs::path&) -> std::optional<double> {
        // The flag is raised in the middle of the second hundred. That hundred is finished and the
        // third is not started, hence 200 calls and 200 ratios out of 250. The atomic increment
        // lets exactly one call see 120.
        if (++calls == 120) cancelled = true;
        return 1.0;
    };
    const auto ratios = loadAspectRatios(urls, cancelled, readers);
    EXPECT_EQ(calls, 200);
    EXPECT_EQ(ratios.size(), 200u);
}

TEST(FolderScan, PhotoRatiosAreReadBySeveralThreadsAndGatheredWhole) {
    // More files than one block, each answering its own ratio; a few are
    // cloud-only or videos (left to the probes), so the gathering must keep
    // every answer with its own file.
    test::TempDir dir;
    std::vector<fs::path> urls;
    // No photo is written at these paths, as the fake readers use only the name. Each number from
    // 1000 to 1249 doubles as the expected ratio times 1000, so an answer stored under the wrong
    // file is noticed.
    for (int i = 0; i < 250; ++i) urls.push_back(dir / ("p" + std::to_string(1000 + i) + ".jpg"));
    urls.push_back(dir / "clip.mp4");
    std::mutex mutex;
    std::set<std::thread::id> threads;
    AspectRatioReaders readers;
    readers.maxConcurrentImages = 4;
    readers.image = [&](const fs::path& f) -> std::optional<double> {
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        // The delay also gives other threads time to take a block, which the thread count at the
        // end relies on.
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // a disk read
        const int n = std::stoi(f.stem().string().substr(1));
        if (n % 50 == 0) return std::nullopt; // unreadable
        return n / 1000.0;
    };
    readers.video = [](const fs::path&) -> std::optional<double> { return 0.5; };
    std::atomic<bool> cancelled{false};
    const auto ratios = loadAspectRatios(urls, cancelled, readers);
    EXPECT_EQ(ratios.size(), 250u - 5u + 1u); // 1000, 1050, 1100, 1150, 1200 gave nothing
    for (int i = 0; i < 250; ++i) {
        const std::string& path = urls[static_cast<std::size_t>(i)].native();
        if ((1000 + i) % 50 == 0) {
            EXPECT_FALSE(ratios.count(path)) << path;
            continue;
        }
        ASSERT_TRUE(ratios.count(path)) << path;
        EXPECT_DOUBLE_EQ(ratios.at(path), (1000 + i) / 1000.0);
    }
    EXPECT_DOUBLE_EQ(ratios.at((dir / "clip.mp4").native()), 0.5);
    EXPECT_GT(threads.size(), 1u);
}

TEST(FolderScan, VideoProbesRunWithBoundedConcurrency) {
    std::vector<fs::path> urls;
    for (int i = 0; i < 40; ++i) urls.push_back("/none/v" + std::to_string(i) + ".mov");
    std::mutex mutex;
    int running = 0, peak = 0, probed = 0;
    AspectRatioReaders readers;
    readers.maxConcurrentVideos = 3;
    readers.video = [&](const fs::path&) -> std::optional<double> {
        {
            std::lock_guard lock(mutex);
            peak = std::max(peak, ++running);
            ++probed;
        }
        // Sleeps outside the lock so that probes can overlap; holding the mutex here would run
        // them one by one and peak would stay at 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex);
        --running;
        return 0.5;
    };
    std::atomic<bool> cancelled{false};
    const auto ratios = loadAspectRatios(urls, cancelled, readers);
    EXPECT_EQ(probed, 40);
    EXPECT_EQ(ratios.size(), 40u);
    // Only an upper bound, since how far the probes really overlap depends on scheduling.
    EXPECT_LE(peak, 3);
    EXPECT_GE(defaultVideoProbeConcurrency(), 1u);

    // A cancelled scan starts no further probe.
    std::atomic<bool> stop{false};
    int started = 0;
    // With one probe at a time, the number started after the flag is raised is exact.
    readers.maxConcurrentVideos = 1;
    readers.video = [&](const fs::path&) -> std::optional<double> {
        // The fifth probe raises the flag and still returns a ratio. No sixth may start, and the
        // fifth answer is not kept, so at most four ratios come back.
        if (++started == 5) stop = true;
        return 0.5;
    };
    const auto partial = loadAspectRatios(urls, stop, readers);
    EXPECT_EQ(started, 5);
    EXPECT_LE(partial.size(), 4u);
}

} // namespace
} // namespace zarid
