/*
 * Tests how thumbnail requests are answered from memory, then from the disk store, then by a
 * decoder, and how loads are shared, queued, cancelled and dropped. A fake decoder takes the real
 * one's place; its gate holds decodes open so that a test can look at the cache while loads are in
 * flight. The usual order is to close the gate, make requests, wait until the decodes have
 * started, act, and open the gate again. Disk writes finish later than the requests, so checks on
 * files first wait for the store's pending work.
 */
#include "library/services/ThumbnailCache.hpp"

#include "platform/MemoryPressureMonitor.hpp"
#include "platform/ThreadPriority.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace zarid {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A decoder that counts its calls and, when gated, holds each call until
// the test lets that call (by its index) go.
class FakeDecoder {
public:
    // Runs on the cache's threads, so the shared fields are touched under the mutex. The index is
    // taken on entry: calls are numbered from 0 in the order they start, which is what allow()
    // relies on.
    QImage decode(const fs::path& file, ThumbnailTier tier, const std::atomic<bool>& cancelled)
    {
        std::unique_lock lock(mutex_);
        const int index = calls_++;
        perFile_[file.string()]++;
        niceOf_[file.string()] = platform::thread::currentNice();
        changed_.notify_all();
        // Waiting releases the mutex, so other decodes can enter and the test can read the counts.
        // An index allowed before its call starts lets that call straight through.
        changed_.wait(lock, [&] { return !gated_ || allowed_.count(index); });
        // The flag is read after the gate, so a load cancelled while held returns a null image,
        // but not before the test lets it go.
        if (cancelled) return {};
        // Twice as wide as high: Small gives 150 x 75, Medium 300 x 150 and Large 600 x 300, so
        // the width tells a test which tier answered.
        QImage image(pixelSize(tier), pixelSize(tier) / 2, QImage::Format_RGBX8888);
        image.fill(Qt::red);
        return image;
    }
    ThumbnailCache::Decoder decoder()
    {
        // Captures this object, which must outlive each cache that holds the decoder.
        return [this](const fs::path& f, ThumbnailTier t, const std::atomic<bool>& c) { return decode(f, t, c); };
    }
    void gate()
    {
        std::lock_guard lock(mutex_);
        gated_ = true;
    }
    void allow(int index)
    {
        std::lock_guard lock(mutex_);
        allowed_.insert(index);
        changed_.notify_all();
    }
    void allowAll()
    {
        std::lock_guard lock(mutex_);
        // Opens the gate for later calls too, unlike allow(), which frees a single index.
        gated_ = false;
        changed_.notify_all();
    }
    // Waits until at least n calls have started.
    void waitForCalls(int n)
    {
        std::unique_lock lock(mutex_);
        // Counts calls since the decoder was made, finished ones included, so a test adds its
        // earlier decodes to n. A timeout fails the test but returns to it.
        ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return calls_ >= n; })) << "calls " << calls_;
    }
    int calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int callsFor(const fs::path& f)
    {
        std::lock_guard lock(mutex_);
        // Indexing adds a zero for a file that was never decoded, so asking about one is fine.
        return perFile_[f.string()];
    }
    // The nice value of the thread that decoded the file (last call).
    int niceFor(const QString& f)
    {
        std::lock_guard lock(mutex_);
        const auto it = niceOf_.find(f.toStdString());
        // -100 lies outside the range of nice values, so a file that was never decoded can't pass
        // for one with a real priority.
        return it == niceOf_.end() ? -100 : it->second;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool gated_ = false;
    std::set<int> allowed_;
    std::map<std::string, int> perFile_;
    std::map<std::string, int> niceOf_;
};

// Polls for about five seconds for states that no signal announces. The last call decides, so a
// condition that turns true during the final sleep still counts.
template <typename Pred>
bool eventually(Pred pred)
{
    for (int i = 0; i < 1000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

class ThumbnailCacheTest : public ::testing::Test {
protected:
    test::TempDir dir;
    DiskThumbnailStore store{dir / "cache"};
    FakeDecoder fake;
    int processors = 8;

    // Caches made in one test share the store and the decoder, so a second cache acts as the next
    // run of the program. The processor count is read through a callback, so a test sets it before
    // calling this. Without a monitor, memory pressure is not followed and can't trim a cache in
    // the middle of a test.
    std::unique_ptr<ThumbnailCache> makeCache(std::int64_t budget = 262'144'000, MemoryPressureMonitor* monitor = nullptr)
    {
        ThumbnailCache::Options options;
        options.diskStore = &store;
        options.decoder = fake.decoder();
        options.processors = [this] { return processors; };
        options.costBudget = budget;
        options.monitor = monitor;
        options.followMemoryPressure = monitor != nullptr;
        return std::make_unique<ThumbnailCache>(options);
    }
    QString photo(const std::string& name, const std::string& content = "photo")
    {
        const fs::path p = dir / name;
        // An existing file is left as it is, whatever the content argument; a test that needs
        // other bytes at the path writes them itself.
        if (!fs::exists(p)) test::writeFile(p, content);
        return QString::fromStdString(p.string());
    }
    static QImage result(QFuture<QImage> future)
    {
        future.waitForFinished();
        return future.result();
    }
};

TEST_F(ThumbnailCacheTest, ALargerTierInMemoryAnswersASmallerRequest)
{
    auto cache = makeCache();
    const QString a = photo("a.jpg");
    EXPECT_EQ(result(cache->thumbnail(a, ThumbnailTier::Large)).width(), 600);
    EXPECT_EQ(result(cache->thumbnail(a, ThumbnailTier::Small)).width(), 600);
    EXPECT_EQ(fake.calls(), 1);
    const QString b = photo("b.jpg");
    EXPECT_EQ(result(cache->thumbnail(b, ThumbnailTier::Small)).width(), 150);
    EXPECT_EQ(result(cache->thumbnail(b, ThumbnailTier::Large)).width(), 600); // small does not answer large
    // One decode for a.jpg and two for b.jpg.
    EXPECT_EQ(fake.calls(), 3);
    EXPECT_EQ(cache->cachedThumbnail(b).width(), 600); // largest first
    EXPECT_TRUE(cache->cachedThumbnail(photo("c.jpg")).isNull());
}

TEST_F(ThumbnailCacheTest, ConcurrentRequestsOfOneTierShareOneLoad)
{
    auto cache = makeCache();
    fake.gate();
    const QString a = photo("a.jpg");
    auto first = cache->thumbnail(a, ThumbnailTier::Small);
    auto second = cache->thumbnail(a, ThumbnailTier::Small);
    fake.waitForCalls(1);
    auto medium = cache->thumbnail(a, ThumbnailTier::Medium); // another tier: its own load
    fake.waitForCalls(2);
    EXPECT_TRUE(cache->cachedThumbnail(a).isNull()); // never waits
    // Loads are counted, not requests: two Small requests and one Medium make two.
    EXPECT_EQ(cache->diagnostics().inFlight, 2u);
    fake.allowAll();
    EXPECT_EQ(result(first).width(), 150);
    EXPECT_EQ(result(second).width(), 150);
    EXPECT_EQ(result(medium).width(), 300);
    EXPECT_EQ(fake.calls(), 2);
    // The futures being ready is not taken to mean that the loads have left the count.
    cache->waitUntilIdle();
    EXPECT_EQ(cache->diagnostics().inFlight, 0u);
}

TEST_F(ThumbnailCacheTest, DecodedThumbnailsAreServedFromDiskByTheNextRun)
{
    const QString a = photo("a.jpg");
    {
        auto cache = makeCache();
        EXPECT_FALSE(result(cache->thumbnail(a, ThumbnailTier::Medium)).isNull());
    }
    // The file must be on disk before the second cache looks for it; otherwise that one would
    // decode again and the count below would be 2.
    store.waitForPendingWork();
    auto cache = makeCache();
    EXPECT_EQ(result(cache->thumbnail(a, ThumbnailTier::Medium)).width(), 300);
    EXPECT_EQ(fake.calls(), 1);
}

TEST_F(ThumbnailCacheTest, InvalidationDuringALoadStoresNothing)
{
    auto cache = makeCache();
    fake.gate();
    const QString a = photo("a.jpg");
    auto stale = cache->thumbnail(a, ThumbnailTier::Small);
    fake.waitForCalls(1);
    // Taken before the invalidation. The photo doesn't change, so the stale and the fresh load
    // share this key and would write the same file.
    const std::string keyBefore = *store.key(a.toStdString());
    cache->invalidate(a);
    auto fresh = cache->thumbnail(a, ThumbnailTier::Small); // a new load under the same key
    // Waiting for call 0 before the second request fixes the numbering: 0 is the stale load and 1
    // the fresh one.
    fake.waitForCalls(2);
    fake.allow(0); // the stale load ends first
    EXPECT_TRUE(result(stale).isNull());
    // The stale load removed only its own entry: the fresh one is still joined.
    EXPECT_EQ(cache->diagnostics().inFlight, 1u);
    auto joined = cache->thumbnail(a, ThumbnailTier::Small);
    // Still 2, so the third request joined the fresh load instead of starting its own.
    EXPECT_EQ(fake.calls(), 2);
    store.waitForPendingWork();
    // The fresh load is still held, so a file here could only have come from the stale one.
    EXPECT_FALSE(fs::exists(store.fileURL(keyBefore, ThumbnailTier::Small)));
    fake.allow(1);
    EXPECT_EQ(result(fresh).width(), 150);
    EXPECT_EQ(result(joined).width(), 150);
    // The order matters: a load may still hand a file to the store until the cache is idle, so the
    // store is waited for second.
    cache->waitUntilIdle();
    store.waitForPendingWork();
    EXPECT_TRUE(fs::exists(store.fileURL(keyBefore, ThumbnailTier::Small))); // the fresh load's file
}

TEST_F(ThumbnailCacheTest, AnotherPhotoAtTheSamePathNeverShowsTheOldThumbnail)
{
    auto cache = makeCache();
    const QString a = photo("a.jpg", "first photo");
    EXPECT_FALSE(result(cache->thumbnail(a, ThumbnailTier::Small)).isNull());
    EXPECT_FALSE(cache->cachedThumbnail(a).isNull());
    // The length differs as well, so the test doesn't rest on the modification time alone. The
    // cache is not told of the change and has to notice it on the next lookup.
    test::writeFile(a.toStdString(), "a different, longer photo");
    EXPECT_TRUE(cache->cachedThumbnail(a).isNull());
    EXPECT_FALSE(result(cache->thumbnail(a, ThumbnailTier::Small)).isNull());
    EXPECT_EQ(fake.calls(), 2);
}

TEST_F(ThumbnailCacheTest, InvalidateWithNothingCachedStillClearsTheDisk)
{
    const QString a = photo("a.jpg");
    const std::string key = *store.key(a.toStdString());
    QImage image(150, 75, QImage::Format_RGBX8888);
    image.fill(Qt::blue);
    // Written straight to the store, so the cache made below has never seen this photo and must
    // still have its file removed.
    store.write(ThumbnailImage::allocate(150, 75), a.toStdString(), ThumbnailTier::Small);
    store.waitForPendingWork();
    ASSERT_TRUE(fs::exists(store.fileURL(key, ThumbnailTier::Small)));
    auto cache = makeCache();
    cache->invalidate(a);
    store.waitForPendingWork();
    EXPECT_FALSE(fs::exists(store.fileURL(key, ThumbnailTier::Small)));
}

TEST_F(ThumbnailCacheTest, SmallDecodesAreBoundedBySlotsAndWaitInLine)
{
    processors = 2; // small pool of 4
    auto cache = makeCache();
    fake.gate();
    std::vector<QFuture<QImage>> futures;
    for (int i = 0; i < 10; ++i) futures.push_back(cache->thumbnail(photo("p" + std::to_string(i) + ".jpg"), ThumbnailTier::Small));
    fake.waitForCalls(4);
    // Ten requests less four slots leaves six. That four decodes have started doesn't mean that
    // the rest are in line yet, hence the polling.
    EXPECT_TRUE(eventually([&] { return cache->diagnostics().waitersSmall == 6; }));
    const auto d = cache->diagnostics();
    EXPECT_EQ(d.activeCountSmall, 4);
    // The waiting six have not reached the decoder: they queue for a slot before it is called.
    EXPECT_EQ(fake.calls(), 4);
    fake.allowAll();
    for (auto& f : futures) EXPECT_EQ(result(f).width(), 150);
    cache->waitUntilIdle();
    EXPECT_EQ(cache->diagnostics().activeCountSmall, 0);
}

TEST_F(ThumbnailCacheTest, PrefetchWalksTheFolderAndTrimsTheDiskToIt)
{
    auto cache = makeCache();
    // A thumbnail of another folder's photo on disk.
    const QString other = photo("other.jpg", "elsewhere");
    EXPECT_FALSE(result(cache->thumbnail(other, ThumbnailTier::Small)).isNull());
    store.waitForPendingWork();
    const QStringList folder = {photo("a.jpg"), photo("b.jpg"), photo("c.jpg")};
    cache->prefetch(folder);
    cache->waitUntilIdle();
    for (const QString& p : folder) EXPECT_EQ(cache->cachedThumbnail(p).width(), 150);
    // One for other.jpg and three for the folder, each at the Small tier.
    EXPECT_EQ(fake.calls(), 4);
    // The trim may still be to come when the cache is idle, so the test keeps draining the store
    // until the file is gone.
    eventually([&] {
        store.waitForPendingWork();
        return !fs::exists(store.fileURL(*store.key(other.toStdString()), ThumbnailTier::Small));
    });
    store.waitForPendingWork();
    EXPECT_FALSE(fs::exists(store.fileURL(*store.key(other.toStdString()), ThumbnailTier::Small)));
    // A file whose bigger tier is decoded gets no new load.
    const QString d = photo("d.jpg");
    EXPECT_FALSE(result(cache->thumbnail(d, ThumbnailTier::Large)).isNull());
    cache->prefetch({d});
    cache->waitUntilIdle();
    EXPECT_EQ(fake.callsFor(d.toStdString()), 1);
}

TEST_F(ThumbnailCacheTest, PrefetchNeverCancelsLoadsThatRequestsWaitFor)
{
    auto cache = makeCache();
    fake.gate();
    const QString visible = photo("visible.jpg");
    const QString boosted = photo("boosted.jpg");
    auto cell = cache->thumbnail(visible, ThumbnailTier::Small);
    cache->boost({boosted});
    fake.waitForCalls(2);
    // Even an empty folder replaces the earlier prefetch and boost, and so cancels loads that no
    // request waits for.
    cache->prefetch({});
    // The count falls while both decodes are still held: a cancelled load is taken off at once,
    // not when its decode returns.
    EXPECT_EQ(cache->diagnostics().inFlight, 1u); // the boosted load went, the visible one stayed
    fake.allowAll();
    EXPECT_EQ(result(cell).width(), 150);
    cache->waitUntilIdle();
    EXPECT_TRUE(cache->cachedThumbnail(boosted).isNull());
}

TEST_F(ThumbnailCacheTest, PrefetchDecodesRunAtBackgroundPriorityUntilARequestJoinsThem)
{
    processors = 4; // four small slots, a walk four wide
    auto cache = makeCache();
    fake.gate();
    std::vector<QFuture<QImage>> cells;
    QStringList cellPhotos;
    for (int i = 0; i < 4; ++i) {
        cellPhotos << photo("cell" + std::to_string(i) + ".jpg");
        cells.push_back(cache->thumbnail(cellPhotos.back(), ThumbnailTier::Small));
    }
    fake.waitForCalls(4); // the requests hold every small slot
    const QString joined = photo("joined.jpg"), alone = photo("alone.jpg");
    cache->prefetch({joined, alone});
    // Both prefetch loads must be in line, not decoding, when the request joins; the decoder notes
    // the thread's priority as soon as it is entered.
    ASSERT_TRUE(eventually([&] { return cache->diagnostics().waitersSmall == 2; }));
    auto cell = cache->thumbnail(joined, ThumbnailTier::Small); // a cell now waits for the walk's load
    fake.allowAll();
    EXPECT_EQ(result(cell).width(), 150);
    for (auto& f : cells) EXPECT_EQ(result(f).width(), 150);
    cache->waitUntilIdle();
    const int normal = fake.niceFor(cellPhotos.front());
    // A higher nice value means a lower priority.
    EXPECT_LT(normal, platform::thread::kBackgroundNice);
    EXPECT_EQ(fake.niceFor(joined), normal);
    EXPECT_EQ(fake.niceFor(alone), platform::thread::kBackgroundNice);
    EXPECT_EQ(platform::thread::currentNice(), normal); // the caller's own thread is untouched
}

TEST_F(ThumbnailCacheTest, ASecondPrefetchStopsTheFirstWalk)
{
    processors = 4; // walk width 4
    auto cache = makeCache();
    fake.gate();
    QStringList folder;
    for (int i = 0; i < 10; ++i) folder << photo("f" + std::to_string(i) + ".jpg");
    cache->prefetch(folder);
    // Four of the ten are held in the decoder. The count staying at 4 shows that the other six
    // were never started, and the four held ones end as null images.
    fake.waitForCalls(4);
    cache->prefetch({});
    fake.allowAll();
    cache->waitUntilIdle();
    EXPECT_EQ(fake.calls(), 4);
    for (const QString& p : folder) EXPECT_TRUE(cache->cachedThumbnail(p).isNull());
}

// Quitting stops the folder's walk and the loads in flight: nothing more is
// decoded, the waiting cell gets a null image and nothing is kept;
// a request after that is served afresh.
TEST_F(ThumbnailCacheTest, StoppingWorkEndsTheWalkAndTheLoadsInFlight)
{
    processors = 4; // walk width 4
    auto cache = makeCache();
    fake.gate();
    QStringList folder;
    for (int i = 0; i < 10; ++i) folder << photo("f" + std::to_string(i) + ".jpg");
    const QString visible = photo("visible.jpg");
    auto cell = cache->thumbnail(visible, ThumbnailTier::Small);
    cache->prefetch(folder);
    // The request for the visible photo takes one slot and the walk the other three.
    fake.waitForCalls(4); // every small slot busy
    cache->stopWork();
    // Unlike an empty prefetch, this drops the load a request is waiting for too, so its future
    // must still be completed, with a null image.
    EXPECT_EQ(cache->diagnostics().inFlight, 0u);
    fake.allowAll();
    EXPECT_TRUE(result(cell).isNull());
    cache->waitUntilIdle();
    EXPECT_EQ(fake.calls(), 4); // the walk went no further
    store.waitForPendingWork();
    for (const QString& p : folder + QStringList{visible}) EXPECT_TRUE(cache->cachedThumbnail(p).isNull());

    // The gate has stayed open since allowAll, so this decode runs through.
    EXPECT_EQ(result(cache->thumbnail(visible, ThumbnailTier::Small)).width(), 150);
}

TEST_F(ThumbnailCacheTest, BoostStartsMissingLoadsAndCancelsThoseThatLeftTheWindow)
{
    auto cache = makeCache();
    const QString done = photo("done.jpg");
    EXPECT_FALSE(result(cache->thumbnail(done, ThumbnailTier::Small)).isNull());
    fake.gate();
    const QString a = photo("a.jpg"), b = photo("b.jpg");
    cache->boost({done, a, b});
    // The decode of done.jpg came before the gate and counts as the first of the three.
    fake.waitForCalls(3);
    EXPECT_EQ(cache->diagnostics().inFlight, 2u); // done.jpg was skipped
    // Each boost names the whole window: a.jpg is no longer in it and is cancelled, while b.jpg
    // keeps its load and is not decoded twice.
    cache->boost({b});
    EXPECT_EQ(cache->diagnostics().inFlight, 1u);
    cache->boost({});
    EXPECT_EQ(cache->diagnostics().inFlight, 0u);
    fake.allowAll();
    cache->waitUntilIdle();
    EXPECT_TRUE(cache->cachedThumbnail(a).isNull());
    EXPECT_TRUE(cache->cachedThumbnail(b).isNull());
    EXPECT_EQ(fake.calls(), 3);
}

TEST_F(ThumbnailCacheTest, WarningTrimsToHalfTheBudgetAndCriticalEmptiesEverything)
{
    // Four bytes a pixel make 45,000 bytes. The budget of ten pictures is 450,000, the eight below
    // take 360,000, and a trim to half may leave at most 225,000, which is five.
    const std::int64_t perImage = 150 * 75 * 4;
    auto cache = makeCache(perImage * 10);
    std::vector<QString> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back(photo("m" + std::to_string(i) + ".jpg"));
        result(cache->thumbnail(files.back(), ThumbnailTier::Small));
    }
    EXPECT_EQ(cache->diagnostics().memoryCount, 8u);
    // A lookup counts as a use, which leaves files[1] as the oldest and the first to go.
    cache->cachedThumbnail(files[0]); // recently used: survives the trim
    cache->handleMemoryPressure(false);
    auto d = cache->diagnostics();
    EXPECT_LE(d.memoryCost, perImage * 5);
    // The trim lowers what is held, not the limit, so the cache may fill up again.
    EXPECT_EQ(d.costLimit, perImage * 10);
    EXPECT_FALSE(cache->cachedThumbnail(files[0]).isNull());
    EXPECT_TRUE(cache->cachedThumbnail(files[1]).isNull());

    fake.gate();
    cache->prefetch({photo("x.jpg"), photo("y.jpg")});
    // Eight decodes came before, so ten means that both new ones are held.
    fake.waitForCalls(10);
    cache->handleMemoryPressure(true);
    d = cache->diagnostics();
    EXPECT_EQ(d.memoryCount, 0u);
    EXPECT_EQ(d.inFlight, 0u);
    fake.allowAll();
    cache->waitUntilIdle();
    EXPECT_FALSE(cache->diagnostics().prefetchRunning);
    EXPECT_EQ(cache->diagnostics().memoryCount, 0u);
}

TEST_F(ThumbnailCacheTest, FollowsTheMemoryPressureMonitor)
{
    const fs::path pressure = dir / "pressure";
    const fs::path meminfo = dir / "meminfo";
    test::writeFile(pressure, "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    test::writeFile(meminfo, "MemTotal: 1000 kB\nMemAvailable: 900 kB\n");
    MemoryPressureMonitor monitor({QString::fromStdString(pressure.string()), QString::fromStdString(meminfo.string())});
    const std::int64_t perImage = 150 * 75 * 4;
    // Room for four pictures, so a warning leaves two.
    auto cache = makeCache(perImage * 4, &monitor);
    for (int i = 0; i < 4; ++i) result(cache->thumbnail(photo("m" + std::to_string(i) + ".jpg"), ThumbnailTier::Small));
    EXPECT_EQ(cache->diagnostics().memoryCount, 4u);
    test::writeFile(pressure, "some avg10=25.00 avg60=3.00 avg300=1.00 total=5\nfull avg10=0.50 avg60=0.00 avg300=0.00 total=1\n");
    // The test polls by hand, and the counts right after it show that the cache is trimmed within
    // the call.
    monitor.poll();
    EXPECT_EQ(cache->diagnostics().memoryCount, 2u);
    // 20 of 1000 kB is 2% available, which counts as critical and empties the cache.
    test::writeFile(meminfo, "MemTotal: 1000 kB\nMemAvailable: 20 kB\n");
    monitor.poll();
    EXPECT_EQ(cache->diagnostics().memoryCount, 0u);
}

} // namespace
} // namespace zarid
