// A gallery cell's clicks, its context targets and its menu's commands.
#include <QSignalSpy>
#include <QTest>

#include "library/CloudFileStatus.hpp"
#include "ViewsFixture.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

// Drives the actions object behind a gallery cell and checks what comes out. A test opens a folder
// of photos through the fixture, then either sends clicks or builds a menu from the facts gathered
// for one photo. Results appear as the library's selection, as signals for a host, as clipboard
// contents or as files on disk. Clicks act after an interval and file work is given time with
// settle(), so the effects are checked after a wait. The cloud status defined here goes by name: a
// file whose name starts with "cloud" counts as not downloaded.
class CloudByName final : public CloudFileStatus {
public:
    bool isAvailableLocally(const fs::path& f) const override { return f.filename().string().rfind("cloud", 0) != 0; }
    bool needsDownload(const fs::path& f) const override { return !isAvailableLocally(f); }
};

class GalleryItemActionsTest : public test::ViewsFixture {
protected:
    // Resets the cloud status before the fixture is torn down, so the name-based one that a test
    // installed does not carry over into the next test.
    void TearDown() override {
        setCloudFileStatus(nullptr);
        ViewsFixture::TearDown();
    }
    // A click is held back until its interval is over, so the selection is still the old one when
    // click() returns. The short wait and the extra round of events let it act before the caller
    // checks.
    void clickAndWait(GalleryItemActions& a, int i, Qt::KeyboardModifiers mods) {
        a.click(QString::fromStdString(photo(i).string()), i, static_cast<int>(mods));
        QTest::qWait(5);
        QCoreApplication::processEvents();
    }
};

TEST_F(GalleryItemActionsTest, ClicksSelectToggleAndExtend) {
    openPhotos("f", 6);
    auto& a = actions();
    clickAndWait(a, 1, Qt::NoModifier);
    EXPECT_EQ(library->selectedIndex(), 1);
    // A lone selected photo is held as the selected index; the multi-selection stays empty, while
    // selectedURLs() covers both.
    EXPECT_TRUE(selection().empty());
    clickAndWait(a, 3, Qt::ControlModifier); // adds the selected image as well
    EXPECT_EQ(library->selectedURLs().size(), 2u);
    clickAndWait(a, 3, Qt::ControlModifier | Qt::ShiftModifier); // Ctrl wins: toggles it out again
    EXPECT_EQ(library->selectedURLs().size(), 1u);
    clickAndWait(a, 4, Qt::ShiftModifier); // range from the selected image (1) to 4
    // The range takes in both ends: photos 1, 2, 3 and 4.
    EXPECT_EQ(library->selectedURLs().size(), 4u);
    clickAndWait(a, 0, Qt::NoModifier);
    EXPECT_EQ(library->selectedIndex(), 0);
    EXPECT_TRUE(selection().empty());
}

TEST_F(GalleryItemActionsTest, ACtrlClickActsWithTheKeysOfTheClickNotOfTheMomentItActs) {
    openPhotos("f", 6);
    GalleryItemActions::Options o;
    // With 30 ms the click is still pending when click() returns, so it acts at a moment when the
    // keyboard state no longer matches the click.
    o.clickIntervalMs = 30;
    auto& a = actions(o);
    library->selectImage(0);
    library->toggleSelection(photo(2)); // multi-selection {2, 0}
    ASSERT_EQ(library->selectedURLs().size(), 2u);
    // The click carries Ctrl; by the time it acts no key is held any more.
    a.click(QString::fromStdString(photo(4).string()), 4, Qt::ControlModifier);
    // The click acts once its interval is over; a loaded machine may take longer.
    (void)QTest::qWaitFor([&] { return library->selectedURLs().size() != 2u; }, 5000);
    // Photos 2 and 0 plus the clicked 4 make three. A click read as plain would also end the wait,
    // as the size changes from 2, but it would leave one photo and fail here.
    EXPECT_EQ(library->selectedURLs().size(), 3u) << "a quick Ctrl-click must not clear the multi-selection";
}

TEST_F(GalleryItemActionsTest, DoubleClickOpensAndCancelsThePendingClick) {
    openPhotos("f", 8);
    GalleryItemActions::Options o;
    o.clickIntervalMs = 30;
    auto& a = actions(o);
    library->selectImage(0);
    // Image 0 is already selected, so four toggles give five photos.
    for (int i : {1, 2, 3, 4}) library->toggleSelection(photo(i));
    ASSERT_EQ(library->selectedURLs().size(), 5u);
    QSignalSpy opened(&a, &GalleryItemActions::selectRequested);
    const QString path = QString::fromStdString(photo(3).string());
    a.click(path, 3, 0);
    a.doubleClick(path, 3);
    // Twice the click interval: a single click that had not been cancelled would have acted by now
    // and moved the selected index to 3.
    QTest::qWait(60);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toLongLong(), 3);
    // The double click drops the multi-selection but leaves the selected index at 0; opening photo
    // 3 is left to whoever receives the signal.
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(library->selectedIndex(), 0) << "the pending single click never acted";
}

TEST_F(GalleryItemActionsTest, MenuOnAnUnselectedPhotoActsOnItAlone) {
    openPhotos("f", 6);
    auto& a = actions();
    library->selectImage(0);
    for (int i : {1, 2}) library->toggleSelection(photo(i));
    // Photos 0, 1 and 2 are selected and 4 is not, so the menu's targets are photo 4 alone and the
    // selection is ignored.
    const auto facts = a.menuFacts(photo(4), 4);
    EXPECT_EQ(facts.targets, (std::vector<fs::path>{photo(4)}));
    GalleryItemMenu menu(a, facts);
    EXPECT_EQ(menu.copyTitle(), "Copy");
    EXPECT_TRUE(menu.showRename());
    QSignalSpy trash(&a, &GalleryItemActions::deleteRequested);
    // The command emits the request and also moves the selection to its target: the index becomes
    // 4 and the old multi-selection is gone.
    menu.trash();
    EXPECT_EQ(trash.size(), 1);
    EXPECT_EQ(library->selectedIndex(), 4);
    EXPECT_TRUE(selection().empty());
}

TEST_F(GalleryItemActionsTest, MenuOnASelectedPhotoCountsTheSelectionAndCopyWritesIt) {
    openPhotos("f", 6);
    auto& a = actions();
    library->selectImage(0);
    for (int i : {1, 2}) library->toggleSelection(photo(i));
    library->editClipboard()->setPayload(EditPayload{});
    // Photo 1 belongs to the selection of 0, 1 and 2, so the menu stands for three photos and its
    // titles carry the count.
    GalleryItemMenu menu(a, a.menuFacts(photo(1), 1));
    EXPECT_EQ(menu.copyTitle(), "Copy 3 Items");
    EXPECT_EQ(menu.duplicateTitle(), "Duplicate 3 Items to\xE2\x80\xA6");
    EXPECT_EQ(menu.moveTitle(), "Move 3 Items to\xE2\x80\xA6");
    EXPECT_EQ(menu.addTitle(), "Add 3 Photos to Recipe\xE2\x80\xA6");
    EXPECT_EQ(menu.trashTitle(), "Move 3 Items to Trash");
    EXPECT_EQ(menu.pasteEditsTitle(), "Paste Edits to 3 Items");
    // Renaming takes one photo, so the entry is hidden when there are several targets.
    EXPECT_FALSE(menu.showRename());
    EXPECT_EQ(menu.recipeNotice(), "No recipes yet");
    menu.copy();
    EXPECT_EQ(clipboard.readFiles().size(), 3u);
    EXPECT_EQ(library->selectedURLs().size(), 3u);
}

TEST_F(GalleryItemActionsTest, CloudOnlyTargetsAreOfferedForDownload) {
    // Installed before the folder is opened and the menu facts are gathered, so both see the two
    // "cloud" files as not downloaded.
    setCloudFileStatus(std::make_shared<CloudByName>());
    const fs::path folder = mkdir("c");
    for (const char* n : {"cloud1.jpg", "cloud2.jpg", "local.jpg"}) writePhoto(folder / n);
    sources->addSource(folder, true);
    sources->openFolder(folder);
    settle();
    auto& a = actions();
    library->selectImage(0);
    library->toggleSelection(photo(1));
    library->toggleSelection(photo(2));
    GalleryItemMenu three(a, a.menuFacts(photo(0), 0));
    EXPECT_TRUE(three.showDownload());
    // Three photos are targeted, but the title and the signal cover just the two that need a
    // download; local.jpg is left out.
    EXPECT_EQ(three.downloadTitle(), "Download 2 Items from iCloud");
    QSignalSpy download(&a, &GalleryItemActions::downloadRequested);
    three.download();
    ASSERT_EQ(download.size(), 1);
    EXPECT_EQ(download.at(0).at(0).toStringList().size(), 2);

    library->selectImage(2); // local.jpg alone
    // Photo 0 is now outside the selection and becomes the single target, so the title drops its
    // count.
    GalleryItemMenu one(a, a.menuFacts(photo(0), 0));
    EXPECT_EQ(one.downloadTitle(), "Download from iCloud");
    GalleryItemMenu none(a, a.menuFacts(photo(2), 2));
    EXPECT_FALSE(none.showDownload());
}

TEST_F(GalleryItemActionsTest, PasteKeepsOnlyPhotoFilesAndMoveHereSkipsFilesAlreadyHere) {
    const fs::path folder = openPhotos("f", 2);
    const fs::path other = mkdir("other");
    writePhoto(other / "X.JPG");
    test::writeFile(other / "notes.txt", "n");
    auto& a = actions();
    clipboard.writeFiles({other / "X.JPG", other / "notes.txt", other, photo(0)});
    // The text file and the folder are dropped, and the two photos keep their clipboard order.
    EXPECT_EQ(a.pasteboardPhotoURLs(), (std::vector<fs::path>{other / "X.JPG", photo(0)}));
    // True moves the files and false, used further down, copies them. X.JPG leaves the other
    // folder, while photo 0 is skipped because it already lies in the open one.
    a.pasteFromPasteboard(true);
    settle();
    EXPECT_TRUE(fs::exists(folder / "X.JPG"));
    EXPECT_FALSE(fs::exists(other / "X.JPG"));
    EXPECT_FALSE(fs::exists(folder / "IMG_0000 2.jpg")) << "a photo already here is not moved onto itself";
    // Only files of the folder left: nothing moves, the no-op line is logged.
    clipboard.writeFiles({folder / "X.JPG"});
    // Cleared so that the no-op line found below can come from this paste alone.
    logged.clear();
    a.pasteFromPasteboard(true);
    settle();
    EXPECT_FALSE(fs::exists(folder / "X 2.JPG"));
    bool noop = false;
    for (const auto& l : logged) noop = noop || l.find("no-op") != std::string::npos;
    EXPECT_TRUE(noop);
    // Paste copies.
    clipboard.writeFiles({folder / "X.JPG"});
    a.pasteFromPasteboard(false);
    settle();
    // Copying into the folder that already holds X.JPG does not overwrite it; the copy gets the
    // next free name, "X 2.JPG".
    EXPECT_TRUE(fs::exists(folder / "X 2.JPG"));
}

TEST_F(GalleryItemActionsTest, MovingIntoTheFolderThatHoldsEveryTargetIsANoOp) {
    const fs::path folder = openPhotos("f", 3);
    auto& a = actions();
    logged.clear();
    a.moveTargetsTo(photo(1), 1, folder);
    settle();
    EXPECT_TRUE(loggedLine("moveTargetsTo: no-op \xE2\x80\x94 all 1 item(s) already in destination"));
    EXPECT_EQ(library->imageURLs().size(), 3u);
    // A subfolder of the open folder is a different destination, so the same call now moves the
    // photo.
    const fs::path sub = mkdir("f/Sub");
    a.moveTargetsTo(photo(1), 1, sub);
    settle();
    EXPECT_TRUE(fs::exists(sub / "IMG_0001.jpg"));
}

TEST_F(GalleryItemActionsTest, FolderSectionsListSubfoldersAndSiblings) {
    mkdir("root/A/inner");
    mkdir("root/B");
    const fs::path root = dir.path() / "root";
    sources->addSource(root, true);
    settle();
    writePhoto(root / "A" / "p.jpg");
    sources->openFolder(root / "A");
    settle();
    auto& a = actions();
    auto facts = a.menuFacts(photo(0), 0);
    EXPECT_EQ(facts.inThisFolder, (std::vector<fs::path>{root / "A" / "inner"}));
    // Folder A itself is missing from its own level; its sibling B remains.
    EXPECT_EQ(facts.sameLevel, (std::vector<fs::path>{root / "B"}));
    sources->openFolder(root);
    settle();
    writePhoto(root / "q.jpg");
    // The photo was written after the folder was opened, so a new scan is needed before photo(0)
    // can refer to it.
    sources->scanFolder(root);
    settle();
    facts = a.menuFacts(photo(0), 0);
    EXPECT_TRUE(facts.sameLevel.empty()) << "a source root has no same-level section";
}

TEST_F(GalleryItemActionsTest, RecipeRowsComeFromTheInjectedListAndValidator) {
    openPhotos("f", 2);
    GalleryItemActions::Options o;
    Recipe mine;
    mine.name = "Kodachrome";
    mine.photoCount = 9;
    mine.cameraBrand = "fujifilm";
    o.ownRecipes = [mine] { return std::vector<Recipe>{mine}; };
    o.readMetadata = [](const fs::path&) { return std::optional<ImageMetadata>(ImageMetadata{}); };
    int validated = 0;
    // An empty result means the photo fits the recipe. The counter shows how often the menu asks:
    // one recipe and one target give one call.
    o.validator = [&validated](const ImageMetadata&, const Recipe&) {
        ++validated;
        return std::optional<gallery::PhotoValidationFailure>();
    };
    auto& a = actions(o);
    GalleryItemMenu menu(a, a.menuFacts(photo(0), 0));
    ASSERT_EQ(menu.recipeRows().size(), 1);
    const auto row = menu.recipeRows().front().toMap();
    // Nine photos are in and one target is added, which just reaches the limit of 10, so the
    // recipe can still take it.
    EXPECT_EQ(row.value("title").toString(), "Kodachrome (9/10)");
    EXPECT_TRUE(row.value("matched").toBool());
    EXPECT_EQ(validated, 1);
    QSignalSpy added(&a, &GalleryItemActions::addToRecipeRequested);
    // The row's id is the handle that leads back to the recipe; the signal then carries the target
    // paths.
    menu.addToRecipe(row.value("id").toString());
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.at(0).at(0).toStringList(), QStringList{QString::fromStdString(photo(0).string())});
}

TEST_F(GalleryItemActionsTest, NewSubfolderAndOtherFolderGoToTheHost) {
    const fs::path folder = openPhotos("f", 2);
    auto& a = actions();
    GalleryItemMenu menu(a, a.menuFacts(photo(1), 1));
    QSignalSpy asked(&a, &GalleryItemActions::newSubfolderRequested);
    // The operation's name travels with the request as its third argument, so the host can tell
    // what the new folder is for.
    menu.newSubfolder("move");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString().toStdString(), folder.string());
    EXPECT_EQ(asked.at(0).at(2).toString(), "move");
    QSignalSpy choose(&a, &GalleryItemActions::folderChoiceRequested);
    menu.otherFolder("duplicate");
    ASSERT_EQ(choose.size(), 1);
    EXPECT_EQ(choose.at(0).at(0).toString(), "Choose a folder to duplicate the selected photos into");
    EXPECT_EQ(choose.at(0).at(1).toString(), "Duplicate");
    const fs::path dest = mkdir("dest");
    // The host answers with the operation and the folder but names no photo. That IMG_0001 is
    // copied shows that the targets are remembered from the menu's request.
    a.folderChosen("duplicate", QString::fromStdString(dest.string()));
    settle();
    EXPECT_TRUE(fs::exists(dest / "IMG_0001.jpg"));
    menu.reveal();
    ASSERT_EQ(revealer.revealed.size(), 1u);
    EXPECT_EQ(revealer.revealed.front(), (std::vector<fs::path>{photo(1)}));
}

} // namespace
} // namespace zarid
