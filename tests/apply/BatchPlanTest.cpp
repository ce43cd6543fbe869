// The decisions a batch apply makes before writing: names, order, space,
// export targets, concurrency caps, and which edits a finish clears.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "apply/BatchConcurrency.hpp"
#include "apply/BatchPlan.hpp"
#include "apply/BatchStaging.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using zarid::test::readFile;
using zarid::test::TempDir;
using zarid::test::writeFile;
namespace fs = std::filesystem;

namespace {
PendingEdit editAt(double seconds) {
    PendingEdit e;
    e.lastModified = Date{seconds};
    return e;
}
// A line of an earlier version: a name and an outcome only.
BatchProgressLog::Entry oldLine(const std::string& name, bool success) {
    return {name, success, Date{1000}, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}
// A success as this version logs it: the photo as planned, the file that
// holds the edit now, and the edit's time.
BatchProgressLog::Entry wroteLine(const std::string& name, const FileStamp& photo, const FileStamp& result,
                                  double editTime) {
    return {name, true, Date{}, std::nullopt, photo, result, Date{editTime}};
}
FileStamp stampAt(const fs::path& p) {
    const auto s = fileStamp(p);
    EXPECT_TRUE(s) << p;
    return s.value_or(FileStamp{});
}
std::vector<std::string> namesOf(const std::vector<BatchPlan::PlannedPhoto>& photos) {
    std::vector<std::string> names;
    for (const auto& p : photos) names.push_back(p.name);
    return names;
}
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}
} // namespace

TEST(BatchPlan, NamesThatMayBecomePaths) {
    for (const char* ok : {"a.jpg", "IMG 0001.JPG", "caf\xC3\xA9.jpg", "a..b.jpg"}) EXPECT_TRUE(isBatchFileName(ok)) << ok;
    for (const char* bad : {"", ".", "..", ".hidden.jpg", ".zarid-metadata.json", "a/b.jpg", "../a.jpg", "/etc/passwd"})
        EXPECT_FALSE(isBatchFileName(bad)) << bad;
    EXPECT_FALSE(isBatchFileName(std::string("a\0b.jpg", 7)));
}

TEST(BatchPlan, WorkIsInCodePointOrderWithoutTheNamesOfOldLogs) {
    TempDir dir;
    const PendingEditMap edits{{"b.jpg", {}}, {"A.jpg", {}}, {"a.jpg", {}}, {"B.jpg", {}}, {"_x.jpg", {}}};
    const auto sorted = BatchPlan::sortedNames(edits);
    EXPECT_EQ(sorted, (std::vector<std::string>{"A.jpg", "B.jpg", "_x.jpg", "a.jpg", "b.jpg"}));
    // Lines of an earlier version know names only; a failure fails again.
    const auto planned = BatchPlan::plan(dir.path(), sorted, edits);
    auto x = oldLine("_x.jpg", false);
    x.errorDescription = "render failed";
    const auto resumed =
        BatchPlan::workList(dir.path(), planned, {oldLine("B.jpg", true), oldLine("a.jpg", true), oldLine("gone.jpg", true), x});
    EXPECT_EQ(namesOf(resumed.work), (std::vector<std::string>{"A.jpg", "b.jpg"}));
    EXPECT_EQ(resumed.failedBefore, (std::vector<std::pair<std::string, std::string>>{{"_x.jpg", "render failed"}}));
}

// The cases a rename, a newcomer under an old name and a later edit make of
// one written photo: it is written once and loses only the edit it holds.
TEST(BatchPlan, AWrittenPhotoIsKnownByItsFileWhateverItsName) {
    TempDir dir;
    writeFile(dir / "a.jpg", "original a");
    writeFile(dir / "b.jpg", "original b");
    const FileStamp photoA = stampAt(dir / "a.jpg");
    // The run wrote a: its staged render took a's place.
    writeFile(dir / ".render", "edited a");
    const FileStamp render = stampAt(dir / ".render");
    fs::rename(dir / ".render", dir / "a.jpg");
    const std::vector<BatchProgressLog::Entry> log{wroteLine("a.jpg", photoA, render, 10),
                                                   {"b.jpg", false, Date{}, "render failed", stampAt(dir / "b.jpg"),
                                                    std::nullopt, Date{20}}};
    // Then a is renamed c (its edit goes with it) and a newcomer takes its name.
    fs::rename(dir / "a.jpg", dir / "c.jpg");
    writeFile(dir / "a.jpg", "newcomer");

    const PendingEditMap edits{{"a.jpg", editAt(30)}, {"b.jpg", editAt(20)}, {"c.jpg", editAt(10)}};
    const auto planned = BatchPlan::plan(dir.path(), BatchPlan::sortedNames(edits), edits);
    // The newcomer under a's old name is to be written; b failed before.
    const auto resumed = BatchPlan::workList(dir.path(), planned, log);
    EXPECT_EQ(namesOf(resumed.work), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(resumed.failedBefore, (std::vector<std::pair<std::string, std::string>>{{"b.jpg", "render failed"}}));
    EXPECT_EQ(BatchPlan::writtenNames(dir.path(), log), std::vector<std::string>{"c.jpg"});

    struct Case {
        const char* what;
        PendingEditMap current;
        std::vector<std::string> cleared;
    };
    const std::vector<Case> cases = {
        {"the written edit, renamed", edits, {"c.jpg"}},
        {"edited again after it was written", {{"c.jpg", editAt(11)}, {"a.jpg", editAt(10)}}, {}},
        // The newcomer's edit has the written edit's time: still not its file.
        {"a newcomer under the written name", {{"a.jpg", editAt(10)}}, {}},
        // Gone behind Zarid's back: nothing under the name holds another photo.
        {"the edit left under a free name", {{"d.jpg", editAt(10)}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchPlan::editsToClear(dir.path(), c.current, log, {}), c.cleared) << c.what;
    fs::rename(dir / "c.jpg", dir / "elsewhere.jpg");
    fs::remove(dir / "a.jpg");
    EXPECT_EQ(BatchPlan::editsToClear(dir.path(), {{"a.jpg", editAt(10)}}, log, {}), std::vector<std::string>{"a.jpg"})
        << "the photo moved away by another program holds the edit still kept under its name";
    // Rewritten in place since: no longer the file the run left.
    writeFile(dir / "elsewhere.jpg", "rewritten");
    EXPECT_TRUE(BatchPlan::writtenNames(dir.path(), log).empty());
}

TEST(BatchPlan, RequiredBytesAreTheSizesPlusAFifth) {
    TempDir dir;
    writeFile(dir / "a.jpg", std::string(1000, 'a'));
    writeFile(dir / "b.jpg", std::string(234, 'b'));
    writeFile(dir / ".hidden.jpg", std::string(5000, 'h'));
    // 1234 × 1.2 = 1480.8, truncated; missing and unacceptable names count 0.
    EXPECT_EQ(BatchPlan::requiredBytes(dir.path(), {"a.jpg", "b.jpg", "missing.jpg", ".hidden.jpg"}), 1480);
    EXPECT_EQ(BatchPlan::requiredBytes(dir.path(), {}), 0);
}

TEST(BatchPlan, ExportTargetsMustBeRealFoldersDirectlyInside) {
    TempDir dir;
    const fs::path source = dir / "photos";
    fs::create_directories(source / "edited");
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", source / "linked");
    writeFile(source / "file", "x");
    struct Case {
        fs::path target;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {source / "edited", true},          // exists
        {source / "edited-2", true},        // created later
        {source / "edited" / "", true},     // trailing separator
        {source / "edited" / "deeper", false},
        {source, false},
        {dir / "elsewhere", false},
        {source / ".." / "elsewhere", false},
        {source / "edited" / ".." / "edited", false},
        {source / ".edited", false},
        {source / "linked", false},         // a link out of the folder
        {source / "file", false},           // not a folder
        {fs::path("edited"), false},        // relative
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchPlan::isExportTargetAllowed(source, c.target), c.allowed) << c.target;
    EXPECT_TRUE(BatchPlan::isExportTargetAllowed(source / "", source / "edited"));
}

TEST(BatchPlan, OldLogsClearOnlyTheRenderedEditOfALastSuccess) {
    TempDir dir;
    const PendingEditMap rendered{{"a.jpg", editAt(10)}, {"b.jpg", editAt(20)}, {"c.jpg", editAt(30)},
                                  {"e.jpg", editAt(50)}};
    // b was edited again during the run; c's edit was removed; d appeared;
    // e's success was followed by a failure (its install failed).
    const PendingEditMap current{{"a.jpg", editAt(10)}, {"b.jpg", editAt(21)}, {"d.jpg", editAt(40)},
                                 {"e.jpg", editAt(50)}};
    const std::vector<BatchProgressLog::Entry> log{oldLine("a.jpg", true), oldLine("b.jpg", true),
                                                   oldLine("c.jpg", true), oldLine("d.jpg", true),
                                                   oldLine("e.jpg", true), oldLine("e.jpg", false)};
    EXPECT_EQ(BatchPlan::editsToClear(dir.path(), current, log, rendered), (std::vector<std::string>{"a.jpg"}));
}

TEST(BatchConcurrency, CapsFollowInstalledMemoryAndPressure) {
    constexpr double kGiB = 1024.0 * 1024 * 1024;
    struct Case {
        double gib;
        int cap;
    };
    // Rounded up to whole GiB first: 11.6 counts as 12, 23.5 as 24.
    for (const Case c : {Case{8, 2}, Case{11.6, 3}, Case{12, 3}, Case{16, 3}, Case{23.5, 4}, Case{24, 4}, Case{64, 4},
                         Case{11, 2}, Case{0, 2}})
        EXPECT_EQ(BatchConcurrency::baseCap(static_cast<std::uint64_t>(c.gib * kGiB)), c.cap) << c.gib;

    using L = BatchConcurrency::PressureLevel;
    for (int base : {2, 3, 4}) {
        EXPECT_EQ(BatchConcurrency::capFor(L::normal, base), base);
        EXPECT_EQ(BatchConcurrency::capFor(L::warning, base), base - 1);
        EXPECT_EQ(BatchConcurrency::capFor(L::critical, base), 1);
    }
    EXPECT_EQ(BatchConcurrency::capFor(L::warning, 1), 1);

    // Whole pictures as under a base of at most three (pressure still takes
    // one away); edits written a band at a time one per processor, between
    // the cap and four times it, and one alone when the cap is one.
    struct Whole {
        int cap, base, files;
    };
    for (const Whole w : {Whole{4, 4, 3}, Whole{3, 4, 2}, Whole{1, 4, 1}, Whole{3, 3, 3}, Whole{2, 3, 2},
                          Whole{1, 3, 1}, Whole{2, 2, 2}, Whole{1, 2, 1}})
        EXPECT_EQ(BatchConcurrency::wholePictureCap(w.cap, w.base), w.files) << w.cap << " " << w.base;
    struct Banded {
        int cap, processors, files;
    };
    for (const Banded b : {Banded{4, 8, 8}, Banded{4, 2, 4}, Banded{2, 32, 8}, Banded{3, 12, 12}, Banded{1, 8, 1},
                           Banded{4, 1, 4}})
        EXPECT_EQ(BatchConcurrency::bandedCap(b.cap, b.processors), b.files) << b.cap << " " << b.processors;
}

TEST(BatchStaging, StagedFilesAreHiddenAndInstallOverThePhoto) {
    TempDir dir;
    const auto staged = BatchStaging::stagedPath(dir.path(), "a.jpg");
    EXPECT_EQ(staged.filename(), ".zarid-staged.a.jpg");
    EXPECT_TRUE(BatchStaging::isStagedName(staged.filename().string()));
    // A name too long for the prefix still gives one component.
    const std::string longName(250, 'n');
    const auto longStaged = BatchStaging::stagedPath(dir.path(), longName);
    EXPECT_LE(longStaged.filename().string().size(), 255u);
    EXPECT_TRUE(BatchStaging::isStagedName(longStaged.filename().string()));
    EXPECT_NE(longStaged, BatchStaging::stagedPath(dir.path(), std::string(250, 'm')));

    writeFile(dir / "a.jpg", "original");
    ::chmod((dir / "a.jpg").c_str(), 0640);
    writeFile(staged, "edited");
    ASSERT_FALSE(BatchStaging::seal(staged, dir / "a.jpg"));
    EXPECT_EQ(modeOf(staged), 0640u);
    ASSERT_FALSE(BatchStaging::install(dir.path(), "a.jpg"));
    EXPECT_EQ(readFile(dir / "a.jpg"), "edited");
    EXPECT_EQ(modeOf(dir / "a.jpg"), 0640u);
    EXPECT_FALSE(fs::exists(staged));
    // Nothing staged: nothing to install.
    EXPECT_TRUE(BatchStaging::install(dir.path(), "a.jpg"));
    EXPECT_TRUE(BatchStaging::install(dir.path(), "../a.jpg"));
}

TEST(BatchStaging, RecoveryInstallsLoggedSuccessesAndRemovesTheRest) {
    TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) writeFile(dir / name, "original");
    writeFile(BatchStaging::stagedPath(dir.path(), "a.jpg"), "edited a"); // success logged
    writeFile(BatchStaging::stagedPath(dir.path(), "b.jpg"), "half");     // no success: a crash before the log
    fs::create_directory(dir / "sub");
    writeFile(dir / "sub" / ".zarid-staged.x.jpg", "other folder");
    // A name from an edited log that would climb out of the folder.
    writeFile(dir / ".zarid-staged..." , "odd");

    const auto recovery = BatchStaging::recover(
        dir.path(), {oldLine("a.jpg", true), oldLine("c.jpg", true), oldLine("../c.jpg", true), oldLine("b.jpg", false)}, {});
    EXPECT_EQ(recovery.installed, (std::vector<std::string>{"a.jpg"}));
    EXPECT_TRUE(recovery.failed.empty());
    EXPECT_EQ(recovery.removed, 2u);
    EXPECT_EQ(readFile(dir / "a.jpg"), "edited a");
    EXPECT_EQ(readFile(dir / "b.jpg"), "original");
    EXPECT_EQ(readFile(dir / "c.jpg"), "original");
    EXPECT_TRUE(BatchStaging::stagedFiles(dir.path()).empty());
    EXPECT_TRUE(fs::exists(dir / "sub" / ".zarid-staged.x.jpg"));
}

TEST(BatchStaging, ARenderGoesOnlyOverThePhotoItWasMadeFor) {
    TempDir dir;
    const fs::path staged = dir / ".zarid-staged.a.jpg";
    writeFile(dir / "a.jpg", "original");
    const FileStamp photo = stampAt(dir / "a.jpg");

    // Another file took the name: both stay as they were.
    fs::rename(dir / "a.jpg", dir / "renamed.jpg");
    writeFile(dir / "a.jpg", "newcomer");
    writeFile(staged, "edited");
    EXPECT_EQ(BatchStaging::installOver(staged, dir / "a.jpg", photo), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "a.jpg"), "newcomer");
    EXPECT_EQ(readFile(staged), "edited");
    // No file under the name.
    EXPECT_EQ(BatchStaging::installOver(staged, dir / "none.jpg", photo), std::errc::no_such_file_or_directory);
    // Its own photo, under its new name.
    ASSERT_FALSE(BatchStaging::installOver(staged, dir / "renamed.jpg", photo));
    EXPECT_EQ(readFile(dir / "renamed.jpg"), "edited");
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(readFile(dir / "a.jpg"), "newcomer");
}

TEST(BatchStaging, RecoveryFollowsTheLoggedRenderToItsPhoto) {
    TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) writeFile(dir / name, std::string("original ") + name);
    const FileStamp a = stampAt(dir / "a.jpg"), b = stampAt(dir / "b.jpg"), c = stampAt(dir / "c.jpg");
    writeFile(BatchStaging::stagedPath(dir.path(), "a.jpg"), "edited a");
    writeFile(BatchStaging::stagedPath(dir.path(), "b.jpg"), "edited b");
    writeFile(BatchStaging::stagedPath(dir.path(), "c.jpg"), "edited c");
    const std::vector<BatchProgressLog::Entry> log{
        wroteLine("a.jpg", a, stampAt(BatchStaging::stagedPath(dir.path(), "a.jpg")), 1),
        wroteLine("b.jpg", b, stampAt(BatchStaging::stagedPath(dir.path(), "b.jpg")), 1),
        wroteLine("c.jpg", c, stampAt(BatchStaging::stagedPath(dir.path(), "c.jpg")), 1)};
    // a was renamed and another file took its name; b was deleted; c's
    // staged file was written again after its line (not that render).
    fs::rename(dir / "a.jpg", dir / "a2.jpg");
    writeFile(dir / "a.jpg", "newcomer");
    fs::remove(dir / "b.jpg");
    writeFile(BatchStaging::stagedPath(dir.path(), "c.jpg"), "another render of c");

    const PendingEditMap edits{{"a2.jpg", editAt(1)}, {"b.jpg", editAt(1)}, {"c.jpg", editAt(1)}};
    const auto recovery = BatchStaging::recover(dir.path(), log, edits);
    EXPECT_EQ(recovery.installed, std::vector<std::string>{"a2.jpg"});
    EXPECT_EQ(recovery.failed, std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(readFile(dir / "a2.jpg"), "edited a");
    EXPECT_EQ(readFile(dir / "a.jpg"), "newcomer");
    EXPECT_EQ(readFile(dir / "c.jpg"), "original c.jpg");
    EXPECT_TRUE(BatchStaging::stagedFiles(dir.path()).empty());
}
