// The gallery, its toolbar, filter popover, cells and cell menu, driven with
// real mouse and key events in the harness that fails on any QML warning.
#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "LibraryQmlFixture.hpp"
#include "core/Log.hpp"
#include "library/views/GalleryFirstScreen.hpp"
#include "library/views/ThumbnailCellItem.hpp"
#include "ui/AccessibilityState.hpp"
#include "ui/Theme.hpp"
#include "library/views/DownloadFromiCloudViewModel.hpp"
#include "library/views/SplitByDateViewModel.hpp"
#include "library/views/SplitRecoveryViewModel.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using test::centreOf;
using test::findItem;

const QByteArray kRoot = R"(
Item {
    property var gallery
    property var navigator
    property var preview
    anchors.fill: parent
    GalleryView { objectName: "gallery"; anchors.fill: parent; viewModel: parent.gallery }
})";

class GalleryQmlTest : public test::LibraryQmlFixture {};

TEST_F(GalleryQmlTest, EveryComponentLoadsWithoutWarnings) {
    openPhotos("f", 3);
    library->selectImage(0);
    const GalleryMenuFacts facts = actionsPtr->menuFacts(photo(0), 0);
    GalleryItemMenu menu(*actionsPtr, facts);
    const QString path = QString::fromStdString(photo(0).string());
    // The folder maintenance dialogs, idle: a plan and a preview with nothing in them.
    SplitRunner splitRunner;
    DownloadRunner downloadRunner;
    SplitByDateViewModel split(dir.path() / "f", splitRunner, [](const fs::path&, SplitGranularity) { return SplitPlan{}; });
    SplitRecoveryViewModel recovery(dir.path() / "f", SplitProgressJournal::Header{}, 0);
    DownloadFromiCloudViewModel download(DownloadTarget::ofFolder(dir.path() / "f"), downloadRunner,
                                         [](const DownloadTarget&) { return DownloadFromiCloudViewModel::Preview{}; });
    const QMap<QString, QVariantMap> required = {
        {"GalleryView.qml", {{"viewModel", QVariant::fromValue(gallery.get())}}},
        {"GalleryToolbar.qml", {{"viewModel", QVariant::fromValue(gallery.get())}}},
        {"StandardGalleryGrid.qml", {{"viewModel", QVariant::fromValue(gallery.get())}}},
        {"JustifiedGalleryGrid.qml", {{"viewModel", QVariant::fromValue(gallery.get())}}},
        {"GalleryContextMenu.qml", {{"menu", QVariant::fromValue(&menu)}}},
        {"GalleryFolderSubmenu.qml", {{"menu", QVariant::fromValue(&menu)}}},
        {"GalleryRow.qml",
         {{"viewModel", QVariant::fromValue(gallery.get())}, {"index", 0}, {"firstPosition", 0}, {"photoCount", 0},
          {"rowHeight", 100.0}}},
        {"GalleryCellMouseArea.qml",
         {{"actions", QVariant::fromValue(actionsPtr.get())}, {"path", path}, {"actualIndex", 0}}},
        {"FilterPopoverContent.qml", {{"library", QVariant::fromValue(library.get())}}},
        {"NavigatorView.qml", {{"navigator", QVariant::fromValue(navigator.get())}}},
        {"FolderContextMenu.qml", {{"navigator", QVariant::fromValue(navigator.get())}, {"path", path}}},
        {"FolderRow.qml",
         {{"navigator", QVariant::fromValue(navigator.get())}, {"path", path}, {"name", "f"}, {"depth", 0},
          {"hasChildren", false}, {"isExpanded", false}, {"isLoading", false}, {"mediaCount", 3}, {"isSource", true},
          {"isSelected", true}, {"isRenaming", false}, {"canSplit", true}, {"canDownload", false}, {"listed", true}}},
        {"LibraryPreviewPanel.qml", {{"viewModel", QVariant::fromValue(preview.get())}}},
        {"VideoPreviewPlayer.qml", {{"source", QUrl()}, {"audioEnabled", false}}},
        {"SplitByDateDialog.qml", {{"viewModel", QVariant::fromValue(&split)}}},
        {"SplitByDateRunningFace.qml", {{"viewModel", QVariant::fromValue(&split)}}},
        {"SplitRecoveryDialog.qml", {{"viewModel", QVariant::fromValue(&recovery)}}},
        {"DownloadFromiCloudDialog.qml", {{"viewModel", QVariant::fromValue(&download)}}},
    };
    const QDir dir(QStringLiteral(":/Zarid/Library"));
    const QStringList files = dir.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 20);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        test::LibraryHarness h;
        auto object = h.create(QUrl(QStringLiteral("qrc:/Zarid/Library/") + file), required.value(file));
        EXPECT_NE(object, nullptr);
        if (auto* item = qobject_cast<QQuickItem*>(object.get())) h.render(item, QSize(600, 400));
    }
}

TEST_F(GalleryQmlTest, StatesKeepTheToolbar) {
    ASSERT_NE(show(kRoot), nullptr);
    EXPECT_TRUE(find("noFolderState")->isVisible());
    EXPECT_TRUE(find("galleryToolbar")->isVisible());
    mkdir("empty");
    sources->openFolder(dir.path() / "empty");
    settle();
    EXPECT_TRUE(find("emptyFolderState")->isVisible());
    EXPECT_FALSE(find("noFolderState")->isVisible());
    openPhotos("f", 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("standardGrid") != nullptr; }));
    library->setFilterFlags(FlagFilter(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("noMatchState")->isVisible(); }));
    EXPECT_TRUE(find("galleryToolbar")->isVisible());
    EXPECT_EQ(find("selectionCount")->property("text").toString(), "0 / 4");
}

// The gallery's debug line for its first drawn screen (start-up timing reads
// it): none while the folder is empty; then exactly one, once every cell on
// the screen shows its picture, naming how many; none on later frames.
TEST_F(GalleryQmlTest, LogsItsFirstDrawnScreenOnce) {
    struct Line {
        std::string text;
        GalleryFirstScreen::Screen screen;
    };
    std::vector<Line> lines;
    QQuickItem* content = nullptr;
    log::setSink([&](log::Level level, std::string_view category, std::string_view message) {
        if (level == log::Level::Debug && category == "Gallery")
            lines.push_back({std::string(message), GalleryFirstScreen::screenOf(content, 300)});
    });
    struct Restore {
        ~Restore() { log::setSink(nullptr); }
    } restore;
    mkdir("empty");
    sources->openFolder(dir.path() / "empty");
    settle();
    ASSERT_NE(show(kRoot), nullptr);
    content = find("galleryContent");
    ASSERT_NE(content, nullptr);
    QTest::qWait(300);
    EXPECT_TRUE(lines.empty());

    listFakePhotos(300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 10000))
        << GalleryFirstScreen::screenOf(content, 300).cells << " cells, complete " << GalleryFirstScreen::screenOf(content, 300).complete;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].screen.complete);
    EXPECT_GT(lines[0].screen.cells, 8);
    EXPECT_EQ(lines[0].text, "first screen drawn: " + std::to_string(lines[0].screen.cells) + " thumbnails");
    for (int i = 0; i < 5; ++i) {
        window()->update();
        QTest::qWait(50);
    }
    EXPECT_EQ(lines.size(), 1u);
}

// A listing shorter than the screen is whole once every photo has its cell.
TEST_F(GalleryQmlTest, LogsAShortListingOnceEveryPhotoShows) {
    std::vector<std::string> lines;
    log::setSink([&](log::Level level, std::string_view category, std::string_view message) {
        if (level == log::Level::Debug && category == "Gallery") lines.emplace_back(message);
    });
    struct Restore {
        ~Restore() { log::setSink(nullptr); }
    } restore;
    listFakePhotos(3);
    ASSERT_NE(show(kRoot), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 10000));
    EXPECT_EQ(lines, std::vector<std::string>{"first screen drawn: 3 thumbnails"});
}

TEST_F(GalleryQmlTest, ToolbarSliderAndPopoverClicks) {
    openPhotos("f", 4);
    ASSERT_NE(show(kRoot), nullptr);
    click(find("justifiedButton"));
    EXPECT_EQ(layout->gridMode(), "justified");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("justifiedList") != nullptr; }));
    click(find("gridButton"));
    EXPECT_EQ(layout->gridMode(), "grid");
    click(find("navigatorToggle"));
    EXPECT_FALSE(layout->showNavigator());
    click(find("previewToggle"));
    EXPECT_FALSE(layout->showLibraryPreview());
    // The slider: a drag to its right end is the largest zoom.
    QQuickItem* slider = find("zoomSlider");
    const QPoint from = centreOf(findItem(slider, "thumb"));
    QTest::mousePress(window(), Qt::LeftButton, {}, from);
    for (int dx = 4; dx <= 120; dx += 4) QTest::mouseMove(window(), from + QPoint(dx, 0));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(120, 0));
    EXPECT_EQ(layout->thumbnailScale(), 2.0);
    // The popover: the filter button opens it and is active while it shows.
    QQuickItem* filter = find("filterButton");
    EXPECT_FALSE(filter->property("isActive").toBool());
    click(filter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("filterStar3") != nullptr && find("filterStar3")->isVisible(); }));
    EXPECT_TRUE(filter->property("isActive").toBool());
    click(find("filterStar3"));
    EXPECT_EQ(library->filterMinRating(), 3);
    click(find("filterStar3"));
    EXPECT_EQ(library->filterMinRating(), 0);
    click(find("filterComparison"));
    EXPECT_EQ(library->filterRatingComparison(), RatingComparison::equal);
    EXPECT_FALSE(library->isFilterActive());
    click(find("filterRejects"));
    click(find("filterPicks"));
    EXPECT_EQ(library->filterFlags().rawValue, 5);
    EXPECT_TRUE(find("filterStar3")->isVisible()) << "the popover stays open";
}

TEST_F(GalleryQmlTest, ClicksDoubleClickAndTheCopyOfTheMenu) {
    openPhotos("f", 6);
    ASSERT_NE(show(kRoot), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("cell1") != nullptr; }));
    click(find("cell1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->selectedIndex() == 1; }));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50); // no double click
    click(find("cell3"), Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->selectedURLs().size() == 2; }));
    EXPECT_EQ(find("selectionCount")->property("text").toString(), "2 selected");
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    // Right-click on a selected cell: its menu acts on both.
    click(find("cell3"), Qt::NoModifier, Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("copy") && find("copy")->isVisible(); }));
    EXPECT_EQ(find("copy")->property("text").toString(), "Copy 2 Items");
    // The rows that open the three submenus carry their symbols.
    const std::function<QQuickItem*(QQuickItem*, const QString&)> rowOpening = [&](QQuickItem* under,
                                                                                 const QString& submenu) {
        for (QQuickItem* item : under->childItems()) {
            const auto* menu = item->property("subMenu").value<QObject*>();
            if (menu && menu->objectName() == submenu) return item;
            if (QQuickItem* found = rowOpening(item, submenu)) return found;
        }
        return static_cast<QQuickItem*>(nullptr);
    };
    for (const auto& [submenu, symbol] : {std::pair{"duplicateMenu", "plus.square.on.square"},
                                          std::pair{"moveMenu", "tray.and.arrow.up"},
                                          std::pair{"recipeMenu", "plus.rectangle.on.rectangle"}}) {
        QQuickItem* row = rowOpening(window()->contentItem(), submenu);
        ASSERT_NE(row, nullptr) << submenu;
        QQuickItem* icon = findItem(row, "symbol");
        ASSERT_NE(icon, nullptr) << submenu;
        EXPECT_TRUE(icon->isVisible()) << submenu;
        EXPECT_EQ(icon->property("name").toString(), symbol) << submenu;
    }
    click(find("copy"));
    EXPECT_EQ(clipboard.readFiles().size(), 2u);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QSignalSpy opened(actionsPtr.get(), &GalleryItemActions::selectRequested);
    QTest::mouseDClick(window(), Qt::LeftButton, {}, centreOf(find("cell4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.at(0).at(0).toLongLong(), 4);
    EXPECT_TRUE(library->selectedURLs().empty());
}

// The next cell menu replaces the last one whole: the old menu's items
// never read their model after it went (the harness fails on a warning).
TEST_F(GalleryQmlTest, ASecondMenuReplacesTheFirstWithoutAWarning) {
    openPhotos("f", 3);
    ASSERT_NE(show(kRoot), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("cell2") != nullptr; }));
    for (const char* cell : {"cell1", "cell2"}) {
        click(find(cell), Qt::NoModifier, Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("copy") && find("copy")->isVisible(); })) << cell;
        QTest::keyClick(window(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !find("copy") || !find("copy")->isVisible(); })) << cell;
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
    settle();
}

TEST_F(GalleryQmlTest, SelectionRingAndDimmingInPixels) {
    const fs::path folder = mkdir("f");
    writePhoto(folder / "a.jpg");
    writePhoto(folder / "b.png");
    sources->addSource(folder, true);
    sources->openFolder(folder);
    settle();
    library->selectImage(0);
    ASSERT_NE(show(kRoot, {700, 500}), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* c0 = find("cell0");
        auto* c1 = find("cell1");
        return c0 && c1 && c0->property("thumbnail").value<QQuickItem*>()->property("hasPicture").toBool() &&
               c1->property("thumbnail").value<QQuickItem*>()->property("hasPicture").toBool();
    }, 4000));
    const QImage image = grab();
    // The ring is 2.5 wide, centred on the picture frame's top edge.
    for (const char* name : {"cell0", "cell1"}) {
        QQuickItem* cell = find(name);
        const QRectF frame = cell->property("frameRect").toRectF();
        const QColor edge = test::pixelAt(image, window(), cell->mapToScene(QPointF(frame.center().x(), frame.top() - 0.65)));
        EXPECT_EQ(test::near(edge, QColor("#FF9F00"), 12), std::string(name) == "cell0") << name << test::describe(edge);
    }
    // Its outer corners are rounded: the corner of its bounding box stays
    // (nearly) clear, the side next to it is orange.
    {
        QQuickItem* cell = find("cell0");
        const QRectF frame = cell->property("frameRect").toRectF();
        const QColor corner = test::pixelAt(image, window(), cell->mapToScene(QPointF(frame.right() + 0.75, frame.top() - 0.75)));
        EXPECT_FALSE(test::near(corner, QColor("#FF9F00"), 12)) << test::describe(corner);
        const QColor side = test::pixelAt(image, window(), cell->mapToScene(QPointF(frame.right() + 0.6, frame.center().y())));
        EXPECT_TRUE(test::near(side, QColor("#FF9F00"), 12)) << test::describe(side);
    }
    // The PNG is dimmed to 0.4 over the #191919 background: 0.4·(30,160,90) + 0.6·(25,25,25).
    QQuickItem* png = find("cell1");
    const QColor dimmed = test::pixelAt(image, window(), png->mapToScene(QPointF(png->width() / 2, png->height() / 2)));
    EXPECT_TRUE(test::near(dimmed, QColor(27, 79, 51), 8)) << test::describe(dimmed);
    EXPECT_EQ(find("cell1")->property("kindLabel").toString(), "PNG");
}

// A slow load shows the spinner after a moment, and drops it with the
// picture; the pointer over an unselected cell lays the white veil over it
// and scales its box up, and selecting the cell takes both away again.
TEST_F(GalleryQmlTest, SpinnerOfASlowLoadAndHoverVeilAndScale) {
    listFakePhotos(20);
    holdDecodes = true;
    ASSERT_NE(show(kRoot, {700, 500}), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("cell0") != nullptr; }));
    QQuickItem* cell = find("cell0");
    QQuickItem* spinner = findItem(cell, "spinnerLoader");
    EXPECT_FALSE(cell->property("spinnerDue").toBool()) << "a spinner at once, for a load that may come from memory";
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner->property("active").toBool(); }, 2000));
    // The indicator draws: somewhere around the placeholder's centre a
    // pixel stands out from its grey.
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(cell, "progressIndicator") != nullptr; }, 2000));
    {
        const QImage shot = grab();
        const QPointF middle = cell->mapToScene(cell->property("frameRect").toRectF().center());
        int brightest = 0;
        for (int dy = -11; dy <= 11; ++dy)
            for (int dx = -11; dx <= 11; ++dx)
                brightest = std::max(brightest,
                                     test::pixelAt(shot, window(), middle + QPointF(dx, dy)).lightness());
        EXPECT_GT(brightest, Theme::gray191919().lightness() + 12) << "no indicator drawn on the placeholder";
    }
    holdDecodes = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->property("hasPicture").toBool(); }, 4000));
    EXPECT_FALSE(spinner->property("active").toBool());

    const QRectF frame = cell->property("frameRect").toRectF();
    const QPointF centre = cell->mapToScene(frame.center());
    const QPointF outside = cell->mapToScene(QPointF(frame.right() + 0.5, frame.center().y()));
    const QImage before = grab();
    EXPECT_TRUE(test::near(test::pixelAt(before, window(), centre), QColor(30, 160, 90), 3));
    const QColor gap = test::pixelAt(before, window(), outside);
    QTest::mouseMove(window(), centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->property("hoverAmount").toDouble() == 1; }, 2000));
    const QImage hovered = grab();
    // 0.94·(30,160,90) + 0.06·255
    EXPECT_TRUE(test::near(test::pixelAt(hovered, window(), centre), QColor(44, 166, 100), 4))
        << test::describe(test::pixelAt(hovered, window(), centre));
    EXPECT_FALSE(test::near(test::pixelAt(hovered, window(), outside), gap, 4)) << "the box is scaled up over the gap";

    library->selectImage(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->property("hoverAmount").toDouble() == 0; }, 2000));
    EXPECT_TRUE(test::near(test::pixelAt(grab(), window(), centre), QColor(30, 160, 90), 3));
}

// A picture shown far smaller than its pixels, fitted or cropped: each point
// shows the band of the picture that belongs there. (The software renderer
// draws such a picture from a copy halved once; the part it shows must be
// the same part of the copy.)
TEST_F(GalleryQmlTest, APictureShownSmallerThanItsPixelsShowsItsOwnPart) {
    // Eight vertical bands, 150 pixels each, of 1200 x 200.
    const QColor bands[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan, Qt::white, Qt::black};
    QImage picture(1200, 200, QImage::Format_RGBX8888);
    for (int b = 0; b < 8; ++b)
        for (int y = 0; y < 200; ++y)
            for (int x = b * 150; x < (b + 1) * 150; ++x) picture.setPixelColor(x, y, bands[b]);
    fakePicture = picture;
    const fs::path file = mkdir("bands") / "bands.jpg";
    test::writeFile(file, "");

    struct Case {
        const char* fillMode;
        int width, height;
        std::vector<std::pair<double, int>> bandAt; // (x in the item, band), across its middle
    };
    const Case cases[] = {
        // Fitted: 1/12 of its size, all eight bands 12.5 points wide.
        {"Fit", 100, 100, {{3, 0}, {19, 1}, {31, 2}, {44, 3}, {56, 4}, {69, 5}, {81, 6}, {97, 7}}},
        // Cropped to a square at half its size: pixels 500...700, bands 3 and 4.
        {"Fill", 100, 100, {{5, 3}, {45, 3}, {55, 4}, {95, 4}}},
        // Cropped at 0.3: pixels 350...850, bands 2 to 5.
        {"Fill", 150, 60, {{5, 2}, {25, 2}, {35, 3}, {70, 3}, {80, 4}, {115, 4}, {125, 5}, {145, 5}}},
        // Larger than its pixels: cropped to pixels 533...667, bands 3 and 4.
        {"Fill", 300, 450, {{10, 3}, {140, 3}, {160, 4}, {290, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fillMode) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const QByteArray body = QStringLiteral(R"(
Item {
    property var gallery
    property var navigator
    property var preview
    anchors.fill: parent
    ThumbnailItem {
        objectName: "picture"
        x: 20; y: 20; width: %1; height: %2
        fillMode: ThumbnailItem.%3
        displaySize: 150
        path: "%4"
    }
})").arg(c.width).arg(c.height).arg(c.fillMode).arg(QString::fromStdString(file.string())).toUtf8();
        ASSERT_NE(show(body, {400, 520}), nullptr);
        QQuickItem* item = find("picture");
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->property("hasPicture").toBool(); }, 4000));
        const QImage shot = grab();
        for (const auto& [x, band] : c.bandAt) {
            const QColor seen = test::pixelAt(shot, window(), item->mapToScene(QPointF(x, c.height / 2.0)));
            EXPECT_TRUE(test::near(seen, bands[band], 24)) << "at " << x << ": " << test::describe(seen);
        }
        root.reset();
    }
}

TEST(ThumbnailCellItem, KindLabelAndDimming) {
    struct Case {
        const char* kind;
        const char* flag;
        const char* label;
        bool dimmed;
    };
    const Case cases[] = {{"jpeg", "", "", false},     {"", "", "", false},         {"jpeg", "pick", "", false},
                          {"jpeg", "reject", "", true}, {"heic", "", "HEIC", true},  {"raw", "pick", "RAW", true},
                          {"png", "", "PNG", true},     {"tiff", "", "TIFF", true}, {"video", "", "VIDEO", true}};
    for (const Case& c : cases) {
        ThumbnailCellItem cell;
        cell.setKind(c.kind);
        cell.setFlag(c.flag);
        EXPECT_EQ(cell.kindLabel().toStdString(), c.label) << c.kind;
        EXPECT_EQ(cell.dimmed(), c.dimmed) << c.kind << " " << c.flag;
    }
}

TEST_F(GalleryQmlTest, Selecting5000ScrollsItIntoViewInBothLayouts) {
    listFakePhotos(10000);
    ASSERT_NE(show(kRoot), nullptr);
    for (const char* mode : {"grid", "justified"}) {
        SCOPED_TRACE(mode);
        layout->setGridMode(mode);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return find(std::string(mode) == "grid" ? "standardGrid" : "justifiedList") != nullptr;
        }));
        library->selectImage(mode == std::string("grid") ? 5000 : 5001);
        const char* name = mode == std::string("grid") ? "cell5000" : "cell5001";
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(name) != nullptr; }, 3000));
        QQuickItem* cell = find(name);
        const QRectF r = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
        EXPECT_GE(r.top(), -1);
        EXPECT_LE(r.bottom(), window()->height() + 1);
        EXPECT_TRUE(cell->property("isSelected").toBool());
    }
}

// Files that give no picture keep the placeholder with the photo symbol in
// both layouts; no spinner is left running on them, while the readable photo
// beside them shows its picture.
TEST_F(GalleryQmlTest, UnreadablePhotosKeepThePlaceholderWithoutASpinner) {
    const std::vector<fs::path> files = openBrokenPhotos();
    ASSERT_EQ(files.size(), 4u);
    ASSERT_NE(show(kRoot), nullptr);
    for (const char* mode : {"grid", "justified"}) {
        SCOPED_TRACE(mode);
        layout->setGridMode(mode);
        auto picture = [&](int i) -> QQuickItem* {
            QQuickItem* cell = find(("cell" + std::to_string(i)).c_str());
            return cell ? cell->property("thumbnail").value<QQuickItem*>() : nullptr;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (!picture(0) || !picture(0)->property("hasPicture").toBool()) return false;
            for (int i = 1; i < 4; ++i)
                if (!picture(i) || !picture(i)->property("loadFailed").toBool()) return false;
            return true;
        }, 5000));
        QTest::qWait(300); // past the spinner's delay
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(files[static_cast<std::size_t>(i)].filename().string());
            QQuickItem* cell = find(("cell" + std::to_string(i)).c_str());
            const bool broken = i > 0;
            EXPECT_EQ(picture(i)->property("hasPicture").toBool(), !broken);
            EXPECT_EQ(picture(i)->property("loadFailed").toBool(), broken);
            QQuickItem* icon = findItem(cell, "failedIcon");
            EXPECT_EQ(icon != nullptr && icon->isVisible(), broken);
            EXPECT_FALSE(findItem(cell, "spinnerLoader")->property("active").toBool());
            EXPECT_EQ(findItem(cell, "cloudIcon"), nullptr);
        }
    }
}

// Width changes that change how many photos a row holds, wider and
// narrower, in both layouts (the grid's rows are its columns): every shown
// row then holds exactly its photos, in order, each cell on its own file.
TEST_F(GalleryQmlTest, RowsHoldTheirPhotosAfterWidthChanges) {
    listFakePhotos(300);
    layout->setGridMode("justified");
    ASSERT_NE(show(kRoot), nullptr);
    for (const char* mode : {"justified", "grid"}) {
        SCOPED_TRACE(mode);
        const bool grid = std::string(mode) == "grid";
        layout->setGridMode(mode);
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(grid ? "standardGrid" : "justifiedList") != nullptr; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("cell0") != nullptr; }));
        auto* list = find(grid ? "standardGrid" : "justifiedList");
        const GalleryRowsModel& rows = grid ? *gallery->gridRows() : *gallery->rows();
        for (const int width : {1000, 700, 1300, 1000, 520, 1600}) {
            SCOPED_TRACE(width);
            window()->resize(width, 700);
            ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(list->width() - width) < 1; }));
            QCoreApplication::processEvents();
            QTest::qWait(20);
            int rowsSeen = 0;
            auto* content = list->property("contentItem").value<QQuickItem*>();
            for (QQuickItem* rowItem : content->childItems()) {
                if (!rowItem->isVisible() || !rowItem->property("firstPosition").isValid()) continue;
                const int r = rowItem->property("index").toInt();
                ASSERT_GE(r, 0);
                ASSERT_LT(r, rows.count());
                const auto& row = rows.rows()[static_cast<std::size_t>(r)];
                std::vector<QQuickItem*> cells;
                std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
                    for (QQuickItem* child : parent->childItems()) {
                        if (child->objectName().startsWith("cell") && child->isVisible()) cells.push_back(child);
                        else walk(child);
                    }
                };
                walk(rowItem);
                std::sort(cells.begin(), cells.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
                ASSERT_EQ(cells.size(), row.count) << "row " << r;
                if (grid && r + 1 < rows.count()) {
                    EXPECT_EQ(static_cast<int>(row.count), gallery->columnCount());
                }
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    const int position = static_cast<int>(row.first + i);
                    EXPECT_EQ(cells[i]->objectName(), QString("cell%1").arg(position));
                    EXPECT_EQ(cells[i]->property("path").toString().toStdString(), photo(position).string());
                    EXPECT_GT(cells[i]->width(), 0);
                }
                ++rowsSeen;
            }
            EXPECT_GE(rowsSeen, 2);
        }
    }
}

// In a narrow column the grid's one or two columns stop at 180·zoom and
// stand centred; the last, shorter row starts under the first column.
TEST_F(GalleryQmlTest, NarrowGridCellsStayWithin180TimesTheZoomAndCentred) {
    listFakePhotos(3);
    ASSERT_NE(show(kRoot), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("cell0") != nullptr; }));
    auto* list = find("standardGrid");
    struct Case { int width; double zoom; double cell; double left; };
    // 250 at zoom 1: one column (250 uncapped); 380: two columns of 184.5;
    // 480 at zoom 2: one column (480 uncapped).
    for (const Case c : {Case{250, 1, 180, 35}, Case{380, 1, 180, 4.5}, Case{480, 2, 360, 60}}) {
        SCOPED_TRACE(std::to_string(c.width) + " @ " + std::to_string(c.zoom));
        layout->setThumbnailScale(c.zoom);
        window()->resize(c.width, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(list->width() - c.width) < 1; }));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* cell = find("cell0");
            return cell && std::abs(cell->width() - c.cell) < 0.01;
        })) << find("cell0")->width();
        const double listLeft = list->mapToScene({0, 0}).x();
        for (const char* name : {"cell0", "cell1", "cell2"}) {
            auto* cell = find(name);
            ASSERT_NE(cell, nullptr) << name;
            EXPECT_NEAR(cell->width(), c.cell, 0.01) << name;
            EXPECT_NEAR(cell->height(), c.cell / 1.5, 0.01) << name;
        }
        EXPECT_NEAR(find("cell0")->mapToScene({0, 0}).x() - listLeft, c.left, 0.01);
        // The last row's first cell stands under the first column.
        EXPECT_NEAR(find("cell2")->mapToScene({0, 0}).x() - listLeft, c.left, 0.01);
    }
}

TEST_F(GalleryQmlTest, WheelScrollingDecodesOnlyWhatIsNearAndReleasesWhatLeft) {
    listFakePhotos(10000);
    ASSERT_NE(show(kRoot), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("cell0") != nullptr; }));
    auto* grid = find("standardGrid");
    QPoint at = centreOf(grid);
    at.setX(300);
    // A touchpad-like scroll: pixel deltas move the view by that much.
    auto wheel = [&](Qt::ScrollPhase phase, int dy) {
        QWheelEvent e(at, window()->mapToGlobal(at), QPoint(0, dy), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, phase,
                      false);
        QCoreApplication::sendEvent(window(), &e);
    };
    // The view follows the deltas smoothly, as far as the frames in between
    // allow: it is wheeled until it has gone far, however busy the machine.
    wheel(Qt::ScrollBegin, 0);
    for (int i = 0; i < 400 && grid->property("contentY").toDouble() < 2000; ++i) {
        wheel(Qt::ScrollUpdate, -100);
        QTest::qWait(5);
    }
    wheel(Qt::ScrollEnd, 0);
    (void)QTest::qWaitFor([&] { return grid->property("contentY").toDouble() > 2000; });
    ASSERT_GT(grid->property("contentY").toDouble(), 1000);
    cache->waitUntilIdle();
    QCoreApplication::processEvents();
    const int columns = gallery->columnCount();
    const double rowHeight = gallery->standardCellWidth() / 1.5 + gallery::kStandardGap;
    const int lastVisibleRow = static_cast<int>((grid->property("contentY").toDouble() + grid->height()) / rowHeight) + 1;
    const int bound = (lastVisibleRow + 1) * columns + 40;
    std::lock_guard lock(decodedMutex);
    EXPECT_LT(static_cast<int>(decoded.size()), bound);
    EXPECT_LT(decoded.size(), 1000u) << "far fewer than the 10,000 photos";
    // The first cells went out of view: they hold no picture now.
    auto* first = find("cell0");
    if (first) {
        auto* picture = first->property("thumbnail").value<QQuickItem*>();
        EXPECT_FALSE(first->isVisible() && picture->property("hasPicture").toBool())
            << first->mapToScene(QPointF(0, 0)).y() << " active " << first->property("active").toBool() << " parent visible "
            << first->parentItem()->isVisible();
    }
}

// The file names of the cells drawn inside the window.
std::set<QString> cellsOnScreen(QQuickItem* under, QQuickWindow* window) {
    std::set<QString> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
        for (QQuickItem* child : parent->childItems()) {
            if (!child->isVisible()) continue;
            if (child->objectName().startsWith("cell") && child->property("active").toBool()) {
                const QRectF r = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
                if (r.intersects(QRectF(0, 0, window->width(), window->height())))
                    out.insert(QFileInfo(child->property("path").toString()).fileName());
            } else {
                walk(child);
            }
        }
    };
    walk(under);
    return out;
}

// A screen reader starting to listen (Qt tells its activation observers),
// and stopping at the end of the test.
struct ScreenReaderListening {
    explicit ScreenReaderListening(QQmlEngine& engine) {
        // The views' singleton, made now: it would read Qt's state when first
        // used, and a test has no platform bridge to turn on.
        const int type = qmlTypeId("Zarid.Ui", 1, 0, "AccessibilityState");
        EXPECT_NE(engine.singletonInstance<AccessibilityState*>(type), nullptr);
        QAccessible::setActive(true);
    }
    ~ScreenReaderListening() { QAccessible::setActive(false); }
};

// A filter removes photos from the model; the views keep the cells of the
// removed photos, and the ones they pool, for later, and none of them (nor
// their rating badges) may still be announced. In both layouts: only the
// photos the filter leaves are listed, once each and where their cells are;
// clearing the filter lists every photo again. Far down a folder of rated
// photos, in a window made shorter, every cell on the screen is listed,
// once, and nothing from further away.
TEST_F(GalleryQmlTest, AScreenReaderHearsOnlyTheCellsOnShow) {
    const fs::path folder = mkdir("f");
    for (const char* name : {"IMG_0000.jpg", "IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.png", "IMG_0004.jpg",
                             "IMG_0005.jpg", "IMG_0006.jpg", "IMG_0007.jpg"})
        writePhoto(folder / name);
    sources->addSource(folder, true);
    sources->openFolder(folder);
    settle();
    library->ratingStore()->setRating(1, "IMG_0000.jpg");
    library->ratingStore()->setRating(3, "IMG_0002.jpg");
    library->ratingStore()->setRating(3, "IMG_0005.jpg");
    ASSERT_NE(show(kRoot), nullptr);
    const ScreenReaderListening listening(harness.engine());
    auto spoken = [&] { return test::accessibleShowing(find("galleryContent")); };
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& said : spoken()) out.push_back(said.first.toStdString());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> all = {"1 star",       "3 stars",      "3 stars",      "IMG_0000.jpg",
                                          "IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.png", "IMG_0004.jpg",
                                          "IMG_0005.jpg", "IMG_0006.jpg", "IMG_0007.jpg"};
    for (const char* mode : {"grid", "justified"}) {
        SCOPED_TRACE(mode);
        layout->setGridMode(mode);
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("cell7") != nullptr && names() == all; }));
        library->setFilterMinRating(3);
        auto shows = [&](const char* cell, const char* file) {
            return find(cell) && find(cell)->property("path").toString().endsWith(file);
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows("cell0", "IMG_0002.jpg") && shows("cell1", "IMG_0005.jpg"); }));
        (void)grab();
        EXPECT_EQ(names(), (std::vector<std::string>{"3 stars", "3 stars", "IMG_0002.jpg", "IMG_0005.jpg"}));
        auto onScreen = [&](const char* name) {
            QQuickItem* cell = find(name);
            return cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()))
                .toAlignedRect()
                .translated(window()->mapToGlobal(QPoint(0, 0)))
                .adjusted(-1, -1, 1, 1);
        };
        const QRect first = onScreen("cell0");
        const QRect second = onScreen("cell1");
        for (const auto& [name, rect] : spoken()) {
            if (name == "IMG_0002.jpg") EXPECT_LE((rect.center() - first.center()).manhattanLength(), 2);
            else if (name == "IMG_0005.jpg") EXPECT_LE((rect.center() - second.center()).manhattanLength(), 2);
            else EXPECT_TRUE(first.contains(rect) || second.contains(rect)) << name.toStdString();
        }
        library->setFilterMinRating(0);
        (void)grab();
        EXPECT_TRUE(QTest::qWaitFor([&] { return names() == all; }));
    }

    const fs::path many = mkdir("many");
    for (int i = 100; i < 190; ++i) writePhoto(many / ("IMG_0" + std::to_string(i) + ".jpg"));
    sources->openFolder(many);
    settle();
    for (const fs::path& photo : library->imageURLs()) library->ratingStore()->setRating(2, photo.filename().string());
    settle();
    for (const char* mode : {"grid", "justified"}) {
        SCOPED_TRACE(mode);
        window()->resize(1000, 700);
        layout->setGridMode(mode);
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("cell0") != nullptr; }));
        QQuickItem* view = find(mode == std::string("grid") ? "standardGrid" : "justifiedList");
        const double end = view->property("contentHeight").toDouble() - view->height();
        for (const double y : {400.0, 800.0, 1600.0, 2400.0}) {
            view->setProperty("contentY", std::min(y, end));
            (void)grab();
        }
        window()->resize(1000, 350);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() < 400; }));
        (void)grab();
        // A row beyond each edge is built ahead (the justified list's cache
        // buffer); nothing further away.
        const QRect near = QRect(window()->mapToGlobal(QPoint(0, 0)), window()->size()).adjusted(0, -600, 0, 600);
        std::set<QString> listed;
        int badges = 0;
        for (const auto& [name, rect] : spoken()) {
            EXPECT_TRUE(near.contains(rect)) << name.toStdString() << " at " << rect.y();
            if (name == "2 stars") ++badges;
            else EXPECT_TRUE(listed.insert(name).second) << name.toStdString() << " twice";
        }
        EXPECT_EQ(badges, static_cast<int>(listed.size()));
        const std::set<QString> drawn = cellsOnScreen(view, window());
        EXPECT_GE(drawn.size(), 5u);
        for (const QString& name : drawn) EXPECT_TRUE(listed.count(name)) << name.toStdString() << " is not listed";
    }
}

} // namespace
} // namespace zarid
