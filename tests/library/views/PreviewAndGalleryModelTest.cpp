// The preview panel's loader and view model, the layout settings, the
// justified rows model, the gallery view model and the selected role.
#include <QSignalSpy>
#include <QTest>
#include <QAbstractItemModelTester>
#include <QColorSpace>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "core/ScratchMemory.hpp"
#include "library/views/GalleryViewModel.hpp"
#include "library/views/PhotoRangeModel.hpp"
#include "library/views/LibraryLayoutSettings.hpp"
#include "library/views/PreviewPanelViewModel.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "ViewsFixture.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

// ---- Preview loader ----

TEST(PreviewLoader, OneDecodeAtATimeOnlyTheNewestWaits) {
    test::ensureGuiApplication();
    std::mutex m;
    std::vector<std::string> decoded;
    std::atomic<bool> release{false};
    PreviewLoader loader([&](const fs::path& f) {
        while (!release) QThread::msleep(1);
        std::lock_guard lock(m);
        decoded.push_back(f.filename().string());
        return QImage(4, 4, QImage::Format_RGB32);
    });
    QSignalSpy finished(&loader, &PreviewLoader::finished);
    QSignalSpy dropped(&loader, &PreviewLoader::dropped);
    loader.request("/x/a.jpg");
    loader.request("/x/b.jpg");
    loader.request("/x/c.jpg");
    loader.request("/x/d.jpg");
    EXPECT_TRUE(loader.isRunning());
    EXPECT_EQ(loader.waiting(), QString("/x/d.jpg"));
    EXPECT_EQ(dropped.size(), 2); // b and c never started
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 5000));
    EXPECT_EQ(finished.at(0).at(0).toString(), "/x/a.jpg");
    EXPECT_EQ(finished.at(1).at(0).toString(), "/x/d.jpg");
    std::lock_guard lock(m);
    EXPECT_EQ(decoded, (std::vector<std::string>{"a.jpg", "d.jpg"}));
}

TEST(PreviewLoader, DecodesAtMost1600PixelsOrientedInSrgb) {
    test::ensureGuiApplication();
    test::TempDir dir;
    // 2400 × 1200 stored, EXIF orientation 6 (turned a quarter clockwise).
    test::scan::writeBytes(dir / "big.jpg", test::scan::jpegBytes(2400, 1200, 6));
    const QImage image = PreviewLoader::decodePreviewImage(dir / "big.jpg");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.height(), 1600);
    EXPECT_EQ(image.width(), 800);
    EXPECT_EQ(scratch::idleBytes(), 0u); // the full-scale pixels were not kept
    EXPECT_TRUE(!image.colorSpace().isValid() || image.colorSpace() == QColorSpace(QColorSpace::SRgb));
    test::writeFile(dir / "broken.jpg", "not a jpeg");
    EXPECT_TRUE(PreviewLoader::decodePreviewImage(dir / "broken.jpg").isNull());
}

class PreviewPanelTest : public test::ViewsFixture {};

TEST_F(PreviewPanelTest, PublishesOnlyForTheStillSelectedFileAndMarksFailures) {
    const fs::path folder = openPhotos("f", 3);
    test::writeFile(folder / "zz.jpg", "broken");
    sources->scanFolder(folder);
    settle();
    PreviewPanelViewModel vm(*library, *operations);
    EXPECT_FALSE(vm.hasSelection());
    library->selectImage(0);
    library->selectImage(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.hasPreviewImage(); }, 5000));
    EXPECT_EQ(vm.fileName(), "IMG_0001.jpg");
    library->selectImage(3); // the broken file
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.previewLoadFailed(); }, 5000));
    EXPECT_FALSE(vm.hasPreviewImage());
}

TEST_F(PreviewPanelTest, StarsAndFlagsToggle) {
    openPhotos("f", 2);
    PreviewPanelViewModel vm(*library, *operations);
    vm.tapStar(3); // nothing selected: nothing happens
    EXPECT_TRUE(library->ratingStore()->ratings().empty());
    library->selectImage(0);
    struct Step { int star; int expected; };
    for (const Step& s : std::vector<Step>{{3, 3}, {3, 0}, {5, 5}, {3, 3}}) {
        vm.tapStar(s.star);
        EXPECT_EQ(vm.currentRating(), s.expected);
    }
    vm.tapFlag("reject");
    EXPECT_EQ(vm.currentFlag(), "reject");
    vm.tapFlag("reject");
    EXPECT_EQ(vm.currentFlag(), "");
    vm.tapFlag("reject");
    vm.tapFlag("pick");
    EXPECT_EQ(vm.currentFlag(), "pick");
}

TEST_F(PreviewPanelTest, RenameGoesToTheFileTheFieldWasOpenedOn) {
    const fs::path folder = openPhotos("f", 3);
    PreviewPanelViewModel vm(*library, *operations);
    library->selectImage(0);
    const QString first = QString::fromStdString(photo(0).string());
    vm.setRenamingFile(first);
    EXPECT_TRUE(vm.isRenamingSelected());
    library->selectImage(2); // the selection moves while the field is open
    EXPECT_FALSE(vm.isRenamingSelected());
    vm.commitRename(first, "Holiday");
    settle();
    EXPECT_TRUE(vm.renamingFile().isEmpty());
    EXPECT_TRUE(fs::exists(folder / "Holiday.jpg"));
    EXPECT_TRUE(fs::exists(folder / "IMG_0002.jpg")) << "the photo selected meanwhile keeps its name";
    // A refused rename only logs.
    logged.clear();
    const QString third = QString::fromStdString((folder / "IMG_0002.jpg").string());
    vm.setRenamingFile(third);
    vm.commitRename(third, "Holiday");
    bool failed = false;
    for (const auto& l : logged) failed = failed || l.rfind("renamePhoto failed: ", 0) == 0;
    EXPECT_TRUE(failed);
    EXPECT_TRUE(vm.renamingFile().isEmpty());
}

// A rename called off (by hand, or by leaving its folder) takes its field
// away; the field's loss of focus then commits, and that commit renames
// nothing. Nor does a commit from a field of an earlier rename.
TEST_F(PreviewPanelTest, ACalledOffRenameCommitsNothing) {
    const fs::path folder = openPhotos("f", 2);
    PreviewPanelViewModel vm(*library, *operations);
    library->selectImage(0);
    const QString first = QString::fromStdString(photo(0).string());
    const QString second = QString::fromStdString(photo(1).string());
    vm.setRenamingFile(first);
    vm.cancelRename();
    EXPECT_TRUE(vm.renamingFile().isEmpty());
    vm.commitRename(first, "Holiday");
    vm.setRenamingFile(second);
    vm.commitRename(first, "Beach"); // the earlier field, ending late
    settle();
    EXPECT_EQ(vm.renamingFile(), second) << "the pending rename stays";
    EXPECT_TRUE(fs::exists(photo(0)));
    EXPECT_FALSE(fs::exists(folder / "Holiday.jpg"));
    EXPECT_FALSE(fs::exists(folder / "Beach.jpg"));
    // Leaving the folder calls the pending rename off.
    mkdir("g");
    sources->openFolder(dir.path() / "g");
    settle();
    EXPECT_TRUE(vm.renamingFile().isEmpty());
    vm.commitRename(second, "Beach");
    settle();
    EXPECT_TRUE(fs::exists(folder / "IMG_0001.jpg"));
    EXPECT_FALSE(fs::exists(folder / "Beach.jpg"));
}

// ---- Settings ----

TEST(LayoutSettings, JunkReadsAsDefaultsAndWritesPersist) {
    test::ensureGuiApplication();
    test::TempDir dir;
    const QString file = QString::fromStdString((dir / "s.ini").string());
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue("thumbnailScale", "lots");
        s.setValue("gridMode", "mosaic");
        s.setValue("showNavigator", "perhaps");
        s.setValue("showLibraryPreview", false);
    }
    {
        QSettings s(file, QSettings::IniFormat);
        LibraryLayoutSettings settings(&s);
        EXPECT_EQ(settings.thumbnailScale(), 1.0);
        EXPECT_EQ(settings.gridMode(), "grid");
        EXPECT_TRUE(settings.showNavigator());
        EXPECT_FALSE(settings.showLibraryPreview());
        settings.setThumbnailScale(9);
        EXPECT_EQ(settings.thumbnailScale(), 2.0);
        settings.setGridMode("justified");
        settings.setGridMode("mosaic");
        EXPECT_EQ(settings.gridMode(), "justified");
    }
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue("thumbnailScale", 0.1);
        LibraryLayoutSettings settings(&s);
        EXPECT_EQ(settings.thumbnailScale(), 0.5) << "a stored zoom is clamped";
        EXPECT_EQ(settings.gridMode(), "justified");
    }
}

// ---- Gallery view model, rows and the selected role ----

class GalleryModelTest : public test::ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        ThumbnailCache::Options o;
        o.decoder = [this](const fs::path&, ThumbnailTier, const std::atomic<bool>&) {
            ++decodes;
            while (holdDecodes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return QImage(8, 8, QImage::Format_RGB32);
        };
        o.followMemoryPressure = false;
        o.processors = [] { return 8; };
        cache = std::make_unique<ThumbnailCache>(o);
        layout = std::make_unique<LibraryLayoutSettings>(settings.get());
    }
    GalleryViewModel& gallery() {
        if (!vm) {
            GalleryViewModel::Options o;
            o.cache = cache.get();
            vm = std::make_unique<GalleryViewModel>(*library, *layout, actions(), o);
        }
        return *vm;
    }
    void TearDown() override {
        vm.reset();
        if (cache) cache->waitUntilIdle();
        ViewsFixture::TearDown();
    }
    std::atomic<int> decodes{0};
    std::atomic<bool> holdDecodes{false}; // decodes wait while set
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<LibraryLayoutSettings> layout;
    std::unique_ptr<GalleryViewModel> vm;
};

TEST_F(GalleryModelTest, StateAndCountFollowTheLibrary) {
    auto& g = gallery();
    EXPECT_EQ(g.state(), "noFolder");
    const fs::path folder = openPhotos("f", 5);
    EXPECT_EQ(g.state(), "photos");
    EXPECT_EQ(g.countText(), "5");
    library->selectImage(2);
    EXPECT_EQ(g.countText(), "3 / 5");
    library->setFilterMinRating(3);
    EXPECT_EQ(g.state(), "noMatch");
    EXPECT_EQ(g.countText(), "0 / 5");
    library->setFilterMinRating(0);
    mkdir("empty");
    sources->openFolder(dir.path() / "empty");
    settle();
    EXPECT_EQ(g.state(), "emptyFolder");
    (void)folder;
}

// The rename field lives in the preview panel: "Rename" with the panel
// hidden shows it (and the choice persists like the toolbar's toggle).
TEST_F(GalleryModelTest, ARenameShowsTheHiddenPreview) {
    openPhotos("f", 3);
    layout->setShowLibraryPreview(false);
    GalleryItemActions& a = *gallery().actions();
    QSignalSpy renames(&a, &GalleryItemActions::renameFileRequested);
    GalleryItemMenu menu(a, a.menuFacts(photo(1), 1));
    menu.rename();
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames.at(0).at(0).toString(), QString::fromStdString(photo(1).string()));
    EXPECT_EQ(library->selectedIndex(), 1);
    EXPECT_TRUE(layout->showLibraryPreview());
    EXPECT_TRUE(LibraryLayoutSettings(settings.get()).showLibraryPreview());
}

// The boost goes out a moment after cells stop coming into view, for the
// last cell shown: the cells of a frame, or of a fast scroll, coalesce.
TEST_F(GalleryModelTest, CellsBoostTheirWindowOnceTheyStopComing) {
    openPhotos("f", 60);
    auto& g = gallery();
    g.cellShown(3);
    QCoreApplication::processEvents();
    g.cellShown(20);
    QCoreApplication::processEvents();
    EXPECT_TRUE(g.lastBoost().isEmpty()) << "boosted while cells were still coming";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g.lastBoost().isEmpty(); }, 2000));
    ASSERT_EQ(g.lastBoost().size(), 50); // 10 … 59
    EXPECT_EQ(g.lastBoost().front().toStdString(), library->filteredItems()[10].id);
    EXPECT_EQ(g.lastBoost().back().toStdString(), library->filteredItems()[59].id);
}

// A cell that comes into view outside the boosted window (the scroll set
// off again) withdraws the boost at once: only the loads that had a decode
// slot run, the rest of the stale window is never decoded.
TEST_F(GalleryModelTest, ACellOutsideTheBoostedWindowWithdrawsTheBoost) {
    openPhotos("f", 200);
    auto& g = gallery();
    const int slotCount = DecodeSlots::limit(ThumbnailTier::Small, 8);
    holdDecodes = true;
    g.cellShown(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g.lastBoost().isEmpty(); }, 2000));
    ASSERT_EQ(g.lastBoost().size(), 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return decodes == slotCount; }, 2000));
    g.cellShown(59); // still inside 10 … 59: the boost stands
    EXPECT_EQ(g.lastBoost().size(), 50);
    g.cellShown(150);
    EXPECT_TRUE(g.lastBoost().isEmpty());
    holdDecodes = false;
    cache->waitUntilIdle();
    EXPECT_EQ(decodes, slotCount) << "the stale window's waiting loads were decoded";
    // Once cells stop coming, the new window goes out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g.lastBoost().isEmpty(); }, 2000));
    EXPECT_EQ(g.lastBoost().front().toStdString(), library->filteredItems()[140].id);
}

TEST_F(GalleryModelTest, StandardColumnsAndSelectionFollow) {
    openPhotos("f", 30);
    auto& g = gallery();
    g.setStandardWidth(700);
    EXPECT_EQ(g.columnCount(), 5);
    layout->setThumbnailScale(2.0);
    EXPECT_EQ(g.columnCount(), 2);
    QSignalSpy scroll(&g, &GalleryViewModel::scrollToPosition);
    library->selectImage(25);
    ASSERT_EQ(scroll.size(), 1);
    EXPECT_EQ(scroll.at(0).at(0).toInt(), 25);
    // The grid's rows are its columns, and follow a width change without
    // a reset (the view keeps its place).
    GalleryRowsModel& rows = *g.gridRows();
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    EXPECT_EQ(rows.count(), 15);
    EXPECT_EQ(rows.rowOf(25), 12);
    g.setStandardWidth(1400); // five columns at zoom 2
    EXPECT_EQ(g.columnCount(), 5);
    ASSERT_EQ(rows.count(), 6);
    EXPECT_EQ(rows.rowOf(25), 5);
    EXPECT_EQ(rows.data(rows.index(5), GalleryRowsModel::FirstPositionRole).toInt(), 25);
    EXPECT_EQ(rows.data(rows.index(5), GalleryRowsModel::PhotoCountRole).toInt(), 5);
    EXPECT_EQ(reset.size(), 0);
}

// A row's run of photos: roles read through, a move or a change of length
// rebinds in place, and the listing's changes reach only the rows inside.
TEST(PhotoRangeModelTest, FollowsItsRunAndTheListing) {
    FilteredPhotoModel photos;
    auto listing = [](int n) {
        std::vector<PhotoItem> items;
        for (int i = 0; i < n; ++i) {
            PhotoItem p;
            p.id = "/p/IMG_" + std::to_string(i) + ".jpg";
            p.actualIndex = i;
            p.aspectRatio = 1.5;
            items.push_back(p);
        }
        return items;
    };
    photos.apply(listing(10));
    PhotoRangeModel range;
    QAbstractItemModelTester tester(&range, QAbstractItemModelTester::FailureReportingMode::Warning);
    range.setPhotos(&photos);
    range.setFirst(4);
    range.setCount(3);
    auto pathAt = [&](int row) { return range.data(range.index(row), FilteredPhotoModel::PathRole).toString().toStdString(); };
    auto positionAt = [&](int row) { return range.data(range.index(row), PhotoRangeModel::PositionRole).toInt(); };
    ASSERT_EQ(range.rowCount(), 3);
    EXPECT_EQ(pathAt(0), "/p/IMG_4.jpg");
    EXPECT_EQ(positionAt(2), 6);
    EXPECT_TRUE(range.roleNames().values().contains("position"));
    EXPECT_TRUE(range.roleNames().values().contains("isSelected"));

    QSignalSpy inserted(&range, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&range, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&range, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&range, &QAbstractItemModel::modelReset);
    // Moved: the same rows show other photos.
    range.setFirst(7);
    EXPECT_EQ(range.rowCount(), 3);
    EXPECT_EQ(pathAt(0), "/p/IMG_7.jpg");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(inserted.isEmpty() && removed.isEmpty());
    // Past the listing's end: only what there is.
    range.setCount(5);
    EXPECT_EQ(range.rowCount(), 3);
    EXPECT_TRUE(inserted.isEmpty());
    // The listing shrinks under the run: its end goes.
    photos.apply(listing(8));
    EXPECT_EQ(range.rowCount(), 1);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(pathAt(0), "/p/IMG_7.jpg");
    // Grows again: rows come at the end.
    photos.apply(listing(12));
    EXPECT_EQ(range.rowCount(), 5);
    EXPECT_EQ(pathAt(4), "/p/IMG_11.jpg");
    // A selection flip inside the run is passed on for its row only; one
    // outside is not.
    std::set<std::string> selected{"/p/IMG_9.jpg", "/p/IMG_1.jpg"};
    photos.setSelectionTest([&](const std::string& id) { return selected.count(id) > 0; });
    changed.clear();
    photos.refreshSelection({1, 9});
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 2);
    EXPECT_TRUE(range.data(range.index(2), FilteredPhotoModel::IsSelectedRole).toBool());
    EXPECT_TRUE(reset.isEmpty()) << "a view rebinds its cells, never makes them again";
}

TEST_F(GalleryModelTest, JustifiedRowsRepackWithoutResetAndWriteTheSelectedRowLength) {
    openPhotos("f", 40); // the fixture reads every aspect as 1
    layout->setGridMode("justified");
    auto& g = gallery();
    QAbstractItemModelTester tester(g.rows(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy reset(g.rows(), &QAbstractItemModel::modelReset);
    g.setJustifiedWidth(1000);
    const int rowsAt1000 = g.rows()->count();
    EXPECT_EQ(rowsAt1000, 8); // five square photos a row
    g.setJustifiedWidth(700);
    EXPECT_GT(g.rows()->count(), rowsAt1000);
    EXPECT_EQ(reset.size(), 0) << "a repack never resets the view to the top";
    QSignalSpy scroll(&g, &GalleryViewModel::scrollToRow);
    library->selectImage(35);
    ASSERT_EQ(scroll.size(), 1);
    const int row = scroll.at(0).at(0).toInt();
    EXPECT_EQ(g.rows()->rowOf(35), row);
    EXPECT_EQ(g.columnCount(), static_cast<int>(g.rows()->rows()[static_cast<std::size_t>(row)].count));
    // A selection flip moves no row (the cells read it from the listing).
    QSignalSpy changed(g.rows(), &QAbstractItemModel::dataChanged);
    library->selectImage(36);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(GalleryModelTest, SelectedRoleChangesOnlyOnRowsThatFlip) {
    openPhotos("f", 20);
    auto* model = library->filteredModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    library->selectImage(4);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 4);
    EXPECT_TRUE(model->data(model->index(4), FilteredPhotoModel::IsSelectedRole).toBool());
    changed.clear();
    library->toggleSelection(photo(9)); // adds 9 and keeps 4
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 9);
    changed.clear();
    library->selectImage(9); // 4 drops out, 9 stays selected
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 4);
    EXPECT_FALSE(model->data(model->index(4), FilteredPhotoModel::IsSelectedRole).toBool());
}

} // namespace
} // namespace zarid
