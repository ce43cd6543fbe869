// The editor's luminance histogram: decode size and counts of real files,
// the pause and cancellation with an injected computation, and change
// notification.
#include "editor/views/HistogramData.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

#include <QImage>
#include <QSignalSpy>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <numeric>

using namespace zarid;
using namespace zarid::test;

namespace {

// The start value 0.0 keeps the sum in double; an integer 0 would truncate at each step.
double total(const std::vector<double>& bins) { return std::accumulate(bins.begin(), bins.end(), 0.0); }

// A computation for HistogramData that reads no file: it counts its calls, can be held up midway,
// and marks bin 10 for a.jpg and bin 20 for other names, so a result tells which request it came
// from. The function it hands out captures this, so the tests declare it before the HistogramData
// that uses it.
struct CountingComputer {
    // Atomic because the test polls it while the computation is held up on another thread.
    std::atomic<int> calls{0};
    std::promise<void> release;
    // Initialised from the promise, so it has to be declared after it. Once the value is set,
    // later waits return at once.
    std::shared_future<void> released = release.get_future().share();
    bool blocks = false;
    std::filesystem::path last;

    HistogramData::Computer computer() {
        return [this](const std::filesystem::path& file) {
            // Counted before the wait, so a test can tell that a computation has begun while it is
            // still blocked.
            ++calls;
            last = file;
            if (blocks) released.wait();
            std::vector<double> bins(256, 0);
            bins[file.filename() == "a.jpg" ? 10 : 20] = 1;
            return bins;
        };
    }
};

// The files need not exist, as the injected computation looks only at the name.
QUrl url(const char* name) { return QUrl::fromLocalFile(QStringLiteral("/photos/") + QString::fromLatin1(name)); }

// Runs the event loop for a while (past the pause).
void idle(int ms) { QmlHarness::waitFor([] { return false; }, ms); }

} // namespace

// The longer side becomes 512 and the other is rounded down: 1200 × 800 gives 512 × 341, and 300 ×
// 900 gives 170 × 512. The bins add up to the pixel count, so each pixel is counted once.
TEST(HistogramData, RealFilesDecodeToAtMost512PixelsAndCountEveryPixel) {
    ensureGuiApplication();
    TempDir dir;
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(128, 128, 128));
    ASSERT_TRUE(photo.save(QString::fromStdString((dir / "grey.jpg").string()), "JPEG", 95));
    ASSERT_TRUE(photo.save(QString::fromStdString((dir / "grey.png").string()), "PNG"));
    QImage tall(300, 900, QImage::Format_RGB32);
    tall.fill(Qt::white);
    ASSERT_TRUE(tall.save(QString::fromStdString((dir / "tall.png").string()), "PNG"));
    writeFile(dir / "text.jpg", "not an image at all");

    for (const char* name : {"grey.jpg", "grey.png", "tall.png"}) {
        SCOPED_TRACE(name);
        const auto image = HistogramData::decodeForHistogram(dir / name);
        ASSERT_TRUE(image);
        EXPECT_EQ(std::max(image->width, image->height), 512);
        const auto bins = HistogramData::computeLuminance(dir / name);
        ASSERT_EQ(bins.size(), 256u);
        EXPECT_EQ(total(bins), double(image->width) * image->height);
    }
    EXPECT_EQ(HistogramData::computeLuminance(dir / "grey.png")[128], 512.0 * 341);
    EXPECT_EQ(HistogramData::computeLuminance(dir / "tall.png")[254], 512.0 * 170); // white counts in 254
    EXPECT_TRUE(HistogramData::computeLuminance(dir / "text.jpg").empty());
    EXPECT_TRUE(HistogramData::computeLuminance(dir / "missing.jpg").empty());

    // Through load(): a non-image empties the bins, without a message.
    HistogramData data;
    // Real bins are loaded first, so that the emptying by the text file can be seen.
    data.load(QUrl::fromLocalFile(QString::fromStdString((dir / "grey.jpg").string())));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !data.bins().empty(); }));
    data.load(QUrl::fromLocalFile(QString::fromStdString((dir / "text.jpg").string())));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return data.bins().empty(); }));
}

TEST(HistogramData, NoUrlEmptiesAtOnceAndEqualBinsDoNotNotify) {
    ensureGuiApplication();
    HistogramData data;
    QSignalSpy changed(&data, &HistogramData::binsChanged);
    // All ones, so the bins differ from the empty state and the first setBins() has something to
    // announce.
    std::vector<double> bins(256, 1);
    data.setBins(bins);
    data.setBins(bins);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(data.binsList().size(), 256);

    data.load(QUrl());
    EXPECT_TRUE(data.bins().empty()); // no pause
    EXPECT_EQ(changed.count(), 2);
    // The bins are already empty, so a second empty URL changes nothing and the count stays at 2.
    data.load(QUrl());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(data.isBusy());
}

TEST(HistogramData, ARequestDroppedInThePauseDecodesNothing) {
    ensureGuiApplication();
    CountingComputer counting;
    HistogramData data;
    data.setComputer(counting.computer());

    data.load(url("a.jpg"));
    data.cancel(); // leaving the Light panel
    // Longer than the pause, so a request that survived the cancel would have been computed by
    // now.
    idle(150);
    EXPECT_EQ(counting.calls, 0);
    EXPECT_TRUE(data.bins().empty());

    // A quick change of photo: only the newest is computed.
    data.load(url("a.jpg"));
    data.load(url("b.jpg"));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !data.bins().empty(); }));
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(counting.last.filename(), "b.jpg");
    // Bin 20 belongs to b.jpg; a result for a.jpg would have filled bin 10.
    EXPECT_EQ(data.bins()[20], 1);
}

TEST(HistogramData, AResultOfADroppedRequestIsNeverPublished) {
    ensureGuiApplication();
    CountingComputer counting;
    counting.blocks = true;
    HistogramData data;
    data.setComputer(counting.computer());
    std::vector<double> previous(256, 0);
    // The computation never touches bin 0, so these bins cannot be confused with a late result.
    previous[0] = 7;
    data.setBins(previous);

    data.load(url("a.jpg"));
    // From here the computation is under way and blocked, so the cancel comes too late to prevent
    // it and only its result can be dropped.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return counting.calls == 1; }));
    data.cancel(); // while counting
    counting.release.set_value();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !data.isBusy(); }));
    // Runs the event loop a little longer, so a result still queued for delivery would arrive
    // before the comparison.
    idle(20);
    EXPECT_EQ(data.bins(), previous);
}
