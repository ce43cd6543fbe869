// The library photo picker: the folder listing (files kept, order, aspect
// ratios, cancellation), folders applied only while selected, picks and the
// submission.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPromise>
#include <QTemporaryDir>

#include <fstream>

#include "recipes/views/LibraryPhotoListing.hpp"
#include "recipes/views/LibraryPhotoPickerModel.hpp"
#include "recipes/views/RecipeEditorRules.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/Waiting.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using namespace LibraryPhotoPicking;

using test::processEventsUntil;

// Writes a single letter, which is no image whatever the extension says. Such a file is still
// listed, but its size cannot be read.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Saves PNG data under any extension. A failed ASSERT leaves only this helper and not the calling
// test, though the test is still marked as failed.
void image(const fs::path& p, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ASSERT_TRUE(img.save(QString::fromStdString(p.string()), "PNG"));
}

// Compares file names only, because the ids are full paths and the temporary folder differs on
// each run.
std::vector<std::string> names(const std::vector<PhotoItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(fs::path(i.id).filename().string());
    return out;
}

// The directory is deleted together with this object, so a Folder has to live for as long as
// something lists it.
struct Folder {
    QTemporaryDir dir;
    fs::path path() const { return dir.path().toStdString(); }
    QUrl url() const { return QUrl::fromLocalFile(dir.path()); }
};

TEST(LibraryPhotoListing, KeepsDirectRegularVisibleAllowedFilesInBrowserOrder) {
    Folder f;
    image(f.path() / "IMG_10.JPG", 20, 10); // a PNG under another extension still reads
    touch(f.path() / "img_2.jpeg");
    image(f.path() / "IMG_1.png", 10, 20);
    touch(f.path() / ".hidden.jpg");
    touch(f.path() / "notes.txt");
    touch(f.path() / "raw.RAF");
    fs::create_directory(f.path() / "sub.jpg");
    touch(f.path() / "sub.jpg" / "inner.jpg");
    // The link points to a file that is itself listed, and it is still left out.
    fs::create_symlink(f.path() / "img_2.jpeg", f.path() / "link.jpg");

    const auto items = listFolderPhotos(f.path(), recipePhotoExtensions());
    // Numbers are compared by value and case is ignored, so 1, 2, 10 comes out where a plain text
    // sort would put IMG_10 before img_2. The hidden file, the two other extensions, the directory
    // named like a photo, the file inside it and the link are all dropped.
    EXPECT_EQ(names(items), (std::vector<std::string>{"IMG_1.png", "img_2.jpeg", "IMG_10.JPG"}));
    ASSERT_EQ(items.size(), 3u);
    // Width by height: 10 by 20 gives 0.5. The file without a readable size gets 1.5 instead.
    EXPECT_DOUBLE_EQ(items[0].aspectRatio, 0.5);
    EXPECT_DOUBLE_EQ(items[1].aspectRatio, 1.5); // unreadable size
    EXPECT_EQ(items[1].actualIndex, 1);
    EXPECT_EQ(items[0].kind, MediaKind::png);
    // The kind follows the extension: this file holds PNG data but is named .JPG.
    EXPECT_EQ(items[2].kind, MediaKind::jpeg);
    EXPECT_EQ(items[0].id, (f.path() / "IMG_1.png").string());

    EXPECT_TRUE(listFolderPhotos(f.path() / "missing", recipePhotoExtensions()).empty());
    // Cancelled before the first file.
    EXPECT_TRUE(listFolderPhotos(f.path(), recipePhotoExtensions(), [] { return true; }).empty());
}

TEST(LibraryPhotoListing, ChecksForCancellationEveryFiftyFiles) {
    Folder f;
    for (int i = 0; i < 120; ++i) touch(f.path() / ("p" + std::to_string(i) + ".jpg"));
    std::atomic<int> checks = 0;
    const auto all = listFolderPhotos(f.path(), recipePhotoExtensions(), [&] {
        ++checks;
        return false;
    });
    EXPECT_EQ(all.size(), 120u);
    EXPECT_GE(checks.load(), 3); // before files 0, 50 and 100
    std::atomic<int> seen = 0;
    // The first check lets the listing start and the second, after fifty files, cancels it. The
    // result is empty, not the fifty files gathered so far.
    EXPECT_TRUE(listFolderPhotos(f.path(), recipePhotoExtensions(), [&] { return ++seen > 1; }).empty());
}

LibraryPhotoPickerModel::Config numbered(int max) {
    LibraryPhotoPickerModel::Config c;
    c.title = "Add photos from Library";
    // Uses the editor's own label function, so the confirm titles tested below are the ones from
    // RecipeEditor.
    c.confirmLabel = [](int k) { return QString::fromStdString(RecipeEditor::addPhotosConfirmLabel(k)); };
    c.mode = SelectionMode::multiNumbered(max);
    return c;
}

TEST(LibraryPhotoPickerModel, FoldersListOnAWorkerAndOnlyTheLastChosenApplies) {
    test::ensureGuiApplication();
    Folder a, b, empty;
    for (int i = 0; i < 3; ++i) touch(a.path() / ("a" + std::to_string(i) + ".jpg"));
    touch(b.path() / "b.jpg");
    touch(empty.path() / "only.txt");

    LibraryPhotoPickerModel none(numbered(3), QUrl(), {});
    EXPECT_EQ(none.areaState(), "pickFolder");
    none.appear();
    EXPECT_FALSE(none.isLoadingFolder());

    LibraryPhotoPickerModel m(numbered(3), a.url(), {});
    // A given folder counts as loading from construction on, before appear is called.
    EXPECT_EQ(m.areaState(), "loading");
    m.appear();
    m.selectFolder(b.url());
    m.selectFolder(empty.url());
    // Four listings are asked for in a row, and the last asks for the first folder again. Three
    // images prove that neither the one from b nor the empty result was applied.
    m.selectFolder(a.url());
    EXPECT_EQ(m.areaState(), "loading");
    EXPECT_TRUE(m.folderImages().empty());
    processEventsUntil([&] { return !m.isLoadingFolder(); });
    EXPECT_EQ(m.folderImages().size(), 3u);
    // Leaves time for a late result of an overtaken listing to arrive, which the check before
    // could not have seen.
    test::spinFor(100); // the overtaken listings end without effect
    EXPECT_EQ(m.folderImages().size(), 3u);
    // Three photos of ratio 1.5 in 500 points: one justified row, (500 − 2 × 3) / 4.5 high.
    const auto rows = m.justifiedRows(540);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap()["photos"].toList().size(), 3);
    EXPECT_NEAR(rows[0].toMap()["height"].toDouble(), 494.0 / 4.5, 1e-9);
    // The padding takes 40 of the width, which is how 540 became 500 above, so here nothing
    // remains.
    EXPECT_TRUE(m.justifiedRows(40).isEmpty()); // no width left inside the padding

    int changes = 0;
    QObject::connect(&m, &LibraryPhotoPickerModel::listingChanged, [&] { ++changes; });
    m.selectFolder(a.url()); // already shown: not reloaded
    EXPECT_EQ(changes, 0);

    m.selectFolder(empty.url());
    processEventsUntil([&] { return !m.isLoadingFolder(); });
    EXPECT_EQ(m.areaState(), "empty");
    // A folder that does not exist ends in the same state as one without photos; there is no
    // separate error state.
    m.selectFolder(QUrl::fromLocalFile(a.dir.path() + "/missing"));
    processEventsUntil([&] { return !m.isLoadingFolder(); });
    EXPECT_EQ(m.areaState(), "empty");
}

TEST(LibraryPhotoPickerModel, PicksAcrossFoldersSubmitInOrderAndClose) {
    test::ensureGuiApplication();
    // Lets the test decide when the upload ends, so the state while submitting can be examined for
    // as long as needed.
    QPromise<void> upload;
    std::vector<QUrl> submitted;
    LibraryPhotoPickerModel m(numbered(3), QUrl(), [&](std::vector<QUrl> urls) {
        submitted = std::move(urls);
        upload.start();
        return upload.future();
    });
    const QUrl a = QUrl::fromLocalFile("/f/a.jpg"), b = QUrl::fromLocalFile("/f/b.jpg"),
               c = QUrl::fromLocalFile("/g/c.jpg"), d = QUrl::fromLocalFile("/g/d.jpg");
    EXPECT_FALSE(m.canSubmit());
    EXPECT_EQ(m.confirmTitle(), "Add");
    // Four picks against a limit of three: a, b and c get 1 to 3, and d is ignored and keeps the
    // number 0.
    for (const auto& u : {a, b, c, d}) m.togglePick(u);
    EXPECT_EQ(m.pickNumber(c), 3);
    EXPECT_EQ(m.pickNumber(d), 0);
    EXPECT_EQ(m.confirmTitle(), "Add 3 photos");
    EXPECT_EQ(m.pickAccessibilityLabel(b), "Deselect b.jpg, position 2");
    m.togglePick(a);
    // Removing a moves the later picks up, so b is 1 and c is 2. That frees a place, and d now
    // gets 3.
    EXPECT_EQ(m.pickNumber(b), 1);
    m.togglePick(d);
    EXPECT_EQ(m.pickNumber(d), 3);

    int closes = 0;
    QObject::connect(&m, &LibraryPhotoPickerModel::closeRequested, [&] { ++closes; });
    m.submit();
    EXPECT_TRUE(m.isSubmitting());
    EXPECT_EQ(m.confirmTitle(), "Uploading 0/3\u2026");
    m.togglePick(b); // cells are off while submitting
    m.cancel();
    m.submit();
    // cancel must not close the picker while the upload is running.
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(submitted, (std::vector<QUrl>{b, c, d}));
    upload.finish();
    // The end of the upload reaches the model through the event loop, so the signal does not come
    // from finish itself.
    processEventsUntil([&] { return closes > 0; });
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(m.isSubmitting());
    // The picks are kept after a successful submission; closing is left to whoever receives the
    // signal.
    EXPECT_EQ(m.pickOrderURLs().size(), 3);
}

TEST(LibraryPhotoPickerModel, SingleHighlightOpensAtTheCurrentPhotosFolder) {
    test::ensureGuiApplication();
    Folder f;
    touch(f.path() / "slot.jpg");
    const QUrl current = QUrl::fromLocalFile(QString::fromStdString((f.path() / "slot.jpg").string()));
    LibraryPhotoPickerModel::Config c;
    c.title = "Pick photo for slot 1";
    // The current photo is passed as a fully encoded URL string, not as a file path.
    c.mode = SelectionMode::singleHighlight(current.toString(QUrl::FullyEncoded).toStdString());
    LibraryPhotoPickerModel m(std::move(c), QUrl(), {});
    m.appear();
    // No start folder was given, so the folder is taken from the current photo.
    EXPECT_EQ(m.selectedFolder(), f.url());
    EXPECT_TRUE(m.canSubmit());
    EXPECT_EQ(m.confirmTitle(), "Use photo");
    // The highlighted photo counts as pick 1 in this mode too, but its label mentions no position.
    EXPECT_EQ(m.pickNumber(current), 1);
    EXPECT_EQ(m.pickAccessibilityLabel(current), "Deselect slot.jpg");
    m.togglePick(current);
    // Clicking the highlighted photo takes the only pick away, which leaves nothing to submit.
    EXPECT_FALSE(m.canSubmit());
    processEventsUntil([&] { return !m.isLoadingFolder(); });
    EXPECT_EQ(m.folderImages().size(), 1u);
}

} // namespace
} // namespace zarid
