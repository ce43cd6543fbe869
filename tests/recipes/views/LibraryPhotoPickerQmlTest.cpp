// The library photo picker sheet in a QML engine (any QML warning fails),
// with real clicks: folders from the library with their chevrons and
// icons, "Loading photos…" under the spinner, numbering in pick order, and
// "Uploading 0/3…" with the cells off while the submission runs.
#include <gtest/gtest.h>

#include <QImage>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include "library/services/PhotoLibrary.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "library/views/ThumbnailItem.hpp"
#include "recipes/views/LibraryPhotoPickerModel.hpp"
#include "recipes/views/RecipeEditorRules.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
#include "support/QmlModules.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

// The recipe editor's picker: numbered picks, at most `maxSelection`.
LibraryPhotoPickerModel::Config addPhotosConfig(int maxSelection) {
    LibraryPhotoPickerModel::Config config;
    config.title = "Add photos from Library";
    config.confirmLabel = [](int k) { return QString::fromStdString(RecipeEditor::addPhotosConfirmLabel(k)); };
    config.mode = LibraryPhotoPicking::SelectionMode::multiNumbered(maxSelection);
    return config;
}

// The sheet alone in a 1040 × 700 window.
std::unique_ptr<QQuickItem> showPicker(UiHarness& harness, LibraryPhotoPickerModel& picker) {
    test::setUpRecipesModules(harness.engine());
    auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Recipes
Rectangle {
    width: 1040; height: 700; color: "black"
    required property LibraryPhotoPickerModel model
    LibraryPhotoPickerSheet { picker: model }
})",
                                         {{"model", QVariant::fromValue<QObject*>(&picker)}});
    return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(object.release()));
}

// Thumbnails from the library's cache while it lives, its decoder painting
// every picture green and counting the decodes.
struct GreenThumbnails {
    static constexpr QRgb kGreen = 0xff1ea05a; // (30, 160, 90)
    std::atomic<int> decodes{0};
    ThumbnailCache cache{[this] {
        ThumbnailCache::Options options;
        options.decoder = [this](const std::filesystem::path&, ThumbnailTier, const std::atomic<bool>&) {
            ++decodes;
            QImage picture(150, 100, QImage::Format_RGB32);
            picture.fill(QColor(kGreen));
            return picture;
        };
        options.followMemoryPressure = false;
        return options;
    }()};
    GreenThumbnails() { ThumbnailItem::setCache(&cache); }
    ~GreenThumbnails() {
        ThumbnailItem::setCache(nullptr);
        cache.waitUntilIdle();
    }
};

// A folder `name` in `dir` holding a small grey photo under each of
// `files`: PNG data for a .png, JPEG data for any other name (the picker
// lists by extension). Empty when a file could not be written.
QString photoFolder(const QTemporaryDir& dir, const QString& name, const QStringList& files) {
    const QString folder = dir.path() + "/" + name;
    QDir().mkpath(folder);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    for (const QString& file : files)
        if (!image.save(folder + "/" + file, file.endsWith(".png") ? "PNG" : "JPG")) return {};
    return folder;
}

// The recipe editor's picker opened on `folder`, a source of its own
// library, and drawn once the folder's photos are listed.
struct OpenPicker {
    PhotoLibrary library;
    LibraryPhotoPickerModel picker;
    UiHarness harness;
    std::unique_ptr<QQuickItem> root;

    OpenPicker(const QString& folder, const std::string& name)
        : picker(addPhotosConfig(10), QUrl::fromLocalFile(folder), [](std::vector<QUrl>) { return QFuture<void>(); }) {
        library.setSources({FolderNode{folder.toStdString(), name, std::vector<FolderNode>{}, true}});
        picker.setLibrary(&library, nullptr);
        root = showPicker(harness, picker);
        if (root && QmlHarness::waitFor([&] { return picker.areaState() == "grid"; }))
            harness.render(root.get(), QSize(1040, 700));
    }
    bool shown() const { return root && picker.areaState() == "grid"; }
};

TEST(LibraryPhotoPickerSheet, FoldersNumbersAndTheSubmission) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString folder = photoFolder(dir, "Trip", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    ASSERT_FALSE(folder.isEmpty());
    PhotoLibrary library;
    library.setSources({FolderNode{folder.toStdString(), "Trip", std::vector<FolderNode>{}, true}});

    QPromise<void> upload;
    std::vector<QUrl> submitted;
    LibraryPhotoPickerModel::Config config = addPhotosConfig(3);
    LibraryPhotoPickerModel picker(std::move(config), QUrl(), [&](std::vector<QUrl> urls) {
        submitted = std::move(urls);
        upload.start();
        return upload.future();
    });
    picker.setLibrary(&library, nullptr);

    UiHarness harness;
    test::setUpRecipesModules(harness.engine());
    auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Recipes
Rectangle {
    width: 1040; height: 700; color: "black"
    required property LibraryPhotoPickerModel model
    property int finished: 0
    // What the window under the picker would receive.
    property int escapesBelow: 0
    focus: true
    Keys.onEscapePressed: escapesBelow++
    LibraryPhotoPickerSheet { picker: model; onFinished: parent.finished++ }
})",
                                         {{"model", QVariant::fromValue<QObject*>(&picker)}});
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(object.release()));
    ASSERT_NE(root, nullptr) << harness.warnings().join("\n").toStdString();
    harness.render(root.get(), QSize(1040, 700));
    EXPECT_EQ(findItem(root.get(), "areaMessage")->property("text").toString(), "Pick a folder");

    // The folder row: selected, opened in the library's own expansion.
    QQuickItem* list = nullptr;
    for (auto* item : root->findChildren<QQuickItem*>())
        if (item->inherits("QQuickListView") && item->objectName() != "photoGrid") list = item;
    ASSERT_NE(list, nullptr);
    const QPoint row = list->mapToScene({60, 7 + 16}).toPoint();
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, row);
    EXPECT_EQ(picker.selectedFolder(), QUrl::fromLocalFile(folder));
    EXPECT_TRUE(library.expandedFolders().contains(std::filesystem::path(folder.toStdString())));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return picker.areaState() == "grid"; }));
    harness.render(root.get(), QSize(1040, 700));

    for (const char* name : {"a.jpg", "c.jpg", "b.jpg", "d.jpg"}) {
        auto* cell = findItem(root.get(), (std::string("cell_") + name).c_str());
        ASSERT_NE(cell, nullptr) << name;
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(cell));
    }
    harness.render(root.get(), QSize(1040, 700));
    EXPECT_EQ(picker.pickNumber(QUrl::fromLocalFile(folder + "/c.jpg")), 2);
    EXPECT_EQ(picker.pickNumber(QUrl::fromLocalFile(folder + "/d.jpg")), 0); // beyond the three
    EXPECT_TRUE(findItem(findItem(root.get(), "cell_c.jpg"), "badge")->isVisible());
    EXPECT_FALSE(findItem(findItem(root.get(), "cell_d.jpg"), "badge")->isVisible());
    EXPECT_EQ(findItem(root.get(), "pickerConfirm")->property("title").toString(), "Add 3 photos");

    QTest::keyClick(root->window(), Qt::Key_Return);
    harness.render(root.get(), QSize(1040, 700));
    EXPECT_EQ(findItem(root.get(), "pickerConfirm")->property("title").toString(), "Uploading 0/3\u2026");
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(findItem(root.get(), "cell_a.jpg")));
    EXPECT_EQ(picker.pickNumber(QUrl::fromLocalFile(folder + "/a.jpg")), 1); // cells are off
    root->forceActiveFocus();
    QTest::keyClick(root->window(), Qt::Key_Escape); // Cancel is off too
    EXPECT_EQ(root->property("finished").toInt(), 0);
    EXPECT_EQ(root->property("escapesBelow").toInt(), 0) << "the press stays in the picker";
    ASSERT_EQ(submitted.size(), 3u);
    EXPECT_EQ(submitted[1], QUrl::fromLocalFile(folder + "/c.jpg"));
    upload.finish();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return root->property("finished").toInt() == 1; }));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST(LibraryPhotoPickerSheet, CellsDrawTheLibrarysThumbnailsAndOnlyTheRowsOnScreenAreBuilt) {
    ensureGuiApplication();
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 400; ++i) names << QString("p%1.jpg").arg(i, 3, 10, QChar('0'));
    const QString folder = photoFolder(dir, "Many", names);
    ASSERT_FALSE(folder.isEmpty());
    GreenThumbnails thumbnails;
    const std::atomic<int>& decodes = thumbnails.decodes;

    OpenPicker open(folder, "Many");
    ASSERT_TRUE(open.shown()) << open.harness.warnings().join("\n").toStdString();
    auto& [library, picker, harness, root] = open;

    // 400 photos in rows of about five: only the rows in view are made.
    QQuickItem* first = findItem(root.get(), "cell_p000.jpg");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(findItem(root.get(), "cell_p399.jpg"), nullptr);
    int cells = 0;
    for (auto* item : root->findChildren<QQuickItem*>())
        if (item->objectName().startsWith("cell_")) ++cells;
    EXPECT_LT(cells, 100);

    // A cell shows the library's thumbnail of its file.
    QQuickItem* thumbnail = findItem(first, "thumbnail");
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->property("path").toString(), folder + "/p000.jpg");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return thumbnail->property("hasPicture").toBool(); }));
    const QImage frame = harness.render(root.get(), QSize(1040, 700));
    EXPECT_EQ(pixelAt(frame, root->window(), first->mapToScene(QPointF(first->width() / 2, first->height() / 2))),
              QColor(GreenThumbnails::kGreen));
    EXPECT_LT(decodes.load(), 400) << "photos out of view are not decoded";

    // Scrolling to the end builds the last row.
    QQuickItem* grid = findItem(root.get(), "photoGrid");
    ASSERT_NE(grid, nullptr);
    QMetaObject::invokeMethod(grid, "positionViewAtEnd");
    harness.render(root.get(), QSize(1040, 700));
    EXPECT_NE(findItem(root.get(), "cell_p399.jpg"), nullptr);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// The cells are the library's: a photo that is not a JPEG carries its kind
// in the corner and is drawn dimmed; a JPEG shows neither; a pick is ringed.
TEST(LibraryPhotoPickerSheet, PhotosThatAreNotJpegsAreLabelledAndDimmed) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString folder = photoFolder(dir, "Mixed", {"a.jpg", "b.png", "c.heic"});
    ASSERT_FALSE(folder.isEmpty());
    GreenThumbnails thumbnails;

    OpenPicker open(folder, "Mixed");
    ASSERT_TRUE(open.shown()) << open.harness.warnings().join("\n").toStdString();
    auto& [library, picker, harness, root] = open;

    struct Case {
        const char* name;
        const char* label; // empty: none shown
        bool dimmed;
    };
    QColor jpegPixel;
    for (const Case& c : {Case{"a.jpg", "", false}, Case{"b.png", "PNG", true}, Case{"c.heic", "HEIC", true}}) {
        SCOPED_TRACE(c.name);
        QQuickItem* cell = findItem(root.get(), (std::string("cell_") + c.name).c_str());
        ASSERT_NE(cell, nullptr);
        QQuickItem* thumbnail = findItem(cell, "thumbnail");
        ASSERT_NE(thumbnail, nullptr);
        ASSERT_TRUE(QmlHarness::waitFor([&] { return thumbnail->property("hasPicture").toBool(); }));
        EXPECT_EQ(thumbnail->property("dimmed").toBool(), c.dimmed);
        QQuickItem* label = findItem(cell, "kindLabel");
        EXPECT_EQ(label != nullptr && label->isVisible(), *c.label != 0);
        if (label) {
            EXPECT_EQ(label->childItems().value(0)->property("text").toString(), c.label);
        }
        const QImage frame = harness.render(root.get(), QSize(1040, 700));
        const QColor middle = pixelAt(frame, root->window(), cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)));
        if (!c.dimmed) {
            jpegPixel = middle;
        } else {
            EXPECT_LT(middle.green(), jpegPixel.green() * 0.6) << "not drawn dimmed";
        }
    }

    // A pick: the ring of the library's cell.
    QQuickItem* png = findItem(root.get(), "cell_b.png");
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(png));
    EXPECT_EQ(picker.pickNumber(QUrl::fromLocalFile(folder + "/b.png")), 1);
    EXPECT_TRUE(findItem(png, "thumbnail")->property("isSelected").toBool());
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// The row of the folder named `name` in the picker's folder column.
QQuickItem* folderRow(QQuickItem* root, const QString& name) {
    std::vector<QQuickItem*> pending{root};
    while (!pending.empty()) {
        QQuickItem* item = pending.back();
        pending.pop_back();
        if (item->property("name").toString() == name && item->property("depth").isValid()) return item;
        for (QQuickItem* child : item->childItems()) pending.push_back(child);
    }
    return nullptr;
}

TEST(LibraryPhotoPickerSheet, FolderRowsShowTheirChevronAndTheOpenFolderWhenChosenOrOpen) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString trip = dir.path() + "/Trip";
    const QString rome = trip + "/Rome";
    QDir().mkpath(rome);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    ASSERT_TRUE(image.save(trip + "/a.jpg", "JPG"));
    PhotoLibrary library;
    library.setSources({FolderNode{trip.toStdString(), "Trip",
                                   std::vector<FolderNode>{FolderNode{rome.toStdString(), "Rome", std::vector<FolderNode>{}, false}},
                                   true}});
    LibraryPhotoPickerModel picker(addPhotosConfig(10), QUrl::fromLocalFile(trip), [](std::vector<QUrl>) { return QFuture<void>(); });
    picker.setLibrary(&library, nullptr);

    UiHarness harness;
    std::unique_ptr<QQuickItem> root = showPicker(harness, picker);
    ASSERT_NE(root, nullptr) << harness.warnings().join("\n").toStdString();
    // The folder is still being listed: the spinner with its words under it.
    QQuickItem* loading = findItem(root.get(), "loadingPhotos");
    ASSERT_NE(loading, nullptr);
    ASSERT_EQ(picker.areaState(), "loading");
    EXPECT_TRUE(loading->isVisible());
    ASSERT_EQ(loading->childItems().size(), 2);
    QQuickItem* spinner = loading->childItems()[0];
    QQuickItem* words = loading->childItems()[1];
    EXPECT_EQ(words->property("text").toString(), "Loading photos\u2026");
    EXPECT_GE(words->y(), spinner->y() + spinner->height());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return picker.areaState() == "grid"; }));
    harness.render(root.get(), QSize(1040, 700));
    EXPECT_FALSE(loading->isVisible());

    // The chosen source folder: its chevron (it has a subfolder) and the open folder, in the accent.
    QQuickItem* tripRow = folderRow(root.get(), "Trip");
    ASSERT_NE(tripRow, nullptr);
    EXPECT_EQ(folderRow(root.get(), "Rome"), nullptr);
    EXPECT_TRUE(findItem(tripRow, "folderChevron")->isVisible());
    EXPECT_EQ(findItem(tripRow, "folderChevron")->property("name").toString(), "chevron.right");
    EXPECT_EQ(findItem(tripRow, "folderIcon")->property("name").toString(), "zicon-folder-open");
    EXPECT_EQ(findItem(tripRow, "folderIcon")->property("color").value<QColor>(), QColor("#FF9F00"));

    // A click opens it: the chevron turns down and the subfolder shows, with an
    // empty slot where its chevron would be and the closed folder.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(tripRow));
    harness.render(root.get(), QSize(1040, 700));
    tripRow = folderRow(root.get(), "Trip");
    EXPECT_EQ(findItem(tripRow, "folderChevron")->property("name").toString(), "chevron.down");
    QQuickItem* romeRow = folderRow(root.get(), "Rome");
    ASSERT_NE(romeRow, nullptr);
    QQuickItem* romeChevron = findItem(romeRow, "folderChevron");
    EXPECT_FALSE(romeChevron->isVisible());
    EXPECT_EQ(romeChevron->parentItem()->width(), 7);
    EXPECT_EQ(findItem(romeRow, "folderIcon")->property("name").toString(), "zicon-folder");
    EXPECT_EQ(findItem(romeRow, "folderIcon")->property("color").value<QColor>(), QColor("#FF9F00"));
    // The subfolder's content starts 20 further in.
    EXPECT_EQ(findItem(romeRow, "folderIcon")->mapToScene({0, 0}).x() - findItem(tripRow, "folderIcon")->mapToScene({0, 0}).x(), 20);

    // Choosing the subfolder opens its icon; the source stays open but is no longer chosen.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(romeRow));
    harness.render(root.get(), QSize(1040, 700));
    EXPECT_EQ(picker.selectedFolder(), QUrl::fromLocalFile(rome));
    EXPECT_EQ(findItem(folderRow(root.get(), "Rome"), "folderIcon")->property("name").toString(), "zicon-folder-open");
    EXPECT_FALSE(findItem(folderRow(root.get(), "Trip"), "folderSelection")->isVisible());
    EXPECT_EQ(findItem(folderRow(root.get(), "Trip"), "folderIcon")->property("name").toString(), "zicon-folder-open");
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

} // namespace
} // namespace zarid
