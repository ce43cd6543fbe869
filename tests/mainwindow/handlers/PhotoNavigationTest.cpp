/*
 * Drives the photo navigation against a real library object and a recording fake window, and
 * checks what ends up selected, loaded, shown and saved. Requests enter through the navigation or
 * the alert buttons; the effects are read from the library's selection, the window's mode and list
 * of loads, and the shared dialog state. Photos are just paths in a temporary folder, so whether
 * one can be edited follows from its name. The last tests add the undo commands, which work on the
 * same window's edit state and history as the navigation.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/Log.hpp"
#include "editor/services/UndoHistory.hpp"
#include "library/services/ManualScheduler.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "mainwindow/handlers/AlertActions.hpp"
#include "mainwindow/handlers/EditHistoryCommands.hpp"
#include "mainwindow/handlers/HandlerTestSupport.hpp"
#include "mainwindow/handlers/PhotoNavigation.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid::mainwindow {
namespace {

namespace fs = std::filesystem;
using Path = fs::path;

using test::FakeWindow;

// Collects the side effects in plain members: trashed paths, log lines and the number of dialog
// notifications. The navigation works directly on lib, win and dialogs, so a test can set these
// between calls and the next call sees the change.
class PhotoNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        // The sink writes into this fixture, so TearDown has to remove it before logged is
        // destroyed; a later log line would otherwise reach a dead object.
        log::setSink([this](log::Level, std::string_view, std::string_view m) { logged.emplace_back(m); });
    }
    void TearDown() override { log::setSink(nullptr); }

    // Runs while lib is being initialised, so it may read just the members declared above lib. The
    // clock is one of them.
    PhotoLibrary::Options options() {
        PhotoLibrary::Options o;
        o.scheduler = clock;
        // Records the path and reports success without touching the disk, so a delete goes through
        // although the photo file does not exist.
        o.trash = [this](const Path& f, std::string&) {
            trashed.push_back(f);
            return true;
        };
        // No photo has a known aspect ratio, as there are no files to measure.
        o.aspectRatio = [](const Path&) -> std::optional<double> { return std::nullopt; };
        return o;
    }

    // Makes the folder but not the photos. The rating store is loaded for the new folder before
    // the list is set, so ratings and their sidecar belong to that folder. A sub name gives a
    // separate folder; without one, repeated calls share the temporary root.
    void open(const std::vector<std::string>& names, const std::string& sub = "") {
        folder = sub.empty() ? dir.path() : dir.path() / sub;
        fs::create_directories(folder);
        lib.setCurrentFolderURL(folder);
        lib.ratingStore()->load(folder);
        std::vector<Path> urls;
        for (const auto& n : names) urls.push_back(folder / n);
        lib.setImageURLs(urls);
    }
    std::string selectedName() const {
        const auto s = lib.selectedImageURL();
        return s ? s->filename().string() : "";
    }
    std::string lastLoaded() const { return win.loaded.empty() ? "" : win.loaded.back().filename().string(); }
    // A rating waits for the store's delayed save.
    void rateSomething() { lib.ratingStore()->setRating(3, std::string("a.jpg")); }
    // Looks in the folder of the latest open(), so it tells whether the rating has been written
    // yet.
    bool sidecarOnDisk() const { return fs::exists(folder / ".zarid-metadata.json"); }

    // The declaration order is needed: clock and trashed exist before lib, whose options use them,
    // and lib, win, dialogs and notified exist before nav, which is built on them.
    test::TempDir dir;
    Path folder;
    std::shared_ptr<test::ManualScheduler> clock = std::make_shared<test::ManualScheduler>();
    std::vector<Path> trashed;
    PhotoLibrary lib{options()};
    FakeWindow win;
    DialogState dialogs;
    int notified = 0;
    PhotoNavigation nav{lib, win, DialogContext{dialogs, [this] { ++notified; }}};
    std::vector<std::string> logged;
};

TEST_F(PhotoNavigationTest, ChoosingTheEditorOverAHeicWritesTheSidecarThenRefuses) {
    open({"a.jpg", "b.HEIC"});
    lib.selectImage(1);
    rateSomething();
    // The rating is still in memory here. That makes the file found after selectMode proof that
    // the mode request itself wrote it.
    ASSERT_FALSE(sidecarOnDisk());
    nav.selectMode(ViewMode::editor);
    EXPECT_TRUE(sidecarOnDisk());
    // The early write also uses up the delayed save, so it will not run a second time.
    EXPECT_FALSE(lib.ratingStore()->hasSaveWorkItem());
    // The refusal comes after the save: the mode stays, nothing is loaded and the alert names the
    // kind of file.
    EXPECT_EQ(win.mode, ViewMode::library);
    EXPECT_TRUE(dialogs.showNonEditableAlert);
    EXPECT_EQ(dialogs.nonEditableKind, MediaKind::heic);
    EXPECT_TRUE(win.loaded.empty());
    EXPECT_GE(notified, 1);
}

TEST_F(PhotoNavigationTest, ModeTransitions) {
    // Each row gives the state before the request and what must be left after it. An empty loaded
    // means that no photo was opened, and recipeViews counts how often the recipe view was built.
    struct Case {
        const char* name;
        ViewMode from;
        std::optional<std::int64_t> selected;
        bool multiSelection;
        ViewMode request;
        ViewMode result;
        bool sidecarWritten;
        bool multiKept;
        std::string loaded;
        int recipeViews;
    };
    // Asking for the mode already shown writes no sidecar and keeps the multi-selection, though
    // recipes builds its view again. A real change writes the sidecar even when it is then
    // refused, as in the PNG row, which stays in recipes. Going to the editor with a JPEG or to
    // recipes drops the multi-selection; going back to the library keeps it.
    const Case cases[] = {
        {"same library", ViewMode::library, 0, true, ViewMode::library, ViewMode::library, false, true, "", 0},
        {"same editor", ViewMode::editor, 0, true, ViewMode::editor, ViewMode::editor, false, true, "", 0},
        {"recipes again rebuilds", ViewMode::recipes, 0, true, ViewMode::recipes, ViewMode::recipes, false, true, "", 1},
        {"library to editor, JPEG", ViewMode::library, 0, true, ViewMode::editor, ViewMode::editor, true, false, "a.jpg", 0},
        {"library to editor, none", ViewMode::library, std::nullopt, false, ViewMode::editor, ViewMode::editor, true,
         true, "", 0},
        {"library to recipes", ViewMode::library, 0, true, ViewMode::recipes, ViewMode::recipes, true, false, "", 0},
        {"editor to library", ViewMode::editor, 0, true, ViewMode::library, ViewMode::library, true, true, "", 0},
        {"recipes to editor, PNG", ViewMode::recipes, 2, false, ViewMode::editor, ViewMode::recipes, true, true, "", 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, case0, case1 and so on, since a sidecar written by an
        // earlier row would make the disk check pass wrongly.
        open({"a.jpg", "b.jpg", "c.png"}, "case" + std::to_string(index++));
        win.resetRecording();
        win.mode = c.from;
        if (c.selected) lib.selectImage(*c.selected);
        else lib.setSelectedIndex(std::nullopt);
        lib.setSelectedURLs(c.multiSelection ? PathSet{folder / "a.jpg", folder / "b.jpg"} : PathSet{});
        rateSomething();
        nav.selectMode(c.request);
        EXPECT_EQ(win.mode, c.result);
        EXPECT_EQ(sidecarOnDisk(), c.sidecarWritten);
        // Rows without a multi-selection have nothing to keep, so their multiKept value is not
        // looked at.
        if (c.multiSelection) {
            EXPECT_EQ(!lib.selectedURLs().empty(), c.multiKept);
        }
        EXPECT_EQ(lastLoaded(), c.loaded);
        EXPECT_EQ(win.recipeViews, c.recipeViews);
        EXPECT_EQ(lib.selectedIndex(), c.selected); // the single selection stays
    }
}

TEST_F(PhotoNavigationTest, EditorWithNothingSelectedLogsTheSkip) {
    open({"a.jpg"});
    // The mode still changes with no photo selected; just the load is skipped, and the log line is
    // the trace it leaves.
    lib.setSelectedIndex(std::nullopt);
    nav.selectMode(ViewMode::editor);
    EXPECT_EQ(win.mode, ViewMode::editor);
    EXPECT_TRUE(win.loaded.empty());
    EXPECT_NE(std::find(logged.begin(), logged.end(), "loadSelectedImage: selectedURL=nil \xE2\x80\x94 skipped"),
              logged.end());
    // Undo is emptied by loading a photo, and none was loaded.
    EXPECT_EQ(win.undoClears, 0);
}

TEST_F(PhotoNavigationTest, OpeningFromTheGallery) {
    open({"a.JPG", "clip.mov", "c.jpg"});
    lib.setSelectedURLs(PathSet{dir / "a.JPG", dir / "c.jpg"});
    // The video is selected and the multi-selection dropped before the refusal, so the gallery
    // shows which file the alert is about.
    nav.openImage(1);
    EXPECT_EQ(win.mode, ViewMode::library);
    EXPECT_EQ(selectedName(), "clip.mov");
    EXPECT_TRUE(lib.selectedURLs().empty());
    EXPECT_TRUE(dialogs.showNonEditableAlert);
    EXPECT_EQ(dialogs.nonEditableKind, MediaKind::video);

    // Capital extension opens; opening empties undo, also for the same photo.
    win.history.record(win.edit);
    nav.openImage(0);
    EXPECT_EQ(win.mode, ViewMode::editor);
    EXPECT_EQ(lastLoaded(), "a.JPG");
    EXPECT_EQ(win.history.undoCount(), 0);
    win.history.record(win.edit);
    nav.openImage(0);
    EXPECT_EQ(win.history.undoCount(), 0);
    // Both openings of a.JPG count as loads, the second one of a photo already open. The refused
    // video adds none.
    EXPECT_EQ(win.loaded.size(), 2u);
}

TEST_F(PhotoNavigationTest, SteppingOverFilesTheEditorCannotOpen) {
    open({"a.jpg", "b.raf", "c.png", "d.jpg"});
    win.mode = ViewMode::editor;
    // loads is the running total, so a step that must not move repeats the number of the row
    // before.
    struct Step {
        std::int64_t step;
        const char* expectSelected;
        std::size_t loads;
    };
    lib.selectImage(0);
    const Step steps[] = {
        {+1, "d.jpg", 1}, // A → D over RAW and PNG
        {-1, "a.jpg", 2}, // D → A
        {-1, "a.jpg", 2}, // nothing before A
    };
    for (const auto& s : steps) {
        nav.stepSelection(s.step);
        EXPECT_EQ(selectedName(), s.expectSelected);
        EXPECT_EQ(win.loaded.size(), s.loads);
    }
    EXPECT_FALSE(dialogs.showNonEditableAlert);
    EXPECT_EQ(win.mode, ViewMode::editor);

    // With no JPEG after a.jpg, the step ends where it began. Stepping passes over such files
    // silently, unlike opening one directly, which raises the alert.
    open({"a.jpg", "b.raf", "c.png"});
    lib.selectImage(0);
    nav.stepSelection(+1);
    EXPECT_EQ(selectedName(), "a.jpg");
    EXPECT_FALSE(dialogs.showNonEditableAlert);
}

TEST_F(PhotoNavigationTest, FilmstripClickOnAPngRefusesWithoutMoving) {
    open({"a.jpg", "b.png"});
    lib.selectImage(0);
    // A click on a given photo does raise the alert, but the check comes before the selection
    // changes, so a.jpg stays selected.
    nav.navigateEditor(1);
    EXPECT_EQ(selectedName(), "a.jpg");
    EXPECT_TRUE(win.loaded.empty());
    EXPECT_EQ(dialogs.nonEditableKind, MediaKind::png);
    // Positions outside the list of two are ignored, on either side.
    nav.navigateEditor(7);
    nav.navigateEditor(-1);
    EXPECT_TRUE(win.loaded.empty());
}

TEST_F(PhotoNavigationTest, DeleteInTheEditorOpensTheNearestJpeg) {
    // open is the position of the photo to delete. The expected photo is the one loaded
    // afterwards, which must also be the selected one.
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::int64_t open;
        std::string expectLoaded; // "" with none left
        ViewMode expectMode;
    };
    // The search goes forward first and then back. Deleting b.jpg from a, b, c.raf, d.jpg leaves
    // c.raf in its place, which is passed over for d.jpg; with d.png instead, nothing after it can
    // be edited and a.jpg is taken. With no JPEG left, the window goes to the library.
    const Case cases[] = {
        {"the following JPEG", {"a.jpg", "b.jpg", "c.jpg"}, 1, "c.jpg", ViewMode::editor},
        {"the new last one", {"a.jpg", "b.jpg", "c.jpg"}, 2, "b.jpg", ViewMode::editor},
        {"over a RAW to the JPEG after", {"a.jpg", "b.jpg", "c.raf", "d.jpg"}, 1, "d.jpg", ViewMode::editor},
        {"only non-JPEGs after: the one before", {"a.jpg", "b.jpg", "c.raf", "d.png"}, 1, "a.jpg", ViewMode::editor},
        {"only non-JPEGs left", {"a.raf", "b.jpg", "c.png"}, 1, "", ViewMode::library},
        {"the only photo", {"a.jpg"}, 0, "", ViewMode::library},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.files);
        win.resetRecording();
        win.mode = ViewMode::editor;
        // Gives the window edits that belong to the photo about to be deleted.
        win.edit.levels.exposure = 0.4;
        lib.selectImage(c.open);
        nav.deleteSelectedPhotos();
        EXPECT_EQ(lastLoaded(), c.expectLoaded);
        if (!c.expectLoaded.empty()) {
            EXPECT_EQ(selectedName(), c.expectLoaded);
        }
        EXPECT_EQ(win.mode, c.expectMode);
        // The edits are reset explicitly when no photo takes over. When one does, the window is
        // handed a load instead and no reset is counted.
        EXPECT_EQ(win.editResets, c.expectLoaded.empty() ? 1 : 0);
        EXPECT_EQ(win.thumbnailVersion, 1);
    }
}

// With the window's wiring (every selection change followed): another
// owner's selection loads in the editor, once; a raw file sends the window to
// the library, which follows nothing. The navigation's own steps are not
// followed while they run: a delete passing over a raw file stays in the
// editor, and each step loads once.
TEST_F(PhotoNavigationTest, TheEditorFollowsOtherOwnersSelectionsNotItsOwnSteps) {
    open({"a.jpg", "b.jpg", "c.raf", "d.jpg"});
    // Serves as the context of the connection. It is local to the test, so the connection ends
    // before the fixture's members are destroyed.
    QObject wiring;
    QObject::connect(&lib, &PhotoLibrary::selectedImageChanged, &wiring, [this] { nav.followSelection(); });
    win.mode = ViewMode::editor;
    // Looked up by name at each use, because the delete below shifts the positions. The name must
    // be in the folder, as the result is read without a check.
    const auto indexOf = [this](const char* name) { return *lib.unfilteredIndex(folder / name); };

    lib.selectImage(indexOf("a.jpg"));
    EXPECT_EQ(lastLoaded(), "a.jpg");
    nav.navigateEditor(indexOf("b.jpg"));
    EXPECT_EQ(lastLoaded(), "b.jpg");
    // One load for the outside selection and one for the navigation's own step. A third would mean
    // that the step had also been followed through the signal.
    EXPECT_EQ(win.loaded.size(), 2u);
    // Removing b.jpg puts c.raf next. It is passed over for d.jpg with a single load and without
    // sending the window to the library.
    nav.deleteSelectedPhotos();
    EXPECT_EQ(lastLoaded(), "d.jpg");
    EXPECT_EQ(win.loaded.size(), 3u);
    EXPECT_EQ(win.mode, ViewMode::editor);

    lib.selectImage(indexOf("a.jpg"));
    // Selecting the photo that is already selected must not load it again.
    lib.selectImage(indexOf("a.jpg"));
    EXPECT_EQ(lastLoaded(), "a.jpg");
    EXPECT_EQ(win.loaded.size(), 4u);
    lib.selectImage(indexOf("c.raf"));
    EXPECT_EQ(win.mode, ViewMode::library);
    // Following a selection made elsewhere changes the mode quietly; the alert is for a direct
    // request to edit.
    EXPECT_FALSE(dialogs.showNonEditableAlert);
    lib.selectImage(indexOf("d.jpg"));
    // The window is in the library now, so even a JPEG selected from outside is not loaded.
    EXPECT_EQ(win.loaded.size(), 4u);
}

TEST_F(PhotoNavigationTest, LibraryCommandsOnlyInTheLibrary) {
    open({"a.jpg", "b.jpg"});
    nav.selectAll();
    EXPECT_EQ(lib.selectedURLs().size(), 2u);
    // Emptied first, so the check after the editor's selectAll proves that the command did
    // nothing.
    lib.setSelectedURLs({});
    win.mode = ViewMode::editor;
    nav.selectAll();
    nav.zoomThumbnails(0.25);
    EXPECT_TRUE(lib.selectedURLs().empty());
    EXPECT_EQ(win.scale, 1.0);

    win.mode = ViewMode::library;
    // Starts from a scale of 1.0 and adds 0.25 each time. The fifth step would give 2.25 and is
    // held at 2.0.
    const double expected[] = {1.25, 1.5, 1.75, 2.0, 2.0};
    for (double e : expected) {
        nav.zoomThumbnails(0.25);
        EXPECT_DOUBLE_EQ(win.scale, e);
    }
    // The lower end is 0.5, and a step down from there stays there.
    win.scale = 0.5;
    nav.zoomThumbnails(-0.25);
    EXPECT_DOUBLE_EQ(win.scale, 0.5);
}

TEST_F(PhotoNavigationTest, AlertButtons) {
    EditHistoryCommands history(win);
    AlertActions alerts(nav, history, DialogContext{dialogs, {}});
    open({"a.jpg", "b.jpg"});
    lib.selectImage(0);

    alerts.requestDelete();
    alerts.cancelDelete();
    EXPECT_FALSE(dialogs.showDeleteAlert);
    EXPECT_TRUE(trashed.empty());
    alerts.requestDelete();
    alerts.confirmDelete();
    EXPECT_FALSE(dialogs.showDeleteAlert);
    ASSERT_EQ(trashed.size(), 1u);

    // This path is not in the open list and has no file behind it, so its kind is told from the
    // path alone.
    nav.raiseNonEditableAlert(folder / "x.tif");
    EXPECT_EQ(dialogs.nonEditableKind, MediaKind::tiff);
    alerts.acknowledgeNonEditable();
    EXPECT_FALSE(dialogs.showNonEditableAlert);
    // The button clears the kind along with the flag, so nothing of this alert remains for the
    // next one.
    EXPECT_FALSE(dialogs.nonEditableKind.has_value());

    // Reset, then undo brings the edits back; redo resets again.
    win.edit.levels.exposure = 0.7;
    const EditState edited = win.edit;
    alerts.requestReset();
    alerts.cancelReset();
    EXPECT_EQ(win.edit, edited);
    // A cancelled reset must not leave an undo step behind.
    EXPECT_EQ(win.history.undoCount(), 0);
    alerts.requestReset();
    alerts.confirmReset();
    EXPECT_FALSE(win.edit.hasEdits());
    // Confirming records the edits before it clears them, which is why one undo brings back the
    // exposure of 0.7.
    EXPECT_TRUE(history.performUndo());
    EXPECT_EQ(win.edit, edited);
    EXPECT_TRUE(history.performRedo());
    EXPECT_FALSE(win.edit.hasEdits());
}

TEST_F(PhotoNavigationTest, UndoAndRedo) {
    EditHistoryCommands history(win);
    const EditState start = win.edit;
    // The state is recorded before the change, so each snapshot is the one to return to.
    auto edit = [&](double exposure) {
        history.record();
        win.edit.levels.exposure = exposure;
    };

    // Empty stack: nothing changes but a committed crop is cleared.
    win.committed = true;
    EXPECT_FALSE(history.performUndo());
    EXPECT_FALSE(win.committed);
    EXPECT_EQ(win.edit, start);
    // Even an undo with nothing to restore must leave the restoring mark off.
    EXPECT_FALSE(win.history.isRestoring());

    // The stack now holds the start and 0.3, with 0.6 as the current state. Two undos lead back to
    // the start and two redos to 0.6 again.
    edit(0.3);
    edit(0.6);
    const EditState second = win.edit;
    EXPECT_TRUE(history.performUndo());
    EXPECT_TRUE(history.performUndo());
    EXPECT_EQ(win.edit, start);
    EXPECT_TRUE(history.performRedo());
    EXPECT_TRUE(history.performRedo());
    EXPECT_EQ(win.edit, second);
    EXPECT_FALSE(win.history.isRestoring());

    // A new edit after an undo drops the redo branch.
    EXPECT_TRUE(history.performUndo());
    // The undo above went back to 0.3 and kept 0.6 for redo; recording this edit discards it.
    edit(0.9);
    EXPECT_EQ(win.history.redoCount(), 0);
    EXPECT_FALSE(history.performRedo());

    // The grid overlay is not part of a snapshot.
    win.edit.gridType = GridType::goldenRatio;
    EXPECT_TRUE(history.performUndo());
    EXPECT_EQ(win.edit.gridType, GridType::goldenRatio);

    // Switching photos leaves nothing to undo.
    open({"a.jpg", "b.jpg"});
    lib.selectImage(0);
    // Going to b.jpg and back loads a photo each time, and each load empties the history.
    nav.navigateEditor(1);
    nav.navigateEditor(0);
    EXPECT_FALSE(history.performUndo());
}

} // namespace
} // namespace zarid::mainwindow
