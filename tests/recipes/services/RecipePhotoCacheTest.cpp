// The recipe photo cache without a network: its semaphore and memory layers,
// disk hits, decoding, forgetting, memory pressure and the folder trim.
#include "recipes/services/RecipePhotoCache.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <mutex>

#include "core/Log.hpp"
#include "platform/MemoryPressureMonitor.hpp"
#include "recipes/RecipeLogCapture.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/Waiting.hpp"

using namespace zarid;

namespace {

// The base address that the cache and the test addresses share. The photos here are put on disk
// first, so nothing has to answer at it; two tests also check that no download was started.
const QString kBase = QStringLiteral("http://127.0.0.1:9");

// The height is one and a half times the width, so 640 gives 960. With the default width of 0 the
// fourth argument turns true. The result of url() is dereferenced unchecked, so the name must be
// one that yields an address.
QUrl photoURL(const std::string& name, int width = 0) {
    const RecipePhoto photo = RecipePhoto::stored("0b5ad0e8-4b3c-4d2e-9f00-6a1c2b3d4e5f", name);
    return QUrl(QString::fromStdString(*photo.url(kBase.toStdString(), width, width * 3 / 2, width == 0, false)));
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Red grows with x and green with y, so the picture has detail to encode. At a width of 1200 the
// last column gets 1199 * 255 / 1200 = 254, so the channels stay within a byte.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    return image;
}

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// disk when this returns. An existing file is replaced.
void writeBytes(const std::filesystem::path& path, const QByteArray& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

using test::spinFor;
using test::spinUntil;

// Keeps the event loop turning while it waits. The state is asked for again afterwards because
// result() on an unfinished future would block this thread; a wait that ran out gives a null
// image, which the callers' checks then report.
QImage awaitImage(QFuture<QImage> future) {
    spinUntil([&] { return future.isFinished(); });
    return future.isFinished() ? future.result() : QImage();
}

// The monitor reads its figures from two files in pressureDir, so a test decides what it sees and
// calls poll() itself. Both folders and the monitor are declared before the cache, which is
// therefore destroyed first, while the monitor it points to still exists.
struct CacheFixture : ::testing::Test {
    test::TempDir dir;
    test::TempDir pressureDir;
    MemoryPressureMonitor monitor{MemoryPressureSources{QString::fromStdString((pressureDir / "pressure").string()),
                                                        QString::fromStdString((pressureDir / "meminfo").string())},
                                  1'000'000};
    std::unique_ptr<RecipePhotoCache> cache;

    void SetUp() override {
        test::ensureGuiApplication();
        RecipePhotoCache::Options options;
        options.baseURL = kBase;
        // A subfolder that nothing here creates; the cache has to make it, and its mode is checked
        // below.
        options.cacheDir = dir / "recipe-photos";
        options.monitor = &monitor;
        options.trimAtStart = false;
        cache = std::make_unique<RecipePhotoCache>(options);
    }
    // Writes under the name the cache itself derives from the address, so image() finds the file
    // as if it had been downloaded earlier.
    void onDisk(const QUrl& url, const QByteArray& bytes) { writeBytes(cache->diskFile(url), bytes); }
};

} // namespace

TEST(AsyncSemaphore, GrantsUpToItsLimitThenServesWaitersInArrivalOrder) {
    AsyncSemaphore semaphore(6);
    std::vector<int> granted;
    // The callbacks of granted permits run inside acquire(): the list is checked right after the
    // loop, with no event loop in between.
    for (int i = 0; i < 9; ++i) semaphore.acquire([&granted, i] { granted.push_back(i); });
    EXPECT_EQ(granted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(semaphore.available(), 0);
    EXPECT_EQ(semaphore.waiting(), 3u);
    // Each release hands its permit straight to the oldest waiter.
    for (int i = 0; i < 3; ++i) semaphore.release();
    EXPECT_EQ(granted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Still 0 after three releases, because a permit passed to a waiter never becomes free in
    // between.
    EXPECT_EQ(semaphore.available(), 0);
    // Nine acquires are now matched by 3 + 6 releases, which brings the count back to the limit of
    // 6.
    for (int i = 0; i < 6; ++i) semaphore.release();
    EXPECT_EQ(semaphore.available(), 6);
}

TEST(CostLruCache, DropsTheLeastRecentlyUsedPastEitherLimit) {
    // Holds at most 3 entries with a total cost of at most 100; passing either limit drops
    // entries.
    CostLruCache<int> cache(3, 100);
    std::vector<std::string> dropped;
    cache.onDrop = [&](const std::string& key) { dropped.push_back(key); };
    cache.insert("a", 1, 10);
    cache.insert("b", 2, 10);
    cache.insert("c", 3, 10);
    EXPECT_EQ(cache.get("a"), 1); // "b" is now the oldest
    cache.insert("d", 4, 10);     // over the count
    EXPECT_EQ(dropped, std::vector<std::string>{"b"});
    cache.insert("e", 5, 85); // over the cost: the oldest go until it fits
    // With "a", "c" and "d" held, "e" brings the cost to 30 + 85 = 115. Dropping "c" leaves 105,
    // still too much, so "a" goes as well and 95 remains. "a" outlived "c" up to here because of
    // the get().
    EXPECT_EQ(dropped, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.cost(), 95);
    cache.insert("huge", 6, 101); // never fits: not kept, nothing else dropped
    EXPECT_FALSE(cache.contains("huge"));
    EXPECT_TRUE(cache.contains("e"));
    cache.remove("e"); // asked for: no drop notice
    // Still three: neither the refused "huge" nor the removed "e" was reported as dropped.
    EXPECT_EQ(dropped.size(), 3u);
    EXPECT_EQ(cache.cost(), 10);
}

TEST_F(CacheFixture, FolderIsPrivateAndFilesAreNamedByTheAddressDigest) {
    struct stat st {};
    ASSERT_EQ(::stat(cache->cacheDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QUrl url = photoURL("a.jpg", 640);
    const QByteArray digest = QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256);
    // The name is the first 16 hex digits, or 8 bytes, of the SHA-256 of the fully encoded
    // address. The test works it out independently, so a change of the scheme, which would orphan
    // the files already on disk, fails here.
    EXPECT_EQ(RecipePhotoCache::fileName(url), digest.toHex().left(16).toStdString() + ".bin");
    EXPECT_EQ(RecipePhotoCache::defaultDirectory().filename(), "recipe-photos");
    EXPECT_EQ(RecipePhotoCache::defaultDirectory().parent_path().filename(), "app.zarid");
}

TEST_F(CacheFixture, DiskHitDecodedAtTwoSizesAndForgottenTogether) {
    const QUrl url = photoURL("a.jpg", 640);
    onDisk(url, encoded(gradient(1200, 800), "JPG"));
    auto small = cache->image(url, 128);
    auto large = cache->image(url, 960);
    const QImage a = awaitImage(small), b = awaitImage(large);
    // The number bounds the longer side: 1200 x 800 at 128 gives a height of 800 * 128 / 1200 =
    // 85.3, so 85, and at 960 it gives 640.
    EXPECT_EQ(a.size(), QSize(128, 85));
    EXPECT_EQ(b.size(), QSize(960, 640));
    EXPECT_EQ(cache->decodedVariants(url), (std::set<int>{128, 960}));
    EXPECT_EQ(cache->cachedImage(url, 128).size(), a.size());
    // The lookup goes by the exact size: 640 was never decoded, and the larger 960 variant does
    // not stand in for it.
    EXPECT_TRUE(cache->cachedImage(url, 640).isNull());
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 0);

    cache->invalidate(url);
    EXPECT_TRUE(cache->cachedImage(url, 128).isNull());
    EXPECT_TRUE(cache->cachedImage(url, 960).isNull());
    EXPECT_TRUE(cache->decodedVariants(url).empty());
    EXPECT_FALSE(cache->holdsBytes(url));
    // Unlike the memory layers, which are empty as soon as invalidate() returns, the file may take
    // a moment to disappear.
    spinUntil([&] { return !std::filesystem::exists(cache->diskFile(url)); }, 5000);
    EXPECT_FALSE(std::filesystem::exists(cache->diskFile(url)));
}

TEST_F(CacheFixture, ADiskFileIsReadOffTheCallingThread) {
    // The disk file is a pipe that yields its bytes only when the test lets
    // the writer go: read on the calling (GUI) thread, image() would block
    // until the writer's deadline instead of returning at once.
    const QUrl url = photoURL("pipe.jpg", 640);
    const std::string pipe = cache->diskFile(url).string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const QByteArray bytes = encoded(gradient(1200, 800), "JPG");
    std::atomic<bool> go{false};
    // The deadline keeps a failing test from hanging: if image() read the pipe on this thread, go
    // would never be set, the writer would start after 4000 ms, and the time check below would
    // fail.
    std::thread writer([&] {
        QElapsedTimer deadline;
        deadline.start();
        while (!go && deadline.elapsed() < 4000) QThread::msleep(5);
        // Opening a pipe for writing blocks until a reader has it open, so this also waits for the
        // cache's read.
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        if (fd < 0) return;
        // A write may take fewer bytes than offered, so the loop carries on from where the last
        // one stopped.
        for (qsizetype at = 0; at < bytes.size();) {
            const auto n = ::write(fd, bytes.constData() + at, static_cast<std::size_t>(bytes.size() - at));
            if (n <= 0) break;
            at += n;
        }
        ::close(fd);
    });
    QElapsedTimer timer;
    timer.start();
    auto future = cache->image(url, 128);
    const auto returnedAfter = timer.elapsed();
    spinFor(200); // the GUI thread keeps serving events meanwhile
    // Noted before the writer is let go; afterwards a finished future would prove nothing.
    const bool finishedEarly = future.isFinished();
    go = true;
    const QImage image = awaitImage(future);
    // The thread is joined before any check, since destroying a thread that can still be joined
    // ends the whole program.
    writer.join();
    EXPECT_LT(returnedAfter, 1000);
    EXPECT_FALSE(finishedEarly);
    EXPECT_EQ(image.size(), QSize(128, 85));
    EXPECT_EQ(cache->cachedImage(url, 128).size(), QSize(128, 85)); // the synchronous lookup sees it now
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 0);
}

TEST_F(CacheFixture, OtherFormatsDecodeScaledAndUndecodableBytesAreDropped) {
    const QUrl png = photoURL("b.png", 640);
    onDisk(png, encoded(gradient(400, 1000), "PNG"));
    // A tall picture shows that the longer side is bounded, not the width: 400 x 1000 becomes 80 x
    // 200.
    EXPECT_EQ(awaitImage(cache->image(png, 200)).size(), QSize(80, 200));

    const QUrl broken = photoURL("c.jpg", 640);
    // The first 300 bytes begin like a JPEG but hold too little to decode.
    QByteArray truncated = encoded(gradient(600, 400), "JPG").left(300);
    onDisk(broken, truncated);
    EXPECT_TRUE(awaitImage(cache->image(broken, 128)).isNull());
    EXPECT_FALSE(cache->holdsBytes(broken));
    // Checked without a wait: the file is already gone when the future finishes, so the bad bytes
    // are not served again from disk.
    EXPECT_FALSE(std::filesystem::exists(cache->diskFile(broken)));
}

TEST_F(CacheFixture, AddressesOutsideThePublicStoragePathsYieldNothing) {
    for (const char* text : {"http://127.0.0.1:9/rest/v1/recipes", "http://elsewhere.test/storage/v1/object/public/recipe-photos/a/b.jpg",
                             "http://127.0.0.1:9/storage/v1/object/public/recipe-photos/a/../../../x",
                             "file:///etc/passwd"}) {
        const QUrl url(QString::fromLatin1(text));
        // A decodable picture is put on disk for each address, so a null result comes from
        // refusing the address and not from a missing file. The four cases are another path,
        // another host, a path climbing out with dots, and a local file.
        onDisk(url, encoded(gradient(64, 64), "JPG"));
        EXPECT_TRUE(awaitImage(cache->image(url, 128)).isNull()) << text;
    }
    EXPECT_EQ(cache->diagnostics().decodedCount, 0u);
}

TEST_F(CacheFixture, MemoryPressureEmptiesBothLayersAndKeepsTheDisk) {
    const QUrl url = photoURL("a.jpg", 640);
    onDisk(url, encoded(gradient(300, 200), "JPG"));
    ASSERT_FALSE(awaitImage(cache->image(url, 128)).isNull());
    ASSERT_TRUE(cache->holdsBytes(url));
    test::LogCapture logs;
    test::writeFile(pressureDir / "pressure", "some avg10=15.00 avg60=0.00 avg300=0.00 total=1\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=1\n");
    test::writeFile(pressureDir / "meminfo", "MemTotal: 1000 kB\nMemAvailable: 900 kB\n");
    // Just the pressure file reports trouble, with 15.00 on its "some" line; meminfo shows 900 of
    // 1000 kB available. The cache is emptied inside poll(), as the checks below run without a
    // turn of the event loop.
    ASSERT_EQ(monitor.poll(), MemoryPressureLevel::Warning);
    EXPECT_TRUE(cache->cachedImage(url, 128).isNull());
    EXPECT_FALSE(cache->holdsBytes(url));
    EXPECT_TRUE(cache->decodedVariants(url).empty());
    EXPECT_TRUE(std::filesystem::exists(cache->diskFile(url)));
    EXPECT_EQ(logs.count("RecipePhotoCache: RecipePhotoCache: cleared memory + decoded + decodedVariants on memory pressure"), 1);
    // The disk still serves it.
    EXPECT_FALSE(awaitImage(cache->image(url, 128)).isNull());
}

TEST_F(CacheFixture, PrefetchStartsNothingWhenAllAreDecoded) {
    const QUrl a = photoURL("a.jpg", 640), b = photoURL("b.jpg", 640);
    onDisk(a, encoded(gradient(300, 200), "JPG"));
    onDisk(b, encoded(gradient(200, 300), "JPG"));
    // An address may be listed twice; the future finishes once both distinct photos are decoded.
    auto first = cache->prefetch({a, b, a}, 96);
    spinUntil([&] { return first.isFinished(); });
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(cache->decodedVariants(a), std::set<int>{96});
    EXPECT_EQ(cache->decodedVariants(b), std::set<int>{96});
    // Already decoded: finished at once, nothing read (the files are gone).
    std::filesystem::remove(cache->diskFile(a));
    std::filesystem::remove(cache->diskFile(b));
    EXPECT_TRUE(cache->prefetch({b, a, b}, 96).isFinished());
    EXPECT_TRUE(cache->prefetch({}, 96).isFinished());
}

TEST(RecipePhotoCacheEviction, TrimsTheLeastRecentlyAccessedBinFilesToTheBudget) {
    test::TempDir dir;
    constexpr std::uint64_t MiB = 1'048'576;
    // 250 files of 1 MiB (sparse), accessed one second apart, oldest first.
    for (int i = 0; i < 250; ++i) {
        // Sixteen hex digits and ".bin", the shape of the cache's own file names.
        char name[32];
        std::snprintf(name, sizeof name, "%016x.bin", i);
        const auto path = dir / name;
        { std::ofstream(path, std::ios::binary); }
        std::filesystem::resize_file(path, MiB);
        // The first time is the access time, which rises by a second per file; the second, the
        // modification time, is equal for all. So the order of removal can come from the access
        // time alone.
        const timespec times[2] = {{1'600'000'000 + i, 0}, {1'600'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Goes whatever the budget, like .hidden.jpg. Its 5 MiB are neither counted nor reported, or
    // the result below would not be exactly 50. The other two files stay, and the 1 MiB of
    // notes.txt does not count towards the budget.
    test::writeFile(dir / "old.jpg", std::string(5 * MiB, 'x'));
    test::writeFile(dir / "kept.JPG", "x");
    test::writeFile(dir / "notes.txt", std::string(MiB, 'x'));
    test::writeFile(dir / ".hidden.jpg", "x");
    test::LogCapture logs;
    const auto result = RecipePhotoCache::evict(dir.path(), RecipePhotoCache::kDiskCapBytes);
    // 250 MiB of .bin files shrink to 200 MiB, and the trim stops there.
    EXPECT_EQ(result.removed, 50);
    EXPECT_EQ(result.freedBytes, 50 * MiB);
    EXPECT_EQ(logs.all(), std::vector<std::string>{"RecipePhotoCache: Evicted 50 recipe photo(s), freed 50 MB"});
    EXPECT_FALSE(std::filesystem::exists(dir / "old.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".hidden.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dir / "kept.JPG"));
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
    // Names count from 0 in hex: 0x31 is 49, the last of the 50 removed, and 0x32 is 50, the first
    // one kept.
    EXPECT_FALSE(std::filesystem::exists(dir / "0000000000000031.bin")); // the 50th oldest
    EXPECT_TRUE(std::filesystem::exists(dir / "0000000000000032.bin"));
    // Within the budget: nothing goes, nothing is logged.
    EXPECT_EQ(RecipePhotoCache::evict(dir.path(), RecipePhotoCache::kDiskCapBytes).removed, 0);
    EXPECT_EQ(logs.all().size(), 1u);
    // Under a MiB freed prints 0.
    test::TempDir small;
    test::writeFile(small / "a.bin", std::string(1000, 'x'));
    // One file of 1000 bytes against a budget of 10 is removed, even though that leaves the folder
    // empty.
    EXPECT_EQ(RecipePhotoCache::evict(small.path(), 10).removed, 1);
    EXPECT_EQ(logs.all().back(), "RecipePhotoCache: Evicted 1 recipe photo(s), freed 0 MB");
    // A folder that cannot be listed: nothing.
    EXPECT_EQ(RecipePhotoCache::evict(dir / "missing", 0).removed, 0);
}
