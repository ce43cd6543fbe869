// The sidebar: selection follows the open folder, clicks open and expand,
// keys, renames on disk; the rename fields and the subfolder name check.
#include <QSignalSpy>

#include "library/views/NavigatorViewModel.hpp"
#include "library/views/RenameFieldController.hpp"
#include "ViewsFixture.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

// Runs the sidebar's view model and the rename controllers against real folders in a temporary
// directory. The navigator tests build a small source tree, send clicks, keys and menu commands,
// and check the open folder, the expanded set, the tree rows and the requests left pending. Scans
// and opened folders need settle() before their results can be read. The controller tests need no
// navigator: they set a path, type a name and check that a field ends in exactly one signal,
// committed or cancelled.
class NavigatorTest : public test::ViewsFixture {
protected:
    // Built on first use and then kept, so a test can set up its tree first and later calls reach
    // the same navigator with its selection and pending requests.
    NavigatorViewModel& navigator() {
        if (!nav) nav = std::make_unique<NavigatorViewModel>(*library, *sources, *folders, revealer);
        return *nav;
    }
    // Makes lib with Trips/Rome and Family and adds it as a source. The folders exist before
    // addSource, so they are there for the first scan; nothing is opened yet.
    fs::path tree() {
        mkdir("lib/Trips/Rome");
        mkdir("lib/Family");
        const fs::path root = dir.path() / "lib";
        sources->addSource(root, true);
        settle();
        return root;
    }
    QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
    std::unique_ptr<NavigatorViewModel> nav;
};

TEST_F(NavigatorTest, AClickOpensTheFolderAndFollowsItsExpansion) {
    const fs::path root = tree();
    auto& n = navigator();
    QSignalSpy focus(&n, &NavigatorViewModel::focusRequested);
    n.rowClicked(q(root / "Trips"));
    settle();
    EXPECT_EQ(library->currentFolderURL(), root / "Trips");
    // Opening by click asks for the focus once. The count stays at 1 through the rest of the test,
    // since neither collapsing nor opening from elsewhere asks again.
    EXPECT_EQ(focus.size(), 1);
    EXPECT_TRUE(library->expandedFolders().contains(root / "Trips"));
    // The selected, expanded folder collapses and stays selected, without reopening.
    n.rowClicked(q(root / "Trips"));
    settle();
    EXPECT_FALSE(library->expandedFolders().contains(root / "Trips"));
    EXPECT_EQ(focus.size(), 1);
    EXPECT_EQ(n.listSelection(), q(root / "Trips"));
    // A folder opened from elsewhere is highlighted without opening twice.
    sources->openFolder(root / "Family");
    settle();
    EXPECT_EQ(n.listSelection(), q(root / "Family"));
    EXPECT_EQ(focus.size(), 1);
    const auto& rows = n.tree()->rows();
    int selected = 0;
    // Adds up the flags as 0 or 1; exactly one row may be highlighted, so the old selection must
    // have been cleared.
    for (const auto& r : rows) selected += r.isSelected;
    EXPECT_EQ(selected, 1);
}

TEST_F(NavigatorTest, AFolderChosenAsANewSourceOpensRevealedInTheTree) {
    mkdir("new/Sub");
    const fs::path folder = dir.path() / "new";
    auto& n = navigator();
    sources->folderChosen(q(folder)); // added in the background, opened at once
    settle();
    EXPECT_EQ(library->currentFolderURL(), folder);
    EXPECT_TRUE(library->expandedFolders().contains(folder));
    // An index of 0 or more means that the row is present in the tree.
    EXPECT_GE(n.tree()->indexOf((folder / "Sub").string()), 0) << "its subfolders show";
}

TEST_F(NavigatorTest, KeysTable) {
    const fs::path root = tree();
    auto& n = navigator();
    n.rowClicked(q(root));
    settle();
    // Return on a source does nothing; Ctrl+Shift+N asks for a subfolder.
    EXPECT_FALSE(n.handleKey(Qt::Key_Return, 0));
    // Modifiers must match exactly: the same shortcut with Alt added is not taken, and false
    // reports the key as unhandled.
    EXPECT_FALSE(n.handleKey(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
    EXPECT_TRUE(n.handleKey(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(n.newSubfolderParent(), q(root));
    // While a request is pending no shortcut acts.
    EXPECT_FALSE(n.handleKey(Qt::Key_Backspace, Qt::ControlModifier));
    // Clearing the parent ends the pending request; without this the shortcuts below would stay
    // blocked.
    n.setNewSubfolderParent({});
    n.rowClicked(q(root / "Trips"));
    settle();
    EXPECT_FALSE(n.handleKey(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_FALSE(n.handleKey(Qt::Key_Delete, 0));
    // Return without modifiers starts a rename on a folder below the source, where it did nothing
    // on the source itself.
    EXPECT_TRUE(n.handleKey(Qt::Key_Return, 0));
    EXPECT_EQ(n.renamingFolder(), q(root / "Trips"));
    EXPECT_FALSE(n.handleKey(Qt::Key_Backspace, Qt::ControlModifier)) << "no shortcut while renaming";
    n.cancelRename();
    // Works again once the rename is cancelled. It just marks the folder as pending for deletion.
    EXPECT_TRUE(n.handleKey(Qt::Key_Backspace, Qt::ControlModifier));
    EXPECT_EQ(n.folderPendingDelete(), q(root / "Trips"));
}

TEST_F(NavigatorTest, AFolderBelowAnUnlistedOneIsNotFound) {
    const fs::path root = tree();
    auto& n = navigator();
    sources->openFolder(root / "Trips" / "Rome");
    settle();
    // Rome was never expanded by hand, so finding it shows that opening a deep folder lists its
    // parents' children as well.
    EXPECT_NE(n.findNode(q(root / "Trips" / "Rome")), nullptr) << "opening reveals the path";
    EXPECT_EQ(n.findNode(q(root / "Nowhere" / "x")), nullptr);
}

TEST_F(NavigatorTest, RenameCommitRenamesOnDiskAndARefusalOnlyLogs) {
    const fs::path root = tree();
    auto& n = navigator();
    n.rename(q(root)); // a source root is renamed in the file manager
    EXPECT_TRUE(n.renamingFolder().isEmpty());
    n.rename(q(root / "Family"));
    EXPECT_EQ(n.renamingFolder(), q(root / "Family"));
    // The new name is given without a path; the folder keeps its parent, and the directory on disk
    // is renamed with it.
    n.commitRename(q(root / "Family"), "Kin");
    settle();
    EXPECT_TRUE(n.renamingFolder().isEmpty());
    EXPECT_TRUE(fs::is_directory(root / "Kin"));
    // Emptied so that a failure line found below belongs to the second rename.
    logged.clear();
    n.rename(q(root / "Kin"));
    // Trips already exists, so the rename is refused. Editing still ends, Kin keeps its name and a
    // log line reports the failure, all by the time the call returns.
    n.commitRename(q(root / "Kin"), "Trips");
    EXPECT_TRUE(n.renamingFolder().isEmpty());
    EXPECT_TRUE(fs::is_directory(root / "Kin"));
    bool failed = false;
    for (const auto& l : logged) failed = failed || l.rfind("renameFolder failed: ", 0) == 0;
    EXPECT_TRUE(failed);
}

TEST_F(NavigatorTest, MenuRequestsAndRemoval) {
    const fs::path root = tree();
    auto& n = navigator();
    // Each request is kept in its own property, so a later one for another folder does not replace
    // the earlier ones.
    n.splitByDate(q(root / "Trips"));
    n.downloadFromCloud(q(root / "Trips"));
    n.moveToTrash(q(root / "Family"));
    EXPECT_EQ(n.splitByDateTarget(), q(root / "Trips"));
    EXPECT_EQ(n.downloadFromiCloudTarget(), q(root / "Trips"));
    EXPECT_EQ(n.folderPendingDelete(), q(root / "Family"));
    n.showInFileManager(q(root / "Trips"));
    ASSERT_EQ(revealer.revealed.size(), 1u);
    // Removing the one source leaves the tree without rows.
    n.removeFromLibrary(q(root));
    settle();
    EXPECT_FALSE(n.hasSources());
    EXPECT_EQ(n.tree()->count(), 0);
}

TEST_F(NavigatorTest, TreeRowsShowDepthCountsAndLoading) {
    const fs::path root = tree();
    writePhoto(root / "Trips" / "a.jpg");
    auto& n = navigator();
    n.rowClicked(q(root));
    settle();
    // This click expands Trips, which gives Rome a row of its own.
    n.rowClicked(q(root / "Trips"));
    settle();
    library->refreshMediaCounts({root / "Trips"});
    // The count arrives some time after the refresh is asked for, so the test waits for the total
    // of 1 before it reads the row.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto it = library->mediaCounts().find((root / "Trips").string());
        return it != library->mediaCounts().end() && it->second.total == 1;
    }));
    const auto& rows = n.tree()->rows();
    const int trips = n.tree()->indexOf((root / "Trips").string());
    // Must hold before going on: a negative index cast to an unsigned size would read far outside
    // the rows.
    ASSERT_GE(trips, 0);
    // The source is at depth 0, Trips at 1 and Rome at 2.
    EXPECT_EQ(rows[static_cast<std::size_t>(trips)].depth, 1);
    EXPECT_EQ(rows[static_cast<std::size_t>(trips)].count, 1);
    EXPECT_TRUE(rows[static_cast<std::size_t>(trips)].hasChildren);
    const int rome = n.tree()->indexOf((root / "Trips" / "Rome").string());
    ASSERT_GE(rome, 0);
    EXPECT_EQ(rows[static_cast<std::size_t>(rome)].depth, 2);
    EXPECT_FALSE(rows[static_cast<std::size_t>(rome)].hasChildren);
    // A trailing slash makes no difference when paths are compared.
    EXPECT_TRUE(FolderTreeModel::samePath("/a/b/", "/a/b"));
}

// ---- Rename fields ----

class RenameFieldTest : public test::ViewsFixture {};

TEST_F(RenameFieldTest, FolderFieldTable) {
    const fs::path parent = mkdir("p");
    mkdir("p/Trips");
    mkdir("p/Other");
    struct Case { const char* typed; const char* reason; const char* ends; const char* name; };
    // The text is trimmed before it is judged, so "  Trips  " equals the original and cancels, as
    // nothing would change. A change of case alone is a real rename and does not collide with the
    // folder's own entry. A name with an error shows its reason while typing, and submitting it
    // cancels.
    const std::vector<Case> cases = {
        {"  Trips  ", "", "cancelled", ""},
        {"trips", "", "committed", "trips"},
        {"", "Name can't be empty.", "cancelled", ""},
        {"Other", "Already exists.", "cancelled", ""},
        {".x", "Names starting with a dot are hidden.", "cancelled", ""},
        {" Rome ", "", "committed", "Rome"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        RenameFieldController field;
        field.setParentPath(QString::fromStdString(parent.string()));
        field.setOriginalName("Trips");
        EXPECT_EQ(field.text(), "Trips");
        QSignalSpy committed(&field, &RenameFieldController::committed);
        QSignalSpy cancelled(&field, &RenameFieldController::cancelled);
        field.setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(field.validationError(), QString::fromUtf8(c.reason));
        field.submit();
        field.focusLost(); // the field goes: its focus loss does nothing more
        field.escape();
        // Three ways to end the field were tried in a row; the first one settles it, so there is
        // one signal in total.
        EXPECT_EQ(committed.size() + cancelled.size(), 1);
        if (std::string(c.ends) == "committed") {
            ASSERT_EQ(committed.size(), 1);
            EXPECT_EQ(committed.at(0).at(0).toString(), QString::fromUtf8(c.name));
        } else {
            EXPECT_EQ(cancelled.size(), 1);
        }
    }
}

TEST_F(RenameFieldTest, EscapeThenFocusLossCancelsOnceAndFocusLossCommits) {
    const fs::path parent = mkdir("p");
    mkdir("p/Trips");
    RenameFieldController a;
    a.setParentPath(QString::fromStdString(parent.string()));
    a.setOriginalName("Trips");
    a.setText("Rome");
    QSignalSpy aCancelled(&a, &RenameFieldController::cancelled);
    QSignalSpy aCommitted(&a, &RenameFieldController::committed);
    a.escape();
    // Escape has already ended the field, so the valid name "Rome" is not committed when the focus
    // goes.
    a.focusLost();
    EXPECT_EQ(aCancelled.size(), 1);
    EXPECT_EQ(aCommitted.size(), 0);

    RenameFieldController b;
    b.setParentPath(QString::fromStdString(parent.string()));
    b.setOriginalName("Trips");
    b.setText("Rome");
    QSignalSpy bCommitted(&b, &RenameFieldController::committed);
    // Without an Escape first, losing the focus counts as accepting the name, and the submit after
    // it adds no second signal.
    b.focusLost();
    b.submit();
    ASSERT_EQ(bCommitted.size(), 1);
    EXPECT_EQ(bCommitted.at(0).at(0).toString(), "Rome");
}

TEST_F(RenameFieldTest, PhotoFieldKeepsTheExtensionAndRefusesAnotherFilesName) {
    const fs::path folder = mkdir("p");
    writePhoto(folder / "IMG_0001.JPG");
    writePhoto(folder / "IMG_0002.JPG");
    RenameFieldController f;
    f.setPhotoPath(QString::fromStdString((folder / "IMG_0001.JPG").string()));
    // Just the part before the extension can be edited; the extension is shown beside it in its
    // original case.
    EXPECT_EQ(f.text(), "IMG_0001");
    EXPECT_EQ(f.extensionLabel(), ".JPG");
    EXPECT_EQ(f.fileName(), "IMG_0001.JPG");
    f.setText("IMG_0002");
    // The typed stem is compared with its extension added, so IMG_0002 collides with IMG_0002.JPG.
    EXPECT_EQ(f.validationError(), "Already exists.");
    f.setText("img_0001"); // its own name in another case
    EXPECT_TRUE(f.validationError().isEmpty());
    QSignalSpy committed(&f, &RenameFieldController::committed);
    f.submit();
    ASSERT_EQ(committed.size(), 1);
    // The signal carries the stem alone, so the receiver has to add the extension.
    EXPECT_EQ(committed.at(0).at(0).toString(), "img_0001");

    test::writeFile(folder / "plain", "x");
    RenameFieldController g;
    g.setPhotoPath(QString::fromStdString((folder / "plain").string()));
    EXPECT_TRUE(g.extensionLabel().isEmpty());
}

TEST_F(RenameFieldTest, SubfolderNameChecksAndTrims) {
    const fs::path parent = mkdir("p");
    mkdir("p/Untitled folder");
    SubfolderNameController c;
    c.setParentPath(QString::fromStdString(parent.string()));
    EXPECT_EQ(c.parentName(), "p");
    // The field starts with "Untitled folder" as its name, which is taken here, so the error is
    // there before anything is typed.
    EXPECT_EQ(c.validationError(), "Already exists.");
    QSignalSpy created(&c, &SubfolderNameController::created);
    // With an error showing, submit does nothing; unlike the rename field, the dialog stays open
    // for another name.
    c.submit();
    EXPECT_EQ(created.size(), 0);
    c.setName("");
    EXPECT_EQ(c.validationError(), "Name can't be empty.");
    c.setName("  Holidays  ");
    EXPECT_TRUE(c.validationError().isEmpty());
    c.submit();
    ASSERT_EQ(created.size(), 1);
    // The name is sent trimmed, so the blanks around it never reach the disk.
    EXPECT_EQ(created.at(0).at(0).toString(), "Holidays");
}

} // namespace
} // namespace zarid
