// The folder dialogs' actions over the real library: folders created,
// opened and trashed, photos moved and duplicated into a new subfolder.
#include <gtest/gtest.h>

#include "library/services/LibraryFixture.hpp"
#include "mainwindow/handlers/FolderDialogActions.hpp"
#include "mainwindow/handlers/LibraryActions.hpp"

namespace zarid::mainwindow {
namespace {

namespace fs = std::filesystem;

// Every test starts from a real tree on disk: S is a source holding Day with a.jpg and b.jpg, and
// Day is the open folder. The dialogs call the same actions object the fixture owns and report
// into state, so a test reads its results from the disk, the library and state.
class LibrarySourcesActionsTest : public test::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        actions = std::make_unique<LibrarySourcesActions>(*sources);
        dialogs = std::make_unique<FolderDialogActions>(*actions, DialogContext{state, {}});
        root = mkdir("S");
        touch("S/Day/a.jpg");
        touch("S/Day/b.jpg");
        sources->addSource(root, true);
        // Adding the source is settled before Day is opened, and the opening is settled too, so no
        // setup work is left to mix with a test's own requests.
        settle();
        sources->openFolder(root / "Day");
        settle();
    }
    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> out;
        // Dot files are left out, so what the app stores beside the photos does not disturb the
        // expected lists. Directory order is unspecified, hence the sort.
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string()[0] != '.') out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Members are destroyed in reverse order, so dialogs goes before the state and the actions it
    // was built on.
    std::unique_ptr<LibrarySourcesActions> actions;
    DialogState state;
    std::unique_ptr<FolderDialogActions> dialogs;
    fs::path root;
};

TEST_F(LibrarySourcesActionsTest, GridRequestsLeaveTheOpenFolderAlone) {
    const NewSubfolderRequest move{root / "Day", {root / "Day/a.jpg"}, NewSubfolderRequest::FollowUp::move};
    state.pendingSubfolderAction = move;
    dialogs->createSubfolderForRequest("Best", *state.pendingSubfolderAction);
    settle();
    EXPECT_EQ(namesIn(root / "Day/Best"), std::vector<std::string>{"a.jpg"});
    // The new folder is listed too. Sorting is by byte value, so the capital B of Best comes
    // before b.jpg.
    EXPECT_EQ(namesIn(root / "Day"), (std::vector<std::string>{"Best", "b.jpg"}));

    dialogs->createSubfolderForRequest("Copies", {root / "Day", {root / "Day/b.jpg"}, NewSubfolderRequest::FollowUp::duplicate});
    settle();
    EXPECT_EQ(namesIn(root / "Day/Copies"), std::vector<std::string>{"b.jpg"});
    // A duplicate leaves its source in place, where the move above took a.jpg out of Day.
    EXPECT_TRUE(fs::exists(root / "Day/b.jpg"));
    EXPECT_EQ(library->currentFolderURL(), root / "Day");
    EXPECT_FALSE(state.showApplyErrorAlert);
}

TEST_F(LibrarySourcesActionsTest, SidebarRequestOpensTheNewFolderAndDeleteTrashesIt) {
    dialogs->createNewSubfolder("Trip", root);
    settle();
    EXPECT_EQ(library->currentFolderURL(), root / "Trip");

    // A name taken meanwhile: the check's reason, nothing created.
    dialogs->createNewSubfolder("Trip", root);
    EXPECT_EQ(state.applyErrorTitle, "Couldn't create folder");
    EXPECT_EQ(state.applyErrorMessage, "Already exists.");

    // Clears the error left by the refused name, so the alert check at the end speaks for the
    // delete alone.
    state = {};
    const FolderNode uncounted{root / "Nowhere", "Nowhere", std::nullopt, false};
    // Neither node carries a count, so the number has to be found: a folder that does not exist
    // gives 0, and Day gives 2 for its two photos.
    EXPECT_EQ(FolderDialogActions::photoCount(*library, uncounted), 0);
    EXPECT_EQ(FolderDialogActions::photoCount(*library, FolderNode{root / "Day", "Day", std::nullopt, false}), 2);
    // The deleted folder is itself a source, so both the folder on disk and its entry in the
    // library must go.
    dialogs->confirmFolderDelete(FolderNode{root, "S", std::nullopt, true});
    settle();
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(library->sources().empty());
    EXPECT_FALSE(state.showApplyErrorAlert);
}

} // namespace
} // namespace zarid::mainwindow
