// The handlers wired together: a folder change runs both checks, the
// dialog layer shows them one after the other and its buttons reach them.
#include <gtest/gtest.h>

#include "apply/BatchApplyRunner.hpp"
#include "apply/BatchProgressLog.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "library/services/DownloadRunner.hpp"
#include "library/services/SplitRunner.hpp"
#include "mainwindow/handlers/HandlerTestSupport.hpp"
#include "mainwindow/handlers/MainWindowHandlers.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid::mainwindow {
namespace {

namespace fs = std::filesystem;
using Path = fs::path;
using Journal = SplitProgressJournal;

TEST(MainWindowHandlers, AFolderChangeRaisesTheApplyPromptThenTheSplitRecovery) {
    test::ensureGuiApplication();
    test::TempDir dir;
    auto clock = std::make_shared<test::ManualScheduler>();
    PhotoLibrary lib{test::manualLibraryOptions(clock)};
    test::SplitLibrary actions;
    actions.roots = {dir.path()};
    BatchApplyRunner batch;
    SplitRunner split;
    DownloadRunner download;
    test::FakeWindow window;
    // Built last because it is handed the library, the runners and the window. As a local it is
    // also destroyed first, while they still exist.
    MainWindowHandlers handlers({lib, actions, batch, split, download, window, window, window});
    auto& host = handlers.dialogs();

    // The open folder holds an interrupted apply; a subfolder an interrupted split.
    lib.setCurrentFolderURL(dir.path());
    lib.ratingStore()->load(dir.path());
    // The record gives a total of 4 images and the log below holds one finished entry, which makes
    // the "1 of 4" in the message.
    lib.ratingStore()->setBatchInProgress(BatchState{Date::now(), ApplyMode::overwrite(), 4, dir.path()});
    BatchProgressLog(dir.path()).append({"a.jpg", true, Date::now(), std::nullopt});
    fs::create_directories(dir / "Trip" / "2024-05-17");
    test::writeBytes(dir / "Trip" / "2024-05-17" / "x.jpg", "x");
    Journal::CompletedGroup group;
    group.basename = "x";
    group.bucket = "2024-05-17";
    group.files = {"x.jpg"};
    Journal::Header header;
    // The header announces 3 groups and the journal lists one as completed, so the split in Trip
    // counts as interrupted.
    header.totalGroups = 3;
    Journal(dir / "Trip").writeDocument({header, {group}});

    // One call finds both leftovers. The apply prompt is shown first and the split recovery waits
    // behind it.
    handlers.folderOpened(dir.path());
    EXPECT_EQ(host.dialogRow(), "resumeApply");
    EXPECT_EQ(host.dialogMessage().left(28), "1 of 4 images were applied. ");
    // Two flags are set at once, the fifth and the ninth, although dialogRow names a single
    // dialog.
    EXPECT_EQ(host.dialogPresenceKey(), "false|false|false|false|true|false|false|false|true|false|false");
    EXPECT_TRUE(host.isPresented());

    // Closing the first dialog is enough to bring up the waiting one; the folder is not opened
    // again.
    host.pressDialogButton(2); // Ignore
    EXPECT_EQ(host.dialogRow(), "splitRecovery");
    // An assertion that stops the test, because the next line reads through the optional.
    ASSERT_TRUE(host.state().splitRecovery);
    EXPECT_EQ(host.state().splitRecovery->folder, dir / "Trip");
    EXPECT_TRUE(lib.ratingStore()->batchInProgress()); // Ignore leaves the record

    handlers.split().keepInterruptedSplit(*host.state().splitRecovery);
    EXPECT_EQ(host.dialogRow(), "");
    EXPECT_FALSE(host.isPresented());

    // The delete alert counts the library's selection targets.
    lib.setImageURLs({dir / "a.jpg", dir / "b.jpg", dir / "c.jpg"});
    // Two of the three listed photos are selected, and the message has to count those two.
    lib.setSelectedURLs(PathSet{dir / "a.jpg", dir / "c.jpg"});
    handlers.alerts().requestDelete();
    EXPECT_EQ(host.alertMessage(), "Move 2 images to the Trash?");
    // The button press must close the alert as well, which shows as an empty kind.
    host.pressAlertButton(1);
    EXPECT_EQ(host.alertKind(), "");
}

} // namespace
} // namespace zarid::mainwindow
