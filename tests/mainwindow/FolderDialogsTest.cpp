// The sidebar's and the grid's folder requests open the window's own
// dialogs: new subfolder (plain, and for chosen photos), split by date and
// the cloud download; their actions run through the window's handlers.
#include <gtest/gtest.h>

#include "library/maintenance/SplitProgressJournal.hpp"
#include "mainwindow/MainViewFixture.hpp"

using namespace zarid;
using zarid::test::MainViewFixture;
using zarid::test::QmlHarness;

namespace fs = std::filesystem;

namespace {

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

class FolderDialogs : public MainViewFixture {
protected:
    QString row() const { return view->handlers().dialogs().dialogRow(); }
};

TEST_F(FolderDialogs, NewSubfolderFromTheSidebarAndForChosenPhotos) {
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}, {"fujifilm/X-T50-Clarity-5.JPG", "b.jpg"}});
    librarySources = sources;
    MainView& v = make();
    v.folders()->requestNewSubfolder(qs(folder));
    EXPECT_EQ(row(), "newSubfolder");
    EXPECT_EQ(v.folders()->newSubfolderParent(), qs(folder));
    EXPECT_TRUE(v.isModalPresented());
    v.folders()->createNewSubfolder("Trips");
    EXPECT_TRUE(fs::is_directory(folder / "Trips"));
    EXPECT_EQ(row(), "");
    EXPECT_FALSE(v.isModalPresented());

    // The grid's request: the photos move into the new folder.
    v.folders()->requestSubfolderForPhotos(qs(folder), {qs(folder / "a.jpg")}, "move");
    EXPECT_EQ(row(), "subfolderForPhotos");
    EXPECT_EQ(v.folders()->newSubfolderParent(), qs(folder));
    v.folders()->createNewSubfolder("Picked");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return fs::exists(folder / "Picked" / "a.jpg"); }, 10000));
    EXPECT_FALSE(fs::exists(folder / "a.jpg"));
    EXPECT_TRUE(fs::exists(folder / "b.jpg"));
    // Duplicated, the photo stays too.
    v.folders()->requestSubfolderForPhotos(qs(folder), {qs(folder / "b.jpg")}, "duplicate");
    v.folders()->createNewSubfolder("Copies");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return fs::exists(folder / "Copies" / "b.jpg"); }, 10000));
    EXPECT_TRUE(fs::exists(folder / "b.jpg"));
    // Cancel closes without a folder.
    v.folders()->requestNewSubfolder(qs(folder));
    v.folders()->cancelNewSubfolder();
    EXPECT_EQ(row(), "");
    EXPECT_TRUE(v.folders()->newSubfolderParent().isEmpty());
}

TEST_F(FolderDialogs, AFolderThatCannotBeMadeRaisesTheWindowsAlert) {
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}});
    librarySources = sources;
    MainView& v = make();
    fs::create_directory(folder / "Taken");
    v.folders()->requestNewSubfolder(qs(folder));
    v.folders()->createNewSubfolder("Taken");
    EXPECT_EQ(row(), "applyError");
    EXPECT_EQ(v.handlers().dialogs().dialogTitle(), "Couldn't create folder");
}

TEST_F(FolderDialogs, SplitByDateAndDownloadShowTheirDialogsUntilClosed) {
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}});
    librarySources = sources;
    MainView& v = make();
    EXPECT_EQ(v.dialogs()->splitDialog(), nullptr);
    v.folders()->requestSplitByDate(qs(folder));
    EXPECT_EQ(row(), "splitByDate");
    ASSERT_NE(v.dialogs()->splitDialog(), nullptr);
    EXPECT_EQ(v.dialogs()->splitDialog()->sourceFolder(), folder);
    EXPECT_TRUE(v.isModalPresented());
    v.dialogs()->splitDialog()->cancel();
    EXPECT_EQ(row(), "");
    EXPECT_EQ(v.dialogs()->splitDialog(), nullptr);

    v.folders()->requestFolderDownload(qs(folder));
    EXPECT_EQ(row(), "download");
    ASSERT_NE(v.dialogs()->downloadDialog(), nullptr);
    v.dialogs()->downloadDialog()->cancel();
    EXPECT_EQ(v.dialogs()->downloadDialog(), nullptr);
    v.folders()->requestFilesDownload({qs(folder / "a.jpg")});
    ASSERT_NE(v.dialogs()->downloadDialog(), nullptr);
    EXPECT_EQ(v.dialogs()->downloadDialog()->target().folder, folder);
    v.dialogs()->downloadDialog()->cancel();
    EXPECT_FALSE(v.isModalPresented());
}

TEST_F(FolderDialogs, ASplitInterruptedInTheFolderOpenBeforeTheWindowIsOffered) {
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}});
    fs::create_directories(folder / "2024-05-17");
    SplitProgressJournal::Header header;
    header.totalGroups = 2;
    header.totalFiles = 2;
    header.bucketDirectories = {"2024-05-17"};
    SplitProgressJournal(folder).writeDocument({header, {}});
    librarySources = sources;
    MainView& v = make();
    EXPECT_EQ(row(), "splitRecovery");
    ASSERT_NE(v.dialogs()->recoveryDialog(), nullptr);
    EXPECT_TRUE(v.isModalPresented());
}

} // namespace
