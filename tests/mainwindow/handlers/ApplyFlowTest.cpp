/*
 * Drives the flow behind the apply, collision, resume and error dialogs against a temp folder,
 * from the user's choice to the files left on disk. The flow, the batch runner and the photo
 * library are the real ones; rendering is a plain file copy, free disk space is a variable and the
 * library gets a manual scheduler. Tests act on the flow, then read the shared dialog state, the
 * runner's phase, the folder's batch record and its progress log. An interrupted run is faked by
 * writing that record and log by hand, and the check for interrupted runs must come before Resume
 * or Discard, since it raises the prompt they answer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include <atomic>
#include <regex>

#include "apply/BatchApplyRunner.hpp"
#include "apply/BatchProgressLog.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "mainwindow/handlers/ApplyFlow.hpp"
#include "mainwindow/handlers/DialogLayers.hpp"
#include "mainwindow/handlers/HandlerTestSupport.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid::mainwindow {
namespace {

namespace fs = std::filesystem;
using Path = fs::path;

// Member order matters here. The runner's callbacks read gate, renders and freeBytes, and the flow
// works on lib, runner and state, so each is declared before its user and destroyed after it. The
// temp folder comes first and so goes last.
class ApplyFlowTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureGuiApplication(); }
    void TearDown() override {
        // A test that failed early may have left the gate shut. Opening it lets the waiting
        // renderer return; otherwise the run could not end, and the wait below would time out.
        gate = true;
        EXPECT_TRUE(QTest::qWaitFor([this] { return runner.phase() != BatchApplyRunner::Phase::running &&
                                                    runner.phase() != BatchApplyRunner::Phase::cancelling; },
                                    10000));
    }

    // Runs while the fixture's members are still being initialised, for runner. The lambdas only
    // capture this here and read the members when called, so a test can change gate or freeBytes
    // after the runner exists.
    BatchApplyRunner::Options runnerOptions() {
        BatchApplyRunner::Options o;
        o.renderer = [this](const Path& source, const Path& destination, const PendingEdit&) {
            // Counted before the wait at the gate, so renders is the number of renders begun, not
            // finished.
            ++renders;
            while (!gate) QThread::msleep(1);
            // The error code overload keeps a failed copy from throwing out of the callback; the
            // runner gets false instead.
            std::error_code ec;
            fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
            return !ec;
        };
        o.availableBytes = [this](const Path&) -> std::optional<std::int64_t> { return freeBytes; };
        o.invalidateThumbnail = [](const Path&) {};
        // 16 GiB. The cast comes before the shift because 16 << 30 does not fit in a 32-bit int.
        o.installedMemory = std::uint64_t(16) << 30;
        o.probeResponsiveness = false;
        return o;
    }

    // Opens the temp folder with photos, each with a pending edit.
    void openWithEdits(const std::vector<std::string>& names) {
        // The folder is opened and its sidecar loaded before the edits are set, so the edits land
        // in this folder's store. Edits are keyed by bare file name, not by path. An empty list
        // gives an open folder with nothing pending.
        lib.setCurrentFolderURL(dir.path());
        lib.ratingStore()->load(dir.path());
        PendingEditMap edits;
        std::vector<Path> urls;
        for (const auto& n : names) {
            test::writeFile(dir / n, "jpeg bytes");
            urls.push_back(dir / n);
            edits[n] = test::samplePendingEdit();
        }
        lib.setImageURLs(urls);
        lib.ratingStore()->setPendingEdits(edits);
    }
    // Leaves the record a run would leave if it stopped halfway. It is flushed at once because
    // checks made from another folder read it from the sidecar on disk. The total is free to
    // differ from the number of photos in the folder.
    void recordBatch(ApplyMode mode, std::int64_t total) {
        lib.ratingStore()->setBatchInProgress(BatchState{Date::now(), mode, total, dir.path()});
        lib.ratingStore()->flush();
    }
    // Adds one tried photo to the progress log, with an error text only on failure. It gives no
    // file stamps and no time of the written edit; a test that needs those appends its own entry.
    void logEntry(const std::string& name, bool success) {
        BatchProgressLog(dir.path()).append({name, success, Date::now(), success ? std::nullopt : std::optional<std::string>("failed")});
    }
    // Keeps the event loop running while it waits. A run that was refused or never started gives
    // false after 10 seconds, and a phase already finished from before gives true at once, so
    // start the run first.
    bool waitForFinish() {
        return QTest::qWaitFor([this] { return runner.phase() == BatchApplyRunner::Phase::finished; }, 10000);
    }

    test::TempDir dir;
    std::shared_ptr<test::ManualScheduler> clock = std::make_shared<test::ManualScheduler>();
    PhotoLibrary lib{test::manualLibraryOptions(clock)};
    // Atomic because renders happen off the test's thread: with the gate shut, startApply still
    // returns and the test goes on while a render waits.
    std::atomic<bool> gate{true};
    std::atomic<int> renders{0};
    // 1 TiB, far more than these few-byte photos need, so the disk space check passes unless a
    // test lowers it.
    std::optional<std::int64_t> freeBytes = std::int64_t(1) << 40;
    BatchApplyRunner runner{runnerOptions()};
    DialogState state;
    ApplyFlow flow{lib, runner, DialogContext{state, {}}};
};

// The search starts at 2 and takes the lowest name not on disk, beside the given folder. After 99
// it stops counting and uses eight hex digits.
TEST_F(ApplyFlowTest, NextNumberedFolder) {
    const Path edited = dir / "edited";
    fs::create_directories(edited);
    EXPECT_EQ(ApplyFlow::nextNumberedFolder(edited), dir / "edited (2)");
    fs::create_directories(dir / "edited (3)");
    EXPECT_EQ(ApplyFlow::nextNumberedFolder(edited), dir / "edited (2)"); // the gap first
    test::writeFile(dir / "edited (2)", "a plain file counts");
    // 2 is now a file and 3 a folder, so 4 is the lowest free number.
    EXPECT_EQ(ApplyFlow::nextNumberedFolder(edited), dir / "edited (4)");
    // Always built on "edited", whatever the folder is called.
    EXPECT_EQ(ApplyFlow::nextNumberedFolder(dir / "Export"), dir / "edited (4)");
    // With the plain file at 2 this takes every number from 2 to 99. Number 3 exists already,
    // which create_directories accepts.
    for (int n = 3; n <= 99; ++n) fs::create_directories(dir / ("edited (" + std::to_string(n) + ")"));
    const auto last = ApplyFlow::nextNumberedFolder(edited).filename().string();
    EXPECT_TRUE(std::regex_match(last, std::regex(R"(edited \([0-9A-F]{8}\))"))) << last;
    EXPECT_FALSE(fs::exists(dir / last));
}

// Trip is never created: the path is built from the open folder's name alone, without looking at
// the disk.
TEST_F(ApplyFlowTest, TheExportFolderIsEditedInTheOpenFolderOrHome) {
    EXPECT_EQ(flow.editedFolderURL(), Path(QDir::homePath().toStdString()) / "edited");
    lib.setCurrentFolderURL(dir / "Trip");
    EXPECT_EQ(flow.editedFolderURL(), dir / "Trip" / "edited");
}

// Walks the path from the apply dialog to either a start or the collision question. Only an export
// whose target path already exists asks, and a plain file there counts as much as a folder.
TEST_F(ApplyFlowTest, RequestsStartAtOnceOrAskAboutTheExistingFolder) {
    struct Case {
        const char* name;
        bool plainFileNamedEdited;
        bool folderNamedEdited;
        ApplyMode mode;
        bool collision;
    };
    const Case cases[] = {
        {"overwrite never asks", true, false, ApplyMode::overwrite(), false},
        {"export into a new folder", false, false, ApplyMode::exportTo(dir / "edited"), false},
        {"export into an existing folder", false, true, ApplyMode::exportTo(dir / "edited"), true},
        {"a plain file named edited", true, false, ApplyMode::exportTo(dir / "edited"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file or folder the previous row left under this name; the two kinds cannot
        // replace each other in place.
        fs::remove_all(dir / "edited");
        if (c.plainFileNamedEdited) test::writeFile(dir / "edited", "x");
        if (c.folderNamedEdited) fs::create_directories(dir / "edited");
        // Assigned in place, since the flow keeps working on this same object.
        state = {};
        lib.ratingStore()->setPendingEdits({}); // nothing to apply: a start does nothing visible
        lib.setCurrentFolderURL(dir.path());
        flow.showApplyDialog();
        EXPECT_EQ(dueDialog(state), DialogRow::applyEdits);
        EXPECT_EQ(flow.applyDialogContent().exportFolderName, "edited");
        EXPECT_EQ(flow.applyDialogContent().exportTargetFolder, dir / "edited");
        EXPECT_FALSE(flow.collisionDialogContent());
        flow.applyDialogChose(c.mode);
        EXPECT_FALSE(state.showApplyAlert);
        EXPECT_EQ(state.showCollisionAlert, c.collision);
        EXPECT_EQ(dueDialog(state), c.collision ? DialogRow::folderCollision : DialogRow::none);
        // The chosen mode is parked only while the collision question is open; a direct start
        // leaves nothing pending.
        EXPECT_EQ(state.pendingApplyMode.has_value(), c.collision);
        if (c.collision) {
            const auto offer = flow.collisionDialogContent();
            ASSERT_TRUE(offer);
            EXPECT_EQ(offer->existingFolder, dir / "edited");
            // Only "edited" itself exists in the temp folder, so the first number tried, 2, is
            // free.
            EXPECT_EQ(offer->nextNumberedFolder, dir / "edited (2)");
            flow.cancelCollision();
            EXPECT_FALSE(state.pendingApplyMode.has_value());
            EXPECT_EQ(dueDialog(state), DialogRow::none);
        }
        EXPECT_FALSE(state.showApplyErrorAlert);
    }
}

TEST_F(ApplyFlowTest, StartFailures) {
    // No folder open, after the collision dialog when home has "edited".
    flow.startApply(ApplyMode::overwrite());
    EXPECT_EQ(dueDialog(state), DialogRow::applyError);
    EXPECT_EQ(state.applyErrorTitle, "Couldn't start Apply");
    EXPECT_EQ(state.applyErrorMessage, "No folder open.");
    flow.dismissError();
    EXPECT_FALSE(state.showApplyErrorAlert);
    EXPECT_EQ(state.applyErrorMessage, "");

    // No pending edits: nothing at all.
    lib.setCurrentFolderURL(dir.path());
    lib.ratingStore()->load(dir.path());
    flow.startApply(ApplyMode::overwrite());
    // Compared as a whole, so no dialog, text or pending mode may be left behind by a start with
    // nothing to do.
    EXPECT_EQ(state, DialogState{});
    EXPECT_EQ(renders, 0);

    // The runner refuses: its text, and the pending mode is dropped.
    openWithEdits({"a.jpg"});
    EXPECT_EQ(flow.applyDialogContent().pendingCount, 1);
    // One byte free, so whatever size the runner estimates for the export does not fit.
    freeBytes = 1;
    fs::create_directories(dir / "edited");
    flow.requestApply(ApplyMode::exportTo(dir / "edited"));
    ASSERT_TRUE(state.pendingApplyMode);
    // Choosing the existing folder answers the collision and goes straight on to the start, which
    // is where the runner refuses.
    flow.collisionChose(dir / "edited");
    EXPECT_TRUE(state.showApplyErrorAlert);
    // rfind with position 0 tests for a prefix. The rest of the message holds an estimated size,
    // which is not pinned here.
    EXPECT_EQ(state.applyErrorMessage.rfind("Not enough disk space. Need ~", 0), 0u) << state.applyErrorMessage;
    EXPECT_FALSE(state.pendingApplyMode.has_value());
    // A refused start must leave no record, or the folder would later offer to resume a run that
    // never began.
    EXPECT_FALSE(lib.ratingStore()->batchInProgress().has_value());
}

TEST_F(ApplyFlowTest, ResumePromptCountsThePhotosTried) {
    openWithEdits({"a.jpg"});
    flow.checkInterruptedBatch(dir.path());
    EXPECT_FALSE(state.showResumeAlert); // no record

    // 12 comes from the record alone, as the folder holds one photo. With no log yet, the count
    // starts at 0.
    recordBatch(ApplyMode::overwrite(), 12);
    flow.checkInterruptedBatch(dir.path());
    ASSERT_TRUE(state.resumeBatchSummary);
    EXPECT_EQ(resumeApplyAlert(*state.resumeBatchSummary).message.rfind("0 of 12 images were applied. ", 0), 0u);

    // Three written and two failed make the 5 expected below. Apart from a.jpg these photos do not
    // exist on disk: the count comes from the log, not from the files.
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) logEntry(n, true);
    for (const char* n : {"d.jpg", "e.jpg"}) logEntry(n, false);
    flow.checkInterruptedBatch(dir.path());
    EXPECT_EQ(dueDialog(state), DialogRow::resumeApply);
    // Failures count too: the run is through with them.
    EXPECT_EQ(resumeApplyAlert(*state.resumeBatchSummary).message.rfind("5 of 12 images were applied. ", 0), 0u);

    // Ignore changes nothing on disk; the next check asks again alike.
    const auto before = test::readFile(dir / ".zarid-metadata.json");
    flow.ignoreInterruptedBatch();
    EXPECT_EQ(dueDialog(state), DialogRow::none);
    EXPECT_EQ(test::readFile(dir / ".zarid-metadata.json"), before);
    EXPECT_TRUE(fs::exists(dir / BatchProgressLog::kFileName));
    flow.checkInterruptedBatch(dir.path());
    EXPECT_EQ(state.resumeBatchSummary->alreadyDone, 5);
    EXPECT_EQ(state.resumeBatchSummary->totalImages, 12);
}

// The prompt's count is where the bar starts once the run resumes: written
// and failed photos alike.
TEST_F(ApplyFlowTest, ThePromptAndTheBarAfterResumeCountAlike) {
    openWithEdits({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    recordBatch(ApplyMode::overwrite(), 4);
    logEntry("a.jpg", true);
    logEntry("b.jpg", false);
    flow.checkInterruptedBatch(dir.path());
    ASSERT_TRUE(state.resumeBatchSummary);
    const auto promised = state.resumeBatchSummary->alreadyDone;
    EXPECT_EQ(resumeApplyAlert(*state.resumeBatchSummary).message.rfind("2 of 4 images were applied. ", 0), 0u);
    // Shut before resuming, so no render can finish and push completed past 2 before it is
    // compared.
    gate = false;
    flow.resumeInterruptedBatch();
    ASSERT_EQ(runner.phase(), BatchApplyRunner::Phase::running);
    // The total is that of the whole run, the two logged photos included, not just what is left to
    // do.
    EXPECT_EQ(runner.total(), 4);
    EXPECT_EQ(runner.completed(), promised);
    gate = true;
    ASSERT_TRUE(waitForFinish());
}

TEST_F(ApplyFlowTest, NoPromptWhileARunIsGoingOnInTheFolder) {
    openWithEdits({"a.jpg", "b.jpg"});
    // Without the shut gate this short run could be over before the checks below look at it.
    gate = false;
    flow.startApply(ApplyMode::overwrite());
    ASSERT_EQ(runner.phase(), BatchApplyRunner::Phase::running);
    // A live run keeps the same kind of record as an interrupted one, so the record alone cannot
    // tell them apart; the prompt must also depend on what the runner is doing.
    ASSERT_TRUE(lib.ratingStore()->batchInProgress());
    flow.checkInterruptedBatch(dir.path());
    EXPECT_FALSE(state.showResumeAlert);
    EXPECT_FALSE(state.resumeBatchSummary);
    // Discard does not pull the log from under the run either.
    flow.discardInterruptedBatch(dir.path());
    EXPECT_TRUE(lib.ratingStore()->batchInProgress());
    gate = true;
    ASSERT_TRUE(waitForFinish());
    EXPECT_FALSE(lib.ratingStore()->batchInProgress());
    flow.checkInterruptedBatch(dir.path());
    EXPECT_FALSE(state.showResumeAlert);
}

TEST_F(ApplyFlowTest, DiscardClearsWrittenEditsOnlyAfterAnOverwrite) {
    struct Case {
        const char* name;
        ApplyMode mode;
        std::set<std::string> pendingAfter;
    };
    const Case cases[] = {
        {"overwrite: the written photo's edit goes", ApplyMode::overwrite(), {"b.jpg", "c.jpg"}},
        {"export: every edit stays", ApplyMode::exportTo(dir / "edited"), {"a.jpg", "b.jpg", "c.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries are appended, so the log must not carry over from one row to the next.
        fs::remove(dir / BatchProgressLog::kFileName);
        state = {};
        openWithEdits({"a.jpg", "b.jpg", "c.jpg"});
        recordBatch(c.mode, 3);
        logEntry("a.jpg", true);
        logEntry("b.jpg", false);
        flow.checkInterruptedBatch(dir.path());
        ASSERT_EQ(dueDialog(state), DialogRow::resumeApply);
        flow.discardPromptChosen();
        EXPECT_EQ(dueDialog(state), DialogRow::none);
        EXPECT_FALSE(state.resumeBatchSummary);
        EXPECT_FALSE(fs::exists(dir / BatchProgressLog::kFileName));
        EXPECT_FALSE(lib.ratingStore()->batchInProgress());
        // No save may still be waiting: Discard has to reach the disk itself rather than rely on a
        // later scheduled save.
        EXPECT_FALSE(lib.ratingStore()->hasSaveWorkItem());
        std::set<std::string> pending;
        for (const auto& [name, edit] : lib.ratingStore()->pendingEdits()) pending.insert(name);
        EXPECT_EQ(pending, c.pendingAfter);
        // On disk too: a reload sees the same.
        fs::create_directories(dir / "elsewhere");
        // Loading another folder in between replaces what the store holds, so the next load has to
        // bring this folder's data back.
        lib.ratingStore()->load(dir / "elsewhere");
        lib.ratingStore()->load(dir.path());
        EXPECT_EQ(lib.ratingStore()->pendingEdits().size(), c.pendingAfter.size());
        EXPECT_FALSE(lib.ratingStore()->batchInProgress());
        flow.checkInterruptedBatch(dir.path());
        EXPECT_FALSE(state.showResumeAlert);
    }
}

TEST_F(ApplyFlowTest, ResumeWithNothingPendingLeavesTheRecordForNextTime) {
    openWithEdits({});
    recordBatch(ApplyMode::overwrite(), 3);
    flow.checkInterruptedBatch(dir.path());
    flow.resumeInterruptedBatch();
    EXPECT_EQ(dueDialog(state), DialogRow::none);
    EXPECT_EQ(renders, 0);
    // Resume had nothing to apply, yet the record must survive it, or the next check could not
    // offer the run again.
    EXPECT_TRUE(lib.ratingStore()->batchInProgress());
    flow.checkInterruptedBatch(dir.path());
    EXPECT_EQ(dueDialog(state), DialogRow::resumeApply);
}

TEST_F(ApplyFlowTest, ResumeOfAnExportWritesIntoTheRecordedFolderWithoutAsking) {
    openWithEdits({"a.jpg", "b.jpg"});
    // The target exists already, which would raise the collision question for a new export. A
    // resumed run goes on in its own folder, so it must not ask.
    fs::create_directories(dir / "edited (2)");
    recordBatch(ApplyMode::exportTo(dir / "edited (2)"), 2);
    // Logged as written though no such file is in the export folder: the log decides what is
    // skipped, not the output on disk.
    logEntry("a.jpg", true);
    flow.checkInterruptedBatch(dir.path());
    flow.resumeInterruptedBatch();
    EXPECT_FALSE(state.showResumeAlert);
    EXPECT_FALSE(state.showCollisionAlert);
    ASSERT_TRUE(waitForFinish());
    EXPECT_TRUE(fs::exists(dir / "edited (2)" / "b.jpg"));
    EXPECT_FALSE(fs::exists(dir / "edited (2)" / "a.jpg")); // logged: skipped
    EXPECT_EQ(renders, 1);
}

// A waiting export whose folder was renamed or moved while another folder
// was open: its record names the old place, and the export folder inside
// it moved along. Resume writes there, not a refusal.
TEST_F(ApplyFlowTest, AWaitingExportFollowsItsFolderMovedWhileClosed) {
    // Both the parent and the folder's own name change, from A to Moved/B, so the recorded path is
    // of no use after the move.
    const Path was = dir / "A", other = dir / "Other", now = dir / "Moved" / "B";
    fs::create_directories(was / "edited");
    fs::create_directories(other);
    // The rename below needs the new parent to exist.
    fs::create_directories(now.parent_path());
    lib.setCurrentFolderURL(was);
    lib.ratingStore()->load(was);
    PendingEditMap edits;
    for (const char* n : {"a.jpg", "b.jpg"}) {
        test::writeFile(was / n, "jpeg bytes");
        edits[n] = test::samplePendingEdit();
    }
    lib.ratingStore()->setPendingEdits(edits);
    lib.ratingStore()->setBatchInProgress(BatchState{Date::now(), ApplyMode::exportTo(was / "edited"), 2, was});
    lib.ratingStore()->flush();
    BatchProgressLog(was).append({"a.jpg", true, Date::now(), std::nullopt});
    // Differs from the source's bytes, so a second export of a.jpg would show up as changed
    // content at the end.
    test::writeFile(was / "edited" / "a.jpg", "exported");

    // Another folder is open during the rename, so the library is not working on A when it moves.
    lib.setCurrentFolderURL(other);
    lib.ratingStore()->load(other);
    fs::rename(was, now);
    // From elsewhere it holds still under its new name.
    EXPECT_TRUE(flow.hold(now));

    lib.setCurrentFolderURL(now);
    lib.ratingStore()->load(now);
    flow.checkInterruptedBatch(now);
    ASSERT_EQ(dueDialog(state), DialogRow::resumeApply);
    // The recorded target A/edited has become Moved/B/edited: its place inside the photo folder is
    // kept and the folder's new path put in front.
    EXPECT_EQ(state.resumeBatchSummary->mode, ApplyMode::exportTo(now / "edited"));
    flow.resumeInterruptedBatch();
    EXPECT_FALSE(state.showApplyErrorAlert) << state.applyErrorMessage;
    ASSERT_TRUE(waitForFinish());
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(fs::exists(now / "edited" / "b.jpg"));
    EXPECT_EQ(test::readFile(now / "edited" / "a.jpg"), "exported");
    EXPECT_FALSE(lib.ratingStore()->batchInProgress());
    EXPECT_FALSE(fs::exists(now / BatchProgressLog::kFileName));
}

// The prompt belongs to the folder whose sidecar records the run: another
// folder opened meanwhile is never applied in that run's mode, and its
// originals stay as they are.
TEST_F(ApplyFlowTest, APromptActsOnlyOnTheFolderItWasRaisedFor) {
    struct {
        Path path;
    } other{dir / "B"};
    fs::create_directories(other.path);
    openWithEdits({"a.jpg", "b.jpg"});
    recordBatch(ApplyMode::overwrite(), 120);
    logEntry("a.jpg", true);
    lib.ratingStore()->flush();
    flow.checkInterruptedBatch(dir.path());
    ASSERT_EQ(dueDialog(state), DialogRow::resumeApply);

    // B is opened (its own edits) while A's prompt shows; then Resume.
    test::writeFile(other.path / "x.jpg", "original of B");
    // Opened directly on the library, without folderClosing, so A's prompt is still up when Resume
    // is chosen.
    lib.setCurrentFolderURL(other.path);
    lib.ratingStore()->load(other.path);
    lib.ratingStore()->setPendingEdit(test::samplePendingEdit(), "x.jpg", true);
    flow.resumeInterruptedBatch();
    // B has a pending edit of its own, so an apply that took the open folder instead of the
    // prompt's would have rendered x.jpg.
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(test::readFile(other.path / "x.jpg"), "original of B");
    EXPECT_FALSE(lib.ratingStore()->batchInProgress());
    // B's own check reads B's sidecar: no prompt.
    flow.checkInterruptedBatch(other.path);
    EXPECT_EQ(dueDialog(state), DialogRow::none);
    // A's check from B reads A's sidecar on disk, and Discard from there does nothing.
    flow.checkInterruptedBatch(dir.path());
    ASSERT_EQ(dueDialog(state), DialogRow::resumeApply);
    flow.discardPromptChosen();
    EXPECT_TRUE(fs::exists(dir / BatchProgressLog::kFileName));
    // Leaving A drops its prompt.
    flow.checkInterruptedBatch(dir.path());
    flow.folderClosing(dir.path());
    EXPECT_EQ(dueDialog(state), DialogRow::none);
}

// An overwrite run was interrupted after writing a.jpg; the user applies
// again into an export folder instead. a.jpg's original already holds its
// edit: it is not exported with the edit again, and no later overwrite
// writes it a second time.
TEST_F(ApplyFlowTest, AnotherModeAfterAnInterruptedOverwriteSettlesItFirst) {
    openWithEdits({"a.jpg", "b.jpg"});
    recordBatch(ApplyMode::overwrite(), 2);
    logEntry("a.jpg", true);
    // Stands for the result the interrupted run wrote, so the last check can tell whether the
    // original was touched again.
    test::writeFile(dir / "a.jpg", "edited once");
    gate = false;
    flow.startApply(ApplyMode::exportTo(dir / "edited"));
    // Were the export to stop here too, its record (an export) would leave
    // a.jpg's edit pending for the next overwrite: it is settled already.
    ASSERT_EQ(runner.phase(), BatchApplyRunner::Phase::running);
    // The first render is still held at the gate, so the old run was settled as part of the start,
    // not when the export ended.
    EXPECT_FALSE(lib.ratingStore()->pendingEdits().count("a.jpg"));
    EXPECT_TRUE(lib.ratingStore()->batchInProgress()->mode.isExport());
    gate = true;
    ASSERT_TRUE(waitForFinish());
    // Only b.jpg is rendered; a.jpg lost its pending edit when the old run was settled.
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(fs::exists(dir / "edited" / "a.jpg"));
    EXPECT_TRUE(fs::exists(dir / "edited" / "b.jpg"));
    EXPECT_FALSE(lib.ratingStore()->pendingEdits().count("a.jpg"));
    EXPECT_FALSE(lib.ratingStore()->batchInProgress());
    EXPECT_EQ(test::readFile(dir / "a.jpg"), "edited once");
}

// A photo written by the interrupted run whose edit was changed since: Discard
// and an apply in the other mode settle the run without dropping that edit.
TEST_F(ApplyFlowTest, SettlingAnInterruptedOverwriteKeepsAnEditChangedAfterTheWrite) {
    for (const bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "Discard" : "an export started");
        // Both passes share one temp folder, so the output and the render count start over each
        // time. The photos are rewritten by openWithEdits.
        fs::remove_all(dir / "edited");
        renders = 0;
        openWithEdits({"a.jpg", "b.jpg"});
        recordBatch(ApplyMode::overwrite(), 2);
        test::writeFile(dir / "a.jpg", "edited once");
        // Taken after the last write to a.jpg, so the stamp in the log matches the file as it is
        // now.
        const auto file = fileStamp(dir / "a.jpg");
        ASSERT_TRUE(file);
        const Date written = lib.ratingStore()->pendingEdits().at("a.jpg").lastModified;
        // Besides the file stamps, the entry records when the written edit was last changed. That
        // is what sets it apart from a newer edit under the same file name.
        BatchProgressLog(dir.path()).append({"a.jpg", true, Date::now(), std::nullopt, file, file, written});
        PendingEdit newer = test::samplePendingEdit();
        // Later than the edit the log says was written, so this one is not yet in the file and
        // must not be dropped.
        newer.lastModified = written + 60;
        lib.ratingStore()->setPendingEdit(newer, "a.jpg", false);

        if (discard) {
            flow.checkInterruptedBatch(dir.path());
            flow.discardPromptChosen();
        } else {
            flow.startApply(ApplyMode::exportTo(dir / "edited"));
            ASSERT_TRUE(waitForFinish());
        }
        EXPECT_FALSE(fs::exists(dir / BatchProgressLog::kFileName));
        EXPECT_EQ(test::readFile(dir / "a.jpg"), "edited once");
        if (discard) {
            // Neither edit was written: both stay.
            ASSERT_TRUE(lib.ratingStore()->pendingEdits().count("a.jpg"));
            EXPECT_EQ(lib.ratingStore()->pendingEdits().at("a.jpg").lastModified, newer.lastModified);
            EXPECT_TRUE(lib.ratingStore()->pendingEdits().count("b.jpg"));
        } else {
            // The newer edit was exported, as b's was.
            EXPECT_EQ(renders, 2);
            EXPECT_TRUE(fs::exists(dir / "edited" / "a.jpg"));
            EXPECT_TRUE(lib.ratingStore()->pendingEdits().empty());
        }
    }
}

// Photos of a folder whose apply waits for an answer or runs are not moved,
// copied or split: the alert says what to finish first.
TEST_F(ApplyFlowTest, AFolderWhoseApplyRunsOrWaitsHoldsStill) {
    openWithEdits({"a.jpg", "b.jpg"});
    EXPECT_FALSE(flow.refuseWhenHeld(dir.path()));
    EXPECT_EQ(dueDialog(state), DialogRow::none);

    recordBatch(ApplyMode::overwrite(), 2);
    ASSERT_TRUE(flow.refuseWhenHeld(dir.path()));
    EXPECT_EQ(state.applyErrorTitle, "Finish the Apply First");
    EXPECT_NE(state.applyErrorMessage.find("interrupted apply waits"), std::string::npos);
    flow.dismissError();
    // Closed folders are read from their sidecar.
    fs::create_directories(dir / "elsewhere");
    // The record was flushed when it was made, so it can be found although this folder is no
    // longer the open one.
    lib.setCurrentFolderURL(dir / "elsewhere");
    lib.ratingStore()->load(dir / "elsewhere");
    EXPECT_TRUE(flow.hold(dir.path()));
    EXPECT_FALSE(flow.hold(dir / "elsewhere"));

    lib.setCurrentFolderURL(dir.path());
    lib.ratingStore()->load(dir.path());
    // The check raises the prompt that Discard answers, and clearing the record releases the
    // folder.
    flow.checkInterruptedBatch(dir.path());
    flow.discardPromptChosen();
    EXPECT_FALSE(flow.hold(dir.path()));
    gate = false;
    flow.startApply(ApplyMode::overwrite());
    ASSERT_EQ(runner.phase(), BatchApplyRunner::Phase::running);
    ASSERT_TRUE(flow.hold(dir.path()));
    // A running apply gives a different message from a waiting one, because the user has to wait
    // rather than choose Resume or Discard.
    EXPECT_NE(flow.hold(dir.path())->message.find("being applied"), std::string::npos);
    gate = true;
    ASSERT_TRUE(waitForFinish());
    EXPECT_FALSE(flow.hold(dir.path()));
}

// Inside the folder whose interrupted apply waits, the refusal's alert brings
// its prompt back (opening the folder again does nothing there); from
// elsewhere it names the folder to open. Photos moved into it are told
// apart from photos taken out.
TEST_F(ApplyFlowTest, TheRefusalInAWaitingFolderLeadsToItsPrompt) {
    openWithEdits({"a.jpg"});
    recordBatch(ApplyMode::overwrite(), 1);
    flow.checkInterruptedBatch(dir.path());
    // Ignore closes the prompt but keeps the record, so the folder stays held with no dialog
    // showing.
    flow.ignoreInterruptedBatch();
    const std::string name = "\u201C" + dir.path().filename().string() + "\u201D";

    ASSERT_TRUE(flow.refuseWhenHeld(dir.path()));
    EXPECT_EQ(state.applyErrorMessage, "Photos in " + name +
                                           " can\u2019t be moved or split while its interrupted apply waits. Choose "
                                           "Resume or Discard first.");
    // A held folder in the state is what gives the alert its second button, the one that leads
    // back to the prompt.
    const AlertContent alert =
        applyErrorAlert(state.applyErrorTitle, state.applyErrorMessage, state.heldApplyFolder.has_value());
    EXPECT_EQ(alert.title, "Finish the Apply First");
    EXPECT_EQ(alert.buttons, (std::vector<AlertButton>{
                                 {"Resume or Discard\u2026", AlertButton::Style::primary, AlertButton::Shortcut::defaultAction},
                                 {"Cancel", AlertButton::Style::secondary, AlertButton::Shortcut::cancelAction}}));
    // Swaps the alert for the resume prompt; both flags are checked, as two dialogs must not be
    // due at once.
    flow.promptHeldApply();
    EXPECT_EQ(dueDialog(state), DialogRow::resumeApply);
    EXPECT_EQ(state.resumeBatchSummary->folder, dir.path());
    EXPECT_FALSE(state.showApplyErrorAlert);
    flow.ignoreInterruptedBatch();

    // Another refusal afterwards is a plain alert again.
    state.raiseError("Couldn't create folder", "Already exists.");
    // Cleared by the new error, or its alert would also offer to resume an apply it has nothing to
    // do with.
    EXPECT_FALSE(state.heldApplyFolder);

    // From another folder: open it first; photos arriving are named so.
    fs::create_directories(dir / "elsewhere");
    lib.setCurrentFolderURL(dir / "elsewhere");
    lib.ratingStore()->load(dir / "elsewhere");
    // The side changes only the wording: photos arriving are "moved or copied into", while the
    // default speaks of photos being "moved or split".
    const auto into = flow.hold(dir.path(), FolderApply::HoldSide::into);
    ASSERT_TRUE(into);
    EXPECT_EQ(into->message, "Photos can\u2019t be moved or copied into " + name +
                                 " while its interrupted apply waits. Open " + name + " and choose Resume or Discard first.");
    flow.refusedWhileHeld(dir.path(), into->title, into->message);
    // The held folder is not the open one, so its prompt cannot be shown from here. The alert
    // keeps a single button and its text names the folder to open.
    EXPECT_FALSE(state.heldApplyFolder);
    EXPECT_EQ(applyErrorAlert(state.applyErrorTitle, state.applyErrorMessage, false).buttons.size(), 1u);
}

} // namespace
} // namespace zarid::mainwindow
