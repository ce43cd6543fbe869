/*
 * Runs SplitHandlers against real files in a temporary folder to check what becomes of an
 * interrupted split by date, and of runs started or resumed from its dialog. A typical test plants
 * a journal with its moved files, lets checkInterruptedSplit() put a prompt into the shared
 * DialogState, then hands that prompt to the resume, keep or roll-back answer. Results are read
 * from the dialog state, the journal and sidecars on disk, the rating store, and the outcomes
 * gathered in library.finished. Roll back and the runner finish later, in the event loop, so tests
 * wait for a signal or a phase before they look at the files.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "library/maintenance/SplitPlanner.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "mainwindow/handlers/HandlerTestSupport.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/SplitRunner.hpp"
#include "mainwindow/handlers/DialogLayers.hpp"
#include "mainwindow/handlers/LibraryActions.hpp"
#include "mainwindow/handlers/SplitHandlers.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid::mainwindow {
namespace {

namespace fs = std::filesystem;
using Path = fs::path;
using Journal = SplitProgressJournal;

using test::SplitLibrary;

// `carried` stays at its default here; the roll-back test sets it by hand where the sidecar
// entries have already moved with the files.
Journal::CompletedGroup record(const std::string& base, const std::string& bucket, std::vector<std::string> files) {
    Journal::CompletedGroup g;
    g.basename = base;
    g.bucket = bucket;
    g.files = std::move(files);
    g.timestamp = Date{800000000};
    return g;
}

class SplitHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GoogleTest constructs the fixture, members included, before SetUp. The waits in the
        // tests need the application's event loop.
        test::ensureGuiApplication();
        // The temporary folder is the one source: dir/"b" is its child, dir/"a"/"deep" lies two
        // levels down.
        library.roots = {dir.path()};
    }
    // Takes away the fake cloud that a test may have set, so it does not reach the next test.
    void TearDown() override { setCloudFileStatus(nullptr); }

    // An interrupted split of `folder`: the records' files lie in the bucket.
    void interrupted(const Path& folder, const std::vector<Journal::CompletedGroup>& records, std::int64_t totalGroups = 12) {
        // Fixed name: a record passed in must carry the same bucket, or its files would not lie
        // where the journal says.
        const Path bucket = folder / "2024-05-17";
        fs::create_directories(bucket);
        for (const auto& r : records)
            for (const auto& f : r.files) test::writeBytes(bucket / f, "content of " + f);
        // The totals do not follow from the records: 12 groups and 30 files against one or two
        // records leave the split unfinished, and let tests tell header values from counted ones.
        Journal::Header h;
        h.totalGroups = totalGroups;
        h.totalFiles = 30;
        h.bucketDirectories = {"2024-05-17"};
        Journal(folder).writeDocument({h, records});
    }
    // The spy is made before the call, so that the finish cannot slip past it. The prompt must be
    // gone as soon as the call returns, before the work is done. A false result means no signal
    // within ten seconds. EXPECT is used because ASSERT macros need a function returning void.
    bool rollBack(const SplitRecoveryPrompt& prompt) {
        QSignalSpy done(&handlers, &SplitHandlers::rollBackFinished);
        handlers.rollBackInterruptedSplit(prompt);
        EXPECT_FALSE(state.splitRecovery);
        return done.wait(10000);
    }

    // Members are destroyed in reverse order: the handlers go before the library, runner and state
    // they work on, and the folder goes last.
    test::TempDir dir;
    // No test here advances this clock; the date folder test counts on a save that is still
    // pending when it answers the prompt.
    std::shared_ptr<test::ManualScheduler> clock = std::make_shared<test::ManualScheduler>();
    PhotoLibrary lib{test::manualLibraryOptions(clock)};
    SplitLibrary library;
    SplitRunner runner;
    DialogState state;
    SplitHandlers handlers{lib, library, runner, DialogContext{state, {}}};
};

TEST_F(SplitHandlersTest, TheCheckLooksInSourcesAndTheirChildrenOnly) {
    interrupted(dir / "a" / "deep", {record("x", "2024-05-17", {"x.jpg"})});
    handlers.checkInterruptedSplit();
    EXPECT_FALSE(state.splitRecovery); // two levels down

    // Two records and a total of 7 instead of the default 12 mark this journal, so the prompt's 2
    // and 7 below can have come from nowhere else.
    interrupted(dir / "b", {record("y", "2024-05-17", {"y.jpg"}), record("z", "2024-05-17", {"z.jpg"})}, 7);
    interrupted(dir / "c", {record("w", "2024-05-17", {"w.jpg"})});
    // The file name is asked of Journal, so the check finds a file where it looks for a journal
    // but cannot read it as one. It must go on to "b" rather than stop.
    test::writeBytes(dir / "a" / Journal(dir / "a").fileURL().filename(), "not a journal");
    handlers.checkInterruptedSplit();
    ASSERT_TRUE(state.splitRecovery);
    EXPECT_EQ(state.splitRecovery->folder, dir / "b"); // "a" unreadable: passed over
    EXPECT_EQ(state.splitRecovery->alreadyMovedCount, 2);
    EXPECT_EQ(state.splitRecovery->header.totalGroups, 7);
    EXPECT_EQ(dueDialog(state), DialogRow::splitRecovery);

    // Nothing new while a prompt waits or a split dialog is open.
    const auto waiting = *state.splitRecovery;
    // Keeping "b" deletes its journal and leaves "c" as the one still to offer. The open split
    // dialog is then what holds the check back; the same check offers "c" once the target is
    // reset.
    handlers.keepInterruptedSplit(waiting);
    state.splitByDateTarget = dir / "x";
    handlers.checkInterruptedSplit();
    EXPECT_FALSE(state.splitRecovery);
    state.splitByDateTarget.reset();
    handlers.checkInterruptedSplit();
    ASSERT_TRUE(state.splitRecovery);
    EXPECT_EQ(state.splitRecovery->folder, dir / "c");
}

TEST_F(SplitHandlersTest, KeepAsIsReportsTheMovedGroups) {
    interrupted(dir / "b", {record("y", "2024-05-17", {"y.jpg"}), record("z", "2024-05-17", {"z.jpg"})});
    handlers.checkInterruptedSplit();
    ASSERT_TRUE(state.splitRecovery);
    handlers.keepInterruptedSplit(*state.splitRecovery);
    EXPECT_FALSE(state.splitRecovery);
    EXPECT_FALSE(Journal(dir / "b").exists());
    EXPECT_TRUE(fs::exists(dir / "b" / "2024-05-17" / "y.jpg"));
    ASSERT_EQ(library.finished.size(), 1u);
    const auto& outcome = library.finished[0].second;
    // The 2 is the number of journal records, 12 and 30 come from the header. movedFiles stays 0
    // although two files lie in the bucket: the outcome does not count files for the earlier run.
    EXPECT_EQ(outcome.movedGroups, 2);
    EXPECT_EQ(outcome.totalGroups, 12);
    EXPECT_EQ(outcome.totalFiles, 30);
    EXPECT_EQ(outcome.movedFiles, 0);
    EXPECT_TRUE(outcome.cancelled);
}

// Keep as-is that cannot delete the journal says so, and the folder is not
// offered again at every later check of this run.
TEST_F(SplitHandlersTest, KeepAsIsThatCannotDeleteTheJournalSaysSoOnce) {
    interrupted(dir / "b", {record("y", "2024-05-17", {"y.jpg"})});
    // An immutable folder: nothing in it can be deleted, whoever asks.
    const int fd = ::open((dir / "b").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The flags are read first so that adding the immutable bit keeps the others. The comma
    // expression sets the bit, then yields the result of the second ioctl. Linux grants this only
    // with CAP_LINUX_IMMUTABLE.
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable) {
        ::close(fd);
        // GTEST_SKIP returns from the test, so the descriptor has to be closed before it.
        GTEST_SKIP() << "this file system or user cannot make a folder immutable";
    }
    handlers.checkInterruptedSplit();
    ASSERT_TRUE(state.splitRecovery);
    handlers.keepInterruptedSplit(*state.splitRecovery);
    // The flag comes off before the results are checked, since the temporary folder could not be
    // removed at the end with an immutable folder inside.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_TRUE(Journal(dir / "b").exists());
    EXPECT_TRUE(state.showApplyErrorAlert);
    EXPECT_EQ(state.applyErrorTitle, kKeepSplitErrorTitle);
    EXPECT_NE(state.applyErrorMessage.find("couldn't be deleted"), std::string::npos) << state.applyErrorMessage;
    // With the alert closed, it cannot be the reason for the silence that follows. The journal is
    // still there and within reach, so the handlers must remember that this folder was answered.
    state.showApplyErrorAlert = false;
    handlers.checkInterruptedSplit();
    EXPECT_FALSE(state.splitRecovery);
}

TEST_F(SplitHandlersTest, RollBackRestoresNamesAndEntriesOffTheMainThread) {
    const Path folder = dir / "b";
    const Path bucket = folder / "2024-05-17";
    interrupted(folder, {record("a", "2024-05-17", {"a.jpg"}), record("b", "2024-05-17", {"b.jpg"})});
    // Names taken meanwhile: "a.jpg" and "a-1.jpg".
    test::writeBytes(folder / "a.jpg", "a newcomer");
    // With both names taken, the bucket's "a.jpg" has to come back as "a-2.jpg"; "b.jpg" is free
    // and returns under its own name.
    test::writeBytes(folder / "a-1.jpg", "another newcomer");
    // The entries travelled with the files into the bucket's sidecar.
    auto doc = *Journal(folder).readDocument();
    // Marks the entries as lying in the bucket's sidecar, where roll back must fetch them, and not
    // in the split folder's own.
    for (auto& r : doc.completed) r.carried = true;
    Journal(folder).writeDocument(doc);
    test::writeSidecar(bucket, {{"a.jpg", ImageRating{ImageFlag::pick, 4}}, {"b.jpg", ImageRating{std::nullopt, 2}}},
                       {{"a.jpg", test::samplePendingEdit(0.7)}});

    // The split folder is open, with a rating not yet saved.
    lib.setCurrentFolderURL(folder);
    lib.ratingStore()->load(folder);
    // This rating exists in the store alone. Roll back writes to the sidecar of this same folder,
    // so it must neither lose the 5 stars nor let the store hide the entries that come home.
    lib.ratingStore()->setRating(5, std::string("other.jpg"));

    handlers.checkInterruptedSplit();
    ASSERT_TRUE(state.splitRecovery);
    ASSERT_TRUE(rollBack(*state.splitRecovery));
    EXPECT_FALSE(handlers.isRollingBack());
    EXPECT_EQ(lib.ratingStore()->currentDirectory(), folder);
    EXPECT_EQ(lib.ratingStore()->ratingOf(QStringLiteral("other.jpg")), 5);
    EXPECT_EQ(lib.ratingStore()->ratingOf(QStringLiteral("a-2.jpg")), 4);
    EXPECT_FALSE(state.showApplyErrorAlert);
    EXPECT_EQ(test::readFile(folder / "a-2.jpg"), "content of a.jpg");
    EXPECT_EQ(test::readFile(folder / "b.jpg"), "content of b.jpg");
    EXPECT_EQ(test::readFile(folder / "a.jpg"), "a newcomer");
    EXPECT_FALSE(Journal(folder).exists());
    EXPECT_TRUE(fs::is_directory(bucket)); // dated folders stay

    const auto home = test::readSidecar(folder);
    ASSERT_EQ(home.images.count("a-2.jpg"), 1u);
    EXPECT_EQ(home.images.at("a-2.jpg").rating, 4);
    EXPECT_EQ(home.images.at("a-2.jpg").flag, ImageFlag::pick);
    EXPECT_EQ(home.pendingEdits.count("a-2.jpg"), 1u);
    EXPECT_EQ(home.images.at("b.jpg").rating, 2);
    EXPECT_EQ(home.images.count("a.jpg"), 0u); // the newcomer takes nothing

    ASSERT_EQ(library.finished.size(), 1u);
    // Nothing counts as moved after a full roll back, while keep as-is reports the journal's
    // records; both end as cancelled.
    EXPECT_EQ(library.finished[0].second.movedGroups, 0);
    EXPECT_TRUE(library.finished[0].second.cancelled);
}

// A split two levels below the source, stopped before the moved photo's
// entries were carried; its date folder is opened. The check offers the
// split, and the photo's entries show there; a flag, stars and an edit given
// to it in the store (not yet saved) go with it whichever way out is chosen
// while the date folder is still the open one.
TEST_F(SplitHandlersTest, AChangeInAnOpenDateFolderStaysWithItsPhoto) {
    for (const bool rollingBack : {true, false}) {
        SCOPED_TRACE(rollingBack ? "roll back" : "keep as-is");
        // Each round has its own folder, "r" or "k", so the files and journal of the first cannot
        // affect the second.
        const Path folder = dir / (rollingBack ? "r" : "k") / "deep";
        const Path bucket = folder / "2024-05-17";
        interrupted(folder, {record("a", "2024-05-17", {"a.jpg"})});
        PendingEdit before = test::samplePendingEdit(0.1), after = test::samplePendingEdit(0.7);
        after.lastModified = Date::now();
        // The entries for "a.jpg" still lie in the split folder although the file is in the
        // bucket, as its record is not marked carried. "home.jpg" never moved and must come
        // through unchanged.
        test::writeSidecar(folder, {{"a.jpg", ImageRating{ImageFlag::pick, 2}}, {"home.jpg", ImageRating{std::nullopt, 1}}},
                           {{"a.jpg", before}});
        test::writeBytes(folder / "home.jpg", "a photo that stayed");

        // Being open is what brings this split within reach: two levels below the source, the
        // check would pass it by.
        library.open = bucket;
        lib.setCurrentFolderURL(bucket);
        auto* store = lib.ratingStore();
        store->load(bucket);
        handlers.checkInterruptedSplit();
        ASSERT_TRUE(state.splitRecovery);
        EXPECT_EQ(state.splitRecovery->folder, folder);
        // The store loaded the bucket before the check, so these values show that the check
        // brought the entries over and the open store took them in.
        EXPECT_EQ(store->flagOf(QStringLiteral("a.jpg")), QStringLiteral("pick"));
        EXPECT_EQ(store->ratingOf(QStringLiteral("a.jpg")), 2);
        EXPECT_EQ(store->pendingEdits().count("a.jpg"), 1u);

        // Every value differs from the one on disk: stars 2 to 4, pick to reject, exposure 0.1 to
        // 0.7. An old entry that won would show below.
        store->setRating(4, std::string("a.jpg"));
        store->toggleFlag(ImageFlag::reject, std::string("a.jpg"));
        ASSERT_TRUE(store->setPendingEdit(after, "a.jpg", false));
        ASSERT_TRUE(store->hasSaveWorkItem()); // not on disk yet

        const auto prompt = *state.splitRecovery;
        // The folder where photo and entries must end up: the bucket for keep as-is, the split
        // folder for roll back.
        Path at = bucket;
        if (rollingBack) {
            ASSERT_TRUE(rollBack(prompt));
            at = folder;
            // The date folder's store holds its sidecar again, without the photo that left.
            EXPECT_EQ(store->currentDirectory(), bucket);
            EXPECT_EQ(store->ratingOf(QStringLiteral("a.jpg")), 0);
            EXPECT_EQ(store->pendingEdits().count("a.jpg"), 0u);
        } else {
            handlers.keepInterruptedSplit(prompt);
        }
        EXPECT_FALSE(Journal(folder).exists());
        ASSERT_TRUE(fs::exists(at / "a.jpg"));
        const auto sidecar = test::readSidecar(at);
        ASSERT_EQ(sidecar.images.count("a.jpg"), 1u);
        EXPECT_EQ(sidecar.images.at("a.jpg"), (ImageRating{ImageFlag::reject, 4}));
        ASSERT_EQ(sidecar.pendingEdits.count("a.jpg"), 1u);
        EXPECT_EQ(sidecar.pendingEdits.at("a.jpg").levels.exposure, 0.7);
        // The sidecar on the other side must have let go of the photo; entries are moved, not
        // copied.
        const auto other = test::readSidecar(rollingBack ? bucket : folder);
        EXPECT_EQ(other.images.count("a.jpg"), 0u);
        EXPECT_EQ(other.pendingEdits.count("a.jpg"), 0u);
        EXPECT_EQ(test::readSidecar(folder).images.at("home.jpg"), (ImageRating{std::nullopt, 1}));
        // Lets go of this round's date folder before the next round plants its own.
        store->detach();
    }
}

TEST_F(SplitHandlersTest, RollBackFailuresNameFiveFilesAndKeepTheJournal) {
    auto cloud = std::make_shared<test::FakeCloud>();
    setCloudFileStatus(cloud);
    struct Case {
        int failures;
        const char* message;
    };
    // Up to five names are listed in full; with six failures the first five are followed by an
    // ellipsis, while the count still says 6.
    const Case cases[] = {
        {5, "Couldn't restore 5 file(s): cloud1.jpg, cloud2.jpg, cloud3.jpg, cloud4.jpg, cloud5.jpg. Try again from the "
            "recovery dialog later."},
        {6, "Couldn't restore 6 file(s): cloud1.jpg, cloud2.jpg, cloud3.jpg, cloud4.jpg, cloud5.jpg, \xE2\x80\xA6. Try "
            "again from the recovery dialog later."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        const Path folder = dir / ("f" + std::to_string(c.failures));
        std::vector<Journal::CompletedGroup> records;
        for (int i = 1; i <= c.failures; ++i) {
            const auto name = "cloud" + std::to_string(i);
            records.push_back(record(name, "2024-05-17", {name + ".jpg"}));
        }
        // Recorded after the failing files, so its return shows that roll back carries on past a
        // failure.
        records.push_back(record("fine", "2024-05-17", {"fine.jpg"}));
        interrupted(folder, records);
        state = {};
        library.finished.clear();
        // Built by hand, not by the check: the journal in "f5" outlives its failed roll back and
        // would still be found in the second round.
        const SplitRecoveryPrompt prompt{folder, Journal(folder).readDocument()->header,
                                         static_cast<std::int64_t>(records.size())};
        ASSERT_TRUE(rollBack(prompt));
        EXPECT_EQ(dueDialog(state), DialogRow::applyError);
        EXPECT_EQ(state.applyErrorTitle, "Couldn't restore files");
        EXPECT_EQ(state.applyErrorMessage, c.message);
        // The journal must stay while files remain in the bucket, or the promised second try would
        // have nothing to work from.
        EXPECT_TRUE(Journal(folder).exists());
        EXPECT_TRUE(fs::exists(folder / "fine.jpg"));
        EXPECT_EQ(library.finished.size(), 1u);
    }
}

// The one photo has already been moved, so resuming finds nothing to plan. The split then ends as
// if kept: journal deleted, one moved group reported, runner idle, and an alert in place of the
// dialog.
TEST_F(SplitHandlersTest, ResumeWithNothingLeftEndsTheSplit) {
    const Path folder = dir / "b";
    interrupted(folder, {record("y", "2024-05-17", {"y.jpg"})});
    handlers.checkInterruptedSplit();
    ASSERT_TRUE(state.splitRecovery);
    handlers.resumeInterruptedSplit(*state.splitRecovery);
    EXPECT_FALSE(state.splitRecovery);
    EXPECT_FALSE(state.splitByDateTarget);
    EXPECT_EQ(dueDialog(state), DialogRow::applyError);
    EXPECT_EQ(state.applyErrorTitle, "Couldn't resume split");
    // rfind with position 0 tests for a prefix; the size check then makes sure that a reason
    // follows it.
    EXPECT_EQ(state.applyErrorMessage.rfind("Couldn't resume split: ", 0), 0u);
    EXPECT_GT(state.applyErrorMessage.size(), std::string("Couldn't resume split: ").size());
    EXPECT_FALSE(Journal(folder).exists());
    ASSERT_EQ(library.finished.size(), 1u);
    EXPECT_EQ(library.finished[0].second.movedGroups, 1);
    EXPECT_EQ(runner.phase(), SplitRunner::Phase::idle);
}

TEST_F(SplitHandlersTest, ResumeOpensTheSplitDialogOnTheRun) {
    const Path folder = dir / "b";
    interrupted(folder, {record("y", "2024-05-17", {"y.jpg"})});
    // A photo still in the split folder gives the resumed run work to do: its date, 18 May 2024,
    // leads to the bucket "2024-05-18".
    test::writeBytes(folder / "later.jpg", test::datedJpeg("2024:05:18 09:00:00"));
    handlers.checkInterruptedSplit();
    ASSERT_TRUE(state.splitRecovery);
    handlers.resumeInterruptedSplit(*state.splitRecovery);
    EXPECT_EQ(state.splitByDateTarget, folder);
    EXPECT_EQ(dueDialog(state), DialogRow::splitByDate);
    EXPECT_FALSE(state.showApplyErrorAlert);
    ASSERT_TRUE(QTest::qWaitFor([this] { return runner.phase() == SplitRunner::Phase::finished; }, 10000));
    EXPECT_TRUE(fs::exists(folder / "2024-05-18" / "later.jpg"));
    // While the dialog shows, the check raises nothing.
    handlers.checkInterruptedSplit();
    EXPECT_FALSE(state.splitRecovery);
    // Closing the dialog takes the runner from finished back to idle; a runner left at finished
    // would fail the phase check below.
    handlers.finishSplitDialog(folder);
    EXPECT_FALSE(state.splitByDateTarget);
    EXPECT_EQ(runner.phase(), SplitRunner::Phase::idle);
    ASSERT_EQ(library.finished.size(), 1u);
    EXPECT_FALSE(library.finished[0].second.cancelled);
}

// Split by Date of a date folder of an interrupted split (not opened since):
// that split's entries come into the date folder first, so the photos moved
// on keep them.
TEST_F(SplitHandlersTest, SplittingADateFolderOfAnInterruptedSplitTakesItsEntriesAlong) {
    const Path folder = dir / "a" / "deep";
    const Path bucket = folder / "2024-05-17";
    interrupted(folder, {record("a", "2024-05-17", {"a.jpg"})});
    // Replaces the plain text that interrupted() wrote, as the planner needs a capture date to
    // place the photo.
    test::writeBytes(bucket / "a.jpg", test::datedJpeg("2024:05:17 10:00:00"));
    test::writeSidecar(folder, {{"a.jpg", ImageRating{ImageFlag::pick, 2}}}, {{"a.jpg", test::samplePendingEdit(0.1)}});
    FolderNode root;
    root.id = dir.path();
    root.isSource = true;
    lib.setSources({root});
    // By month, the photo goes from the bucket into "2024-05" inside it. Its entries start one
    // level higher, in the outer folder's sidecar, so they have two steps to make.
    handlers.startSplit(planSplit(bucket, SplitGranularity::month), bucket);
    ASSERT_TRUE(QTest::qWaitFor([this] { return runner.phase() == SplitRunner::Phase::finished; }, 10000));
    handlers.finishSplitDialog(bucket);
    ASSERT_TRUE(fs::exists(bucket / "2024-05" / "a.jpg"));
    const auto moved = test::readSidecar(bucket / "2024-05");
    ASSERT_EQ(moved.images.count("a.jpg"), 1u);
    EXPECT_EQ(moved.images.at("a.jpg"), (ImageRating{ImageFlag::pick, 2}));
    EXPECT_EQ(moved.pendingEdits.count("a.jpg"), 1u);
    EXPECT_EQ(test::readSidecar(folder).images.count("a.jpg"), 0u);
    // The outer split still waits for its answer; its photo is no longer in its date folder.
    EXPECT_TRUE(Journal(folder).exists());
}

// Both ways of closing the dialog clear its target, and with no run behind them neither may report
// an outcome to the library.
TEST_F(SplitHandlersTest, SplitDialogActions) {
    state.splitByDateTarget = dir.path();
    handlers.cancelSplitDialog();
    EXPECT_FALSE(state.splitByDateTarget);
    EXPECT_TRUE(library.finished.empty());
    // Closing without a run reports nothing.
    state.splitByDateTarget = dir.path();
    handlers.finishSplitDialog(dir.path());
    EXPECT_FALSE(state.splitByDateTarget);
    EXPECT_TRUE(library.finished.empty());
}

} // namespace
} // namespace zarid::mainwindow
