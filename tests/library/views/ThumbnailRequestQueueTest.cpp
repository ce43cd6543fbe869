// The cells' request line in front of the thumbnail cache: only a few decodes
// handed on at once, stored thumbnails in their own wider line, released requests
// never decoded, answers of released running ones dropped, and "drained" once
// everything was answered.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "library/views/ThumbnailRequestQueue.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds every decode until the test opens the gate; records the files asked.
class GatedDecoder {
public:
    QImage decode(const fs::path& file) {
        std::unique_lock lock(mutex_);
        started_.insert(file.filename().string());
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    std::set<std::string> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    bool waitForStarted(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return started_.size() >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::set<std::string> started_;
};

class ThumbnailRequestQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication(); // the answers come through its event loop
        ThumbnailCache::Options o;
        o.diskStore = &store;
        o.decoder = [this](const fs::path& f, ThumbnailTier, const std::atomic<bool>&) { return decoder.decode(f); };
        o.processors = [] { return 8; };
        o.followMemoryPressure = false;
        cache = std::make_unique<ThumbnailCache>(o);
    }
    void TearDown() override {
        decoder.open();
        cache->waitUntilIdle();
    }
    QString photo(int i) {
        const fs::path p = dir / ("IMG_" + std::to_string(i) + ".jpg");
        if (!fs::exists(p)) test::writeFile(p, "photo " + std::to_string(i));
        return QString::fromStdString(p.string());
    }
    // Decodes the small tier of `photos` into the store, then makes a new
    // cache over the same store (nothing in its memory) with the gate shut.
    void storeAndReopen(std::initializer_list<int> photos) {
        decoder.open();
        for (int i : photos) cache->thumbnail(photo(i), ThumbnailTier::Small).waitForFinished();
        cache->waitUntilIdle();
        store.waitForPendingWork();
        ThumbnailCache::Options o;
        o.diskStore = &store;
        o.decoder = [this](const fs::path& f, ThumbnailTier, const std::atomic<bool>&) { return decoder.decode(f); };
        o.followMemoryPressure = false;
        cache = std::make_unique<ThumbnailCache>(o);
        decoder.close();
    }
    static bool settle(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }

    test::TempDir dir;
    DiskThumbnailStore store{dir / "store"};
    GatedDecoder decoder;
    std::unique_ptr<ThumbnailCache> cache;
};

TEST_F(ThumbnailRequestQueueTest, HandsOnAFewAtATimeAndDropsWhatWasReleased) {
    ThumbnailRequestQueue queue(*cache, 2);
    QSignalSpy drained(&queue, &ThumbnailRequestQueue::drained);
    std::vector<int> answered;
    std::vector<ThumbnailRequestQueue::Ticket> tickets;
    for (int i = 0; i < 6; ++i)
        tickets.push_back(queue.request(photo(i), ThumbnailTier::Small, [&answered, i](const QImage& image) {
            EXPECT_FALSE(image.isNull());
            answered.push_back(i);
        }));
    ASSERT_TRUE(decoder.waitForStarted(2));
    std::this_thread::sleep_for(50ms); // nothing more may start
    EXPECT_EQ(decoder.started(), (std::set<std::string>{"IMG_0.jpg", "IMG_1.jpg"}));
    EXPECT_EQ(queue.runningCount(), 2);
    EXPECT_EQ(queue.waitingCount(), 4);

    queue.release(tickets[1]); // running: its load ends, its answer is dropped
    queue.release(tickets[2]); // waiting: never reaches the cache
    queue.release(tickets[4]);
    queue.release(0);          // ignored
    EXPECT_EQ(queue.waitingCount(), 2);
    EXPECT_TRUE(drained.isEmpty());

    decoder.open();
    ASSERT_TRUE(settle([&] { return queue.idle(); }));
    std::sort(answered.begin(), answered.end()); // the decodes end in any order
    EXPECT_EQ(answered, (std::vector<int>{0, 3, 5}));
    EXPECT_EQ(decoder.started(), (std::set<std::string>{"IMG_0.jpg", "IMG_1.jpg", "IMG_3.jpg", "IMG_5.jpg"}));
    EXPECT_EQ(drained.size(), 1);
    queue.release(tickets[0]); // answered already: ignored
}

TEST_F(ThumbnailRequestQueueTest, AnAnswerFromMemoryMayReleaseTheNextWaitingRequest) {
    ThumbnailRequestQueue queue(*cache, 1);
    // 1 holds the one place; 3 and 2 wait. 3 reaches memory meanwhile
    // (another caller's load), so when 1 is answered, 3 is handed on and
    // answered at once, and its answer releases 2 while the queue is still
    // handing on.
    std::vector<int> answered;
    ThumbnailRequestQueue::Ticket third = 0;
    queue.request(photo(1), ThumbnailTier::Small, [&](const QImage&) { answered.push_back(1); });
    queue.request(photo(3), ThumbnailTier::Small, [&](const QImage& image) {
        EXPECT_FALSE(image.isNull());
        answered.push_back(3);
        queue.release(third);
    });
    third = queue.request(photo(2), ThumbnailTier::Small, [&](const QImage&) { answered.push_back(2); });
    QFuture<QImage> other = cache->thumbnail(photo(3), ThumbnailTier::Small);
    ASSERT_TRUE(decoder.waitForStarted(2));
    EXPECT_EQ(queue.waitingCount(), 2);
    decoder.open();
    other.waitForFinished(); // no events yet: 1's answer is still to come
    ASSERT_TRUE(settle([&] { return queue.idle(); }));
    EXPECT_EQ(answered, (std::vector<int>{1, 3}));
    EXPECT_EQ(decoder.started().count("IMG_2.jpg"), 0u);
}

TEST_F(ThumbnailRequestQueueTest, StoredThumbnailsPassTheDecodesWaitingInLine) {
    storeAndReopen({0, 1}); // 0 and 1 are on disk, not in memory
    EXPECT_TRUE(cache->answersWithoutDecoding(photo(0), ThumbnailTier::Small));
    EXPECT_FALSE(cache->answersWithoutDecoding(photo(0), ThumbnailTier::Medium)); // only the small file is stored
    EXPECT_FALSE(cache->answersWithoutDecoding(photo(5), ThumbnailTier::Small));
    EXPECT_FALSE(cache->answersWithoutDecoding(QString::fromStdString((dir / "missing.jpg").string()), ThumbnailTier::Small));

    ThumbnailRequestQueue queue(*cache, 1);
    std::vector<int> answered;
    queue.request(photo(5), ThumbnailTier::Small, [&](const QImage&) { answered.push_back(5); }); // decodes, held
    queue.request(photo(6), ThumbnailTier::Small, [&](const QImage&) { answered.push_back(6); }); // waits for the place
    for (int i : {0, 1})
        queue.request(photo(i), ThumbnailTier::Small, [&answered, i](const QImage& image) {
            EXPECT_EQ(image.size(), QSize(64, 32));
            answered.push_back(i);
        });
    ASSERT_TRUE(decoder.waitForStarted(3)); // 0 and 1 from the first cache, then 5
    EXPECT_EQ(queue.waitingCount(), 1);
    ASSERT_TRUE(settle([&] { return answered.size() == 2; }));
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<int>{0, 1})); // while 5 still decodes
    EXPECT_EQ(decoder.started().count("IMG_6.jpg"), 0u);
    EXPECT_TRUE(cache->answersWithoutDecoding(photo(0), ThumbnailTier::Small)); // now in memory as well
    decoder.open();
    ASSERT_TRUE(settle([&] { return queue.idle(); }));
    EXPECT_EQ(answered.size(), 4u);
}

// Stored thumbnails wait in a line of their own, as wide as both decode
// limits: a cell that leaves while its stored request still waits costs no
// read at all.
TEST_F(ThumbnailRequestQueueTest, StoredThumbnailsWaitInTheirOwnLineAndReleasedOnesAreNeverRead) {
    storeAndReopen({0, 1, 2, 3}); // nothing here decodes

    ThumbnailRequestQueue queue(*cache, 1); // two stored reads at once
    std::vector<int> answered;
    std::vector<ThumbnailRequestQueue::Ticket> tickets;
    for (int i : {0, 1, 2, 3})
        tickets.push_back(queue.request(photo(i), ThumbnailTier::Small, [&answered, i](const QImage& image) {
            EXPECT_EQ(image.size(), QSize(64, 32));
            answered.push_back(i);
        }));
    EXPECT_EQ(queue.runningCount(), 2);
    EXPECT_EQ(queue.waitingCount(), 2);
    queue.release(tickets[3]);
    ASSERT_TRUE(settle([&] { return queue.idle(); }));
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(cache->cachedThumbnail(photo(2)).isNull());
    EXPECT_TRUE(cache->cachedThumbnail(photo(3)).isNull()) << "a released stored request was read";
}

TEST_F(ThumbnailRequestQueueTest, OneQueuePerCacheLivingWithIt) {
    ThumbnailRequestQueue& a = ThumbnailRequestQueue::of(*cache);
    EXPECT_EQ(&a, &ThumbnailRequestQueue::of(*cache));
    EXPECT_EQ(a.parent(), cache.get());
}

} // namespace
} // namespace zarid
