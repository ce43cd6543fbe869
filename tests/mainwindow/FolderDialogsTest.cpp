// The sidebar's and the grid's folder requests open the window's own
// dialogs: new subfolder (plain, and for chosen photos), split by date and
// the cloud download; their actions run through the window's handlers.
#include <gtest/gtest.h>

#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "library/services/RatingStore.hpp"
#include "mainwindow/MainViewFixture.hpp"

using namespace zarid;
using zarid::test::MainViewFixture;
using zarid::test::QmlHarness;

namespace fs = std::filesystem;

namespace {

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

class FolderDialogs : public MainViewFixture {
protected:
    // Every case works on real camera photos.
    void SetUp() override {
        MainViewFixture::SetUp();
        ZARID_REQUIRE_SAMPLE(test::samplesDir() / "fujifilm");
    }
    QString row() const { return view->handlers().dialogs().dialogRow(); }

    // A split of `folder` stopped after it moved `name` into its date folder
    // 2024-05-17, before the photo's entries (a pick, 2 stars, an edit) left
    // the folder's sidecar.
    fs::path interruptedSplit(const fs::path& folder, const std::string& name) {
        const fs::path bucket = folder / "2024-05-17";
        fs::create_directories(bucket);
        fs::copy_file(test::samplesDir() / "fujifilm/X-S10-Clarity-5.JPG", bucket / name);
        fs::copy_file(test::samplesDir() / "fujifilm/X-T50-Clarity-5.JPG", folder / ("stayed-" + name));
        test::writeSidecar(folder, {{name, ImageRating{ImageFlag::pick, 2}}}, {{name, test::samplePendingEdit(0.1)}});
        SplitProgressJournal::Header header;
        header.totalGroups = 2;
        header.totalFiles = 2;
        header.bucketDirectories = {"2024-05-17"};
        SplitProgressJournal::CompletedGroup record;
        record.basename = fs::path(name).stem().string();
        record.bucket = "2024-05-17";
        record.files = {name};
        record.timestamp = Date::now() + -3600.0;
        SplitProgressJournal(folder).writeDocument({header, {record}});
        return bucket;
    }
    // The window over the source, with `folder` open when it appears.
    MainView& openInWindow(const fs::path& source, const fs::path& folder) {
        sources->addSource(source, false);
        sources->openFolder(folder);
        settle();
        librarySources = sources;
        return make();
    }
    const mainwindow::SplitRecoveryPrompt& prompt() { return *view->handlers().dialogs().state().splitRecovery; }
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

// A split two levels below the source, interrupted: opening one of its date
// folders offers it, as opening its folder does, and the date folder shows
// the moved photo's own entries.
TEST_F(FolderDialogs, ADateFolderOfASplitDeeperDownOffersIt) {
    const fs::path source = mkdir("photos");
    const fs::path split = source / "Trips" / "Spring";
    const fs::path bucket = interruptedSplit(split, "DSCF0001.JPG");
    MainView& v = openInWindow(source, bucket);
    ASSERT_EQ(row(), "splitRecovery");
    EXPECT_EQ(prompt().folder, split);
    ASSERT_NE(v.dialogs()->recoveryDialog(), nullptr);
    EXPECT_EQ(library->ratingStore()->flagOf(QStringLiteral("DSCF0001.JPG")), QStringLiteral("pick"));
    EXPECT_EQ(library->ratingStore()->ratingOf(QStringLiteral("DSCF0001.JPG")), 2);
    // And from a folder below a date folder.
    v.dialogs()->recoveryDialog()->keepAsIs();
    const fs::path later = source / "More" / "Later";
    interruptedSplit(later, "DSCF0002.JPG");
    fs::create_directories(later / "2024-05-17" / "picked");
    sources->openFolder(later / "2024-05-17" / "picked");
    settle();
    ASSERT_EQ(row(), "splitRecovery");
    EXPECT_EQ(prompt().folder, later);
}

// The folder walk's seed 89: an interrupted split two levels below the
// source; one of its date folders is opened (another split's prompt is
// answered there), a photo of it is rated, flagged and edited; then the
// split's folder is opened and the split rolled back: the photo comes home
// with its rating, flag and edit.
TEST_F(FolderDialogs, RatingsAndEditsMadeInADateFolderComeHomeOnRollBack) {
    const fs::path source = mkdir("photos");
    const fs::path split = source / "Trips" / "Spring";
    const fs::path bucket = interruptedSplit(split, "DSCF0001.JPG");
    interruptedSplit(source / "Other", "DSCF0009.JPG"); // found first, from anywhere
    MainView& v = openInWindow(source, bucket);
    ASSERT_EQ(row(), "splitRecovery");
    ASSERT_EQ(prompt().folder, source / "Other");
    v.dialogs()->recoveryDialog()->keepAsIs();
    settle();
    ASSERT_EQ(row(), "");

    RatingStore& store = *library->ratingStore();
    ASSERT_EQ(store.currentDirectory(), bucket);
    store.setRating(4, "DSCF0001.JPG");
    store.toggleFlag(ImageFlag::reject, "DSCF0001.JPG");
    PendingEdit edit = test::samplePendingEdit(0.7);
    edit.lastModified = Date::now();
    ASSERT_TRUE(store.setPendingEdit(edit, "DSCF0001.JPG", false));

    sources->openFolder(split);
    settle();
    ASSERT_EQ(row(), "splitRecovery");
    ASSERT_EQ(prompt().folder, split);
    v.dialogs()->recoveryDialog()->rollBack();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !v.handlers().split().isRollingBack(); }, 10000));
    settle();
    ASSERT_TRUE(fs::exists(split / "DSCF0001.JPG"));
    EXPECT_FALSE(SplitProgressJournal(split).exists());
    store.flush();
    const auto home = test::readSidecar(split);
    ASSERT_EQ(home.images.count("DSCF0001.JPG"), 1u);
    EXPECT_EQ(home.images.at("DSCF0001.JPG"), (ImageRating{ImageFlag::reject, 4}));
    ASSERT_EQ(home.pendingEdits.count("DSCF0001.JPG"), 1u);
    EXPECT_EQ(home.pendingEdits.at("DSCF0001.JPG").levels.exposure, 0.7);
    EXPECT_EQ(store.ratingOf(QStringLiteral("DSCF0001.JPG")), 4);
    EXPECT_EQ(test::readSidecar(bucket).images.count("DSCF0001.JPG"), 0u);
}

} // namespace
