// The ways out of an interrupted split: settling half-moved groups, rolling
// back, keeping as-is, with hostile journals; and finding interrupted splits.
#include "library/maintenance/InterruptedSplitLookup.hpp"
#include "library/maintenance/SplitRecovery.hpp"

#include <gtest/gtest.h>

#include "library/maintenance/SplitExecution.hpp"

#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using Journal = SplitProgressJournal;
using test::namesIn;
using test::writeBytes;

// Stars without a flag, so a comparison with this value also checks that no flag came in from
// elsewhere.
ImageRating recoveryStars(int n) { return ImageRating{std::nullopt, n}; }

// The keys of sourceNames are names in the bucket and the values are the names to go back to. The
// timestamp is a fixed value, and a test where the time of the record matters sets its own
// afterwards.
Journal::CompletedGroup rec(std::string basename, std::string bucket, std::vector<std::string> files,
                            std::map<std::string, std::string> sourceNames = {}, bool carried = false) {
    Journal::CompletedGroup g;
    g.basename = std::move(basename);
    g.bucket = std::move(bucket);
    g.files = std::move(files);
    g.sourceNames = std::move(sourceNames);
    g.carried = carried;
    g.timestamp = Date{800000000};
    return g;
}

// Each test gets a fresh folder as the split's source, with one empty date folder in it. `dir`
// must stay declared before `bucket`, because the bucket's path is initialised from it and members
// are initialised in order of declaration.
class SplitRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(bucket); }
    void writeJournal(std::vector<Journal::CompletedGroup> records) {
        Journal::Header h;
        // Deliberately not tied to the number of records passed in. The results in these tests
        // follow from the records, not from this total.
        h.totalGroups = 12;
        h.bucketDirectories = {"2024-05-17"};
        Journal(dir.path()).writeDocument({h, std::move(records)});
    }
    // The content keeps the name the file was created under, so a test can tell after a rename
    // which file it is looking at.
    void put(const fs::path& file) { writeBytes(file, "content of " + file.filename().string()); }
    bool journalExists() { return Journal(dir.path()).exists(); }

    test::TempDir dir;
    fs::path bucket = dir / "2024-05-17";
};

TEST_F(SplitRecoveryTest, RollBackBringsFilesHomeUnderTheirNames) {
    put(bucket / "a-1.jpg");
    put(bucket / "a-1.raf");
    put(bucket / "b.jpg");
    put(bucket / "kept.jpg"); // not recorded: a file that was there before
    writeJournal({rec("a", "2024-05-17", {"a-1.jpg", "a-1.raf"}, {{"a-1.jpg", "a.jpg"}, {"a-1.raf", "a.raf"}}),
                  rec("b", "2024-05-17", {"b.jpg"}), rec("gone", "2024-05-17", {"gone.jpg"})});
    const auto r = SplitRecovery::rollBack(dir.path());
    EXPECT_TRUE(r.journalRead);
    // The two files of "a" and the one of "b". "gone.jpg" is recorded but not in the bucket, and
    // it counts neither as restored nor as failed, so it does not hold back the deletion of the
    // journal.
    EXPECT_EQ(r.restoredFiles, 3);
    EXPECT_TRUE(r.failedFiles.empty());
    EXPECT_TRUE(r.journalDeleted);
    EXPECT_FALSE(journalExists());
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"2024-05-17", "a.jpg", "a.raf", "b.jpg"}));
    EXPECT_EQ(namesIn(bucket), std::set<std::string>{"kept.jpg"}); // the folder itself stays
    // The content shows that this is the file that was "a-1.raf", renamed back through sourceNames
    // and not created anew.
    EXPECT_EQ(test::readFile(dir / "a.raf"), "content of a-1.raf");
}

TEST_F(SplitRecoveryTest, RollBackKeepsTwinsTogetherWhenANameIsTaken) {
    put(bucket / "DSCF0001.JPG");
    put(bucket / "DSCF0001.RAF");
    // Only the JPG's name is taken. The RAF could have its old name, but both must get the same
    // "-1" so that the pair still shares one basename.
    writeBytes(dir / "DSCF0001.JPG", "a newcomer");
    writeJournal({rec("DSCF0001", "2024-05-17", {"DSCF0001.JPG", "DSCF0001.RAF"})});
    const auto r = SplitRecovery::rollBack(dir.path());
    EXPECT_EQ(r.restoredFiles, 2);
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"2024-05-17", "DSCF0001.JPG", "DSCF0001-1.JPG", "DSCF0001-1.RAF"}));
    // The file that took the name in the meantime is not overwritten or renamed.
    EXPECT_EQ(test::readFile(dir / "DSCF0001.JPG"), "a newcomer");
}

TEST_F(SplitRecoveryTest, RollBackCarriesEntriesBack) {
    put(bucket / "a.jpg");
    put(bucket / "b.jpg");
    // "a" was carried: its entries are in the bucket. "b" was not: they never left.
    test::writeSidecar(bucket, {{"a.jpg", recoveryStars(4)}, {"b.jpg", recoveryStars(1)}, {"own.jpg", recoveryStars(2)}},
                       {{"a.jpg", test::samplePendingEdit()}});
    test::writeSidecar(dir.path(), {{"b.jpg", recoveryStars(3)}});
    // The record found "b.jpg"'s entry in the bucket already: a stale one,
    // not a change made in the date folder since.
    auto b = rec("b", "2024-05-17", {"b.jpg"});
    // This equals what the bucket's sidecar holds now, which marks the entry as unchanged since
    // the split. The 3 stars at home therefore win. Without this line the 1 star would look like a
    // later change.
    b.bucketEntries["b.jpg"].rating = recoveryStars(1);
    writeJournal({rec("a", "2024-05-17", {"a.jpg"}, {}, true), b});
    SplitRecovery::rollBack(dir.path());
    const auto home = test::readSidecar(dir.path());
    EXPECT_EQ(home.images.at("a.jpg"), recoveryStars(4));
    // The pending edit travels with the rating, not only the stars.
    EXPECT_EQ(home.pendingEdits.count("a.jpg"), 1u);
    EXPECT_EQ(home.images.at("b.jpg"), recoveryStars(3));
    const auto left = test::readSidecar(bucket);
    // The entries of both restored photos are gone from the bucket: the one that was carried home
    // and the stale one that was not used.
    EXPECT_EQ(left.images.size(), 1u); // only the bucket's own photo
    EXPECT_EQ(left.images.at("own.jpg"), recoveryStars(2));
}

TEST_F(SplitRecoveryTest, RollBackFailuresKeepTheJournalForLater) {
    auto cloud = std::make_shared<test::FakeCloud>();
    // This setting outlives the fixture, so it is reset right after the rollback and before any
    // assertion that could leave the test early.
    setCloudFileStatus(cloud);
    for (int i = 1; i <= 7; ++i) put(bucket / ("cloud" + std::to_string(i) + ".jpg"));
    put(bucket / "fine.jpg");
    std::vector<Journal::CompletedGroup> records;
    for (int i = 1; i <= 7; ++i) records.push_back(rec("cloud" + std::to_string(i), "2024-05-17", {"cloud" + std::to_string(i) + ".jpg"}));
    records.push_back(rec("fine", "2024-05-17", {"fine.jpg"}));
    writeJournal(records);
    const auto r = SplitRecovery::rollBack(dir.path());
    setCloudFileStatus(nullptr);
    EXPECT_EQ(r.restoredFiles, 1);
    // The seven cloud files cannot be brought back, but they do not stop "fine.jpg", which comes
    // after them in the journal.
    EXPECT_EQ(r.failedFiles.size(), 7u);
    EXPECT_FALSE(r.journalDeleted);
    ASSERT_TRUE(journalExists());
    // The journal is rewritten with just the groups that are still in the bucket, so a later
    // attempt does not meet "fine" again.
    EXPECT_EQ(Journal(dir.path()).readDocument()->completed.size(), 7u); // "fine" is home
    // With more than five failures the message gives the full count but only the first five names,
    // followed by an ellipsis. Exactly five names, as in the next check, get no ellipsis.
    EXPECT_EQ(SplitRecovery::rollbackFailureMessage(r.failedFiles),
              "Couldn't restore 7 file(s): cloud1.jpg, cloud2.jpg, cloud3.jpg, cloud4.jpg, cloud5.jpg, \xE2\x80\xA6. "
              "Try again from the recovery dialog later.");
    EXPECT_EQ(SplitRecovery::rollbackFailureMessage({"a", "b", "c", "d", "e"}),
              "Couldn't restore 5 file(s): a, b, c, d, e. Try again from the recovery dialog later.");
}

TEST_F(SplitRecoveryTest, NothingLeftToMoveDeletesTheJournalQuietly) {
    put(dir / "a.jpg"); // put back by hand
    writeJournal({rec("a", "2024-05-17", {"a.jpg"})});
    const auto r = SplitRecovery::rollBack(dir.path());
    // A recorded file that is no longer in the bucket leaves nothing to do. That is success with a
    // count of zero, so the journal goes.
    EXPECT_EQ(r.restoredFiles, 0);
    EXPECT_TRUE(r.failedFiles.empty());
    EXPECT_FALSE(journalExists());
}

TEST_F(SplitRecoveryTest, HostileJournalNamesAreSkipped) {
    // The folder lies inside the temporary one, so a stray move would be noticed here and cleaned
    // up with it. namesIn leaves out names that begin with a dot, which is why the last check does
    // not list it.
    const fs::path outside = dir / ".outside";
    fs::create_directory(outside);
    put(outside / "victim.jpg");
    fs::create_directory_symlink(outside, dir / "linked");
    fs::create_directory(bucket / "sub");
    put(bucket / "ok.jpg");
    // The first four records name a bucket that is not a plain visible folder directly in the
    // source: the parent, a hidden folder, a link and a nested path. The fifth has file names that
    // are paths, dots, empty or a folder. The next two would restore to a path outside or to a
    // hidden name. Only the last is acceptable.
    writeJournal({
        rec("x", "..", {"victim.jpg"}),
        rec("x", ".outside", {"victim.jpg"}),
        rec("x", "linked", {"victim.jpg"}),
        rec("x", "2024-05-17/sub", {"victim.jpg"}),
        rec("x", "2024-05-17", {"../.outside/victim.jpg", "..", ".", "", "sub"}),
        rec("x", "2024-05-17", {"ok.jpg"}, {{"ok.jpg", "../escaped.jpg"}}),
        rec("ok", "2024-05-17", {"ok.jpg"}, {{"ok.jpg", ".hidden.jpg"}}),
        rec("ok", "2024-05-17", {"ok.jpg"}),
    });
    const auto r = SplitRecovery::rollBack(dir.path());
    EXPECT_TRUE(r.failedFiles.empty());
    // "ok.jpg" occurs in three records. The two with an unacceptable source name must leave it
    // where it is, so that the last record still finds it and restores it once.
    EXPECT_EQ(r.restoredFiles, 1);
    EXPECT_TRUE(fs::exists(outside / "victim.jpg"));
    // "sub" was listed as a file of the group, but only regular files are moved back, so the
    // folder stays.
    EXPECT_TRUE(fs::is_directory(bucket / "sub"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.jpg"));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"2024-05-17", "linked", "ok.jpg"}));
}

TEST_F(SplitRecoveryTest, AnUnreadableJournalIsLeftToTheUser) {
    test::writeFile(dir / ".zarid-split-progress.json", "{");
    put(bucket / "a.jpg");
    const auto r = SplitRecovery::rollBack(dir.path());
    // Without a readable journal there is no telling which files were moved, so rollback touches
    // neither the photo nor the journal.
    EXPECT_FALSE(r.journalRead);
    EXPECT_TRUE(journalExists());
    EXPECT_TRUE(fs::exists(bucket / "a.jpg"));
    const auto s = SplitRecovery::settle(dir.path());
    EXPECT_FALSE(s.document);
    // Settling reports why the journal could not be read. An absent document alone would not tell
    // the caller that.
    ASSERT_TRUE(s.readFailure);
    // Keep as-is deletes it, as asked.
    const auto k = SplitRecovery::keepAsIs(dir.path());
    EXPECT_FALSE(k.journalRead);
    // Keeping needs no records to leave the files where they are, so the journal can be deleted
    // even though it was not read.
    EXPECT_TRUE(k.journalDeleted);
    EXPECT_TRUE(fs::exists(bucket / "a.jpg"));
}

TEST_F(SplitRecoveryTest, SettlingMovesAHalfMovedGroupBackWhole) {
    put(bucket / "a-1.jpg");  // moved
    put(dir / "a.raf");       // not yet
    put(bucket / "b.jpg");    // a whole group
    test::writeSidecar(dir.path(), {{"a.jpg", recoveryStars(2)}, {"b.jpg", recoveryStars(5)}});
    writeJournal({rec("a", "2024-05-17", {"a-1.jpg", "a-1.raf"}, {{"a-1.jpg", "a.jpg"}, {"a-1.raf", "a.raf"}}),
                  rec("b", "2024-05-17", {"b.jpg"})});
    put(dir / "c.jpg"); // recorded ahead, never moved
    // The journal is read back and extended so that "c" stands last, as a group does whose record
    // was written just before a stop and whose files had not moved yet.
    auto withAhead = *Journal(dir.path()).readDocument();
    withAhead.completed.push_back(rec("c", "2024-05-17", {"c.jpg"}));
    Journal(dir.path()).writeDocument(withAhead);
    // "a" counts although only one of its files moved, and "b" counts as whole. "c" has nothing in
    // the bucket and does not count.
    EXPECT_EQ(SplitRecovery::movedGroupCount(dir.path(), withAhead), 2);
    const auto s = SplitRecovery::settle(dir.path());
    ASSERT_TRUE(s.document);
    EXPECT_EQ(s.filesMovedBack, 1);
    // "a" is dropped after its one moved file went home, and "c" because it never left. Only the
    // complete group "b" is still recorded.
    EXPECT_EQ(s.recordsDropped, 2);
    EXPECT_EQ(s.document->completed.size(), 1u);
    EXPECT_EQ(Journal(dir.path()).readDocument()->completed.size(), 1u);
    // Moving back also undoes the rename: "a-1.jpg" becomes "a.jpg" again beside "a.raf", which
    // had stayed. "b.jpg" remains in the bucket.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"2024-05-17", "a.jpg", "a.raf", "c.jpg"}));

    // Keeping carries the whole group's entries and deletes the journal.
    const auto k = SplitRecovery::keepAsIs(dir.path());
    EXPECT_TRUE(k.journalDeleted);
    EXPECT_EQ(test::readSidecar(bucket).images.at("b.jpg"), recoveryStars(5));
    // The group that was moved back keeps its entry at home, since its record was dropped before
    // the entries were carried.
    EXPECT_EQ(test::readSidecar(dir.path()).images.at("a.jpg"), recoveryStars(2));
    EXPECT_EQ(test::readSidecar(dir.path()).images.count("b.jpg"), 0u);
}

TEST_F(SplitRecoveryTest, KeepingAfterTheEntriesWereCarriedRemovesOnlyLeftovers) {
    put(bucket / "a.jpg");
    test::writeSidecar(bucket, {{"a.jpg", recoveryStars(4)}});
    test::writeSidecar(dir.path(), {{"a.jpg", recoveryStars(4)}, {"other.jpg", recoveryStars(1)}}); // a leftover copy
    put(dir / "other.jpg");
    writeJournal({rec("a", "2024-05-17", {"a.jpg"}, {}, true)});
    // The record is marked carried, so the bucket's entry is the current one and the copy at home
    // is only removed. "other.jpg" is in no record and keeps its entry.
    SplitRecovery::keepAsIs(dir.path());
    EXPECT_EQ(test::readSidecar(bucket).images.at("a.jpg"), recoveryStars(4));
    const auto home = test::readSidecar(dir.path());
    EXPECT_EQ(home.images.size(), 1u);
    EXPECT_EQ(home.images.at("other.jpg"), recoveryStars(1));
}

TEST(InterruptedSplitLookup, FindsRootsTheirChildrenAndTheOpenFolder) {
    test::TempDir dir;
    const fs::path rootA = dir / "A", rootB = dir / "B";
    // Journals are put at every level so that the checks show which levels are searched. Their
    // content is just {}, which would not decode as a journal: the lookup goes by the file being
    // there.
    for (const auto& p : {rootA / "child", rootA / ".hidden", rootA / "child/deep", rootB / "x"}) fs::create_directories(p);
    for (const auto& p : {rootA, rootA / "child", rootA / ".hidden", rootA / "child/deep", rootB / "x"})
        test::writeFile(p / ".zarid-split-progress.json", "{}");
    writeBytes(rootB / "file", "x");
    EXPECT_TRUE(findInterruptedSplitFolders({}, std::nullopt).empty());
    // A source itself and its direct visible children are searched. The hidden child and the
    // folder two levels down are not, and the plain file in B is passed over.
    EXPECT_EQ(findInterruptedSplitFolders({rootA, rootB}, std::nullopt),
              (std::vector<fs::path>{rootA, rootA / "child", rootB / "x"}));
    // An open folder adds its own journal after those found from the sources. The next check opens
    // a folder that was already found, and it is not listed twice.
    EXPECT_EQ(findInterruptedSplitFolders({rootA}, rootA / "child/deep"),
              (std::vector<fs::path>{rootA, rootA / "child", rootA / "child/deep"}));
    EXPECT_EQ(findInterruptedSplitFolders({rootA}, rootA / "child"), (std::vector<fs::path>{rootA, rootA / "child"}));
    // A source given twice is reported twice: duplicates among the sources themselves are not
    // merged.
    EXPECT_EQ(findInterruptedSplitFolders({rootB, rootB}, std::nullopt), (std::vector<fs::path>{rootB / "x", rootB / "x"}));
    // A source that does not exist gives no result and no error.
    EXPECT_EQ(findInterruptedSplitFolders({dir / "missing"}, std::nullopt), std::vector<fs::path>{});
}

// A photo the split moved into a date folder, stopped before its entries
// were carried; then a flag, stars or an edit were given to it there, before
// any prompt (the date folder's sidecar only holds what was set) or after
// the prompt carried its entries over. Whichever way out follows, the photo
// keeps the change and the rest of its entry from before the split; a stale
// entry under its new name, which the record says the date folder held
// already, is not inherited.
TEST(SplitRecoveryNewerEntries, AChangeMadeInADateFolderAfterTheStopStaysWithItsPhoto) {
    // The table runs each way out against each moment and kind of change. The stale case does not
    // depend on the kind, so it runs once per way: 3 × (3 + 3 + 1) = 21 runs.
    enum class Way { rollBack, keep, resume };
    enum class Made { beforeAnyPrompt, afterTheCarry, staleFromBefore };
    enum class Change { stars, flag, edit };
    const Date stopped = Date::now() + -3600.0; // the records' time
    PendingEdit oldEdit = test::samplePendingEdit(0.1);
    PendingEdit newEdit = test::samplePendingEdit(0.7);
    newEdit.lastModified = Date::now();
    for (const Way way : {Way::rollBack, Way::keep, Way::resume})
        for (const Made made : {Made::beforeAnyPrompt, Made::afterTheCarry, Made::staleFromBefore})
            for (const Change change : {Change::stars, Change::flag, Change::edit}) {
                if (made == Made::staleFromBefore && change != Change::stars) continue; // one stale row
                SCOPED_TRACE(testing::Message() << "way " << int(way) << ", made " << int(made) << ", change " << int(change));
                test::TempDir dir;
                const fs::path bucket = dir / "2024-05-17";
                fs::create_directory(bucket);
                writeBytes(bucket / "a-1.jpg", test::datedJpeg("2024:05:17 10:00:00", {}, "a"));
                writeBytes(dir / "later.jpg", test::datedJpeg("2024:05:17 11:00:00", {}, "later")); // left for a resume
                // This is why the moved photo is called "a-1.jpg" in the bucket. The photo has
                // different names before and after the split, so entries must be matched through
                // sourceNames.
                writeBytes(bucket / "a.jpg", "a photo of the date folder's own");
                test::writeSidecar(dir.path(), {{"a.jpg", ImageRating{ImageFlag::pick, 2}}}, {{"a.jpg", oldEdit}});
                auto record = rec("a", "2024-05-17", {"a-1.jpg"}, {{"a-1.jpg", "a.jpg"}});
                record.timestamp = stopped;
                // The record keeps only a digest of the edit, while the sidecar written below
                // holds the edit itself. Both have to come from the same value for the entry to be
                // recognised as stale.
                const PendingEdit staleEdit = test::samplePendingEdit(0.3);
                if (made == Made::staleFromBefore)
                    record.bucketEntries["a-1.jpg"] = {ImageRating{ImageFlag::reject, 5}, pendingEditDigest(staleEdit)};
                Journal::Header h;
                h.totalGroups = 2;
                h.bucketDirectories = {"2024-05-17"};
                Journal(dir.path()).writeDocument({h, {record}});

                // Expectations start from the entry before the split, and only the changed part is
                // replaced below. With a change of stars the photo must end with its old flag and
                // 4 stars.
                ImageRating expected{ImageFlag::pick, 2};
                PendingEdit expectedEdit = oldEdit;
                DirectoryMetadata m;
                if (made == Made::afterTheCarry) {
                    // Carrying moves the entry to the bucket under the photo's new name and takes
                    // it away from home, as the two checks below require. The change is then made
                    // on top of the full entry.
                    ASSERT_TRUE(SplitRecovery::carryEntries(dir.path()).journalRead);
                    m = test::readSidecar(bucket);
                    ASSERT_EQ(m.images.at("a-1.jpg"), expected) << "the date folder shows the photo's entry";
                    ASSERT_EQ(test::readSidecar(dir.path()).images.count("a.jpg"), 0u);
                }
                if (made == Made::staleFromBefore) {
                    // `expected` is left alone here: neither the reject flag and 5 stars nor the
                    // stale edit may reach the photo.
                    m.images["a-1.jpg"] = ImageRating{ImageFlag::reject, 5};
                    m.pendingEdits["a-1.jpg"] = staleEdit;
                } else if (change == Change::stars) {
                    // Before any prompt `m` is empty, so this creates an entry with stars and no
                    // flag. The missing flag must not be taken as a flag removed by the user.
                    // After a carry the same line changes one field of the full entry.
                    m.images["a-1.jpg"].rating = 4;
                    expected.rating = 4;
                } else if (change == Change::flag) {
                    m.images["a-1.jpg"].flag = ImageFlag::reject;
                    expected.flag = ImageFlag::reject;
                } else {
                    m.pendingEdits["a-1.jpg"] = newEdit;
                    expectedEdit = newEdit;
                }
                test::writeSidecar(bucket, m.images, m.pendingEdits);

                fs::path at = bucket / "a-1.jpg";
                if (way == Way::rollBack) {
                    const auto r = SplitRecovery::rollBack(dir.path());
                    EXPECT_TRUE(r.sidecarFailures.empty());
                    // Rolling back returns the photo to its name before the split. In the other
                    // two ways it stays in the bucket as "a-1.jpg".
                    at = dir / "a.jpg";
                } else if (way == Way::keep) {
                    EXPECT_TRUE(SplitRecovery::keepAsIs(dir.path()).sidecarFailures.empty());
                } else {
                    auto prepared = SplitRecovery::prepareResume(dir.path());
                    ASSERT_TRUE(prepared.plan);
                    SplitExecution e(*prepared.plan, true);
                    // The order matters: buckets are prepared first, then the journal is started,
                    // then groups are moved. prepareBucket and startJournal return something that
                    // tests true on failure, hence ASSERT_FALSE.
                    for (std::size_t b = 0; b < e.plan().buckets.size(); ++b) ASSERT_FALSE(e.prepareBucket(b));
                    ASSERT_FALSE(e.startJournal());
                    while (e.hasNextGroup()) e.moveNextGroup();
                    // One call does one step and returns false when none are left. The body is
                    // empty because the work is done in the condition.
                    while (e.finalizeStep()) {
                    }
                    EXPECT_TRUE(e.failures().empty());
                    // "later.jpg" was still at home when the split stopped, so finding it here
                    // shows that the resume moved the remaining group too.
                    EXPECT_TRUE(fs::exists(bucket / "later.jpg"));
                }
                ASSERT_TRUE(fs::exists(at));
                EXPECT_FALSE(Journal(dir.path()).exists());
                const auto sidecar = test::readSidecar(at.parent_path());
                const std::string name = at.filename().string();
                ASSERT_EQ(sidecar.images.count(name), 1u);
                EXPECT_EQ(sidecar.images.at(name), expected);
                ASSERT_EQ(sidecar.pendingEdits.count(name), 1u);
                EXPECT_EQ(sidecar.pendingEdits.at(name).levels.exposure, expectedEdit.levels.exposure);
                EXPECT_NEAR(sidecar.pendingEdits.at(name).lastModified - expectedEdit.lastModified, 0.0, 0.01);
                // Each entry once: nothing left under the name the photo is not at.
                const auto other = test::readSidecar(way == Way::rollBack ? bucket : dir.path());
                EXPECT_EQ(other.images.count(way == Way::rollBack ? "a-1.jpg" : "a.jpg"), 0u);
                EXPECT_EQ(other.pendingEdits.count(way == Way::rollBack ? "a-1.jpg" : "a.jpg"), 0u);
            }
}

// The same after a real run, whatever the clock says: the run records what
// a date folder's sidecar held under the names its photos take. So stars
// another program gives a moved photo there in the very second the split
// stopped are the photo's, and a stale entry under the photo's new name stays
// stale however much later the sidecar is written again.
TEST(SplitRecoveryNewerEntries, TheRecordsTellAChangeFromAStaleEntryWhateverTheClock) {
    // Resume is not among the ways here. Each of the two runs once with a stale entry and once
    // with a real change, and the records come from SplitExecution itself instead of being written
    // by hand.
    enum class Way { rollBack, keep };
    for (const Way way : {Way::rollBack, Way::keep})
        for (const bool stale : {false, true}) {
            SCOPED_TRACE(testing::Message() << (way == Way::rollBack ? "roll back" : "keep") << (stale ? ", stale" : ", changed"));
            test::TempDir dir;
            const fs::path bucket = dir / "2024-05-17";
            fs::create_directory(bucket);
            writeBytes(dir / "a.jpg", test::datedJpeg("2024:05:17 10:00:00", {}, "a"));
            writeBytes(dir / "b.jpg", test::datedJpeg("2024:05:17 11:00:00", {}, "b"));
            test::writeSidecar(dir.path(), {{"a.jpg", ImageRating{ImageFlag::pick, 2}}}, {{"a.jpg", test::samplePendingEdit(0.1)}});
            // A photo deleted from the date folder long ago left its entry.
            if (stale) test::writeSidecar(bucket, {{"a.jpg", ImageRating{ImageFlag::reject, 5}}});
            {
                // "a.jpg" moves, then the process dies before the entries are carried.
                SplitExecution e(planSplit(dir.path(), SplitGranularity::day), false);
                ASSERT_FALSE(e.prepareBucket(0));
                ASSERT_FALSE(e.startJournal());
                // Only one group is moved, and the block ends without a call to finalizeStep. That
                // leaves the state of a stopped process: the file is in the bucket, its entry is
                // still at home and the journal is there.
                e.moveNextGroup();
                ASSERT_TRUE(fs::exists(bucket / "a.jpg"));
            }
            ImageRating expected{ImageFlag::pick, 2};
            if (stale) {
                // Another program rates a photo of the date folder's own, seconds later.
                test::writeSidecar(bucket, {{"a.jpg", ImageRating{ImageFlag::reject, 5}}, {"own.jpg", recoveryStars(3)}});
                // The time is set after the write, because writing would reset it. Five seconds
                // ahead makes the sidecar newer than the record, so a decision based on time would
                // take the stale entry for a change.
                test::setModificationTime(SidecarFile::location(bucket), (Date::now() + 5.0).unixTime());
            } else {
                // Another program gives the moved photo 4 stars at once.
                test::writeSidecar(bucket, {{"a.jpg", recoveryStars(4)}});
                // The other program wrote stars and no flag. The pick flag from the entry at home
                // must survive, so the result is pick with 4 stars.
                expected.rating = 4;
            }
            const fs::path at = way == Way::rollBack ? dir / "a.jpg" : bucket / "a.jpg";
            if (way == Way::rollBack) EXPECT_TRUE(SplitRecovery::rollBack(dir.path()).journalDeleted);
            else EXPECT_TRUE(SplitRecovery::keepAsIs(dir.path()).journalDeleted);
            ASSERT_TRUE(fs::exists(at));
            const auto sidecar = test::readSidecar(at.parent_path());
            ASSERT_EQ(sidecar.images.count("a.jpg"), 1u);
            EXPECT_EQ(sidecar.images.at("a.jpg"), expected);
            ASSERT_EQ(sidecar.pendingEdits.count("a.jpg"), 1u);
            // The edit was only ever in the source's sidecar, so finding it beside the photo shows
            // that changed stars did not replace the whole entry.
            EXPECT_EQ(sidecar.pendingEdits.at("a.jpg").levels.exposure, 0.1);
        }
}

TEST(InterruptedSplitLookup, FindsTheSplitAFolderLiesInAtAnyDepth) {
    test::TempDir dir;
    // The split lies two levels below the source, beyond the direct children that the search from
    // the source looks at.
    const fs::path root = dir / "Source", split = root / "Trips" / "Spring";
    for (const auto& p : {split / "2024-05-17" / "picked", root / "Other"}) fs::create_directories(p);
    test::writeFile(split / ".zarid-split-progress.json", "{}");
    // Two levels below the source: not found from outside it...
    EXPECT_TRUE(findInterruptedSplitFolders({root}, std::nullopt).empty());
    EXPECT_TRUE(findInterruptedSplitFolders({root}, root / "Other").empty());
    // Having the split's parent open does not help: from the open folder the search goes upwards
    // and not down into its children.
    EXPECT_TRUE(findInterruptedSplitFolders({root}, root / "Trips").empty());
    // ...but from its folder, a date folder and a folder below that.
    for (const auto& open : {split, split / "2024-05-17", split / "2024-05-17" / "picked"})
        EXPECT_EQ(findInterruptedSplitFolders({root}, open), std::vector<fs::path>{split}) << open;
    // A split inside a date folder of another: the nearest first; nothing above the source.
    test::writeFile(split / "2024-05-17" / ".zarid-split-progress.json", "{}");
    // This journal lies above the source. The walk up from the open folder ends at the source, so
    // it must not appear in the result.
    test::writeFile(dir / ".zarid-split-progress.json", "{}");
    // The walk passes "picked", which has no journal, then the date folder, then the split's
    // folder, and reports them in that order.
    EXPECT_EQ(findInterruptedSplitFolders({root}, split / "2024-05-17" / "picked"),
              (std::vector<fs::path>{split / "2024-05-17", split}));
    // An open folder in no source: only its own journal.
    EXPECT_EQ(findInterruptedSplitFolders({root / "Other"}, split / "2024-05-17" / "picked"), std::vector<fs::path>{});
}

} // namespace
} // namespace zarid
