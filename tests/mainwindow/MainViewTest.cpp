// The main window's state without QML: launch mode, settings, the gate,
// texts, the library row, the working edit, template slots, add-to-recipe
// feedback, window reactions, the keys that act on the library and the ways
// out of an interrupted split.
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

#include "account/AccountTestSupport.hpp"
#include "edit/PendingEdit.hpp"
#include "library/ImageDimensions.hpp"
#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"
#include "library/views/SplitByDateViewModel.hpp"
#include "library/views/SplitRecoveryViewModel.hpp"
#include "mainwindow/MainViewFixture.hpp"
#include "mainwindow/MainWindowRules.hpp"

using namespace zarid;
using namespace zarid::mainwindow;
using zarid::test::MainViewFixture;
using zarid::test::QmlHarness;
using zarid::test::samplesDir;
using zarid::test::writeFile;

namespace fs = std::filesystem;

// ---- Pure rules ----

TEST(MainWindowRules, InitialViewMode) {
    // The exact strings "library" and "recipes" select their own mode. The comparison minds case,
    // so "Library" falls back to recipes, and a stored "editor" does too, because a window
    // starting with no photo open has nothing to edit there.
    const std::vector<std::pair<std::optional<std::string>, ViewMode>> rows = {
        {std::nullopt, ViewMode::recipes}, {"library", ViewMode::library}, {"recipes", ViewMode::recipes},
        {"editor", ViewMode::recipes},     {"Library", ViewMode::recipes}, {"", ViewMode::recipes},
    };
    for (const auto& [stored, mode] : rows) EXPECT_EQ(initialViewMode(stored), mode) << stored.value_or("<none>");
}

TEST(MainWindowRules, ApplyCompletionMessage) {
    // The fields are the total, the number that succeeded and the failed names. With no failures
    // the text counts images, 12 of 12; with failures it drops the word "images" and lists names
    // instead.
    ApplyCompletionSummary none{12, 12, {}};
    EXPECT_EQ(none.message(), "Applied 12 of 12 images.");
    ApplyCompletionSummary five{12, 7, {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}};
    EXPECT_EQ(five.message(), "Applied 7 of 12. Failed: a.jpg, b.jpg, c.jpg, d.jpg, e.jpg");
    // Five names are the most the text spells out. The list above with exactly five ends without
    // an ellipsis; here 12 - 5 = 7 failed, so a to e are named and the UTF-8 ellipsis stands for f
    // and g.
    ApplyCompletionSummary seven{12, 5, {"a", "b", "c", "d", "e", "f", "g"}};
    EXPECT_EQ(seven.message(), "Applied 5 of 12. Failed: a, b, c, d, e, \xE2\x80\xA6");
}

TEST(MainWindowRules, LibraryColumnWidths) {
    struct Row {
        const char* name;
        double width;
        bool nav, preview;
        double navShare, previewShare;
        double n, g, p;
    };
    // Each side column that shows takes 27 off the width for its divider, and the shares apply to
    // the rest: 900 - 54 = 846, so 846 / 6 = 141, 846 / 3 = 282 and the gallery gets the remaining
    // share, 423. With the sidebar hidden, 627 - 27 = 600 gives 200 and 400. Minimums of 120, 200
    // and 200 come after the shares, so at 500 the gallery keeps 446 / 2 = 223 and the three
    // columns add up to more than the window.
    const Row rows[] = {
        {"defaults at 900", 900, true, true, 1.0 / 6, 1.0 / 3, 141, 423, 282},
        {"both hidden", 900, false, false, 1.0 / 6, 1.0 / 3, 0, 900, 0},
        {"sidebar hidden", 627, false, true, 1.0 / 6, 1.0 / 3, 0, 400, 200},
        {"narrow: sidebar and preview at their minimums", 500, true, true, 1.0 / 6, 1.0 / 3, 120, 223, 200},
        {"largest shares leave the gallery its minimum", 1054, true, true, 0.4, 0.6, 400, 200, 600},
        {"both hidden, tiny", 100, false, false, 1.0 / 6, 1.0 / 3, 0, 200, 0},
    };
    for (const Row& r : rows) {
        // The result is compared with a tolerance because shares such as 1.0 / 6 have no exact
        // binary form. Hidden columns must come out as 0 rather than at their minimum.
        const auto c = LibraryColumns::compute(r.width, r.nav, r.preview, r.navShare, r.previewShare);
        EXPECT_NEAR(c.navigator, r.n, 1e-9) << r.name;
        EXPECT_NEAR(c.gallery, r.g, 1e-9) << r.name;
        EXPECT_NEAR(c.preview, r.p, 1e-9) << r.name;
    }
}

TEST(MainWindowRules, DividerDragsStopAtTheirLimits) {
    // The result keeps the usable width it was computed from, so a drag in pixels can be turned
    // back into a share. The navigator stops between 120 pixels and 0.4, the preview between 200
    // pixels and 0.6; the lower limits are pixels, so as shares they depend on the window's width.
    const auto c = LibraryColumns::compute(900, true, true, 1.0 / 6, 1.0 / 3); // A = 846
    EXPECT_DOUBLE_EQ(c.navigatorFractionAfterDrag(10000), 0.4);
    EXPECT_DOUBLE_EQ(c.navigatorFractionAfterDrag(-10000), 120.0 / 846);
    EXPECT_DOUBLE_EQ(c.navigatorFractionAfterDrag(30), (141.0 + 30) / 846);
    // The preview lies to the right of its divider, so the signs are reversed: dragging left, a
    // negative distance, makes it wider. A drag of -20 takes it from 282 to 302 pixels, which is
    // stored as 302 / 846.
    EXPECT_DOUBLE_EQ(c.previewFractionAfterDrag(-10000), 0.6);
    EXPECT_DOUBLE_EQ(c.previewFractionAfterDrag(10000), 200.0 / 846);
    EXPECT_DOUBLE_EQ(c.previewFractionAfterDrag(-20), (282.0 + 20) / 846);
}

TEST(MainWindowRules, AddToRecipeTexts) {
    // One photo leaves the count out of the success text, while the failure text keeps the number
    // and changes only "photo" to "photos". The prefix ends without a space or a recipe name,
    // which the caller has to add.
    EXPECT_EQ(addToRecipeSuccessPrefix(1), "Added to");
    EXPECT_EQ(addToRecipeSuccessPrefix(3), "Added 3 photos to");
    EXPECT_EQ(addToRecipeFailureMessage({{"a.jpg", "Timed out"}}), "Couldn't upload 1 photo: a.jpg: Timed out");
    EXPECT_EQ(addToRecipeFailureMessage({{"a.jpg", "Timed out"}, {"b.jpg", "Offline"}}),
              "Couldn't upload 2 photos: a.jpg: Timed out; b.jpg: Offline");
}

TEST(MainWindowRules, FollowingPhotos) {
    // The list is walked from the photo after the current one and wraps at the end: from D, three
    // photos are E, A and B. The walk stops before it reaches the current photo again, so a folder
    // of two yields one, and a photo that is not in the list yields none.
    const std::vector<fs::path> abcde = {"A", "B", "C", "D", "E"};
    EXPECT_EQ(followingPhotoURLs(abcde, "D", 3), (std::vector<fs::path>{"E", "A", "B"}));
    EXPECT_EQ(followingPhotoURLs({"A", "B"}, "A", 3), (std::vector<fs::path>{"B"}));
    EXPECT_EQ(followingPhotoURLs({"A"}, "A", 3), (std::vector<fs::path>{}));
    EXPECT_EQ(followingPhotoURLs(abcde, "Z", 3), (std::vector<fs::path>{}));
}

// ---- Settings and the gate ----

TEST_F(MainViewFixture, JunkSettingsReadAsDefaults) {
    settings->setValue("navigatorFraction", "wide");
    // NaN needs a row of its own because every ordered comparison with it is false, so a plain
    // check against a lower and an upper limit can let it through to the column widths.
    settings->setValue("previewFraction", std::numeric_limits<double>::quiet_NaN());
    settings->setValue("aspectLocked", "perhaps");
    // Grid names are matched with their case: this one must fall back to thirds, while "Golden
    // Ratio" is accepted in the next test.
    settings->setValue("cropGridType", "golden ratio");
    settings->setValue("activeInspectorPanel", "sideways");
    // SetUp gave the session these settings before the junk was stored, so they are handed over
    // once more to have the stored panel name read as well.
    session->setSettings(settings.get());
    MainView& v = make();
    EXPECT_DOUBLE_EQ(v.libraryRow()->navigatorFraction(), 1.0 / 6);
    EXPECT_DOUBLE_EQ(v.libraryRow()->previewFraction(), 1.0 / 3);
    EXPECT_TRUE(session->editState().crop.aspectLocked);
    EXPECT_EQ(session->editState().gridType, GridType::thirds);
    EXPECT_EQ(session->activePanel(), InspectorPanel::info);
    EXPECT_EQ(v.viewMode(), ViewMode::recipes);
}

TEST_F(MainViewFixture, StoredSettingsAreRead) {
    settings->setValue("navigatorFraction", 0.25);
    // The value is stored after SetUp handed the settings to the session, and they are not handed
    // over again here. The test therefore relies on the lock and the grid being read when the
    // window is made or later.
    settings->setValue("aspectLocked", false);
    settings->setValue("cropGridType", "Golden Ratio");
    settings->setValue("lastBrowseTab", "library");
    MainView& v = make();
    EXPECT_DOUBLE_EQ(v.libraryRow()->navigatorFraction(), 0.25);
    EXPECT_FALSE(session->editState().crop.aspectLocked);
    EXPECT_EQ(session->editState().gridType, GridType::goldenRatio);
    EXPECT_EQ(v.viewMode(), ViewMode::library);
}

TEST_F(MainViewFixture, ModalGate) {
    EXPECT_FALSE(make().isModalPresented());
    using Set = std::function<void(MainView&)>;
    // Each row raises one thing that has to close the gate by itself. The two account rows ignore
    // the window and go through the fixture's account member when they run, because make()
    // replaces that object for each window and a pointer taken earlier would dangle.
    const std::vector<std::pair<const char*, Set>> rows = {
        {"delete alert", [](MainView& m) { m.dialogs()->setShowDeleteAlert(true); }},
        {"reset alert", [](MainView& m) { m.dialogs()->setShowResetAlert(true); }},
        {"apply dialog", [](MainView& m) { m.dialogs()->setShowApplyAlert(true); }},
        {"apply result", [](MainView& m) { m.dialogs()->setShowApplyCompleteAlert(true); }},
        {"split recovery", [](MainView& m) { m.dialogs()->setDialogShown(WindowDialogs::Dialog::splitRecovery, true); }},
        {"download", [](MainView& m) { m.dialogs()->setDialogShown(WindowDialogs::Dialog::download, true); }},
        {"folder delete", [](MainView& m) { m.folders()->setFolderPendingDelete("/tmp/x"); }},
        {"account sheet", [this](MainView&) { account->setShowProfile(true); }},
        {"camera picker", [this](MainView&) { account->setShowCameraPicker(true); }},
        {"shortcut overlay only", [](MainView& m) { m.dialogs()->setShowShortcutOverlay(true); }},
        // Mended: these took no part in the gate.
        {"recipe editor", [](MainView& m) { m.recipesMode()->setEditorSession(RecipeEditorSession::blank()); }},
        {"slot picker", [](MainView& m) { m.templateSlots()->setEditingSlotIndex(1); }},
    };
    // A new window for each row matters: a dialog left up by the row before would keep the gate
    // closed and hide a row that has no effect.
    for (const auto& [name, set] : rows) {
        view.reset();
        MainView& fresh = make();
        set(fresh);
        EXPECT_TRUE(fresh.isModalPresented()) << name;
    }
}

// ---- Toolbar routines and recipes navigation ----

TEST_F(MainViewFixture, RecipesNavigationDepthAndPop) {
    settings->setValue("lastBrowseTab", "recipes");
    MainView& v = make();
    RecipesModeState& recipes = *v.recipesMode();
    recipes.pushAuthor("11111111-1111-1111-1111-111111111111");
    recipes.pushAuthor("22222222-2222-2222-2222-222222222222");
    // The compare view counts as one more level on top of the path: two authors and the comparison
    // make 3. Going back therefore closes the comparison first and leaves both authors in place;
    // the next step back takes the second author away.
    v.recipesNavigation()->setShowCompare(true);
    EXPECT_EQ(v.recipesNavigation()->navDepth(), 3);
    v.recipesNavigation()->pop();
    EXPECT_FALSE(v.recipesNavigation()->showCompare());
    EXPECT_EQ(recipes.navDepth(), 2);
    v.recipesNavigation()->pop();
    EXPECT_EQ(recipes.navDepth(), 1);
    v.setViewMode(ViewMode::library);
    EXPECT_EQ(v.recipesNavigation()->navDepth(), 0);
    // The recipes tab from another mode empties the path; again while there
    // it rebuilds the browser.
    v.setModeFromToolbar("recipes");
    EXPECT_EQ(recipes.navDepth(), 0);
    // The identifier is read after the first toolbar call, so the difference checked below can
    // come only from choosing the recipes tab while it already shows.
    const QString id = v.recipesNavigation()->viewID();
    v.setModeFromToolbar("recipes");
    EXPECT_NE(v.recipesNavigation()->viewID(), id);
}

// The request has three outcomes, tried in order here: with neither a selection nor an open folder
// nothing is raised, with an open folder alone that folder is put up for deletion, and with a
// photo selected the photo alert comes instead.
TEST_F(MainViewFixture, ConfirmDeleteSelection) {
    MainView& v = make();
    v.folders()->confirmDeleteSelection(); // nothing selected, no folder
    EXPECT_FALSE(v.dialogs()->showDeleteAlert());
    EXPECT_TRUE(v.folders()->folderPendingDelete().isEmpty());
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}});
    v.folders()->confirmDeleteSelection(); // nothing selected: the open folder
    EXPECT_EQ(v.folders()->folderPendingDelete().toStdString(), folder.string());
    // The pending folder is cleared before a photo is selected, so the last step does not start
    // with the folder's confirmation still up.
    v.folders()->setFolderPendingDelete({});
    library->selectImage(0);
    v.folders()->confirmDeleteSelection();
    EXPECT_TRUE(v.dialogs()->showDeleteAlert());
}

// ---- Window reactions ----

TEST_F(MainViewFixture, ModeChangesAreLoggedReportedAndRemembered) {
    // The stored tab decides the mode the window starts in, and with it the "from" value of the
    // first event.
    settings->setValue("lastBrowseTab", "library");
    MainView& v = make();
    v.setViewMode(ViewMode::editor);
    // One event after one change also shows that making the window reported none. The assertion
    // stops the test here if the list is empty, before its first element is read.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "mode_switched");
    EXPECT_EQ(events[0].second.value("from").toString(), "library");
    EXPECT_EQ(events[0].second.value("to").toString(), "editor");
    EXPECT_TRUE(loggedLine("viewMode change library -> editor"));
    // The editor is not a browse tab, so entering it leaves the remembered tab alone; the later
    // change to recipes replaces it.
    EXPECT_EQ(settings->value("lastBrowseTab").toString(), "library");
    // No photo is open in this test, so the override is the one possible source for slot 2. Once
    // the mode changes, an empty result proves that the override was dropped, and -1 that no slot
    // picker is left open.
    v.templateSlots()->setTemplateSlotOverrideURL(2, fs::path("/x/c.jpg"));
    v.templateSlots()->setEditingSlotIndex(2);
    v.setViewMode(ViewMode::recipes);
    EXPECT_EQ(settings->value("lastBrowseTab").toString(), "recipes");
    EXPECT_EQ(v.templateSlots()->editingSlotIndex(), -1);
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(2), std::nullopt);
}

TEST_F(MainViewFixture, AFinishedRunRaisesItsSummary) {
    std::vector<std::pair<std::string, std::string>> files;
    // Ten copies of one sample under different names: the pixel size measured from the first is
    // right for the edits of all ten.
    for (int i = 0; i < 10; ++i) files.emplace_back("fujifilm/X-S10-Clarity-5.JPG", "p" + std::to_string(i) + ".jpg");
    const fs::path folder = openFolderWith(files);
    PendingEditMap edits;
    const auto size = displayPixelSize(folder / files.front().second);
    ASSERT_TRUE(size);
    for (const auto& [sample, name] : files) {
        PendingEdit edit = PendingEdit::from(EditState::forPhoto(size->width, size->height), Date::now());
        edit.levels.exposure = 0.5;
        edits[name] = edit;
    }
    library->ratingStore()->setPendingEdits(edits);
    // This replaces the real rendering with a file copy and reports a failure for three names,
    // which gives 10 - 3 = 7 successes whatever the order of the run. It must be set before
    // make(), which copies the renderer into the window's services; setting it later would not
    // reach the runner.
    renderer = [](const fs::path& source, const fs::path& destination, const PendingEdit&) {
        const auto name = source.filename().string();
        if (name == "p2.jpg" || name == "p5.jpg" || name == "p7.jpg") return false;
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing);
        return true;
    };
    MainView& v = make();
    const fs::path target = folder / "edited";
    v.batchApply()->runner()->run(folder, ApplyMode::exportTo(target), edits, *library->ratingStore());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return v.batchApply()->runner()->phase() == BatchApplyRunner::Phase::finished; }, 30000));
    // The phase can read as finished while reactions to it still wait in the event loop. They are
    // run here, before the summary they raise is looked at.
    QCoreApplication::processEvents();
    ASSERT_TRUE(v.dialogs()->applyCompleteSummary().has_value());
    EXPECT_EQ(v.dialogs()->applyCompleteSummary()->total, 10);
    EXPECT_EQ(v.dialogs()->applyCompleteSummary()->succeeded, 7);
    EXPECT_EQ(v.dialogs()->applyCompleteSummary()->failed.size(), 3u);
    EXPECT_TRUE(v.dialogs()->showApplyCompleteAlert());
    // The version stands at 1 and not at 7: the thumbnails are refreshed once for the run, not
    // once for each photo written.
    EXPECT_EQ(v.libraryRow()->thumbnailVersion(), 1);
}

// After a run the open folder's node is built again with its counts: the
// export folder the run made inside it shows in the tree at once.
TEST_F(MainViewFixture, AnExportFolderMadeByTheRunShowsUnderTheOpenFolder) {
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}});
    const fs::path target = folder / "edited";
    // The tree is searched anew at each call because its nodes are built again after a run, and a
    // pointer kept from before could point at a node that is gone. Null covers no source, an open
    // folder missing from the tree, children not listed, and a target not among them.
    auto listedChild = [&]() -> const FolderNode* {
        if (library->sources().empty()) return nullptr;
        const FolderNode* open = findFolderNode(library->sources().front(), folder);
        return open && open->children ? findFolderNode(*open, target) : nullptr;
    };
    // The folder must be absent before the run, or finding it afterwards would prove nothing.
    ASSERT_FALSE(listedChild());
    const auto size = displayPixelSize(folder / "a.jpg");
    ASSERT_TRUE(size);
    PendingEdit edit = PendingEdit::from(EditState::forPhoto(size->width, size->height), Date::now());
    edit.levels.exposure = 0.5;
    const PendingEditMap edits{{"a.jpg", edit}};
    library->ratingStore()->setPendingEdits(edits);
    renderer = [](const fs::path& source, const fs::path& destination, const PendingEdit&) {
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing);
        return true;
    };
    // make() copies this pointer into the services, so it has to be set first. Here the window
    // needs the sources to have the folder's node built again.
    librarySources = sources;
    MainView& v = make();
    v.batchApply()->runner()->run(folder, ApplyMode::exportTo(target), edits, *library->ratingStore());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return v.batchApply()->runner()->phase() == BatchApplyRunner::Phase::finished; }, 30000));
    // A separate wait, because the tree may be updated some time after the run's phase has
    // changed. The counts are read after settle() for the same reason, and the key is checked
    // before at(), which throws when it is missing.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return listedChild() != nullptr; }, 10000));
    settle();
    ASSERT_TRUE(library->mediaCounts().count(target.string()));
    EXPECT_EQ(library->mediaCounts().at(target.string()).total, 1);
}

// ---- Add to recipe ----

namespace {
Recipe recipeNamed(const std::string& name) {
    Recipe r;
    // A fresh identifier for each call keeps two recipes apart even when their names are the same.
    r.id = Uuid::random();
    r.name = name;
    return r;
}

// Uploads that the test finishes itself, in any order.
struct HeldUploads {
    // The position in this list is the order in which the uploads were started, and finish() takes
    // that position. The promises are shared pointers because QPromise can be moved but not
    // copied.
    std::vector<std::shared_ptr<QPromise<RecipeStore::PhotoUploadResult>>> promises;
    MainView::UploadPhotos start() {
        // The returned function points back to this object and adds a promise at each call. The
        // object must therefore outlive the last upload the window starts, although the window
        // itself is destroyed later, in TearDown.
        return [this](std::vector<QUrl>, Recipe) {
            auto p = std::make_shared<QPromise<RecipeStore::PhotoUploadResult>>();
            p->start();
            promises.push_back(p);
            return p->future();
        };
    }
    void finish(std::size_t i, const RecipeStore::PhotoUploadResult& result) {
        // The result has to be added before finish(), since a finished future takes no more
        // results. The short wait then runs the event loop, so that what follows on the future in
        // the window has happened when this returns.
        promises[i]->addResult(result);
        promises[i]->finish();
        QTest::qWait(10);
    }
};
} // namespace

TEST_F(MainViewFixture, AddToRecipeToastAndItsDelay) {
    HeldUploads held;
    uploadPhotos = held.start();
    MainView& v = make();
    auto finish = [&](std::size_t i, const RecipeStore::PhotoUploadResult& r) { held.finish(i, r); };
    v.recipes()->libraryPhotos()->add({QUrl::fromLocalFile("/x/a.jpg")}, recipeNamed("Kodachrome"));
    // The three members of the result are the stored names, the refusals and the failures. One
    // stored name gives the text without a number.
    finish(0, {{"a.jpg"}, {}, {}});
    EXPECT_EQ(v.recipes()->libraryPhotos()->successMessage(), "Added to Kodachrome");
    clock->advance(std::chrono::milliseconds(1000));
    // No files are passed, yet the toast below speaks of 3 photos: the number comes from the names
    // the upload reports as stored, not from the request.
    v.recipes()->libraryPhotos()->add({}, recipeNamed("Velvia"));
    finish(1, {{"a.jpg", "b.jpg", "c.jpg"}, {}, {}});
    EXPECT_EQ(v.recipes()->libraryPhotos()->successMessage(), "Added 3 photos to Velvia");
    // On the manual clock the first success came at 0 ms and the second at 1000 ms. This step
    // leads to 3400 ms, past the 2500 ms at which the first toast would have ended, and the text
    // must still be there; another 100 ms reach 1000 + 2500 = 3500 ms and it goes.
    clock->advance(std::chrono::milliseconds(2400));
    EXPECT_FALSE(v.recipes()->libraryPhotos()->successMessage().isEmpty()); // 2.5 s after the latest success
    clock->advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(v.recipes()->libraryPhotos()->successMessage().isEmpty());
}

TEST_F(MainViewFixture, OvertakenAddToRecipeStillReportsRefusalsAndFailures) {
    HeldUploads held;
    uploadPhotos = held.start();
    MainView& v = make();
    v.recipes()->libraryPhotos()->add({}, recipeNamed("First"));
    // Starting the second request overtakes the first while both are still running. From here on a
    // success of the first is old news, but its refused and failed files are still the user's to
    // know about.
    v.recipes()->libraryPhotos()->add({}, recipeNamed("Second"));
    RecipeStore::PhotoUploadResult first;
    first.storedNames = {"a.jpg"};
    first.refusals = {RecipePhotoValidator::Rejection{"file:///x/b.jpg", {}}};
    first.failures = {RecipeStore::PhotoFailure{"file:///x/c.jpg", "Timed out", nullptr}};
    held.finish(0, first);
    EXPECT_TRUE(v.recipes()->libraryPhotos()->successMessage().isEmpty()); // the overtaken success is dropped
    EXPECT_EQ(v.recipes()->libraryPhotos()->rejectionCount(), 1);
    // The message shows the file's name alone, although the failure carries its whole URL.
    EXPECT_EQ(v.recipes()->libraryPhotos()->uploadError(), "Couldn't upload 1 photo: c.jpg: Timed out");
    // What an overtaken request reports still closes the gate, so the window's keys wait until the
    // user has answered it.
    EXPECT_TRUE(v.isModalPresented());
    // A mode change overtakes the second request too.
    v.setViewMode(ViewMode::editor);
    // This success is the newest request's own, so without the mode change it would have raised a
    // toast.
    held.finish(1, RecipeStore::PhotoUploadResult{{"d.jpg"}, {}, {}});
    EXPECT_TRUE(v.recipes()->libraryPhotos()->successMessage().isEmpty());
}

// Two requests finishing out of order: the older one's refusals and failures
// join the newer one's instead of replacing them; a newer request's replace.
TEST_F(MainViewFixture, AnOlderAddToRecipeFinishingLastKeepsWhatTheNewerOneTold) {
    HeldUploads held;
    uploadPhotos = held.start();
    MainView& v = make();
    LibraryPhotosToRecipe& add = *v.recipes()->libraryPhotos();
    // Builds a result without stored names from plain file names and finishes the upload at that
    // position. Position 0 is the older request and 1 the newer one, so the order of the calls
    // below is the order of arrival, not of starting.
    auto finish = [&](std::size_t i, const std::vector<const char*>& refused,
                      const std::vector<std::pair<const char*, const char*>>& failed) {
        RecipeStore::PhotoUploadResult r;
        for (const char* name : refused) r.refusals.push_back({std::string("file:///x/") + name, {}});
        for (const auto& [name, error] : failed)
            r.failures.push_back(RecipeStore::PhotoFailure{std::string("file:///x/") + name, error, nullptr});
        held.finish(i, r);
    };
    auto refusedURLs = [&] {
        std::vector<std::string> urls;
        for (const auto& r : add.rejectionList()) urls.push_back(r.url);
        return urls;
    };
    add.add({}, recipeNamed("Older"));
    add.add({}, recipeNamed("Newer"));
    finish(1, {"b.jpg"}, {{"c.jpg", "Timed out"}});
    finish(0, {"x.jpg", "b.jpg"}, {{"y.jpg", "Offline"}});
    // The newer request's entry stays in front and the older one's are added behind it. b.jpg was
    // refused by both and is listed once: b from the newer, then x from the older.
    EXPECT_EQ(refusedURLs(), (std::vector<std::string>{"file:///x/b.jpg", "file:///x/x.jpg"}));
    EXPECT_EQ(add.uploadError().toStdString(), "Couldn't upload 2 photos: c.jpg: Timed out; y.jpg: Offline");

    add.add({}, recipeNamed("Newest"));
    finish(2, {"z.jpg"}, {{"w.jpg", "Offline"}});
    // This request was started after both others, so its report takes the place of the joined
    // lists, and no name from before may remain.
    EXPECT_EQ(refusedURLs(), (std::vector<std::string>{"file:///x/z.jpg"}));
    EXPECT_EQ(add.uploadError().toStdString(), "Couldn't upload 1 photo: w.jpg: Offline");
}

// ---- Working edit ----

// Ctrl+Z and Ctrl+Shift+Z stop every reset animation before the restored
// edit is written, so no panel's spring writes over it.
TEST_F(MainViewFixture, KeyUndoAndRedoEndTheResetAnimationsFirst) {
    MainView& v = make();
    // The snapshot is taken while the exposure is still 0, which is the state undo returns to.
    session->recordUndoSnapshot();
    session->setLightValue(QStringLiteral("Exposure"), 0.8);
    std::vector<double> exposureWhenTold;
    // The signal's handler notes the exposure at the moment the animations are told to stop. Undo
    // must show it 0.8, the value before it is restored to 0, and redo must show it 0; the reverse
    // pair would mean that the edit was written first.
    QObject::connect(session.get(), &EditorSession::animationsStopped,
                     [&] { exposureWhenTold.push_back(session->editState().levels.exposure); });
    v.performUndo();
    EXPECT_EQ(session->editState().levels.exposure, 0);
    v.performRedo();
    EXPECT_EQ(session->editState().levels.exposure, 0.8);
    EXPECT_EQ(exposureWhenTold, (std::vector<double>{0.8, 0}));
}

TEST_F(MainViewFixture, WorkingEditIsLoadedAndStored) {
    settings->setValue("lastBrowseTab", "library");
    openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}, {"fujifilm/X-T50-Clarity-5.JPG", "b.jpg"}});
    // b.jpg has a stored edit whose crop is far wider than the photo.
    PendingEdit stored = PendingEdit::from(EditState::forPhoto(20000, 100), Date::now());
    // The stored crop covers 20000 by 100 pixels, so it cannot fit the real photo and loading has
    // to shrink it.
    stored.crop.cropPixels = Rect{{0, 0}, {20000, 100}};
    stored.levels.exposure = 0.5;
    library->ratingStore()->setPendingEdit(stored, "b.jpg", true);
    // A copy, not a reference, so its time of change still tells the old state if the store is
    // written to.
    const PendingEdit before = library->ratingStore()->pendingEdits().at("b.jpg");
    MainView& v = make();

    openInEditor(1);
    // Loading stores nothing.
    session->setLightValue("Exposure", 0.5); // the same value: no change
    // The end of a load is queued on the manual clock and runs when the clock is advanced, even by
    // 0 ms. An unchanged time of change afterwards shows that neither the load, nor the fitted
    // crop, nor the repeated exposure was stored.
    endLoad();
    EXPECT_EQ(library->ratingStore()->pendingEdits().at("b.jpg").lastModified, before.lastModified);
    // The crop was fitted into the decoded photo.
    const auto size = document.imageSize();
    EXPECT_LE(session->editState().crop.cropPixels.size.width, size.width());
    EXPECT_EQ(session->editState().crop.sourceWidth, size.width());
    EXPECT_DOUBLE_EQ(session->editState().levels.exposure, 0.5);

    // An edit back to every default removes the pending edit.
    session->setLightValue("Exposure", 0);
    session->changeCropAspect(QStringLiteral("original"));
    // The reset is made on a copy and handed back as a whole, so the session takes it as a change
    // like any other and the store sees an edit with nothing left in it.
    EditState reset = session->editState();
    reset.reset();
    session->setEditState(reset);
    EXPECT_EQ(library->ratingStore()->pendingEdits().count("b.jpg"), 0u);

    // The grid changed to Diagonal; a second photo writes "Thirds".
    session->setGridType(GridType::diagonal);
    EXPECT_EQ(settings->value("cropGridType").toString(), "Diagonal");
    v.navigateEditor(0);
    // The file name is part of the condition because b.jpg is still decoded and idle when the wait
    // begins; without it the wait could end at once on the old photo.
    ASSERT_TRUE(QmlHarness::waitFor([this] { return document.fileURL().toLocalFile().endsWith("a.jpg") &&
                                                      document.hasImage() && !document.isLoading(); }, 10000));
    // a.jpg has no stored edit, so it opens with the default grid, and that grid replaces the
    // Diagonal chosen for b.jpg in the settings.
    EXPECT_EQ(settings->value("cropGridType").toString(), "Thirds");
    endLoad();

    // Changes while another mode shows are not stored: leaving the editor
    // lets go of the photo, and coming back loads it from the store.
    session->setLightValue("Exposure", 0.25);
    v.setViewMode(ViewMode::library);
    EXPECT_FALSE(document.hasImage());
    EXPECT_TRUE(document.fileURL().isEmpty());
    // With the editor left, no photo belongs to this value. The store must keep 0.25 for a.jpg,
    // and opening the photo again must bring back 0.25 over the 1.0 left in the session.
    session->setLightValue("Exposure", 1.0);
    EXPECT_DOUBLE_EQ(library->ratingStore()->pendingEdits().at("a.jpg").levels.exposure, 0.25);
    library->selectImage(0);
    v.selectMode(ViewMode::editor);
    ASSERT_TRUE(QmlHarness::waitFor([this] { return document.hasImage() && !document.isLoading(); }, 10000));
    EXPECT_DOUBLE_EQ(session->editState().levels.exposure, 0.25);
    endLoad();
    session->setLightValue("Exposure", 0.75);
    EXPECT_DOUBLE_EQ(library->ratingStore()->pendingEdits().at("a.jpg").levels.exposure, 0.75);
}

// Whoever changes the selection while the editor shows, the editor loads the
// selected photo: a second start handing over a photo of another folder (the
// folder switch lets go of the editor's photo first), the same folder handed
// over again, a selection made by the library itself; a file the editor cannot
// open sends the window to the library.
TEST_F(MainViewFixture, TheEditorFollowsTheSelectionWhoeverChangesIt) {
    librarySources = sources;
    settings->setValue("lastBrowseTab", "library");
    openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}, {"fujifilm/X-T50-Clarity-5.JPG", "b.jpg"}});
    const fs::path other = mkdir("other");
    fs::copy_file(samplesDir() / "fujifilm/X-E2S-FS-Velvia.JPG", other / "c.jpg");
    fs::copy_file(samplesDir() / "fujifilm/X-S10-FS-CLASSIC_NEG.JPG", other / "d.jpg");
    // Plain text under a raw file's extension. It still counts among the folder's photos, which is
    // why the positions below read "of 3", and the test needs no decoding of it.
    writeFile(other / "e.RAF", "not decoded here");
    MainView& v = make();
    openInEditor(0);

    const auto shows = [this](const char* name) {
        // The name is compared as well as the decoding state, so the photo shown by the step
        // before cannot satisfy the wait.
        return QmlHarness::waitFor([this, name] {
            return document.fileURL().fileName() == QString::fromUtf8(name) && document.hasImage() &&
                   !document.isLoading();
        }, 10000);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* shown;
        const char* position;
    };
    // The steps build on one another and are ordered so that the expected photo differs from the
    // one showing before: a to d, d to c, c to d. A step that had no effect would therefore fail.
    const Step steps[] = {
        {"hand-over of another folder's photo",
         [&] {
             sources->addSource(other, false);
             sources->openFolder(other, other / "d.jpg");
         },
         "d.jpg", "2 / 3"},
        {"the library selects", [&] { library->selectImage(0); }, "c.jpg", "1 / 3"},
        {"hand-over into the open folder", [&] { sources->openFolder(other, other / "d.jpg"); }, "d.jpg", "2 / 3"},
    };
    for (const Step& step : steps) {
        step.change();
        settle();
        EXPECT_TRUE(shows(step.shown)) << step.name << ": " << document.fileURL().toString().toStdString();
        EXPECT_EQ(v.viewMode(), ViewMode::editor) << step.name;
        EXPECT_EQ(v.positionText(), step.position) << step.name;
        EXPECT_EQ(session->lastLoadedDocumentURL(), document.fileURL()) << step.name;
        // Ends this step's load on the manual clock, so the next change meets a settled editor and
        // not a load still finishing.
        endLoad();
    }

    // A raw file the editor does not open shows in the library.
    sources->openFolder(other, other / "e.RAF");
    settle();
    EXPECT_EQ(v.viewMode(), ViewMode::library);
    EXPECT_FALSE(document.hasImage());
    // The window leaves the editor but not the selection: the raw file stays selected in the
    // library, where it can be shown.
    EXPECT_EQ(library->selectedImagePath().toStdString(), (other / "e.RAF").string());
}

TEST_F(MainViewFixture, TemplateSlotSources) {
    openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "A.jpg"},
                    {"fujifilm/X-T50-Clarity-5.JPG", "B.jpg"},
                    {"fujifilm/X-T50-Clarity+5.JPG", "C.jpg"},
                    {"fujifilm/X-T50-CC-off-weak.JPG", "D.jpg"},
                    {"fujifilm/X-T50-CC-strong-off.JPG", "E.jpg"}});
    MainView& v = make();
    const fs::path folder = dir.path() / "photos";
    // The document is loaded directly, without going through the editor, since the slots need no
    // more than the open photo and the folder's list.
    document.load(QUrl::fromLocalFile(QString::fromStdString((folder / "D.jpg").string())));
    ASSERT_TRUE(QmlHarness::waitFor([this] { return document.hasImage(); }, 10000));
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(0), folder / "D.jpg");
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(1), folder / "E.jpg");
    // Slot 0 is the open photo and the slots after it take the photos that follow, wrapping at the
    // end: D, E, then A and B. C would be next in the folder, so the empty slot 4 shows the limit
    // of three following photos and not a lack of them.
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(2), folder / "A.jpg");
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(3), folder / "B.jpg");
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(4), std::nullopt);
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(-1), std::nullopt);
    // An override takes precedence over the photo worked out for its slot. Clearing the overrides
    // brings A back, because that photo is derived again from the open one.
    v.templateSlots()->setTemplateSlotOverrideURL(2, folder / "C.jpg");
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(2), folder / "C.jpg");
    v.templateSlots()->clearTemplateSlotOverrides();
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(2), folder / "A.jpg");
}

// ---- Keys acting on the library ----

TEST_F(MainViewFixture, KeysRateAndWaitBehindTheGate) {
    settings->setValue("lastBrowseTab", "library");
    openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}});
    MainView& v = make();
    library->selectImage(0);
    // The arguments are the key, its modifiers, whether it is an automatic repeat and whether a
    // text field has the focus. The result says whether the window acted on the key.
    EXPECT_TRUE(v.handleKey(Qt::Key_3, 0, false, false));
    EXPECT_EQ(library->ratingStore()->ratingOf("a.jpg"), 3);
    v.dialogs()->setShowDeleteAlert(true);
    EXPECT_FALSE(v.handleKey(Qt::Key_5, 0, false, false));
    EXPECT_EQ(library->ratingStore()->ratingOf("a.jpg"), 3);
    v.dialogs()->setShowDeleteAlert(false);
    EXPECT_FALSE(v.handleKey(Qt::Key_5, 0, false, true)); // a text field has the focus
    EXPECT_TRUE(v.handleKey(Qt::Key_Question, Qt::ShiftModifier, false, false));
    EXPECT_TRUE(v.dialogs()->showShortcutOverlay());
    // The shortcut overlay closes the gate for ratings but lets Escape through, which is the key
    // that takes the overlay down.
    EXPECT_FALSE(v.handleKey(Qt::Key_5, 0, false, false));
    EXPECT_TRUE(v.handleKey(Qt::Key_Escape, 0, false, false));
    EXPECT_FALSE(v.dialogs()->showShortcutOverlay());
}

// Escape while the account is being deleted leaves the account sheet up,
// so the backend's refusal is shown in it; once the answer is in, Escape
// acts again.
TEST_F(MainViewFixture, EscapeWaitsForTheAccountDeletion) {
    // Signed in, against an address where nothing answers: the deletion is
    // refused a turn of the event loop after it starts.
    test::OfflineAuth offline(true, true);
    // Signing in finishes through the event loop, so the account is waited for before any model is
    // given the service.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return offline.auth->isAuthenticated(); }, 5000));
    // make() builds the account model from these services, so the service has to be in place
    // before the window is made.
    accountServices.auth = offline.auth.get();
    MainView& v = make();
    account->setShowProfile(true);
    AccountSettingsModel* sheet = account->settings();
    sheet->setShowDeleteAccount(true);
    // The future is kept so that the test can tell the time before the refusal from the time after
    // it. Between the two, Escape must report that it did nothing and the sheet must stay up.
    QFuture<void> deletion = sheet->deleteAccount();
    ASSERT_TRUE(sheet->isDeletingAccount());
    EXPECT_FALSE(v.handleKey(Qt::Key_Escape, 0, false, false));
    EXPECT_TRUE(account->showProfile());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return deletion.isFinished(); }, 5000));
    EXPECT_TRUE(account->showProfile());
    EXPECT_TRUE(sheet->showDeleteAccount());
    EXPECT_FALSE(sheet->deleteAccountError().isEmpty());
    EXPECT_TRUE(v.handleKey(Qt::Key_Escape, 0, false, false));
    EXPECT_FALSE(account->showProfile());
    // Both are destroyed here and not in TearDown, because the account model uses the service that
    // ends with this function. The window goes first, since it was given a pointer to the account.
    view.reset();
    account.reset();
}

TEST_F(MainViewFixture, ClipboardKeysCopyPasteMoveAndDuplicate) {
    settings->setValue("lastBrowseTab", "library");
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"},
                                            {"fujifilm/X-T50-Clarity-5.JPG", "b.jpg"},
                                            {"fujifilm/X-T50-Clarity+5.JPG", "c.jpg"}});
    MainView& v = make();
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) library->toggleSelection(folder / n);
    EXPECT_TRUE(v.handleKey(Qt::Key_C, Qt::ControlModifier, false, false));
    EXPECT_EQ(clipboard.readFiles().size(), 3u);

    // Paste into the same folder makes numbered copies.
    clipboard.writeFiles({folder / "a.jpg"});
    EXPECT_TRUE(v.handleKey(Qt::Key_V, Qt::ControlModifier, false, false));
    settle();
    EXPECT_TRUE(fs::exists(folder / "a 2.jpg"));

    // The paste filter: a folder, a hidden file, a reserved name and a text
    // file are refused; a capitalised extension is accepted.
    const fs::path other = mkdir("other");
    writeFile(other / ".hidden.jpg", "x");
    writeFile(other / "notes.txt", "x");
    writeFile(other / ".zarid-metadata.json", "{}");
    clipboard.writeFiles({other, other / ".hidden.jpg", other / "notes.txt", other / ".zarid-metadata.json"});
    // All four entries are refused, so nothing is left to paste and the key reports that it was
    // not used.
    EXPECT_FALSE(v.handleKey(Qt::Key_V, Qt::ControlModifier, false, false));
    fs::copy_file(samplesDir() / "fujifilm/X-T50-CC-off-weak.JPG", other / "MOVED.JPG");
    // A refused file does not stop the others: the text file is dropped and the photo goes
    // through. With Alt added the paste moves, so the photo must be gone from where it was.
    clipboard.writeFiles({other / "notes.txt", other / "MOVED.JPG"});
    EXPECT_TRUE(v.handleKey(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, false, false));
    settle();
    EXPECT_TRUE(fs::exists(folder / "MOVED.JPG"));
    EXPECT_FALSE(fs::exists(other / "MOVED.JPG"));

    // Holding Ctrl+D duplicates once.
    library->clearSelection();
    // The position is looked up from the path, because the pasted files have changed the order of
    // the folder. The three marked photos are cleared first, so that the duplicate is made of
    // b.jpg alone.
    library->selectImage(*library->unfilteredIndex(folder / "b.jpg"));
    EXPECT_TRUE(v.handleKey(Qt::Key_D, Qt::ControlModifier, false, false));
    EXPECT_FALSE(v.handleKey(Qt::Key_D, Qt::ControlModifier, true, false));
    settle();
    int copies = 0;
    // Counting by the start of the name also catches a second copy under another number, which a
    // check for one exact name would miss.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("b copy", 0) == 0) ++copies;
    EXPECT_EQ(copies, 1);
}

// ---- The apply that rewrites the open photo ----

namespace {

class DoubleApply : public MainViewFixture {
protected:
    // An edit in the editor, an overwrite apply from the library (stopped
    // once the open photo is written when `stop`), the editor again, a
    // second apply: the edit is never applied twice.
    void applyTwice(bool stop) {
        settings->setValue("lastBrowseTab", "library");
        const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"},
                                                {"fujifilm/X-T50-Clarity-5.JPG", "b.jpg"},
                                                {"fujifilm/X-T50-Clarity+5.JPG", "c.jpg"}});
        MainView& v = make();
        openInEditor(0);
        endLoad();
        session->setLightValue("Exposure", 1.0);
        ASSERT_EQ(library->ratingStore()->pendingEdits().count("a.jpg"), 1u);
        v.selectMode(ViewMode::library);
        if (stop)
            checkpoint = [&v](BatchApplyRunner::Checkpoint point, const std::string& name) {
                // The installed checkpoint comes once the photo has been written to its place, so
                // the run stops with a.jpg already changed. Setting the member after make() works
                // because the window was given a wrapper that looks the member up at each
                // checkpoint.
                if (point == BatchApplyRunner::Checkpoint::installed && name == "a.jpg") v.batchApply()->runner()->cancel();
            };
        const int thumbnails = v.libraryRow()->thumbnailVersion();
        auto apply = [&] {
            // The pending edits are read at the time of the call, so the second run is given what
            // the first one left. A failed assertion inside this lambda leaves the lambda alone
            // and not the whole test.
            v.batchApply()->runner()->run(folder, ApplyMode::overwrite(), library->ratingStore()->pendingEdits(),
                                 *library->ratingStore());
            ASSERT_TRUE(QmlHarness::waitFor(
                [&] { return v.batchApply()->runner()->phase() == BatchApplyRunner::Phase::finished ||
                             v.batchApply()->runner()->phase() == BatchApplyRunner::Phase::idle; },
                30000));
            QCoreApplication::processEvents();
        };
        apply();
        // The handler is removed so that the second apply is not cancelled as well.
        checkpoint = nullptr;
        // A stopped run raises no result, a finished one does; both refresh.
        EXPECT_EQ(v.dialogs()->showApplyCompleteAlert(), !stop);
        if (!stop) {
            EXPECT_EQ(v.dialogs()->applyCompleteMessage(), "Applied 1 of 1 images.");
        }
        EXPECT_GT(v.libraryRow()->thumbnailVersion(), thumbnails);
        EXPECT_EQ(library->ratingStore()->pendingEdits().count("a.jpg"), 0u);
        // Taken after the first apply, this time shows later whether the photo was written again.
        // The check needs no look at the pixels.
        const auto written = fs::last_write_time(folder / "a.jpg");

        // Back in the editor the photo holds its edit: the working edit is
        // the untouched one, with nothing to undo, and nothing is pending.
        v.dialogs()->setShowApplyCompleteAlert(false);
        v.selectMode(ViewMode::editor);
        ASSERT_TRUE(QmlHarness::waitFor([&] { return document.hasImage() && !document.isLoading(); }, 10000));
        endLoad();
        // The exposure of 1.0 is now part of the photo's pixels. If the editor brought it back as
        // a working edit, the next apply would brighten the picture a second time.
        EXPECT_DOUBLE_EQ(session->editState().levels.exposure, 0);
        EXPECT_FALSE(session->undoHistory()->canUndo());
        EXPECT_EQ(library->ratingStore()->pendingEdits().count("a.jpg"), 0u);
        // A second apply does not write the photo again.
        v.selectMode(ViewMode::library);
        apply();
        EXPECT_EQ(fs::last_write_time(folder / "a.jpg"), written);
    }
};

} // namespace

TEST_F(DoubleApply, AfterAFinishedRun) { applyTwice(false); }

TEST_F(DoubleApply, AfterAStoppedRun) { applyTwice(true); }

TEST_F(MainViewFixture, EditsCopyAndPasteByKeys) {
    settings->setValue("lastBrowseTab", "library");
    openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}, {"fujifilm/X-T50-Clarity-5.JPG", "b.jpg"}});
    PendingEdit edit = PendingEdit::from(EditState::forPhoto(100, 100), Date::now());
    edit.levels.exposure = 0.5;
    library->ratingStore()->setPendingEdit(edit, "a.jpg", true);
    MainView& v = make();
    library->selectImage(1); // b.jpg: nothing copied yet, nothing to paste
    // Nothing has been copied yet, so the key reports that it did nothing. Shift is what sets the
    // keys for edits apart from those for files.
    EXPECT_FALSE(v.handleKey(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, false, false));
    library->selectImage(0);
    EXPECT_TRUE(v.handleKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, false, false));
    library->selectImage(1);
    EXPECT_TRUE(v.handleKey(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, false, false));
    ASSERT_EQ(library->ratingStore()->pendingEdits().count("b.jpg"), 1u);
    EXPECT_DOUBLE_EQ(library->ratingStore()->pendingEdits().at("b.jpg").levels.exposure, 0.5);
}

// ---- An interrupted split ----

namespace {

// A folder "P/2024" split by day and stopped after its "a.jpg" (a pick with
// two stars) went to the date folder 2024-09-08, before the photo's entries
// left the split folder's sidecar; "b.jpg" had not moved yet.
class InterruptedSplit : public MainViewFixture {
protected:
    // The folders lie inside one another: source holds P, P holds 2024, and 2024 holds the date
    // folder. The folder "other" lies beside P and gives photos a place to come from that the
    // split does not touch.
    struct Case {
        fs::path source, parent, split, bucket, other;
    };
    Case interrupt(const std::string& name) {
        Case c;
        c.source = mkdir(name);
        c.parent = c.source / "P";
        c.split = c.parent / "2024";
        // Making the deepest folder makes those above it too, so the split folder exists when
        // b.jpg is copied into it.
        c.bucket = mkdir(name + "/P/2024/2024-09-08");
        c.other = mkdir(name + "/other");
        fs::copy_file(samplesDir() / kMoved, c.bucket / "a.jpg");
        fs::copy_file(samplesDir() / "fujifilm/X-E2S-Automodus.JPG", c.split / "b.jpg");
        // The entry is written beside b.jpg although a.jpg already lies in the date folder: this
        // is the moment between moving the file and moving its rating, and recovery has to bring
        // the two together again.
        putEntries(c.split, {{"a.jpg", kMovedEntry}});
        SplitProgressJournal::Header header;
        header.startedAt = Date::now();
        header.totalGroups = 2;
        // The journal announces two files but records one finished group, a.jpg. The difference is
        // what marks the split as interrupted with b.jpg still to go.
        header.totalFiles = 2;
        header.bucketDirectories = {"2024-09-08"};
        SplitProgressJournal::CompletedGroup record;
        record.basename = "a";
        record.bucket = "2024-09-08";
        record.files = {"a.jpg"};
        record.timestamp = Date::now();
        SplitProgressJournal(c.split).writeDocument({header, {record}});
        return c;
    }
    // Replaces the folder's whole sidecar, so entries or a waiting apply that are not passed in
    // are gone afterwards. The write gives back a value that is false when it succeeded.
    static void putEntries(const fs::path& folder, const RatingMap& ratings, std::optional<BatchState> batch = {}) {
        DirectoryMetadata m;
        m.version = DirectoryMetadata::kCurrentVersion;
        m.images = ratings;
        m.batchInProgress = std::move(batch);
        ASSERT_FALSE(SidecarFile::write(folder, encodeDirectoryMetadata(m)));
    }
    static ImageRating entryOf(const fs::path& file) {
        const auto read = SidecarFile::read(file.parent_path());
        const auto it = read.metadata.images.find(file.filename().string());
        // A photo without an entry reads as a default rating, so a missing entry and an empty one
        // count as equal in the checks.
        return it == read.metadata.images.end() ? ImageRating{} : it->second;
    }
    // Opens the folder; the split's prompt comes up.
    SplitRecoveryViewModel* promptFrom(const fs::path& folder) {
        // Opening the folder is what brings the prompt up, so a window must exist already and the
        // folder should not be the one showing.
        sources->openFolder(folder);
        settle();
        EXPECT_TRUE(view->dialogs()->state().splitRecovery);
        return view->dialogs()->recoveryDialog();
    }
    void waitForRollBack() {
        // Rolling back goes on after the button's call returns. Once it has stopped, the reactions
        // still queued are run and the library is left to settle, so that alerts and lists can be
        // read.
        ASSERT_TRUE(QmlHarness::waitFor([this] { return !view->handlers().split().isRollingBack(); }, 10000));
        QCoreApplication::processEvents();
        settle();
    }

    static constexpr const char* kMoved = "fujifilm/X-T50-Clarity-5.JPG";
    static constexpr const char* kNewcomer = "fujifilm/X-S10-Clarity-5.JPG"; // also taken on 2024-09-08
    const ImageRating kMovedEntry{ImageFlag::pick, 2};
    const ImageRating kNewcomerEntry{ImageFlag::reject, 5};
};

} // namespace

// Roll back and Resume move photos out of and into the split's folder and its
// date folders: while an apply waits in one of them they are refused with the
// alert that refuses moves there, and the split waits as it was.
TEST_F(InterruptedSplit, RollBackAndResumeWaitForAnApplyInTheSplitsFolders) {
    settings->setValue("lastBrowseTab", "library");
    librarySources = sources;
    const Case c = interrupt("photos");
    const fs::path elsewhere = mkdir("photos/P/elsewhere");
    sources->addSource(c.parent, false); // the split lies directly in the source
    settle();
    MainView& v = make();
    const BatchState waiting{Date::now(), ApplyMode::overwrite(), 1, {}};
    int turn = 0;
    // Two folders and two answers make four rounds on the same split. They can share it because a
    // refused answer must leave the files and the journal as they were.
    for (const fs::path& held : {c.split, c.bucket})
        for (const bool rollBack : {true, false}) {
            SCOPED_TRACE(held.filename().string() + (rollBack ? ": roll back" : ": resume"));
            // The waiting apply is written into the sidecar of the folder under test. The split
            // folder keeps the entry of a.jpg there, since the sidecar is replaced as a whole and
            // the last roll back needs that entry.
            putEntries(held, held == c.split ? RatingMap{{"a.jpg", kMovedEntry}} : RatingMap{}, waiting);
            // The rounds open P and "elsewhere" in turn, because the prompt comes when a folder is
            // opened. The fourth round ends on "elsewhere", so opening P after the loop is a
            // change again.
            auto* prompt = promptFrom(++turn % 2 ? c.parent : elsewhere);
            ASSERT_TRUE(prompt);
            if (rollBack) prompt->rollBack();
            else prompt->resume();
            // Used after Resume as well: no roll back is running then, so the wait ends at once
            // and what remains is running the queued reactions.
            waitForRollBack();
            const auto& s = v.dialogs()->state();
            EXPECT_FALSE(s.splitRecovery);
            EXPECT_EQ(s.applyErrorTitle, "Finish the Apply First");
            EXPECT_NE(s.applyErrorMessage.find("\u201C" + held.filename().string() + "\u201D"), std::string::npos)
                << s.applyErrorMessage;
            EXPECT_TRUE(SplitProgressJournal(c.split).exists());
            EXPECT_TRUE(fs::exists(c.bucket / "a.jpg"));
            EXPECT_TRUE(fs::exists(c.split / "b.jpg"));
            EXPECT_FALSE(fs::exists(c.split / "a.jpg"));
            // The alert is answered before the next round, and the line after it writes the
            // sidecar without the waiting apply, so that each round has one folder held.
            v.dialogs()->host().pressDialogButton(0);
            putEntries(held, held == c.split ? RatingMap{{"a.jpg", kMovedEntry}} : RatingMap{});
        }
    // Nothing waits any more: Roll back brings the photo home with its entry.
    auto* prompt = promptFrom(c.parent);
    ASSERT_TRUE(prompt);
    prompt->rollBack();
    waitForRollBack();
    EXPECT_FALSE(SplitProgressJournal(c.split).exists());
    ASSERT_TRUE(fs::exists(c.split / "a.jpg"));
    EXPECT_EQ(entryOf(c.split / "a.jpg"), kMovedEntry);
}

// A photo that comes into the split's folder under the name the moved photo
// had there (by Move to…, Duplicate to… or a split of the folder above) comes
// with its own entries (a copy with none), and the moved photo keeps its
// own, whether the split is then rolled back or kept as it is.
TEST_F(InterruptedSplit, APhotoArrivingInTheSplitsFolderLeavesTheMovedPhotosEntriesAlone) {
    enum class How { move, copy, splitAbove };
    settings->setValue("lastBrowseTab", "library");
    librarySources = sources;
    MainView& v = make();
    int n = 0;
    for (const How how : {How::move, How::copy, How::splitAbove})
        for (const bool rollBack : {true, false}) {
            const char* names[] = {"Move to", "Duplicate to", "split above"};
            SCOPED_TRACE(std::string(names[int(how)]) + (rollBack ? ", roll back" : ", keep as-is"));
            // Three ways and two answers give six cases, each with a source folder of its own, so
            // nothing from one recovery is left for the next.
            const Case c = interrupt("case" + std::to_string(++n));
            sources->addSource(c.source, false);
            settle();
            // For the split above, the newcomer has to lie directly in P. It was taken in 2024, so
            // splitting P by year puts it into the folder "2024", the very folder of the
            // interrupted split.
            const fs::path from = how == How::splitAbove ? c.parent : c.other;
            fs::copy_file(samplesDir() / kNewcomer, from / "a.jpg");
            putEntries(from, {{"a.jpg", kNewcomerEntry}});
            sources->openFolder(from);
            settle();
            if (how == How::move) {
                photos->movePhotos({from / "a.jpg"}, c.split);
            } else if (how == How::copy) {
                photos->duplicatePhotos({from / "a.jpg"}, c.split);
            } else {
                v.folders()->requestSplitByDate(QString::fromStdString(c.parent.string()));
                SplitByDateViewModel* dialog = v.dialogs()->splitDialog();
                ASSERT_TRUE(dialog);
                dialog->appeared();
                dialog->setGranularity(QStringLiteral("year"));
                // The plan depends on the chosen granularity and is worked out in the background,
                // so starting has to wait until it is ready.
                ASSERT_TRUE(QmlHarness::waitFor([dialog] { return !dialog->isPlanning(); }, 10000));
                ASSERT_TRUE(dialog->canStart());
                dialog->start();
                ASSERT_TRUE(QmlHarness::waitFor([dialog] { return dialog->face() == QLatin1String("finished"); }, 10000));
                dialog->done();
            }
            settle();
            ASSERT_TRUE(fs::exists(c.split / "a.jpg"));
            // A duplicate arrives without a rating, while a moved photo and one sorted by the
            // split bring theirs along.
            const ImageRating newcomer = how == How::copy ? ImageRating{} : kNewcomerEntry;

            auto* prompt = promptFrom(c.split);
            ASSERT_TRUE(prompt);
            fs::path moved = c.bucket / "a.jpg";
            if (rollBack) {
                prompt->rollBack();
                waitForRollBack();
                // The newcomer holds the name a.jpg in the split folder, so the photo coming back
                // is given "a-1.jpg" and its entry has to follow it to the new name. Kept as it
                // is, the photo stays in the date folder under its old name.
                moved = c.split / "a-1.jpg"; // its name is taken now
            } else {
                prompt->keepAsIs();
                settle();
            }
            EXPECT_FALSE(SplitProgressJournal(c.split).exists());
            ASSERT_TRUE(fs::exists(moved));
            // Both photos have been called a.jpg, so their contents are compared with the two
            // samples to tell which is which. A check of names alone would miss a swap or an
            // overwritten file.
            EXPECT_EQ(test::readFile(moved), test::readFile(samplesDir() / kMoved));
            EXPECT_EQ(entryOf(moved), kMovedEntry);
            EXPECT_EQ(test::readFile(c.split / "a.jpg"), test::readFile(samplesDir() / kNewcomer));
            EXPECT_EQ(entryOf(c.split / "a.jpg"), newcomer);
            // An alert left up would still be there in the next case, so it is closed when there
            // is one.
            if (v.dialogs()->state().showApplyErrorAlert) v.dialogs()->host().pressDialogButton(0);
        }
}
