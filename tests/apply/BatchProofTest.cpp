// A photo is written only when the run can prove it is the photo its edit was
// made for and that it does not hold that edit yet. What other programs and
// the user do to an interrupted or running apply: touches, moves to another
// file system and back, a disk mounted again, an old sidecar put back, a log
// of an earlier version, newcomers, hard links, symbolic links, and edits
// changed while their photo waits. Nothing is written twice, into the wrong
// file or with an edit the user replaced; what is not written is listed and
// keeps its edit.
#include <gtest/gtest.h>

#include <regex>

#include "apply/BatchPlan.hpp"
#include "apply/BatchProgressLog.hpp"
#include "apply/BatchStaging.hpp"
#include "apply/FolderApply.hpp"
#include "library/SidecarEntries.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "BatchRunnerFixture.hpp"

using namespace zarid;
using namespace zarid::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kChangedSinceStart = "the photo was changed by another program since the apply started";

// What happens to a folder while its apply, stopped once a.jpg of a, b and c
// was written, waits for Resume or Discard.
enum class WhileWaiting {
    writtenPhotoTouched,          // a backup or sync tool sets a's time
    writtenPhotoMovedAndBack,     // a goes to another file system and back: a new inode
    diskMountedAgain,             // the same disk under another device number
    oldSidecarPutBack,            // another program restores the sidecar from before the apply
    namesOnlyLogThenEdited,       // a log of an earlier version; the user edits a again
    newcomerUnderWaitingName,     // b goes, another file takes its name
    waitingPhotosHardLinked,      // c becomes a second name of b
    linkUnderWaitingName,         // c becomes a symbolic link to a file elsewhere
};

struct WaitingCase {
    WhileWaiting change;
    std::vector<std::string> renderedOnResume;
    std::vector<std::string> listedOnResume; // not written, with a reason
    std::vector<std::string> pendingAfterResume;
    std::vector<std::string> clearedByDiscard;
};

const WaitingCase kWaitingCases[] = {
    {WhileWaiting::writtenPhotoTouched, {"b.jpg", "c.jpg"}, {}, {}, {"a.jpg"}},
    {WhileWaiting::writtenPhotoMovedAndBack, {"b.jpg", "c.jpg"}, {}, {}, {"a.jpg"}},
    {WhileWaiting::diskMountedAgain, {"b.jpg", "c.jpg"}, {}, {}, {"a.jpg"}},
    {WhileWaiting::oldSidecarPutBack, {"b.jpg", "c.jpg"}, {}, {}, {"a.jpg"}},
    {WhileWaiting::namesOnlyLogThenEdited, {"b.jpg", "c.jpg"}, {}, {"a.jpg"}, {}},
    {WhileWaiting::newcomerUnderWaitingName, {"c.jpg"}, {"b.jpg"}, {"b.jpg"}, {"a.jpg"}},
    {WhileWaiting::waitingPhotosHardLinked, {}, {"b.jpg", "c.jpg"}, {"b.jpg", "c.jpg"}, {"a.jpg"}},
    {WhileWaiting::linkUnderWaitingName, {"b.jpg"}, {"c.jpg"}, {"c.jpg"}, {"a.jpg"}},
};

std::string caseName(WhileWaiting change) {
    switch (change) {
    case WhileWaiting::writtenPhotoTouched: return "WrittenPhotoTouched";
    case WhileWaiting::writtenPhotoMovedAndBack: return "WrittenPhotoMovedToAnotherFileSystemAndBack";
    case WhileWaiting::diskMountedAgain: return "DiskMountedAgainUnderAnotherDeviceNumber";
    case WhileWaiting::oldSidecarPutBack: return "OldSidecarPutBack";
    case WhileWaiting::namesOnlyLogThenEdited: return "NamesOnlyLogThenWrittenPhotoEditedAgain";
    case WhileWaiting::newcomerUnderWaitingName: return "NewcomerUnderAWaitingName";
    case WhileWaiting::waitingPhotosHardLinked: return "WaitingPhotosHardLinked";
    case WhileWaiting::linkUnderWaitingName: return "SymbolicLinkUnderAWaitingName";
    }
    return "";
}

void PrintTo(const WaitingCase& c, std::ostream* os) { *os << caseName(c.change); }

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> namesOf(const QStringList& list) {
    std::vector<std::string> names;
    for (const auto& name : list) names.push_back(name.toStdString());
    return sorted(names);
}

std::vector<std::string> namesOf(const PendingEditMap& edits) {
    std::vector<std::string> names;
    for (const auto& [name, edit] : edits) names.push_back(name);
    return sorted(names);
}

class BatchProofTest : public InterruptedRunTest, public ::testing::WithParamInterface<WaitingCase> {
protected:
    // Stopped once a.jpg was written; then the change. The sidecar as it was
    // before the apply is kept for the case that puts it back.
    void stopAndChange() {
        addPhotos({"a.jpg", "b.jpg", "c.jpg"});
        const std::string sidecarBefore = readFile(folder / SidecarFile::kFileName);
        interruptAfter({"a.jpg"});
        ASSERT_EQ(readFile(folder / "a.jpg"), "edited:original a.jpg");
        const fs::path log = folder / BatchProgressLog::kFileName;
        switch (GetParam().change) {
        case WhileWaiting::writtenPhotoTouched:
            fs::last_write_time(folder / "a.jpg", fs::last_write_time(folder / "a.jpg") + std::chrono::seconds(10));
            break;
        case WhileWaiting::writtenPhotoMovedAndBack: {
            // A copy is a new inode (the old one is still in use while it is
            // made) with the same bytes, size and time.
            const auto time = fs::last_write_time(folder / "a.jpg");
            fs::copy_file(folder / "a.jpg", dir / "elsewhere.jpg");
            fs::last_write_time(dir / "elsewhere.jpg", time);
            fs::remove(folder / "a.jpg");
            fs::rename(dir / "elsewhere.jpg", folder / "a.jpg");
            break;
        }
        case WhileWaiting::diskMountedAgain: {
            // What the log recorded is on another device number than the
            // one the folder shows now.
            const std::string text = readFile(log);
            std::string shifted;
            const std::regex device("\"device\":([0-9]+)");
            auto at = text.cbegin();
            for (std::sregex_iterator it(text.begin(), text.end(), device), end; it != end; ++it) {
                shifted.append(at, (*it)[0].first);
                shifted += "\"device\":" + std::to_string(std::stoull((*it)[1].str()) + 7);
                at = (*it)[0].second;
            }
            shifted.append(at, text.cend());
            ASSERT_NE(shifted, text);
            writeFile(log, shifted);
            break;
        }
        case WhileWaiting::oldSidecarPutBack:
            writeFile(folder / SidecarFile::kFileName, sidecarBefore);
            store.load(folder);
            ASSERT_FALSE(store.batchInProgress());
            break;
        case WhileWaiting::namesOnlyLogThenEdited: {
            std::string names;
            for (const auto& entry : BatchProgressLog(folder).readDecodable().entries)
                names += BatchProgressLog::encode({entry.filename, entry.success, entry.timestamp,
                                                   entry.errorDescription}) + "\n";
            writeFile(log, names);
            store.setPendingEdit(editAt(Date::now().secondsSince2001 + 60), "a.jpg", false);
            break;
        }
        case WhileWaiting::newcomerUnderWaitingName:
            fs::rename(folder / "b.jpg", dir / "b.jpg");
            writeFile(folder / "b.jpg", "a newcomer under b's name");
            break;
        case WhileWaiting::waitingPhotosHardLinked:
            fs::remove(folder / "c.jpg");
            fs::create_hard_link(folder / "b.jpg", folder / "c.jpg");
            break;
        case WhileWaiting::linkUnderWaitingName:
            writeFile(dir / "outside.jpg", "a photo elsewhere");
            fs::remove(folder / "c.jpg");
            fs::create_symlink(dir / "outside.jpg", folder / "c.jpg");
            break;
        }
    }
};

} // namespace

// Resume writes what is left, each photo once and with its own edit; what it
// cannot prove is listed and keeps its edit.
TEST_P(BatchProofTest, ResumeWritesNoPhotoTwiceAndNoFileItCannotProve) {
    stopAndChange();
    if (HasFatalFailure()) return;
    const WaitingCase& expected = GetParam();
    auto runner = resume();
    EXPECT_EQ(sorted(renderer->started()), expected.renderedOnResume);
    EXPECT_EQ(readFile(folder / "a.jpg"), "edited:original a.jpg");
    EXPECT_EQ(namesOf(runner->errors()), expected.listedOnResume);
    for (const auto& name : expected.listedOnResume)
        EXPECT_FALSE(runner->failureReason(name).empty()) << name;
    EXPECT_EQ(namesOf(store.pendingEdits()), expected.pendingAfterResume);
    switch (expected.change) {
    case WhileWaiting::newcomerUnderWaitingName:
        EXPECT_EQ(readFile(folder / "b.jpg"), "a newcomer under b's name");
        EXPECT_EQ(runner->failureReason("b.jpg"), kChangedSinceStart);
        break;
    case WhileWaiting::waitingPhotosHardLinked:
        EXPECT_EQ(readFile(folder / "b.jpg"), "original b.jpg");
        EXPECT_TRUE(fs::equivalent(folder / "b.jpg", folder / "c.jpg"));
        break;
    case WhileWaiting::linkUnderWaitingName:
        EXPECT_TRUE(fs::is_symlink(folder / "c.jpg"));
        EXPECT_EQ(readFile(dir / "outside.jpg"), "a photo elsewhere");
        break;
    default:
        for (const auto& name : expected.renderedOnResume)
            EXPECT_EQ(readFile(folder / name), "edited:original " + name);
        break;
    }
    EXPECT_EQ(runner->completed() - runner->errors().size(), 3 - static_cast<int>(expected.listedOnResume.size()));
}

namespace {

// Discard as the window answers the prompt of the interrupted apply, with
// the folder open; the library that held it.
std::unique_ptr<PhotoLibrary> discardInTheWindow(const fs::path& folder, BatchApplyRunner& runner) {
    auto library = std::make_unique<PhotoLibrary>();
    library->setCurrentFolderURL(folder);
    library->ratingStore()->load(folder);
    EXPECT_TRUE(library->ratingStore()->batchInProgress());
    FolderApply(*library, runner).discardInterrupted(folder);
    return library;
}

} // namespace

// Discard clears exactly the edits whose photos hold them: the one written,
// whatever happened to its file since, never an edit made after it.
TEST_P(BatchProofTest, DiscardClearsTheEditsOfTheWrittenPhotosOnly) {
    stopAndChange();
    if (HasFatalFailure()) return;
    const auto entries = BatchProgressLog(folder).readDecodable().entries;
    EXPECT_EQ(BatchPlan::editsToClear(folder, store.pendingEdits(), entries, store.pendingEdits()),
              GetParam().clearedByDiscard);
}

INSTANTIATE_TEST_SUITE_P(WhileTheApplyWaits, BatchProofTest, ::testing::ValuesIn(kWaitingCases),
                         [](const ::testing::TestParamInfo<WaitingCase>& info) { return caseName(info.param.change); });

// Stopped after a's success was logged, then a's file renamed behind the
// window (its edit stays under the old name, which no file has now): Discard
// clears that edit only when the render took the photo's place. Another
// program that rewrote the photo, or gave it a second name, at its install
// kept the render out: the photo never held the edit, so the edit stays, also
// after a resumed run dropped the render and was stopped in turn.
TEST_F(InterruptedRunTest, DiscardKeepsTheEditOfAPhotoItsRenderNeverReplaced) {
    enum class AtInstall { nothing, rewritten, secondName };
    struct Case {
        const char* name;
        AtInstall atInstall;
        bool resumedAndStopped;
        std::vector<std::string> pendingAfter;
    };
    const Case cases[] = {
        {"written, then renamed", AtInstall::nothing, false, {"b.jpg"}},
        {"rewritten in place at its install, then renamed", AtInstall::rewritten, false, {"a.jpg", "b.jpg"}},
        {"rewritten in place at its install, resumed and stopped, then renamed", AtInstall::rewritten, true,
         {"a.jpg", "b.jpg"}},
        {"given a second name at its install, then renamed", AtInstall::secondName, false, {"a.jpg", "b.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::remove(dir / "second.jpg");
        fs::create_directories(folder);
        store.load(folder);
        store.setPendingEdits({});
        addPhotos({"a.jpg", "b.jpg"});
        checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string& name) {
            if (point != BatchApplyRunner::Checkpoint::installing || name != "a.jpg") return;
            if (c.atInstall == AtInstall::rewritten) writeFile(folder / "a.jpg", "another photo's bytes written into a.jpg");
            if (c.atInstall == AtInstall::secondName) fs::create_hard_link(folder / "a.jpg", dir / "second.jpg");
        };
        interruptAfter({"a.jpg"});
        checkpoint = {};
        if (c.resumedAndStopped) interruptAfter({});
        const auto entries = BatchProgressLog(folder).readDecodable().entries;
        ASSERT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [](const auto& e) { return e.filename == "a.jpg" && e.success; }));
        const std::string bytes = readFile(folder / "a.jpg");
        fs::rename(folder / "a.jpg", folder / "z.jpg");

        auto runner = makeRunner();
        const auto library = discardInTheWindow(folder, *runner);

        EXPECT_FALSE(library->ratingStore()->batchInProgress());
        EXPECT_EQ(namesOf(library->ratingStore()->pendingEdits()), c.pendingAfter);
        EXPECT_EQ(namesOf(SidecarFile::read(folder).metadata.pendingEdits), c.pendingAfter);
        EXPECT_EQ(readFile(folder / "z.jpg"), bytes);
        EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
    }
}

// Stopped after a was written; another program then trades the names of a
// and b (not written, with an edit of its own). Discard leaves each edit with
// its photo: a's is done, b's goes to b's photo under its new name. Kept
// under the names, the next apply would write b's edit on top of a's.
TEST_F(InterruptedRunTest, DiscardLeavesEachEditWithItsPhotoAfterAnotherProgramTradedTheirNames) {
    addPhotos({"a.jpg"}, 100);
    addPhotos({"b.jpg"}, 200);
    interruptAfter({"a.jpg"});
    trade("a.jpg", "b.jpg");

    auto runner = makeRunner();
    const auto library = discardInTheWindow(folder, *runner);

    for (const auto& edits : {library->ratingStore()->pendingEdits(), SidecarFile::read(folder).metadata.pendingEdits}) {
        ASSERT_EQ(namesOf(edits), std::vector<std::string>{"a.jpg"});
        EXPECT_EQ(edits.at("a.jpg").lastModified, Date{200});
    }
    EXPECT_EQ(readFile(folder / "a.jpg"), "original b.jpg");
    EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original a.jpg");
}

// The log records the render dropped at the install for an edit the user
// changed after its success was logged; that line is no outcome of the
// photo: Resume writes it with the new edit.
TEST_F(InterruptedRunTest, ResumeWritesAPhotoWhoseRenderWasDroppedForANewEdit) {
    addPhotos({"a.jpg", "b.jpg"});
    const Date newest{300};
    checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string& name) {
        if (point != BatchApplyRunner::Checkpoint::logged || name != "a.jpg") return;
        QMetaObject::invokeMethod(
            &store, [&] { store.setPendingEdit(editAt(newest.secondsSince2001), "a.jpg", false); },
            Qt::BlockingQueuedConnection);
    };
    interruptAfter({"a.jpg"});
    checkpoint = {};
    const auto entries = BatchProgressLog(folder).readDecodable().entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(BatchPlan::isDropOf(entries[1], entries[0]));
    EXPECT_EQ(readFile(folder / "a.jpg"), "original a.jpg");

    auto runner = resume();
    EXPECT_EQ(renderer->editsRendered("a.jpg"), std::vector<Date>{newest});
    EXPECT_EQ(readFile(folder / "a.jpg"), "edited:original a.jpg");
    EXPECT_TRUE(runner->errors().isEmpty()) << runner->errors().join(", ").toStdString();
    EXPECT_TRUE(store.pendingEdits().empty());
}

// An export writes into its own folder: once the sidecar from before it is
// put back, its log proves nothing of the originals, and an apply over them
// writes every photo.
TEST_F(InterruptedRunTest, AnExportsLogUnderAnOldSidecarLeavesTheOriginalsToBeWritten) {
    addPhotos({"a.jpg", "b.jpg"});
    const std::string sidecarBefore = readFile(folder / SidecarFile::kFileName);
    interruptAfter({"a.jpg"}, ApplyMode::exportTo(folder / "edited"));
    ASSERT_EQ(readFile(folder / "edited" / "a.jpg"), "edited:original a.jpg");
    writeFile(folder / SidecarFile::kFileName, sidecarBefore);
    store.load(folder);
    ASSERT_FALSE(store.batchInProgress());

    auto runner = resume();
    EXPECT_EQ(sorted(renderer->started()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(readFile(folder / "a.jpg"), "edited:original a.jpg");
    EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original b.jpg");
    EXPECT_TRUE(runner->errors().isEmpty());
    EXPECT_TRUE(store.pendingEdits().empty());
}

// Photos about to leave a folder (a move out, a split) whose sidecar another
// program put back from before its apply: the edits the log proves their
// files hold are cleared first, or they would go along and be applied a
// second time where the photos arrive. An edit made after the write stays,
// and nothing changes while the apply waits.
TEST_F(InterruptedRunTest, PhotosLeavingUnderAnOldSidecarLoseTheEditsTheirFilesHold) {
    addPhotos({"a.jpg", "b.jpg", "c.jpg"});
    const std::string sidecarBefore = readFile(folder / SidecarFile::kFileName);
    interruptAfter({"a.jpg", "b.jpg"});
    PhotoLibrary library; // another folder open: the sidecar is read from disk
    auto runner = makeRunner();
    FolderApply apply(library, *runner);
    const auto pendingOnDisk = [&] { return namesOf(SidecarFile::read(folder).metadata.pendingEdits); };

    apply.clearProvenEdits(folder);
    EXPECT_EQ(pendingOnDisk(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));

    writeFile(folder / SidecarFile::kFileName, sidecarBefore);
    ASSERT_TRUE(SidecarEntries::rewrite(folder, [&](DirectoryMetadata& m) { m.pendingEdits["b.jpg"] = editAt(200); }));
    store.load(folder);
    ASSERT_FALSE(store.batchInProgress());
    apply.clearProvenEdits(folder);
    EXPECT_EQ(pendingOnDisk(), (std::vector<std::string>{"b.jpg", "c.jpg"}));
    EXPECT_EQ(SidecarFile::read(folder).metadata.pendingEdits.at("b.jpg").lastModified, editAt(200).lastModified);
}

namespace {

// Killed after b's success was logged and before its render took b's place,
// while the user changed b's edit: the render left behind holds an edit b no
// longer has.
class StaleRenderTest : public InterruptedRunTest {
protected:
    const Date newest{Date::now().secondsSince2001 + 60};
    fs::path staged;

    void leaveAStaleRender() {
        addPhotos({"a.jpg", "b.jpg"});
        interruptAfter({"a.jpg"});
        staged = BatchStaging::stagedPath(folder, "b.jpg");
        writeFile(staged, "edited:original b.jpg");
        BatchProgressLog(folder).append({"b.jpg", true, Date::now(), std::nullopt, fileStamp(folder / "b.jpg"),
                                         fileStamp(staged), store.pendingEdits().at("b.jpg").lastModified});
        store.setPendingEdit(editAt(newest.secondsSince2001), "b.jpg", false);
    }
};

} // namespace

// Resume renders b again with its newest edit, once, over the original.
TEST_F(StaleRenderTest, ResumeRendersThePhotoAgainWithItsNewestEdit) {
    leaveAStaleRender();
    auto runner = resume();
    EXPECT_EQ(renderer->editsRendered("b.jpg"), std::vector<Date>{newest});
    EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original b.jpg");
    EXPECT_TRUE(runner->errors().isEmpty()) << runner->errors().join(", ").toStdString();
    EXPECT_TRUE(store.pendingEdits().empty());
}

// Discard's recovery leaves b as it was, with its newest edit pending.
TEST_F(StaleRenderTest, DiscardLeavesThePhotoWithItsNewestEdit) {
    leaveAStaleRender();
    const auto entries = BatchProgressLog(folder).readDecodable().entries;
    const auto recovery = BatchStaging::recover(folder, entries, store.pendingEdits());
    EXPECT_TRUE(recovery.installed.empty());
    EXPECT_TRUE(recovery.failed.empty());
    EXPECT_EQ(readFile(folder / "b.jpg"), "original b.jpg");
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(BatchPlan::editsToClear(folder, store.pendingEdits(), entries, store.pendingEdits()),
              std::vector<std::string>{"a.jpg"});
}

namespace {

// What meets a photo of a running apply.
enum class DuringRun {
    editPastedWhileQueued,       // the user pastes a new edit onto e before its render starts
    editChangedBeforeInstall,    // ... onto a between its render and its install
    twoNamesOfOneFile,           // b and c are hard links of one file from the start
    linkUnderPendingName,        // c is a symbolic link to a file elsewhere
};

class BatchProofRunTest : public InterruptedRunTest, public ::testing::WithParamInterface<DuringRun> {};

} // namespace

TEST_P(BatchProofRunTest, EachPhotoIsWrittenOnceWithItsNewestEditOrListed) {
    addPhotos({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    const Date newest{300};
    switch (GetParam()) {
    case DuringRun::editPastedWhileQueued:
    case DuringRun::editChangedBeforeInstall:
        break;
    case DuringRun::twoNamesOfOneFile:
        fs::remove(folder / "c.jpg");
        fs::create_hard_link(folder / "b.jpg", folder / "c.jpg");
        break;
    case DuringRun::linkUnderPendingName:
        writeFile(dir / "outside.jpg", "a photo elsewhere");
        fs::remove(folder / "c.jpg");
        fs::create_symlink(dir / "outside.jpg", folder / "c.jpg");
        break;
    }
    if (GetParam() == DuringRun::editChangedBeforeInstall) {
        // The user's paste lands on the GUI thread while a's render waits
        // for its install.
        checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string& name) {
            if (point != BatchApplyRunner::Checkpoint::logged || name != "a.jpg") return;
            QMetaObject::invokeMethod(
                &store, [&] { store.setPendingEdit(editAt(newest.secondsSince2001), "a.jpg", false); },
                Qt::BlockingQueuedConnection);
        };
    }
    auto runner = makeRunner(8); // two at a time: c, d and e wait
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(2));
    if (GetParam() == DuringRun::editPastedWhileQueued) store.setPendingEdit(editAt(newest.secondsSince2001), "e.jpg", false);
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));

    const auto pending = store.pendingEdits();
    switch (GetParam()) {
    case DuringRun::editPastedWhileQueued:
        EXPECT_EQ(renderer->editsRendered("e.jpg"), std::vector<Date>{newest});
        EXPECT_EQ(readFile(folder / "e.jpg"), "edited:original e.jpg");
        EXPECT_TRUE(runner->errors().isEmpty()) << runner->errors().join(", ").toStdString();
        EXPECT_TRUE(pending.empty());
        break;
    case DuringRun::editChangedBeforeInstall:
        // Not written with the edit it no longer has: written with the new
        // one, or left as it was with the new edit pending and listed.
        if (readFile(folder / "a.jpg") == "original a.jpg") {
            EXPECT_EQ(namesOf(runner->errors()), std::vector<std::string>{"a.jpg"});
            EXPECT_FALSE(runner->failureReason("a.jpg").empty());
            ASSERT_EQ(pending.count("a.jpg"), 1u);
            EXPECT_EQ(pending.at("a.jpg").lastModified, newest);
        } else {
            EXPECT_EQ(readFile(folder / "a.jpg"), "edited:original a.jpg");
            EXPECT_EQ(renderer->editsRendered("a.jpg").back(), newest);
            EXPECT_TRUE(runner->errors().isEmpty());
            EXPECT_TRUE(pending.empty());
        }
        break;
    case DuringRun::twoNamesOfOneFile:
        EXPECT_EQ(readFile(folder / "b.jpg"), "original b.jpg");
        EXPECT_TRUE(fs::equivalent(folder / "b.jpg", folder / "c.jpg"));
        EXPECT_EQ(namesOf(runner->errors()), (std::vector<std::string>{"b.jpg", "c.jpg"}));
        EXPECT_FALSE(runner->failureReason("b.jpg").empty());
        EXPECT_EQ(namesOf(pending), (std::vector<std::string>{"b.jpg", "c.jpg"}));
        break;
    case DuringRun::linkUnderPendingName:
        EXPECT_TRUE(fs::is_symlink(folder / "c.jpg"));
        EXPECT_EQ(readFile(dir / "outside.jpg"), "a photo elsewhere");
        EXPECT_EQ(namesOf(runner->errors()), std::vector<std::string>{"c.jpg"});
        EXPECT_FALSE(runner->failureReason("c.jpg").empty());
        EXPECT_EQ(namesOf(pending), std::vector<std::string>{"c.jpg"});
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(WhileTheApplyRuns, BatchProofRunTest,
                         ::testing::Values(DuringRun::editPastedWhileQueued, DuringRun::editChangedBeforeInstall,
                                           DuringRun::twoNamesOfOneFile, DuringRun::linkUnderPendingName),
                         [](const ::testing::TestParamInfo<DuringRun>& info) {
                             switch (info.param) {
                             case DuringRun::editPastedWhileQueued: return std::string("EditPastedWhileQueued");
                             case DuringRun::editChangedBeforeInstall: return std::string("EditChangedBeforeInstall");
                             case DuringRun::twoNamesOfOneFile: return std::string("TwoNamesOfOneFile");
                             case DuringRun::linkUnderPendingName: return std::string("SymbolicLinkUnderAPendingName");
                             }
                             return std::string();
                         });
