// The ways out of an interrupted split: settling half-moved groups, rolling
// back, keeping as-is, with hostile journals; and finding interrupted splits.
#include "library/maintenance/InterruptedSplitLookup.hpp"
#include "library/maintenance/SplitRecovery.hpp"

#include <gtest/gtest.h>

#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using Journal = SplitProgressJournal;
using test::namesIn;
using test::writeBytes;

ImageRating recoveryStars(int n) { return ImageRating{std::nullopt, n}; }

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

class SplitRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(bucket); }
    void writeJournal(std::vector<Journal::CompletedGroup> records) {
        Journal::Header h;
        h.totalGroups = 12;
        h.bucketDirectories = {"2024-05-17"};
        Journal(dir.path()).writeDocument({h, std::move(records)});
    }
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
    EXPECT_EQ(r.restoredFiles, 3);
    EXPECT_TRUE(r.failedFiles.empty());
    EXPECT_TRUE(r.journalDeleted);
    EXPECT_FALSE(journalExists());
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"2024-05-17", "a.jpg", "a.raf", "b.jpg"}));
    EXPECT_EQ(namesIn(bucket), std::set<std::string>{"kept.jpg"}); // the folder itself stays
    EXPECT_EQ(test::readFile(dir / "a.raf"), "content of a-1.raf");
}

TEST_F(SplitRecoveryTest, RollBackKeepsTwinsTogetherWhenANameIsTaken) {
    put(bucket / "DSCF0001.JPG");
    put(bucket / "DSCF0001.RAF");
    writeBytes(dir / "DSCF0001.JPG", "a newcomer");
    writeJournal({rec("DSCF0001", "2024-05-17", {"DSCF0001.JPG", "DSCF0001.RAF"})});
    const auto r = SplitRecovery::rollBack(dir.path());
    EXPECT_EQ(r.restoredFiles, 2);
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"2024-05-17", "DSCF0001.JPG", "DSCF0001-1.JPG", "DSCF0001-1.RAF"}));
    EXPECT_EQ(test::readFile(dir / "DSCF0001.JPG"), "a newcomer");
}

TEST_F(SplitRecoveryTest, RollBackCarriesEntriesBack) {
    put(bucket / "a.jpg");
    put(bucket / "b.jpg");
    // "a" was carried: its entries are in the bucket. "b" was not: they never left.
    test::writeSidecar(bucket, {{"a.jpg", recoveryStars(4)}, {"b.jpg", recoveryStars(1)}, {"own.jpg", recoveryStars(2)}},
                       {{"a.jpg", test::samplePendingEdit()}});
    test::writeSidecar(dir.path(), {{"b.jpg", recoveryStars(3)}});
    writeJournal({rec("a", "2024-05-17", {"a.jpg"}, {}, true), rec("b", "2024-05-17", {"b.jpg"})});
    SplitRecovery::rollBack(dir.path());
    const auto home = test::readSidecar(dir.path());
    EXPECT_EQ(home.images.at("a.jpg"), recoveryStars(4));
    EXPECT_EQ(home.pendingEdits.count("a.jpg"), 1u);
    EXPECT_EQ(home.images.at("b.jpg"), recoveryStars(3));
    const auto left = test::readSidecar(bucket);
    EXPECT_EQ(left.images.size(), 1u); // only the bucket's own photo
    EXPECT_EQ(left.images.at("own.jpg"), recoveryStars(2));
}

TEST_F(SplitRecoveryTest, RollBackFailuresKeepTheJournalForLater) {
    auto cloud = std::make_shared<test::FakeCloud>();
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
    EXPECT_EQ(r.failedFiles.size(), 7u);
    EXPECT_FALSE(r.journalDeleted);
    ASSERT_TRUE(journalExists());
    EXPECT_EQ(Journal(dir.path()).readDocument()->completed.size(), 7u); // "fine" is home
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
    EXPECT_EQ(r.restoredFiles, 0);
    EXPECT_TRUE(r.failedFiles.empty());
    EXPECT_FALSE(journalExists());
}

TEST_F(SplitRecoveryTest, HostileJournalNamesAreSkipped) {
    const fs::path outside = dir / ".outside";
    fs::create_directory(outside);
    put(outside / "victim.jpg");
    fs::create_directory_symlink(outside, dir / "linked");
    fs::create_directory(bucket / "sub");
    put(bucket / "ok.jpg");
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
    EXPECT_EQ(r.restoredFiles, 1);
    EXPECT_TRUE(fs::exists(outside / "victim.jpg"));
    EXPECT_TRUE(fs::is_directory(bucket / "sub"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.jpg"));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"2024-05-17", "linked", "ok.jpg"}));
}

TEST_F(SplitRecoveryTest, AnUnreadableJournalIsLeftToTheUser) {
    test::writeFile(dir / ".zarid-split-progress.json", "{");
    put(bucket / "a.jpg");
    const auto r = SplitRecovery::rollBack(dir.path());
    EXPECT_FALSE(r.journalRead);
    EXPECT_TRUE(journalExists());
    EXPECT_TRUE(fs::exists(bucket / "a.jpg"));
    const auto s = SplitRecovery::settle(dir.path());
    EXPECT_FALSE(s.document);
    ASSERT_TRUE(s.readFailure);
    // Keep as-is deletes it, as asked.
    const auto k = SplitRecovery::keepAsIs(dir.path());
    EXPECT_FALSE(k.journalRead);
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
    auto withAhead = *Journal(dir.path()).readDocument();
    withAhead.completed.push_back(rec("c", "2024-05-17", {"c.jpg"}));
    Journal(dir.path()).writeDocument(withAhead);
    EXPECT_EQ(SplitRecovery::movedGroupCount(dir.path(), withAhead), 2);
    const auto s = SplitRecovery::settle(dir.path());
    ASSERT_TRUE(s.document);
    EXPECT_EQ(s.filesMovedBack, 1);
    EXPECT_EQ(s.recordsDropped, 2);
    EXPECT_EQ(s.document->completed.size(), 1u);
    EXPECT_EQ(Journal(dir.path()).readDocument()->completed.size(), 1u);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"2024-05-17", "a.jpg", "a.raf", "c.jpg"}));

    // Keeping carries the whole group's entries and deletes the journal.
    const auto k = SplitRecovery::keepAsIs(dir.path());
    EXPECT_TRUE(k.journalDeleted);
    EXPECT_EQ(test::readSidecar(bucket).images.at("b.jpg"), recoveryStars(5));
    EXPECT_EQ(test::readSidecar(dir.path()).images.at("a.jpg"), recoveryStars(2));
    EXPECT_EQ(test::readSidecar(dir.path()).images.count("b.jpg"), 0u);
}

TEST_F(SplitRecoveryTest, KeepingAfterTheEntriesWereCarriedRemovesOnlyLeftovers) {
    put(bucket / "a.jpg");
    test::writeSidecar(bucket, {{"a.jpg", recoveryStars(4)}});
    test::writeSidecar(dir.path(), {{"a.jpg", recoveryStars(4)}, {"other.jpg", recoveryStars(1)}}); // a leftover copy
    put(dir / "other.jpg");
    writeJournal({rec("a", "2024-05-17", {"a.jpg"}, {}, true)});
    SplitRecovery::keepAsIs(dir.path());
    EXPECT_EQ(test::readSidecar(bucket).images.at("a.jpg"), recoveryStars(4));
    const auto home = test::readSidecar(dir.path());
    EXPECT_EQ(home.images.size(), 1u);
    EXPECT_EQ(home.images.at("other.jpg"), recoveryStars(1));
}

TEST(InterruptedSplitLookup, FindsRootsTheirChildrenAndTheOpenFolder) {
    test::TempDir dir;
    const fs::path rootA = dir / "A", rootB = dir / "B";
    for (const auto& p : {rootA / "child", rootA / ".hidden", rootA / "child/deep", rootB / "x"}) fs::create_directories(p);
    for (const auto& p : {rootA, rootA / "child", rootA / ".hidden", rootA / "child/deep", rootB / "x"})
        test::writeFile(p / ".zarid-split-progress.json", "{}");
    writeBytes(rootB / "file", "x");
    EXPECT_TRUE(findInterruptedSplitFolders({}, std::nullopt).empty());
    EXPECT_EQ(findInterruptedSplitFolders({rootA, rootB}, std::nullopt),
              (std::vector<fs::path>{rootA, rootA / "child", rootB / "x"}));
    EXPECT_EQ(findInterruptedSplitFolders({rootA}, rootA / "child/deep"),
              (std::vector<fs::path>{rootA, rootA / "child", rootA / "child/deep"}));
    EXPECT_EQ(findInterruptedSplitFolders({rootA}, rootA / "child"), (std::vector<fs::path>{rootA, rootA / "child"}));
    EXPECT_EQ(findInterruptedSplitFolders({rootB, rootB}, std::nullopt), (std::vector<fs::path>{rootB / "x", rootB / "x"}));
    EXPECT_EQ(findInterruptedSplitFolders({dir / "missing"}, std::nullopt), std::vector<fs::path>{});
}

} // namespace
} // namespace zarid
