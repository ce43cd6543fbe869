// The split runner on the main thread: its phases and steps, stops, refusals,
// the off-thread flush, and a runner that goes away mid-run.
#include "library/services/SplitRunner.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitPlanner.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "library/maintenance/StepScheduler.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using Phase = SplitRunner::Phase;

using test::StepScheduler;

// Five photos over three days: i % 3 gives 15, 16, 17, 15, 16, so p0 and p3 share a folder, p1 and
// p4 another, and p2 is alone. That makes five groups and three folders, the counts the tests step
// through.
class SplitRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        for (int i = 0; i < 5; ++i) {
            const std::string day = std::to_string(15 + i % 3);
            test::writeBytes(dir / ("p" + std::to_string(i) + ".jpg"),
                             test::datedJpeg("2024:05:" + day + " 10:00:00", {}, std::to_string(i)));
        }
        // Only p0 has a rating, so a test can follow it into the sidecar of its new folder.
        test::writeSidecar(dir.path(), {{"p0.jpg", ImageRating{std::nullopt, 3}}});
    }
    // The runner is driven by the fixture's clock, and disk work stays on this thread, so the
    // number of steps to a given state is fixed.
    SplitRunner::Options options() {
        SplitRunner::Options o;
        o.scheduler = clock;
        o.diskWorkOffThread = false;
        return o;
    }
    // Reads the folder afresh at each call: after a finished split, a new plan holds just the
    // photos added since.
    SplitPlan plan() { return planSplit(dir.path(), SplitGranularity::day); }
    // One yield of the main thread.
    void step() { clock->step(); }
    // The bound makes a runner that never finishes fail the test instead of hanging it. A failed
    // assertion here leaves this helper but not the calling test.
    void runToEnd(SplitRunner& r) {
        for (int i = 0; i < 1000 && r.phase() != Phase::finished; ++i) step();
        ASSERT_EQ(r.phase(), Phase::finished);
    }

    test::TempDir dir;
    std::shared_ptr<StepScheduler> clock = std::make_shared<StepScheduler>();
};

TEST_F(SplitRunnerTest, GivesTheThreadBackBetweenFoldersAndGroups) {
    SplitRunner runner(options());
    std::vector<Phase> phases;
    QObject::connect(&runner, &SplitRunner::phaseChanged, [&] { phases.push_back(runner.phase()); });
    runner.run(plan(), false);
    // run() has scheduled its first step and taken the totals from the plan, but the phase moves
    // only when the clock is stepped.
    EXPECT_EQ(runner.phase(), Phase::idle); // nothing ran yet
    EXPECT_EQ(runner.totalGroups(), 5);
    EXPECT_EQ(runner.totalFiles(), 5);
    step();
    EXPECT_EQ(runner.phase(), Phase::preparing);
    EXPECT_TRUE(runner.createdFolders().empty());
    step();
    EXPECT_EQ(runner.createdFolders().size(), 1u);
    step();
    EXPECT_EQ(runner.createdFolders().size(), 2u);
    step(); // the last folder
    EXPECT_EQ(runner.createdFolders().size(), 3u);
    step(); // the journal's header
    EXPECT_TRUE(SplitProgressJournal(dir.path()).exists());
    EXPECT_EQ(runner.phase(), Phase::preparing);
    step(); // the records of the groups ahead
    EXPECT_EQ(runner.phase(), Phase::moving);
    // The journal already lists five groups while none has moved: the records are written ahead of
    // the moves.
    EXPECT_EQ(SplitProgressJournal(dir.path()).readDocument()->completed.size(), 5u);
    EXPECT_EQ(runner.completedGroups(), 0);
    step();
    EXPECT_EQ(runner.completedGroups(), 1);
    step();
    EXPECT_EQ(runner.completedGroups(), 2);
    // The second group is p3, not p1, because the groups are taken folder by folder.
    EXPECT_EQ(runner.currentFilename(), std::optional<std::string>("p3.jpg")); // 2024-05-15 holds p0 and p3
    runToEnd(runner);
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::preparing, Phase::moving, Phase::finalizing, Phase::finished}));
    ASSERT_TRUE(runner.outcome());
    EXPECT_EQ(runner.outcome()->movedGroups, 5);
    EXPECT_EQ(runner.outcome()->movedFiles, 5);
    EXPECT_FALSE(runner.outcome()->cancelled);
    EXPECT_FALSE(SplitProgressJournal(dir.path()).exists());
    EXPECT_EQ(test::readSidecar(dir / "2024-05-15").images.at("p0.jpg").rating, 3);
    EXPECT_GT(runner.longestStep().count(), 0);
}

TEST_F(SplitRunnerTest, StopTakesEffectBetweenGroupsAndOnlyWhileMoving) {
    SplitRunner runner(options());
    runner.run(plan(), false);
    step();
    runner.cancel(); // preparing: ignored
    EXPECT_EQ(runner.phase(), Phase::preparing);
    // The request is not remembered either, so it can't stop the run later, once moving begins.
    EXPECT_FALSE(runner.isCancelRequested());
    for (int i = 0; i < 8; ++i) step(); // into moving, two groups moved
    ASSERT_EQ(runner.phase(), Phase::moving);
    const auto moved = runner.completedGroups();
    runner.cancel();
    // The phase changes at once, but the run still needs steps to finish; the count below shows
    // that no further group moves in them.
    EXPECT_EQ(runner.phase(), Phase::cancelling);
    runToEnd(runner);
    EXPECT_EQ(runner.completedGroups(), moved);
    ASSERT_TRUE(runner.outcome());
    EXPECT_TRUE(runner.outcome()->cancelled);
    EXPECT_FALSE(SplitProgressJournal(dir.path()).exists());
    runner.cancel(); // finished: ignored
    EXPECT_EQ(runner.phase(), Phase::finished);
}

TEST_F(SplitRunnerTest, RefusesASecondRunAndStartsAgainFromAResetState) {
    SplitRunner runner(options());
    runner.run(plan(), false);
    // Eight steps: one to enter preparing, three folders, two for the journal and two groups.
    for (int i = 0; i < 8; ++i) step();
    ASSERT_EQ(runner.phase(), Phase::moving);
    QSignalSpy failure(&runner, &SplitRunner::startupFailureChanged);
    runner.run(plan(), false);
    EXPECT_EQ(failure.count(), 1);
    // The refusal is reported through the failure and its signal; the run in progress keeps its
    // phase and its own plan, and still moves five groups.
    EXPECT_STREQ(runner.startupFailure()->what(), "A split is already in progress.");
    EXPECT_EQ(runner.phase(), Phase::moving);
    runToEnd(runner);
    EXPECT_EQ(runner.outcome()->movedGroups, 5);

    // A new folder to split: a new run starts clean.
    test::writeBytes(dir / "late.jpg", test::datedJpeg("2024:06:01 10:00:00"));
    runner.run(plan(), false);
    // No step has run yet, so run() itself clears the earlier outcome, failure and folder list.
    EXPECT_FALSE(runner.outcome());
    EXPECT_FALSE(runner.startupFailure());
    EXPECT_TRUE(runner.createdFolders().empty());
    EXPECT_EQ(runner.totalGroups(), 1);
    runToEnd(runner);
    EXPECT_EQ(runner.outcome()->movedGroups, 1);
}

TEST_F(SplitRunnerTest, AnInterruptedSplitIsRefusedWithoutAnOutcome) {
    // Stands for the journal of an interrupted split. The refusal must come before a folder is
    // made and must leave these bytes as they are.
    test::writeFile(dir / ".zarid-split-progress.json", "{}");
    SplitRunner runner(options());
    runner.run(plan(), false);
    // A refused run also ends in finished, so the failure and the absent outcome tell it from a
    // completed one.
    runToEnd(runner);
    EXPECT_FALSE(runner.outcome());
    ASSERT_TRUE(runner.startupFailure());
    EXPECT_EQ(runner.startupFailure()->kind(), SplitRunFailure::Kind::existingJournalRefused);
    EXPECT_TRUE(runner.createdFolders().empty());
    EXPECT_EQ(test::readFile(dir / ".zarid-split-progress.json"), "{}");
    runner.reset();
    EXPECT_EQ(runner.phase(), Phase::idle);
    EXPECT_FALSE(runner.startupFailure());
}

TEST_F(SplitRunnerTest, TheSidecarFlushCanRunOffTheMainThread) {
    auto o = options();
    o.diskWorkOffThread = true;
    SplitRunner runner(o);
    runner.run(plan(), false);
    // runToEnd could use up its steps while the flush is still on its thread. qWaitFor handles
    // events and pauses between tries, and each try steps the clock once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            step();
            return runner.phase() == Phase::finished;
        },
        10000));
    EXPECT_EQ(runner.outcome()->movedGroups, 5);
    // p3 lies in the same folder but had no rating, so p0 is the single entry.
    EXPECT_EQ(test::readSidecar(dir / "2024-05-15").images.size(), 1u);
}

TEST_F(SplitRunnerTest, ARunnerThatGoesAwayLeavesItsStepsInert) {
    auto runner = std::make_unique<SplitRunner>(options());
    runner->run(plan(), false);
    step();
    step();
    // This is the pointer's reset, which destroys the runner, not SplitRunner::reset. The fixture
    // still holds the clock, with a step waiting in it.
    runner.reset();
    EXPECT_GT(clock->pending(), 0u);
    // Two steps ran before. A living runner would write the journal on its fifth step and move p0
    // on its seventh, so ten more would show both.
    for (int i = 0; i < 10; ++i) step(); // nothing runs, nothing crashes
    EXPECT_TRUE(fs::exists(dir / "p0.jpg"));
    EXPECT_FALSE(SplitProgressJournal(dir.path()).exists());
}

} // namespace
} // namespace zarid
