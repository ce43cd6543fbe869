// The memory-pressure observer's fan-out, the lag probe's levels, and a real
// render that fails alone.
#include "BatchRunnerFixture.hpp"

#include <QCoreApplication>

#include "apply/MemoryPressureObserver.hpp"
#include "apply/ResponsivenessProbe.hpp"
#include "editor/EditedFileWriter.hpp"

using namespace zarid;
using namespace zarid::test;
namespace fs = std::filesystem;
using Level = MemoryPressureObserver::Level;

namespace {

// Reading removes levels from the stream, so each call returns just what arrived since the
// previous one. The loop ends when next() returns false, which happens both on an empty live
// stream and on a finished one.
std::vector<Level> drain(MemoryPressureStream& stream) {
    std::vector<Level> levels;
    Level level;
    while (stream.next(level)) levels.push_back(level);
    return levels;
}

} // namespace

TEST(MemoryPressureObserver, CriticalBeatsWarningBeatsNormal) {
    using O = MemoryPressureObserver;
    // The flags are bits that may arrive together, and the most severe one set decides. With no
    // bit set the result falls back to normal.
    EXPECT_EQ(O::levelFromFlags(O::warningFlag | O::criticalFlag), Level::critical);
    EXPECT_EQ(O::levelFromFlags(O::normalFlag | O::warningFlag), Level::warning);
    EXPECT_EQ(O::levelFromFlags(O::normalFlag), Level::normal);
    EXPECT_EQ(O::levelFromFlags(0), Level::normal);
}

TEST_F(BatchRunnerTest, EachListenerGetsEachLevelOnceAndALateOneNothingBefore) {
    auto observer = std::make_unique<MemoryPressureObserver>(monitor.get());
    auto first = observer->levels();
    auto second = observer->levels();
    setPressure("20.00"); // the monitor's change to warning
    // Subscribed after the change to warning, so it must start empty: past levels are not replayed
    // to new listeners.
    auto late = observer->levels();
    EXPECT_EQ(drain(*first), std::vector<Level>{Level::warning});
    EXPECT_EQ(drain(*second), std::vector<Level>{Level::warning});
    EXPECT_TRUE(drain(*late).empty());

    // Three warnings in a row reach a listener as three.
    for (int i = 0; i < 3; ++i) observer->notify(MemoryPressureObserver::warningFlag);
    EXPECT_EQ(drain(*late), (std::vector<Level>{Level::warning, Level::warning, Level::warning}));

    // A cancelled listener hears no more; the others do.
    EXPECT_EQ(drain(*second).size(), 3u);
    second->cancel();
    // Cancelling unregisters at once although the stream object still exists, which leaves first
    // and late.
    EXPECT_EQ(observer->listenerCount(), 2u);
    setPressure("50.00");
    EXPECT_TRUE(drain(*second).empty());
    // first was last drained before the three notify() calls, so its own buffer still holds those
    // warnings, followed by the critical level from 50.00. Draining second and late took nothing
    // from it.
    EXPECT_EQ(drain(*first), (std::vector<Level>{Level::warning, Level::warning, Level::warning, Level::critical}));
    // A dropped stream unregisters itself.
    late.reset();
    EXPECT_EQ(observer->listenerCount(), 1u);
}

TEST_F(BatchRunnerTest, TeardownEndsStreamsAfterTheirBufferedLevels) {
    auto observer = std::make_unique<MemoryPressureObserver>(monitor.get());
    auto stream = observer->levels();
    int readySignals = 0;
    QObject::connect(stream.get(), &MemoryPressureStream::ready, [&] { ++readySignals; });
    setPressure("20.00");
    setPressure("0.00");
    // The stream is held by the test and outlives its observer, so buffered levels must stay
    // readable after this.
    observer.reset();
    EXPECT_EQ(readySignals, 3); // two levels, then the end
    // Finished means ended and drained. Two levels are still unread here, so the end that was
    // already signalled does not count yet.
    EXPECT_FALSE(stream->isFinished());
    Level level;
    ASSERT_TRUE(stream->next(level));
    EXPECT_EQ(level, Level::warning);
    ASSERT_TRUE(stream->next(level));
    EXPECT_EQ(level, Level::normal);
    EXPECT_FALSE(stream->next(level));
    EXPECT_TRUE(stream->isFinished());
    stream->cancel(); // harmless after the end
}

// Both limits belong to the milder level: 50 is still unmarked and 500 is still laggy, so the
// wording changes at 51 and 501.
TEST(ResponsivenessProbe, LagLevels) {
    EXPECT_EQ(ResponsivenessProbe::describeLag(0), "main responsiveness probe: 0 ms");
    EXPECT_EQ(ResponsivenessProbe::describeLag(50), "main responsiveness probe: 50 ms");
    EXPECT_EQ(ResponsivenessProbe::describeLag(51), "main responsiveness probe: 51 ms (laggy)");
    EXPECT_EQ(ResponsivenessProbe::describeLag(500), "main responsiveness probe: 500 ms (laggy)");
    EXPECT_EQ(ResponsivenessProbe::describeLag(501), "main responsiveness probe: 501 ms (UI feels frozen)");
}

TEST(ResponsivenessProbe, MeasuresABlockedGuiThread) {
    ensureGuiApplication();
    QObject context;
    ResponsivenessProbe probe(&context);
    probe.start();
    // One answered sample proves the probe is running before the thread is blocked.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return probe.sampleCount() >= 1; }));
    // The GUI thread does not answer for a second; the probe asks within 250 ms of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The question asked during the sleep can be answered only once this thread is free again, so
    // its sample has to be awaited before stopping.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return probe.sampleCount() >= 2; }));
    probe.stop();
    // Asked at most 250 ms into a 1000 ms block, the probe waits about 750 ms; 300 leaves room for
    // scheduling delays.
    EXPECT_GE(probe.longestLagMs(), 300);
    probe.stop(); // twice is fine
}

TEST_F(BatchRunnerTest, ACorruptPhotoFailsAloneWithTheRealRenderer) {
    EditedFileWriter::RgbImage img{48, 32, std::vector<std::uint8_t>(48 * 32 * 3, 120)};
    const auto jpeg = *EditedFileWriter::encodeJPEG(img, 2);
    writeFile(folder / "good.jpg", std::string(jpeg.begin(), jpeg.end()));
    writeFile(folder / "bad.jpg", "not a jpeg at all");
    // Unlike bad.jpg this begins with real JPEG bytes and breaks off after 200, so the start of
    // the file alone does not reveal the damage.
    writeFile(folder / "cut.jpg", std::string(jpeg.begin(), jpeg.begin() + 200));
    store.load(folder);
    store.setPendingEdits({{"good.jpg", editAt(1)}, {"bad.jpg", editAt(1)}, {"cut.jpg", editAt(1)}});
    store.flush();

    BatchApplyRunner::Options options;
    options.monitor = monitor.get();
    options.invalidateThumbnail = [](const fs::path&) {};
    options.probeResponsiveness = false;
    BatchApplyRunner runner(std::move(options));
    runner.run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(runner));
    QStringList errors = runner.errors();
    // Sorted so that the comparison does not depend on which photo failed first.
    errors.sort();
    EXPECT_EQ(errors, (QStringList{"bad.jpg", "cut.jpg"}));
    EXPECT_EQ(runner.successFilenames(), QStringList{"good.jpg"});
    EXPECT_EQ(readFile(folder / "bad.jpg"), "not a jpeg at all");
    // Still the 200 bytes written above, so the failed render did not replace the photo.
    EXPECT_EQ(fs::file_size(folder / "cut.jpg"), 200u);
    EXPECT_NE(readFile(folder / "good.jpg"), std::string(jpeg.begin(), jpeg.end()));
    // Of three edits just the one for good.jpg is cleared; the failed photos keep theirs.
    EXPECT_EQ(store.pendingEdits().size(), 2u);
    EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
}
