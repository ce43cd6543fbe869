// Carrying out a split plan without the runner around it: refusals, folder
// creation, the record-then-move of groups with one suffix per group,
// roll-back of a failed group, the journal's fate and the entries' carrying.
#include "library/maintenance/SplitExecution.hpp"
#include "library/maintenance/SplitPlanner.hpp"
#include "library/maintenance/SplitRecovery.hpp"

#include <gtest/gtest.h>

#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using Journal = SplitProgressJournal;
using test::datedJpeg;
using test::namesIn;
using test::writeBytes;

// Exactly one member is set after runToEnd: startupFailure if a step before the first move
// refused, otherwise outcome. Failures of single groups do not count as startup failures; they are
// listed inside the outcome.
struct Run {
    std::optional<SplitRunFailure> startupFailure;
    std::optional<SplitOutcome> outcome;
};

// Steps A to E; `beforeGroup` runs before each group is moved.
Run runToEnd(SplitExecution& e, const std::function<void(std::size_t)>& beforeGroup = {}) {
    Run r;
    // The assignment inside the condition stores the failure and tests it at once. This check
    // comes first so that a refusal leaves the folder as it was.
    if ((r.startupFailure = e.checkExistingJournal())) return r;
    // All bucket folders are prepared before the journal is started, so a folder that cannot be
    // made leaves no journal behind.
    for (std::size_t b = 0; b < e.plan().buckets.size(); ++b)
        if ((r.startupFailure = e.prepareBucket(b))) return r;
    if ((r.startupFailure = e.startJournal())) return r;
    // g counts groups from 0 in the order they are taken, failed ones included; the hooks in the
    // tests below rely on that to pick their moment.
    for (std::size_t g = 0; e.hasNextGroup(); ++g) {
        if (beforeGroup) beforeGroup(g);
        e.moveNextGroup();
    }
    // Each call does one piece of the finalizing and returns true while there is more to do, so
    // the loop needs no body.
    while (e.finalizeStep()) {
    }
    r.outcome = e.outcome(false);
    return r;
}

// Only the second member carries the star count; the first stays empty, so whole ratings can be
// compared with ==.
ImageRating stars(int n) { return ImageRating{std::nullopt, n}; }

class SplitExecutionTest : public ::testing::Test {
protected:
    // The default date puts a file in the bucket 2024-05-17 when splitting by day, so tests that
    // give no date get a single bucket.
    fs::path jpeg(const std::string& name, const char* date = "2024:05:17 10:00:00") {
        writeBytes(dir / name, datedJpeg(date, {}, name));
        return dir / name;
    }
    void raw(const std::string& name) { writeBytes(dir / name, "raw " + name); }
    // Call this after the photos are written, since the plan is made from what the folder holds at
    // that moment.
    SplitPlan plan(SplitGranularity g = SplitGranularity::day) { return planSplit(dir.path(), g); }
    // Reads the journal from disk on each call, so a hook sees what has really been written at
    // that point of the run.
    std::optional<Journal::Document> journal() { return Journal(dir.path()).readDocument(); }

    test::TempDir dir;
};

TEST_F(SplitExecutionTest, AnInterruptedSplitsJournalRefusesANewSplit) {
    jpeg("a.jpg");
    // A default header with no records is enough: the mere presence of an earlier journal has to
    // stop a new split.
    const std::string bytes = encodeSplitJournal({Journal::Header{}, {}});
    test::writeFile(dir / ".zarid-split-progress.json", bytes);
    SplitExecution e(plan(), false);
    const auto run = runToEnd(e);
    ASSERT_TRUE(run.startupFailure);
    EXPECT_EQ(run.startupFailure->kind(), SplitRunFailure::Kind::existingJournalRefused);
    EXPECT_EQ(std::string(run.startupFailure->what()),
              "An interrupted split was found in " + dir.path().filename().string() +
                  ". Resolve it before starting a new one.");
    // The refusal must neither rewrite the old journal, which a recovery still needs, nor get as
    // far as creating a bucket folder.
    EXPECT_EQ(test::readFile(dir / ".zarid-split-progress.json"), bytes);
    EXPECT_FALSE(fs::exists(dir / "2024-05-17"));
}

TEST_F(SplitExecutionTest, AFileNamedLikeANewBucketStopsBeforeAnyMove) {
    jpeg("a.jpg", "2023:01:01 00:00:00");
    jpeg("b.jpg", "2024:01:01 00:00:00");
    // The plan is made before the file "2024" appears, so the clash is first met when that bucket
    // is prepared, after 2023 has been made.
    const auto p = plan(SplitGranularity::year);
    writeBytes(dir / "2024", "in the way");
    SplitExecution e(p, false);
    const auto run = runToEnd(e);
    ASSERT_TRUE(run.startupFailure);
    EXPECT_STREQ(run.startupFailure->what(), "Couldn't create folder 2024: Already exists.");
    EXPECT_TRUE(fs::is_directory(dir / "2023")); // the earlier bucket stays
    // The flag is false for a folder this run made itself. Tests whose bucket folder was there
    // before the run expect true.
    EXPECT_EQ(e.createdFolders(), (std::vector<CreatedFolderRow>{{"2023", false}}));
    EXPECT_FALSE(Journal(dir.path()).exists());
    EXPECT_TRUE(fs::exists(dir / "a.jpg"));
}

TEST_F(SplitExecutionTest, AHeaderThatCannotBeWrittenStopsBeforeAnyMove) {
    jpeg("a.jpg");
    SplitExecution::Options o;
    // Stands in for the journal's disk write and fails each time, so startJournal is the step that
    // stops the run. The system's error text ends up in the message checked below.
    o.journal.write = [](const fs::path&, const std::vector<std::string_view>&, bool) {
        return std::make_error_code(std::errc::read_only_file_system);
    };
    SplitExecution e(plan(), false, o);
    const auto run = runToEnd(e);
    ASSERT_TRUE(run.startupFailure);
    EXPECT_STREQ(run.startupFailure->what(),
                 "Couldn't write split progress journal: Failed to write split journal: Read-only file system");
    // Buckets are prepared before the header is written, so the folder exists although no photo
    // was moved.
    EXPECT_TRUE(fs::is_directory(dir / "2024-05-17"));
    EXPECT_TRUE(fs::exists(dir / "a.jpg"));
}

TEST_F(SplitExecutionTest, CollisionsGiveTheWholeGroupOneSuffix) {
    struct Case {
        const char* what;
        std::vector<std::string> group;    // files in the split folder
        std::vector<std::string> existing; // already in the bucket
        std::vector<std::string> expected; // names in the bucket afterwards, for the group
    };
    // A suffix must be free for every member of the group. In the fourth case plain "A" fails on
    // A.JPG and "-1" fails on A-1.RAF, although A-1.JPG is free, so both files take "-2".
    const std::vector<Case> cases = {
        {"single JPEG", {"DSCF0001.JPG"}, {"DSCF0001.JPG"}, {"DSCF0001-1.JPG"}},
        {"twins, only the JPEG taken", {"DSCF0001.JPG", "DSCF0001.RAF"}, {"DSCF0001.JPG"},
         {"DSCF0001-1.JPG", "DSCF0001-1.RAF"}},
        {"raw and its sidecar", {"DSCF0002.RAF", "DSCF0002.RAF.xmp"}, {"DSCF0002.RAF.xmp"},
         {"DSCF0002-1.RAF", "DSCF0002-1.RAF.xmp"}},
        {"first suffix taken for one member", {"A.JPG", "A.RAF"}, {"A.JPG", "A-1.RAF"}, {"A-2.JPG", "A-2.RAF"}},
        {"nothing taken", {"B.JPG", "B.RAF"}, {"C.JPG"}, {"B.JPG", "B.RAF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, so files from one cannot collide with those of the
        // next.
        test::TempDir d;
        fs::create_directory(d / "2024-05-17");
        for (const auto& n : c.existing) writeBytes(d / "2024-05-17" / n, "old " + n);
        for (const auto& n : c.group)
            writeBytes(d / n, n.find(".JPG") != std::string::npos ? datedJpeg("2024:05:17 10:00:00", {}, n) : "raw " + n);
        // The raw-only group has no date of its own: its file times place it.
        for (const auto& n : c.group) test::setModificationTime(d / n, 1715940000); // 2024-05-17 10:00 UTC
        SplitExecution e(planSplit(d.path(), SplitGranularity::day), false);
        const auto run = runToEnd(e);
        ASSERT_TRUE(run.outcome);
        EXPECT_TRUE(run.outcome->failures.empty());
        for (const auto& n : c.expected) EXPECT_TRUE(fs::exists(d / "2024-05-17" / n)) << n;
        // The "old" bytes show that the earlier files were neither overwritten nor renamed.
        for (const auto& n : c.existing) EXPECT_EQ(test::readFile(d / "2024-05-17" / n), "old " + n);
        ASSERT_EQ(e.movedGroups().size(), 1u);
        std::vector<std::string> renamed;
        // fileRenames lists files that kept their name too: the last case expects B.JPG and B.RAF
        // here.
        for (const auto& [from, to] : e.movedGroups()[0].fileRenames) renamed.push_back(to);
        // The order of renames within a group is not part of the test; the expected lists are
        // already sorted.
        std::sort(renamed.begin(), renamed.end());
        EXPECT_EQ(renamed, c.expected);
        EXPECT_EQ(e.createdFolders(), (std::vector<CreatedFolderRow>{{"2024-05-17", true}}));
    }
}

TEST_F(SplitExecutionTest, AGroupThatCannotMoveWhollyComesBack) {
    auto cloud = std::make_shared<test::FakeCloud>();
    cloud->cloudOnly = {"twin.raf"};
    // This setting lies outside the execution object. It is put back to null before the first
    // ASSERT, which could return early and leave the fake in place for later tests.
    setCloudFileStatus(cloud);
    jpeg("fine.jpg");
    jpeg("twin.jpg");
    raw("twin.raf"); // a placeholder: moved second, it cannot move
    SplitExecution e(plan(), false);
    std::map<std::string, std::int64_t> filesBefore;
    // Group 0 is "fine" and group 1 is "twin", so the value kept under "twin" is the file count
    // just before the failing group starts.
    const auto run = runToEnd(e, [&](std::size_t g) { filesBefore[g == 0 ? "fine" : "twin"] = e.completedFiles(); });
    setCloudFileStatus(nullptr);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->failures,
              (std::vector<SplitFailureRow>{{"twin", "File is iCloud-only and not downloaded."}}));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"2024-05-17", "twin.jpg", "twin.raf"}));
    EXPECT_EQ(namesIn(dir / "2024-05-17"), std::set<std::string>{"fine.jpg"});
    // Rolling the group back must also take back any progress it had counted, so the count ends
    // where it stood before "twin".
    EXPECT_EQ(e.completedFiles(), filesBefore["twin"]);
    EXPECT_EQ(run.outcome->movedGroups, 1);
    EXPECT_EQ(run.outcome->movedFiles, 1);
    // Totals cover the whole plan, failed groups included: one file in "fine" and two in "twin"
    // make 3.
    EXPECT_EQ(run.outcome->totalGroups, 2);
    EXPECT_EQ(run.outcome->totalFiles, 3);
    // A group that failed and was restored does not keep the journal alive; the run still
    // finalizes and deletes it.
    EXPECT_FALSE(Journal(dir.path()).exists());
}

TEST_F(SplitExecutionTest, ARemovedJournalFailsTheLaterGroupsWhichStayHome) {
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) jpeg(n);
    SplitExecution::Options o;
    // With one record per write, "b" and "c" each need a write after the journal is gone. A larger
    // batch would have recorded them before the first move.
    o.recordsPerWrite = 1;
    SplitExecution e(plan(), false, o);
    const auto run = runToEnd(e, [&](std::size_t g) {
        // Runs after "a" has moved and before "b" is recorded. The later writes must fail rather
        // than create a fresh journal that lacks the record of "a".
        if (g == 1) fs::remove(dir / ".zarid-split-progress.json");
    });
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->movedGroups, 1);
    EXPECT_EQ(run.outcome->movedFiles, 1);
    const std::string reason = "journal write failed; group restored: Split progress journal not found.";
    EXPECT_EQ(run.outcome->failures, (std::vector<SplitFailureRow>{{"b", reason}, {"c", reason}}));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"2024-05-17", "b.jpg", "c.jpg"}));
    EXPECT_EQ(namesIn(dir / "2024-05-17"), std::set<std::string>{"a.jpg"});
}

TEST_F(SplitExecutionTest, EntriesFollowAndTheJournalRecordsEachGroupBeforeItMoves) {
    jpeg("a.jpg");
    jpeg("b.jpg");
    fs::create_directory(dir / "2024-05-17");
    // Takes the name a.jpg in the bucket, so the incoming photo has to become a-1.jpg and its
    // rating must follow the new name.
    writeBytes(dir / "2024-05-17/a.jpg", "already there");
    test::writeSidecar(dir.path(), {{"a.jpg", stars(5)}, {"b.jpg", stars(2)}}, {{"b.jpg", test::samplePendingEdit()}});
    // The bucket's sidecar also has an entry for b.jpg, though no such file is there. The incoming
    // b.jpg must not inherit those 4 stars.
    test::writeSidecar(dir / "2024-05-17", {{"a.jpg", stars(1)}, {"b.jpg", stars(4)}});
    std::vector<Journal::Document> seenAfterRecord;
    std::vector<bool> homeAfterRecord;
    SplitExecution::Options o;
    // The seam is called from inside the run, between recording and moving. It copies the journal
    // and notes whether both photos are still in the split folder.
    o.seam = [&](SplitSeam s) {
        if (s != SplitSeam::afterRecord) return;
        seenAfterRecord.push_back(*journal());
        homeAfterRecord.push_back(fs::exists(dir / "a.jpg") && fs::exists(dir / "b.jpg"));
    };
    SplitExecution e(plan(), false, o);
    const auto run = runToEnd(e);
    ASSERT_TRUE(run.outcome);
    // One write recorded both groups, new names and all, before anything moved.
    ASSERT_EQ(seenAfterRecord.size(), 1u);
    EXPECT_EQ(homeAfterRecord, std::vector<bool>{true});
    const auto& records = seenAfterRecord[0].completed;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].files, std::vector<std::string>{"a-1.jpg"});
    // A record holds the new names in files; sourceName leads back to the old one, which is needed
    // to find the photo's entry or to undo the move.
    EXPECT_EQ(records[0].sourceName("a-1.jpg"), "a.jpg");
    EXPECT_EQ(records[1].files, std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(seenAfterRecord[0].header.totalGroups, 2);

    const auto bucket = test::readSidecar(dir / "2024-05-17");
    EXPECT_EQ(bucket.images.at("a.jpg"), stars(1)); // the earlier file keeps its own
    EXPECT_EQ(bucket.images.at("a-1.jpg"), stars(5));
    EXPECT_EQ(bucket.images.at("b.jpg"), stars(2)); // replaced: the name was free, its entry stale
    EXPECT_EQ(bucket.pendingEdits.count("b.jpg"), 1u);
    // Both entries have left, and a split folder's sidecar with nothing left in it is removed.
    EXPECT_FALSE(fs::exists(SidecarFile::location(dir.path())));
    EXPECT_FALSE(Journal(dir.path()).exists());
    EXPECT_EQ(run.outcome->movedFiles, 2);
}

TEST_F(SplitExecutionTest, RecordsAheadReserveTheirNamesAndAFailedGroupLeavesTheJournal) {
    // "A" collides and takes "A-1"; the group "A-1" of the same write must not take it too.
    fs::create_directory(dir / "2024-05-17");
    writeBytes(dir / "2024-05-17/A.jpg", "there before");
    jpeg("A.jpg");
    jpeg("A-1.jpg");
    auto cloud = std::make_shared<test::FakeCloud>();
    cloud->cloudOnly = {"C.raf"};
    jpeg("C.jpg");
    raw("C.raf");
    jpeg("D.jpg");
    setCloudFileStatus(cloud);
    std::optional<Journal::Document> afterFailure;
    SplitExecution::Options o;
    // A, A-1 and C share the first write and D needs a second one. When A-1 is given its name, the
    // photo A has not moved yet, so the folder on disk cannot show that A-1.jpg is spoken for.
    o.recordsPerWrite = 3;
    SplitExecution e(plan(), false, o);
    const auto run = runToEnd(e, [&](std::size_t g) {
        if (g == 3) afterFailure = journal(); // after C failed, before D
    });
    setCloudFileStatus(nullptr);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->failures, (std::vector<SplitFailureRow>{{"C", "File is iCloud-only and not downloaded."}}));
    // A-1.jpg is the former A.jpg and A-1-1.jpg the former A-1.jpg. D.jpg shows that the run goes
    // on after C failed.
    EXPECT_EQ(namesIn(dir / "2024-05-17"), (std::set<std::string>{"A.jpg", "A-1.jpg", "A-1-1.jpg", "D.jpg"}));
    EXPECT_EQ(test::readFile(dir / "2024-05-17/A.jpg"), "there before");
    ASSERT_TRUE(afterFailure);
    std::vector<std::string> basenames;
    for (const auto& r : afterFailure->completed) basenames.push_back(r.basename);
    EXPECT_EQ(basenames, (std::vector<std::string>{"A", "A-1"})); // C's record is gone, D not yet written
}

TEST_F(SplitExecutionTest, AResumedRunAppendsAndCarriesTheEarlierGroupsEntries) {
    for (const char* n : {"a.jpg", "b.jpg"}) jpeg(n);
    test::writeSidecar(dir.path(), {{"a.jpg", stars(3)}, {"b.jpg", stars(4)}});
    // An interrupted run moved "a" and stopped before its finalize.
    {
        // The steps are called by hand to stop after one group. Leaving the block destroys the
        // execution without finalizing, and the journal has to survive that.
        SplitExecution first(plan(), false);
        ASSERT_FALSE(first.checkExistingJournal());
        ASSERT_FALSE(first.prepareBucket(0));
        ASSERT_FALSE(first.startJournal());
        first.moveNextGroup();
    }
    ASSERT_EQ(journal()->completed.size(), 2u); // both recorded, only "a" moved
    // Compares the journal with what is on disk and gives back a plan for the groups still to be
    // moved.
    auto prepared = SplitRecovery::prepareResume(dir.path());
    ASSERT_TRUE(prepared.plan);
    ASSERT_EQ(journal()->completed.size(), 1u); // "b" never left: its record is dropped
    // Passing true makes the run continue the journal that is there, where a new split would
    // refuse it.
    SplitExecution resumed(*prepared.plan, true);
    const auto run = runToEnd(resumed);
    ASSERT_TRUE(run.outcome);
    // The totals of a resumed run count only its own plan, here the group "b".
    EXPECT_EQ(run.outcome->totalGroups, 1);
    EXPECT_EQ(resumed.createdFolders(), (std::vector<CreatedFolderRow>{{"2024-05-17", true}}));
    EXPECT_FALSE(Journal(dir.path()).exists());
    const auto bucket = test::readSidecar(dir / "2024-05-17");
    // The first run moved this photo but not its rating; the resumed run carries it from the
    // journal's record.
    EXPECT_EQ(bucket.images.at("a.jpg"), stars(3));
    EXPECT_EQ(bucket.images.at("b.jpg"), stars(4));
    EXPECT_FALSE(fs::exists(SidecarFile::location(dir.path())));
}

TEST_F(SplitExecutionTest, FinalizeMarksRecordsCarriedBeforeTheSplitFolderLetsGo) {
    jpeg("a.jpg");
    test::writeSidecar(dir.path(), {{"a.jpg", stars(3)}});
    std::optional<Journal::Document> atDelete;
    std::size_t sourceEntriesAtMark = 0;
    SplitExecution::Options o;
    o.seam = [&](SplitSeam s) {
        // Looks at the split folder between the two sidecar writes: the entry must still be there,
        // so a stop at this point loses no rating. The count starts at 0, so the 1 expected below
        // also proves that the seam was reached.
        if (s == SplitSeam::betweenSidecarWrites) sourceEntriesAtMark = test::readSidecar(dir.path()).images.size();
        // The journal is gone once the run ends, so its last state has to be copied here.
        if (s == SplitSeam::beforeJournalDelete) atDelete = journal();
    };
    SplitExecution e(plan(), false, o);
    runToEnd(e);
    EXPECT_EQ(sourceEntriesAtMark, 1u);
    ASSERT_TRUE(atDelete);
    EXPECT_TRUE(atDelete->completed.at(0).carried);
    EXPECT_FALSE(fs::exists(SidecarFile::location(dir.path())));
}

} // namespace
} // namespace zarid
