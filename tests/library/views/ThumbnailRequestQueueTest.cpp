// The cells' request line in front of the thumbnail cache: only a few loads
// handed on at once, released requests never decoded, answers of released
// running ones dropped, and "drained" once everything was answered.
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
    decoder.open();
    bool warmed = false;
    queue.request(photo(0), ThumbnailTier::Small, [&](const QImage&) { warmed = true; });
    ASSERT_TRUE(settle([&] { return warmed && queue.idle(); }));
    decoder.close();

    // 1 holds the one place; 0 (in memory) and 2 wait. When 1 is answered,
    // 0 is handed on and answered at once, and its answer releases 2 while
    // the queue is still handing on.
    std::vector<int> answered;
    ThumbnailRequestQueue::Ticket third = 0;
    queue.request(photo(1), ThumbnailTier::Small, [&](const QImage&) { answered.push_back(1); });
    queue.request(photo(0), ThumbnailTier::Small, [&](const QImage& image) {
        EXPECT_FALSE(image.isNull());
        answered.push_back(0);
        queue.release(third);
    });
    third = queue.request(photo(2), ThumbnailTier::Small, [&](const QImage&) { answered.push_back(2); });
    ASSERT_TRUE(decoder.waitForStarted(2));
    decoder.open();
    ASSERT_TRUE(settle([&] { return queue.idle(); }));
    EXPECT_EQ(answered, (std::vector<int>{1, 0}));
    EXPECT_EQ(decoder.started().count("IMG_2.jpg"), 0u);
}

TEST_F(ThumbnailRequestQueueTest, OneQueuePerCacheLivingWithIt) {
    ThumbnailRequestQueue& a = ThumbnailRequestQueue::of(*cache);
    EXPECT_EQ(&a, &ThumbnailRequestQueue::of(*cache));
    EXPECT_EQ(a.parent(), cache.get());
}

} // namespace
} // namespace zarid
