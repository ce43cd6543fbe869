// The sidebar with its rename field, the folder dialogs, the preview panel
// and its video player, driven with real mouse and key events.
#include <QSignalSpy>

#include "LibraryQmlFixture.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using test::centreOf;
using test::findItem;

// The property names match the keys that show() passes in, so each view model lands on the root
// item and is handed down from there. The view binds to parent.navigator because a bare navigator
// inside NavigatorView would resolve to its own property of that name. Tests reach the view
// through its objectName with find().
const QByteArray kSidebar = R"(
Item {
    property var gallery
    property var navigator
    property var preview
    anchors.fill: parent
    NavigatorView { objectName: "sidebar"; width: 260; height: parent.height; navigator: parent.navigator }
})";

class SidebarQmlTest : public test::LibraryQmlFixture {
protected:
    // Builds lib with two subfolders on disk before adding lib as a source, so they are already
    // there when the source is read. Returns the path of lib. Tests click the row of lib first and
    // only then wait for the rows of its children.
    fs::path tree() {
        mkdir("lib/Trips");
        mkdir("lib/<b>x");  // a file name cannot hold "/": an unclosed tag
        const fs::path root = dir.path() / "lib";
        sources->addSource(root, true);
        settle();
        return root;
    }
    QQuickItem* row(const QString& name) { return folderRow(name); }
};

TEST_F(SidebarQmlTest, AClickOpensAndFocusesAndPlainTextNamesKeepTheirBrackets) {
    const fs::path root = tree();
    ASSERT_NE(show(kSidebar), nullptr);
    EXPECT_FALSE(find("navigatorEmpty")->isVisible());
    // Rows are created by the view in its own time, so row() can return null at first; centreOf()
    // needs a row that exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("lib") != nullptr; }));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(row("lib")));
    settle();
    EXPECT_EQ(library->currentFolderURL(), root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("sidebar")->hasActiveFocus(); }))
        << window()->isActive() << find("sidebar")->hasFocus() << " " << window()->activeFocusItem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("<b>x") != nullptr; }));
    // Searches inside this one row, since the label's object name is shared by the rows.
    QQuickItem* name = findItem(row("<b>x"), "folderName");
    EXPECT_EQ(name->property("text").toString(), "<b>x");
    // The text property gives back the raw string under any format, so the check above would pass
    // even if the label drew "<b>" as markup. Only the format shows that the brackets stay
    // visible.
    EXPECT_EQ(name->property("textFormat").toInt(), 0 /* Text.PlainText */);
}

// Makes the dated folder before tree() adds the source, then narrows the sidebar and checks that
// the label gets its full natural width yet stops short of the row's right end.
TEST_F(SidebarQmlTest, ANameTakesTheRowUpToItsCount) {
    mkdir("lib/2019-07-16");
    tree();
    ASSERT_NE(show(kSidebar), nullptr);
    find("sidebar")->setWidth(170); // the default share of a narrow window
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("lib") != nullptr; }));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(row("lib")));
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("2019-07-16") != nullptr; }));
    QQuickItem* name = findItem(row("2019-07-16"), "folderName");
    // A new row is laid out when the scene is next polished.
    const auto whole = [&] { return name->width() == name->property("implicitWidth").toDouble(); };
    EXPECT_TRUE(QTest::qWaitFor(whole)) << name->width() << " of " << name->property("implicitWidth").toDouble(); // not elided
    // Maps the label's right edge into the row's coordinates, which counts the indent and whatever
    // stands before the name. In a row 170 wide, for example, the edge would have to lie left of
    // 157.
    EXPECT_LT(name->mapToItem(row("2019-07-16"), QPointF(name->width(), 0)).x(), row("2019-07-16")->width() - 13);
}

// Runs two renames in a row: the first goes through the keyboard and must reach the disk, the
// second is abandoned and must leave the disk alone. The second starts from the folder name the
// first one produced, so the order matters.
TEST_F(SidebarQmlTest, ReturnRenamesOnDiskAndEscapeThenFocusLossCancelsOnce) {
    const fs::path root = tree();
    ASSERT_NE(show(kSidebar), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("lib") != nullptr; }));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(row("lib")));
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("Trips") != nullptr; }));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(row("Trips")));
    settle();
    // Return opens the rename field only if the key reaches the sidebar, so focus must have
    // arrived before the key is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("sidebar")->hasActiveFocus(); }));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("renameFolderField") != nullptr; }));
    QQuickItem* field = find("renameFolderField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }));
    // Selects the existing name so that typing replaces it; otherwise "Rome" would be added to the
    // text already in the field.
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    type("Rome");
    QTest::keyClick(window(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_directory(root / "Rome"); }));
    EXPECT_FALSE(fs::exists(root / "Trips"));
    EXPECT_TRUE(navigator->renamingFolder().isEmpty());

    // Escape, then the focus goes: one cancel, nothing renamed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("Rome") != nullptr; }));
    // Starts the rename through the view model with the full path, not by a key, so this half does
    // not depend on which row is selected.
    navigator->rename(QString::fromStdString((root / "Rome").string()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("renameFolderField") != nullptr; }));
    // Looks the field up again, because the pointer from the first rename belongs to an edit that
    // has ended.
    field = find("renameFolderField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }));
    auto* controller = field->parentItem()->property("controller").value<QObject*>();
    ASSERT_NE(controller, nullptr);
    // The controller is held as a plain QObject, so the spies name its signals by string. They are
    // attached before any typing, so nothing emitted from here on is missed.
    QSignalSpy cancelled(controller, SIGNAL(cancelled()));
    QSignalSpy committed(controller, SIGNAL(committed(QString)));
    type("Naples");
    QTest::keyClick(window(), Qt::Key_Escape);
    // Moves focus away after Escape, which gives the field a second reason to cancel; a count of
    // two below would mean that both were reported.
    find("sidebar")->forceActiveFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_EQ(committed.size(), 0);
    EXPECT_TRUE(fs::is_directory(root / "Rome"));
}

// The mode property picks which of the two loaders holds a dialog, and "delete" is the starting
// one. A dialog's parent is its Loader and the Loader's parent is the root item, hence
// parent.parent in the handlers. They only record what was asked: cancels and confirms count up,
// and created is replaced by a longer list for each name.
const QByteArray kDialogs = R"(
Item {
    property var gallery
    property var navigator
    property var preview
    property int cancels: 0
    property int confirms: 0
    property var created: []
    property string mode: "delete"
    anchors.fill: parent
    Loader {
        anchors.fill: parent
        active: parent.mode === "delete"
        sourceComponent: DeleteFolderConfirmDialog {
            folderName: "Trips"; photoCount: 2
            onCancel: parent.parent.cancels += 1
            onConfirm: parent.parent.confirms += 1
        }
    }
    Loader {
        anchors.fill: parent
        active: parent.mode === "new"
        sourceComponent: NewSubfolderDialog {
            objectName: "newDialog"
            parentPath: parent.parent.newParent
            onCancel: parent.parent.cancels += 1
            onCreate: (name) => parent.parent.created = parent.parent.created.concat([name])
        }
    }
    property string newParent
})";

class DialogQmlTest : public test::LibraryQmlFixture {};

// The handlers only count and leave mode unchanged, so the same dialog stays up and takes all
// three inputs in turn. Escape and the click outside raise cancels to 1 and then 2, and Return
// raises confirms to 1.
TEST_F(DialogQmlTest, EscapeBackdropAndReturn) {
    ASSERT_NE(show(kDialogs, {800, 600}), nullptr);
    // The escaped bytes are the UTF-8 form of the middle dot between name and count.
    EXPECT_EQ(find("dialogSubtitle")->property("text").toString(), "Trips \xC2\xB7 2 photos");
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_EQ(root->property("cancels").toInt(), 1);
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(10, 10)); // the backdrop
    EXPECT_EQ(root->property("cancels").toInt(), 2);
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(root->property("confirms").toInt(), 1);
}

// "Untitled folder" is created beforehand so that the name the dialog starts with is already
// taken. That gives a refused name first and an accepted one after typing.
TEST_F(DialogQmlTest, NewSubfolderChecksTheNameAndCreatesItTrimmed) {
    const fs::path parent = mkdir("p");
    mkdir("p/Untitled folder");
    ASSERT_NE(show(kDialogs, {800, 600}), nullptr);
    // Unloads the delete dialog first, then sets newParent before switching to "new", so the new
    // dialog is built with its parent path in place and can check its start name at once.
    root->setProperty("mode", "none");
    QTest::qWait(10);
    root->setProperty("newParent", QString::fromStdString(parent.string()));
    root->setProperty("mode", "new");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("subfolderName") != nullptr; }));
    QQuickItem* field = find("subfolderName");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }));
    EXPECT_TRUE(find("subfolderReason")->isVisible()) << "the start name is taken";
    EXPECT_EQ(find("subfolderReason")->property("text").toString(), "Already exists.");
    QTest::keyClick(window(), Qt::Key_Return); // Create is disabled: nothing
    EXPECT_TRUE(root->property("created").toList().isEmpty());
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    type("  Holidays  ");
    EXPECT_FALSE(find("subfolderReason")->isVisible());
    auto* controller = find("newDialog")->property("controller").value<QObject*>();
    // Counts the controller's own signal beside the list kept by the QML handler, so a failure
    // shows whether the signal was not sent or did not get through to the handler.
    QSignalSpy createdSpy(controller, SIGNAL(created(QString)));
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(createdSpy.size(), 1);
    ASSERT_EQ(root->property("created").toList().size(), 1)
        << find("newDialog")->property("name").toString().toStdString() << "|";
    // The four typed spaces are gone: "  Holidays  " arrives as "Holidays".
    EXPECT_EQ(root->property("created").toList().front().toString(), "Holidays");
}

const QByteArray kPreview = R"(
Item {
    property var gallery
    property var navigator
    property var preview
    anchors.fill: parent
    LibraryPreviewPanel { objectName: "panel"; anchors.fill: parent; viewModel: parent.preview; audioEnabled: false }
})";

class PreviewQmlTest : public test::LibraryQmlFixture {};

// Before a selection the panel shows its placeholder and no trash button. After it, the test
// rates, flags and renames the first photo through the panel and reads the results from the view
// model and the disk.
TEST_F(PreviewQmlTest, StarsFlagsAndTheRenameField) {
    const fs::path folder = openPhotos("f", 2);
    ASSERT_NE(show(kPreview, {400, 500}), nullptr);
    EXPECT_TRUE(find("previewPlaceholder")->isVisible());
    EXPECT_FALSE(find("previewTrash")->isVisible());
    library->selectImage(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("previewImage")->isVisible(); }, 5000));
    EXPECT_EQ(find("previewFileName")->property("text").toString(), "IMG_0000.jpg");
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("previewStar4")));
    EXPECT_EQ(preview->currentRating(), 4);
    // A second click on the star that is already set clears the rating, so 4 goes back to 0.
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("previewStar4")));
    EXPECT_EQ(preview->currentRating(), 0);
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("preview_pick")));
    EXPECT_EQ(preview->currentFlag(), "pick");
    preview->setRenamingFile(QString::fromStdString(photo(0).string()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("renamePhotoField") != nullptr; }));
    EXPECT_FALSE(find("previewTrash")->isVisible());
    QQuickItem* field = find("renamePhotoField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }));
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    // Only the stem is typed; the file still ends up as Beach.jpg, so the extension is kept by the
    // rename.
    type("Beach");
    QTest::keyClick(window(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(fs::exists(folder / "Beach.jpg"));
    EXPECT_TRUE(preview->renamingFile().isEmpty());
}

// The three files are picked by index in name order: 0 is a.mp4, 1 is b.mp4 and 2 is c.jpg. This
// takes the panel from one video to another and then to a still picture.
TEST_F(PreviewQmlTest, VideoPlayerPausedDurationPlayPauseOneSeekAndANewSelectionDropsIt) {
    const fs::path folder = mkdir("v");
    std::string why;
    // Skips with the reason when a video cannot be written here. Once the first has worked, a
    // failure on the second counts as an error.
    if (!test::scan::writeVideo(folder / "a.mp4", 64, 48, 0, 50, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(test::scan::writeVideo(folder / "b.mp4", 64, 48, 0, 25, &why));
    writePhoto(folder / "c.jpg");
    sources->addSource(folder, true);
    sources->openFolder(folder);
    settle();
    ASSERT_NE(show(kPreview, {400, 500}), nullptr);
    library->selectImage(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("videoOutput") != nullptr; }, 3000));
    QQuickItem* loader = find("videoLoader");
    QQuickItem* player = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(find("positionText")->property("text").toString(), "00:00");
    EXPECT_FALSE(player->property("isPlaying").toBool());
    // The duration is known only after the media has loaded, so the text starts at "00:00" and the
    // test waits for it to change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("durationText")->property("text").toString() != "00:00"; }, 5000))
        << find("durationText")->property("text").toString().toStdString();
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("playPauseButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->property("isPlaying").toBool(); }, 3000));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("playPauseButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->property("isPlaying").toBool(); }, 3000));
    // Scrub: one seek, on release.
    auto* scrub = player->property("scrub").value<QObject*>();
    QSignalSpy seeks(scrub, SIGNAL(seekRequested(double)));
    QQuickItem* slider = find("scrubber");
    const QPoint start = slider->mapToScene(QPointF(6, slider->height() / 2)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, {}, start);
    // Drags in twelve steps of 5 pixels, up to 60 to the right of the press. No seek may be
    // requested while the button is down; the release then sends exactly one.
    for (int dx = 5; dx <= 60; dx += 5) QTest::mouseMove(window(), start + QPoint(dx, 0));
    EXPECT_EQ(seeks.size(), 0);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, start + QPoint(60, 0));
    EXPECT_EQ(seeks.size(), 1);
    EXPECT_GT(seeks.at(0).at(0).toDouble(), 0.0);
    // Another selection drops this player.
    QPointer<QQuickItem> old(player);
    library->selectImage(1);
    // The QPointer turns null when the player object is destroyed, which proves that the old
    // player is gone and not merely hidden or reused. The raw player pointer must not be used
    // after this.
    ASSERT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader->property("item").value<QQuickItem*>() != nullptr; }, 3000));
    library->selectImage(2);
    // A still picture needs no player, so the loader ends up empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader->property("item").value<QQuickItem*>() == nullptr; }, 3000));
}

TEST_F(PreviewQmlTest, ABrokenVideoReadsZero) {
    const fs::path folder = mkdir("v");
    test::writeFile(folder / "broken.mp4", "not a video");
    sources->addSource(folder, true);
    sources->openFolder(folder);
    settle();
    ASSERT_NE(show(kPreview, {400, 500}), nullptr);
    library->selectImage(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("durationText") != nullptr; }, 3000));
    // "00:00" is also what the texts show before anything loads, so checking at once would prove
    // little. The pause gives the player time to try the file before the texts are read.
    QTest::qWait(300);
    EXPECT_EQ(find("durationText")->property("text").toString(), "00:00");
    EXPECT_EQ(find("positionText")->property("text").toString(), "00:00");
}

} // namespace
} // namespace zarid
