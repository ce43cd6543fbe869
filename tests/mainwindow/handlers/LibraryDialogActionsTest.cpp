// The folder dialogs' and the download dialog's actions over a scripted
// library; the download runner against a fake cloud provider.
#include <gtest/gtest.h>

#include <QTest>

#include <set>
#include <stdexcept>

#include "library/LibraryFileOps.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "library/services/DownloadRunner.hpp"
#include "mainwindow/handlers/HandlerTestSupport.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "mainwindow/handlers/DialogLayers.hpp"
#include "mainwindow/handlers/DownloadHandlers.hpp"
#include "mainwindow/handlers/FolderDialogActions.hpp"
#include "mainwindow/handlers/LibraryActions.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid::mainwindow {
namespace {

namespace fs = std::filesystem;
using Path = fs::path;
using Failure = LibraryFileOps::Failure;

// Writes every request as a short text in call order, so one comparison covers what was asked,
// with which counts, and in what sequence. No file is touched; folders appear by their last path
// component only.
class ScriptedLibrary : public LibraryActions {
public:
    std::vector<std::string> calls;
    // An empty function means success. A test makes an operation fail by storing one that throws;
    // the call is logged before the throw, so a failed attempt still shows in calls.
    std::function<void()> failDelete;
    std::function<void()> failCreate;
    std::set<Path> held; // folders whose photos may not leave

    void deleteFolder(const Path& folder) override {
        calls.push_back("delete " + folder.filename().string());
        if (failDelete) failDelete();
    }
    // The " open" suffix records whether the new folder should be opened, which is what separates
    // the two creation paths.
    Path createSubfolder(std::string_view name, const Path& parent, bool open) override {
        calls.push_back("create " + std::string(name) + (open ? " open" : ""));
        if (failCreate) failCreate();
        // The follow-up uses this path as its destination, which is why the log can read "move 2
        // to Best" after "create Best".
        return parent / std::string(name);
    }
    void movePhotos(const std::vector<Path>& files, const Path& destination) override {
        calls.push_back("move " + std::to_string(files.size()) + " to " + destination.filename().string());
    }
    void duplicatePhotos(const std::vector<Path>& files, const Path& destination) override {
        calls.push_back("duplicate " + std::to_string(files.size()) + " to " + destination.filename().string());
    }
    std::vector<Path> findInterruptedSplit() const override { return {}; }
    void splitDidFinish(const Path&, const SplitOutcome&) override {}
    // Stops at the first held folder, logs that one and reports the refusal. When none is held it
    // logs nothing, so a passed check leaves no trace in calls.
    bool refuseWhenHeld(const std::vector<Path>& folders) override {
        for (const auto& folder : folders) {
            if (!held.count(folder)) continue;
            calls.push_back("refused " + folder.filename().string());
            return true;
        }
        return false;
    }
    void openFolder(const Path& folder) override { calls.push_back("open " + folder.filename().string()); }
    void rebuildFolderTree(const Path& folder) override { calls.push_back("tree " + folder.filename().string()); }
    void refreshMediaCounts(const Path& folder) override { calls.push_back("counts " + folder.filename().string()); }
};

// The library and state are declared before actions because members are built in that order and
// actions is given both. The context refers to the state, so a test sees the dialog fields change
// directly; its notify callback is left empty.
class FolderDialogTest : public ::testing::Test {
protected:
    ScriptedLibrary library;
    DialogState state;
    FolderDialogActions actions{library, DialogContext{state, {}}};
    test::TempDir dir;
};

TEST_F(FolderDialogTest, ActionsCloseTheirDialogFirstAndStartTheirWork) {
    const FolderNode node{dir / "Trip", "Trip", std::nullopt, true};
    state.folderPendingDelete = node;
    actions.cancelFolderDelete();
    EXPECT_FALSE(state.folderPendingDelete);
    EXPECT_TRUE(library.calls.empty());

    state.folderPendingDelete = node;
    actions.confirmFolderDelete(node);
    EXPECT_FALSE(state.folderPendingDelete);

    state.newSubfolderParent = dir.path();
    actions.cancelNewSubfolder();
    EXPECT_FALSE(state.newSubfolderParent);
    state.newSubfolderParent = dir.path();
    // This path asks the library to open the new folder, logged as "create Picks open". Creating
    // for a request does not, hence plain "create Best" below.
    actions.createNewSubfolder("Picks", dir.path());
    EXPECT_FALSE(state.newSubfolderParent);

    const NewSubfolderRequest moveRequest{dir.path(), {dir / "a.jpg", dir / "b.jpg"}, NewSubfolderRequest::FollowUp::move};
    state.pendingSubfolderAction = moveRequest;
    actions.cancelSubfolderRequest();
    EXPECT_FALSE(state.pendingSubfolderAction);
    // The request is passed in directly, so it works although the pending one was just cancelled.
    // The folder is created first and the two photos are then moved into the path the library
    // returned.
    actions.createSubfolderForRequest("Best", moveRequest);
    actions.createSubfolderForRequest("Copies", {dir.path(), {dir / "a.jpg"}, NewSubfolderRequest::FollowUp::duplicate});

    // The three cancels add no entry: only confirmed actions reach the library.
    EXPECT_EQ(library.calls, (std::vector<std::string>{"delete Trip", "create Picks open", "create Best", "move 2 to Best",
                                                        "create Copies", "duplicate 1 to Copies"}));
    EXPECT_FALSE(state.showApplyErrorAlert);
}

// Photos of a folder that holds still (its apply runs or waits) are not moved
// into a new subfolder: the refusal comes before the folder is made, so no
// empty folder is left. Copies of them are made.
TEST_F(FolderDialogTest, ANewSubfolderForPhotosThatMayNotLeaveIsNotMade) {
    const Path held = dir / "Held";
    library.held = {held};
    actions.createSubfolderForRequest("Best", {held, {held / "a.jpg", held / "b.jpg"}, NewSubfolderRequest::FollowUp::move});
    EXPECT_EQ(library.calls, (std::vector<std::string>{"refused Held"}));
    // Emptied so that the next comparison covers the duplicate request alone, which goes ahead
    // while the folder is still held.
    library.calls.clear();
    actions.createSubfolderForRequest("Copies", {held, {held / "a.jpg"}, NewSubfolderRequest::FollowUp::duplicate});
    EXPECT_EQ(library.calls, (std::vector<std::string>{"create Copies", "duplicate 1 to Copies"}));
}

// A LibraryFileOps failure shows its own text as the message. Any other exception is not quoted:
// "boom" never reaches the user, who reads the title followed by a full stop. The title depends on
// the operation, not on the exception.
TEST_F(FolderDialogTest, FailuresRaiseTheErrorAlertWithTitlesOfTheirOwn) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool deleting;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {"trash refused by the system", [] { throw Failure::underlying("Permission denied"); }, true,
         "Couldn't move folder to Trash", "Permission denied"},
        {"trash fails otherwise", [] { throw std::runtime_error("boom"); }, true, "Couldn't move folder to Trash",
         "Couldn't move folder to Trash."},
        {"name taken meanwhile", [] { throw Failure::invalidName(LibraryFileOps::kNameExists); }, false,
         "Couldn't create folder", "Already exists."},
        {"creation fails otherwise", [] { throw std::runtime_error("boom"); }, false, "Couldn't create folder",
         "Couldn't create folder."},
        {"cloud file", [] { throw Failure::notAvailableLocally(); }, false, "Couldn't create folder",
         "File is iCloud-only and not downloaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning in place clears the previous case's alert while the actions keep referring to
        // the same object.
        state = {};
        library.calls.clear();
        // Just one of the two hooks is armed per case, and the other is reset so that it cannot
        // carry over from the case before.
        library.failDelete = c.deleting ? c.fail : nullptr;
        library.failCreate = c.deleting ? nullptr : c.fail;
        if (c.deleting) {
            const FolderNode node{dir / "Trip", "Trip", std::nullopt, false};
            state.folderPendingDelete = node;
            actions.confirmFolderDelete(node);
        } else {
            state.pendingSubfolderAction = NewSubfolderRequest{dir.path(), {dir / "a.jpg"}, NewSubfolderRequest::FollowUp::move};
            actions.createSubfolderForRequest("Best", *state.pendingSubfolderAction);
            // The throw from creation must prevent the follow-up, so no "move" entry may come
            // after it.
            EXPECT_EQ(library.calls, std::vector<std::string>{"create Best"}); // the photos stay put
        }
        EXPECT_EQ(dueDialog(state), DialogRow::applyError);
        // The title goes through applyErrorAlert because an empty one would turn into the Apply
        // wording there; this checks what the user reads.
        EXPECT_EQ(applyErrorAlert(state.applyErrorTitle, state.applyErrorMessage).title, c.title);
        EXPECT_EQ(state.applyErrorMessage, c.message);
    }
}

TEST_F(FolderDialogTest, TheValidatorGivesTheLibrarysReasons) {
    // The folder has to exist on disk, because the name is checked against what the parent really
    // contains.
    fs::create_directories(dir / "Untitled folder");
    EXPECT_EQ(FolderDialogActions::validateNewSubfolderName("Untitled folder", dir.path()), std::string("Already exists."));
    // A name of nothing but spaces counts as empty. A usable name gives nullopt, meaning there is
    // no reason to refuse it.
    EXPECT_EQ(FolderDialogActions::validateNewSubfolderName("   ", dir.path()), std::string(LibraryFileOps::kNameEmpty));
    EXPECT_EQ(FolderDialogActions::validateNewSubfolderName("Picks", dir.path()), std::nullopt);
}

// Runs the real DownloadRunner and PhotoLibrary against a fake cloud and one shared manual clock,
// while requests to the library actions are only logged. Rome is the open folder and Oslo its
// sibling, which lets the tests tell a refresh of the open folder from one of another.
class DownloadDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        setCloudFileStatus(cloud);
        fs::create_directories(dir / "Trips" / "Rome");
        fs::create_directories(dir / "Trips" / "Oslo");
        test::writeBytes(dir / "Trips" / "Rome" / "cloud1.jpg", "x");
        test::writeBytes(dir / "Trips" / "Oslo" / "cloud2.jpg", "x");
        lib.setCurrentFolderURL(dir / "Trips" / "Rome");
    }
    // The fake is installed through a free function and not held by the fixture alone, so it has
    // to be taken out again or later tests would still meet it.
    void TearDown() override { setCloudFileStatus(nullptr); }
    // Processes events for up to five seconds until the runner finishes. A failed ASSERT leaves
    // only this helper, and the calling test carries on with its own checks.
    void runToTheEnd() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return runner.phase() == DownloadRunner::Phase::finished; }, 5000));
    }

    test::TempDir dir;
    std::shared_ptr<test::FakeCloud> cloud = std::make_shared<test::FakeCloud>();
    // Declared ahead of lib and runner, whose initializers read it. Moved below them, it would
    // still be unconstructed when they copy it.
    std::shared_ptr<test::ManualScheduler> clock = std::make_shared<test::ManualScheduler>();
    PhotoLibrary lib{test::manualLibraryOptions(clock)};
    // Options are filled by a lambda called on the spot, so the runner gets the manual clock at
    // construction.
    DownloadRunner runner{[this] {
        DownloadRunner::Options o;
        o.scheduler = clock;
        return o;
    }()};
    ScriptedLibrary library;
    DialogState state;
    DownloadHandlers handlers{lib, library, runner, DialogContext{state, {}}};
};

TEST_F(DownloadDialogTest, DoneRefreshesTheTargetAndReopensTheOpenFolder) {
    handlers.requestFilesDownload({dir / "Trips" / "Rome" / "cloud1.jpg"});
    ASSERT_TRUE(state.downloadTarget);
    EXPECT_EQ(dueDialog(state), DialogRow::download);
    // Copied out because finishing the dialog empties the optional, while the target is needed
    // again for that very call.
    const auto target = *state.downloadTarget;
    EXPECT_EQ(target.folder, dir / "Trips" / "Rome");
    cloud->pollsUntilLocal["cloud1.jpg"] = 1;
    handlers.startDownload(target);
    // Wait until the runner has counted its files before moving the clock; advancing earlier could
    // pass before it has scheduled anything.
    ASSERT_TRUE(QTest::qWaitFor([this] { return runner.totalFiles() > 0; }, 5000));
    clock->advance(std::chrono::milliseconds(600));
    runToTheEnd();
    handlers.finishDownloadDialog(target);
    // Done rebuilds the tree at the parent folder, refreshes the counts of the target, and reopens
    // the target because it is the folder open in lib.
    EXPECT_EQ(library.calls, (std::vector<std::string>{"tree Trips", "counts Rome", "open Rome"}));
    EXPECT_FALSE(state.downloadTarget);
    // Finishing also returns the runner from finished to idle, ready for another download.
    EXPECT_EQ(runner.phase(), DownloadRunner::Phase::idle);
}

TEST_F(DownloadDialogTest, AnotherFolderLeavesTheOpenOneAlone) {
    handlers.requestFolderDownload(dir / "Trips" / "Oslo");
    const auto target = *state.downloadTarget;
    handlers.startDownload(target);
    ASSERT_TRUE(QTest::qWaitFor([this] { return runner.totalFiles() > 0; }, 5000));
    // Stop, then Done: the refresh runs as after a complete download.
    handlers.stopDownload();
    clock->advance(std::chrono::milliseconds(600));
    runToTheEnd();
    // Checked with ASSERT because the next line dereferences the outcome.
    ASSERT_TRUE(runner.outcome());
    EXPECT_TRUE(runner.outcome()->cancelled);
    handlers.finishDownloadDialog(target);
    // There is no "open" entry: the target is Oslo while Rome is open, so the user's view stays
    // where it is.
    EXPECT_EQ(library.calls, (std::vector<std::string>{"tree Trips", "counts Oslo"}));
    EXPECT_FALSE(state.downloadTarget);
}

// Requesting only opens the dialog. Until startDownload is called the cloud receives no request
// and the runner stays idle, so cancelling has nothing to undo.
TEST_F(DownloadDialogTest, CancelBeforeStartDownloadsAndRefreshesNothing) {
    handlers.requestFolderDownload(dir / "Trips" / "Oslo");
    handlers.cancelDownloadDialog();
    EXPECT_FALSE(state.downloadTarget);
    EXPECT_TRUE(library.calls.empty());
    EXPECT_TRUE(cloud->requested.empty());
    EXPECT_EQ(runner.phase(), DownloadRunner::Phase::idle);

    // Chosen photos without an open folder belong to the first one's folder;
    // with neither, nothing opens.
    lib.setCurrentFolderURL(std::nullopt);
    handlers.requestFilesDownload({});
    EXPECT_FALSE(state.downloadTarget);
    handlers.requestFilesDownload({dir / "Trips" / "Oslo" / "cloud2.jpg"});
    ASSERT_TRUE(state.downloadTarget);
    EXPECT_EQ(state.downloadTarget->folder, dir / "Trips" / "Oslo");
}

} // namespace
} // namespace zarid::mainwindow
