// The recipe editor against the real backend: the draft behind a new recipe
// (saved, cancelled, overtaken by a brand switch), photos checked, uploaded,
// removed and reordered on the server, the name check and the refusals of a
// save.
#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include "backend/services/CurrentProfileSource.hpp"
#include "metadata/ImageMetadata.hpp"
#include "recipes/views/RecipeEditorBackground.hpp"
#include "recipes/views/RecipeEditorModel.hpp"
#include "StoreBackendSupport.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

using Case = RecipePhotoValidator::Failure::Case;
using Kind = RecipeEditorModel::Session::Kind;

// The name-check pause, fired by the test.
struct ManualPause : EditorPause {
    // Points into the fixture, which therefore has to outlive the model that owns this pause.
    std::function<void()>* slot;
    explicit ManualPause(std::function<void()>* s) : slot(s) {}
    // Keeps the callback and ignores the length of the pause, so a name check runs only when the
    // test fires it. A second start replaces the callback of the first.
    void start(int, std::function<void()> fire) override { *slot = std::move(fire); }
    void stop() override { *slot = nullptr; }
};

QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Tells the test server to disturb coming requests. The JSON picks them by path and, if given,
// method; it sets a delay or a status, and "times" limits how many are hit.
void faultWith(const nlohmann::json& f) { BackendTestServer::instance().postJson("/__test/faults", f); }

// Runs a statement on the server's database and gives the result as text, which callers compare or
// convert.
std::string sql(const std::string& statement) { return BackendTestServer::instance().sql(statement); }

// The order of the members matters. They are destroyed from last to first, so the background
// worker goes before the store it refers to, and the store before the device. Models are locals of
// the tests and go before all of them.
struct EditorFixture : ::testing::Test {
    // Every test signs up a new account, so counts of its recipe rows start at zero.
    Session account = BackendTestServer::instance().signUp("Editor");
    Device device;
    std::unique_ptr<StoreOnDisk> disk;
    std::unique_ptr<RecipeEditorBackground> background;
    QTemporaryDir settingsDir;
    std::unique_ptr<QSettings> settings;
    FixedProfileSource profiles;
    std::function<void()> pauseFire;
    LogCapture logs;

    // Faults are cleared first, as the server is shared and may still hold some from an earlier
    // test. The device signs in before the store is built on it, and the background worker needs
    // the store.
    void SetUp() override {
        clearFaults();
        device.signIn(account);
        disk = std::make_unique<StoreOnDisk>(device);
        background = std::make_unique<RecipeEditorBackground>(*disk->store);
        // The remembered brand goes to an INI file in a temporary folder, so no test sees the
        // choice of another or of the real application.
        settings = std::make_unique<QSettings>(settingsDir.path() + "/editor.ini", QSettings::IniFormat);
    }
    void TearDown() override {
        clearFaults();
        // One test lowers this limit on the shared server. TearDown also runs after a failed
        // ASSERT, so the limit is put back for the tests that follow.
        sql("update app_private.rate_limits set max_count = 30 where action = 'recipes'");
    }

    // Starts the bootstrap but does not wait for it, so a test can act while the draft is still
    // being made. Others must wait until isBootstrapping() is false before they use the draft id.
    std::unique_ptr<RecipeEditorModel> editor(Kind kind = Kind::fresh, std::optional<Recipe> recipe = std::nullopt,
                                              std::optional<RecipePrefill> prefill = std::nullopt) {
        RecipeEditorModel::Options o;
        o.store = disk->store.get();
        o.background = background.get();
        o.profiles = &profiles;
        o.settings = settings.get();
        o.backendBaseURL = QString::fromStdString(BackendTestServer::instance().baseUrl());
        // Gives the model the hand-fired pause; name() fires it through the same slot.
        o.pause = std::make_unique<ManualPause>(&pauseFire);
        auto m = std::make_unique<RecipeEditorModel>(RecipeEditorModel::Session{kind, std::move(prefill), std::move(recipe)},
                                                     std::move(o));
        m->bootstrap();
        return m;
    }
    // A new recipe's editor once its draft exists.
    std::unique_ptr<RecipeEditorModel> readyEditor() {
        auto m = editor();
        spinUntil([&] { return !m->isBootstrapping(); });
        // An ASSERT cannot be used in a function that returns a value, so a missing draft is
        // reported here and the tests check again where they need the id.
        EXPECT_TRUE(m->draftID()) << m->errorMessage().toStdString();
        return m;
    }
    // Types a name, skips the pause and waits for the server's answer. When no pause was started
    // there is nothing to fire, and only the wait remains.
    void name(RecipeEditorModel& m, const QString& text) {
        m.setName(text);
        if (pauseFire) {
            // The callback leaves the slot before it runs, because a start or stop from inside it
            // would otherwise overwrite the function being executed.
            auto fire = std::move(pauseFire);
            fire();
        }
        spinUntil([&] { return m.nameState() != "checking"; });
    }
    // Returns for a successful save and for a refused one alike; the caller checks which it was.
    void saveAndWait(RecipeEditorModel& m) {
        m.save();
        spinUntil([&] { return !m.isSaving(); });
    }
    // Counts only this account's recipes. The condition is SQL added to the query, for example
    // "camera_brand = 'ricoh'".
    int rows(const std::string& where = "true") {
        return std::stoi(sql("select count(*) from public.recipes where user_id = '" + account.userId + "' and " + where));
    }
    // Gives empty text when the row does not exist, which the tests use to show that a draft is
    // gone.
    std::string column(const Uuid& id, const std::string& name) {
        return sql("select " + name + " from public.recipes where id = '" + id.toLowerString() + "'");
    }
    // Looks at the server's folder on disk, so leftover files show up without asking the storage
    // service.
    std::filesystem::path storageFolder(const Uuid& id) {
        return std::filesystem::path(BackendTestServer::instance().storageDir()) / "recipe-photos" / id.toLowerString();
    }
    // Files stored under the recipe's folder.
    bool storesFiles(const Uuid& id) {
        // Clean-up may delete the folder between the two checks. The form with an error code does
        // not throw then, and callers that poll simply ask again.
        std::error_code ec;
        return std::filesystem::exists(storageFolder(id)) && !std::filesystem::is_empty(storageFolder(id), ec);
    }
    // Waits until all photo work has ended, whether the files were stored, refused or failed.
    void upload(RecipeEditorModel& m, std::vector<QUrl> files) {
        m.uploadPhotos(std::move(files));
        spinUntil([&] { return !m.isUpdatingPhotos(); });
    }
    // Settings no other saved recipe has (the backend refuses duplicates).
    void uniqueSettings(RecipeEditorModel& m) {
        // Only the settings of this recipe are used; it is never saved itself.
        const Recipe r = publishedRecipe("settings");
        m.editFields([&](RecipeEditorForm& f) { RecipeEditor::loadFujifilmFields(f.fujifilm, r.settings); });
    }
    // Makes the form's Fujifilm settings those of the photo.
    void matchPhoto(RecipeEditorModel& m, const std::filesystem::path& photo) {
        // A photo is accepted only if its settings agree with the form, so tests call this before
        // they upload one. A failed ASSERT leaves just this helper, not the calling test.
        const auto metadata = ImageMetadata::read(photo);
        ASSERT_TRUE(metadata && metadata->fujifilm);
        m.editFields([&](RecipeEditorForm& f) { RecipeEditor::applyFujifilmPrefill(f.fujifilm, *metadata->fujifilm); });
    }
};

// Both paths are relative to samplesDir(). The photos differ in film simulation, so a form matched
// to the first refuses the second.
const std::filesystem::path kFuji = "fujifilm/X-T50-FS-REALA_ACE.JPG";
const std::filesystem::path kOtherFuji = "fujifilm/X-T50-FS-ACROS+RED.JPG";

TEST_F(EditorFixture, ANewRecipeIsOneDraftRowThatSaveTurnsIntoTheRecipe) {
    auto m = readyEditor();
    ASSERT_TRUE(m->draftID());
    // The id is kept from before the save. The later checks use it to show that the same row was
    // published, not a second one added.
    const Uuid id = *m->draftID();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column(id, "visibility"), "draft");
    EXPECT_EQ(m->selectedBrandText(), "fujifilm");
    EXPECT_EQ(settings->value(RecipeEditorModel::kLastBrandKey).toString(), "fujifilm");

    uniqueSettings(*m);
    name(*m, "Editor test golden hour");
    EXPECT_EQ(m->nameState(), "available");
    EXPECT_FALSE(m->isSaveDisabled());
    // The signals are counted rather than flagged, so one sent twice would be noticed.
    int saved = 0;
    QObject::connect(m.get(), &RecipeEditorModel::saved, [&] { ++saved; });
    int closes = 0;
    QObject::connect(m.get(), &RecipeEditorModel::closeRequested, [&] { ++closes; });
    saveAndWait(*m);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column(id, "visibility"), "published");
    EXPECT_EQ(column(id, "name"), "Editor test golden hour");
    ASSERT_TRUE(m->savedRecipe());
    EXPECT_EQ(m->savedRecipe()->id, id);
    // A new recipe is shown with the author "You", while an edited one keeps the author it came
    // with.
    EXPECT_EQ(m->savedRecipe()->author, "You");
}

TEST_F(EditorFixture, CancelRemovesTheDraftRowAndItsStoredPhotos) {
    const auto fuji = samplesDir() / kFuji;
    ZARID_REQUIRE_SAMPLE(fuji);
    auto m = readyEditor();
    const Uuid id = *m->draftID();
    matchPhoto(*m, fuji);
    upload(*m, {fileURL(fuji)});
    ASSERT_EQ(m->photoFilenames().size(), 1);
    // Makes sure there is something to remove, or the checks after the cancel would prove nothing.
    ASSERT_TRUE(storesFiles(id));

    m->cancel();
    // The sheet closes at once and the server is cleaned up afterwards, hence the wait that
    // follows.
    EXPECT_TRUE(m->isClosed());
    spinUntil([&] { return rows() == 0 && !storesFiles(id); });
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(storesFiles(id));
    EXPECT_EQ(logs.count("discardDraft("), 0);
}

TEST_F(EditorFixture, CancelWhileTheDraftIsStillBeingMadeLeavesNoDraft) {
    // The delay holds back the insert of the draft, so that the cancel falls in the middle of it.
    faultWith({{"method", "POST"}, {"path", "/rest/v1/recipes"}, {"delay_ms", 600}, {"times", 1}});
    clearRequests();
    auto m = editor();
    EXPECT_TRUE(m->isBootstrapping());
    m->cancel();
    // The draft still arrives, and is deleted as soon as it does.
    spinUntil([&] { return countRequests("/functions/v1/recipe-cleanup") == 1; });
    spinUntil([&] { return rows() == 0; });
    EXPECT_EQ(countRequests("/rest/v1/recipes"), 1);
    EXPECT_EQ(rows(), 0);
    // The id that arrives late is not taken over by the closed model.
    EXPECT_FALSE(m->draftID());

    // The same when the sheet is simply gone.
    faultWith({{"method", "POST"}, {"path", "/rest/v1/recipes"}, {"delay_ms", 600}, {"times", 1}});
    auto gone = editor();
    // Destroys the model with its insert still on the way. The deletion must then come from
    // objects that outlive the model. The count below goes to 2 because the first clean-up is
    // still in it.
    gone.reset();
    spinUntil([&] { return countRequests("/functions/v1/recipe-cleanup") == 2; });
    spinUntil([&] { return rows() == 0; });
    EXPECT_EQ(rows(), 0);
}

TEST_F(EditorFixture, TwoQuickBrandSwitchesLeaveOneDraftOfTheLastBrand) {
    auto m = readyEditor();
    const Uuid first = *m->draftID();
    // Only one insert is slowed, so the switch back is requested while the Ricoh draft is still
    // being made.
    faultWith({{"method", "POST"}, {"path", "/rest/v1/recipes"}, {"delay_ms", 400}, {"times", 1}});
    m->requestBrand(CameraBrand::ricoh); // nothing to lose: at once
    EXPECT_EQ(m->selectedBrandText(), "ricoh");
    EXPECT_TRUE(m->isBootstrapping());
    m->requestBrand(CameraBrand::fujifilm);
    // The form is untouched, so the switch back does not ask either.
    EXPECT_FALSE(m->pendingSwitchBrand());
    spinUntil([&] { return !m->isBootstrapping(); });
    ASSERT_TRUE(m->draftID());
    spinUntil([&] { return rows() == 1; }, 5000);
    // A count of one may be reached before the slowed draft arrives. Waiting 800 ms, twice the
    // delay, gives it time to appear and be deleted before the final count.
    spinFor(800); // the overtaken Ricoh draft, if any, has come and gone
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(rows("camera_brand = 'fujifilm' and visibility = 'draft'"), 1);
    EXPECT_EQ(column(*m->draftID(), "camera_brand"), "fujifilm");
    // Switching back makes a new draft and does not bring the first one back.
    EXPECT_NE(*m->draftID(), first);
    EXPECT_EQ(m->selectedBrandText(), "fujifilm");
    EXPECT_EQ(settings->value(RecipeEditorModel::kLastBrandKey).toString(), "fujifilm");
}

TEST_F(EditorFixture, BrandSwitchAsksWhenASettingDiffersFromItsDefault) {
    auto m = readyEditor();
    m->editFields([](RecipeEditorForm& f) { f.fujifilm.filmSimulation = "Velvia"; });
    m->requestBrand(CameraBrand::ricoh);
    // The question only holds the wanted brand; the form stays with the old one until it is
    // answered.
    ASSERT_EQ(m->pendingSwitchBrand(), CameraBrand::ricoh);
    EXPECT_EQ(m->selectedBrandText(), "fujifilm");
    m->cancelBrandSwitch();
    EXPECT_EQ(m->form().fujifilm.filmSimulation, "Velvia");
    const Uuid first = *m->draftID();

    m->requestBrand(CameraBrand::ricoh);
    m->confirmBrandSwitch();
    spinUntil([&] { return !m->isBootstrapping(); });
    // Confirming resets the Fujifilm fields to their defaults, although the form now shows Ricoh.
    EXPECT_EQ(m->form().fujifilm.filmSimulation, "Classic Chrome");
    EXPECT_EQ(m->selectedBrandText(), "ricoh");
    spinUntil([&] { return rows() == 1; });
    EXPECT_EQ(rows("camera_brand = 'ricoh'"), 1);
    // Empty text means that the row of the first draft is gone.
    EXPECT_EQ(column(first, "id"), "");
}

TEST_F(EditorFixture, PhotosAreCheckedAgainstTheFormAndRefusedWithReasons) {
    const auto fuji = samplesDir() / kFuji;
    const auto other = samplesDir() / kOtherFuji;
    const auto ricohPhoto = samplesDir() / "ricoh-pentax/GRIII_R0002265_nomakernote.JPG"; // made by a Ricoh
    ZARID_REQUIRE_SAMPLE(ricohPhoto);
    QTemporaryDir dir;
    const std::filesystem::path png = dir.path().toStdString() + "/photo.png";
    // Writes a real little image, so it is refused for its format and not as a broken file.
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(png.string()));

    auto m = readyEditor();
    matchPhoto(*m, fuji);
    // One photo that matches, then three that fail for different reasons. The refusals are
    // expected in the order of the files.
    upload(*m, {fileURL(fuji), fileURL(png), fileURL(ricohPhoto), fileURL(other)});
    EXPECT_EQ(m->photoFilenames().size(), 1);
    // A refused photo is not an error: it goes to the list of rejections and the error text stays
    // empty.
    EXPECT_EQ(m->errorMessage(), "");
    const auto& refused = m->pendingRejections();
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].failure.kind, Case::unsupportedFormat);
    EXPECT_EQ(refused[1].failure.kind, Case::wrongBrand);
    EXPECT_EQ(refused[2].failure.kind, Case::settingsMismatch);
    const auto rowsShown = m->pendingRejectionRows();
    EXPECT_EQ(rowsShown[0].toMap()["fileName"].toString(), "photo.png");
    EXPECT_TRUE(rowsShown[1].toMap()["reason"].toString().endsWith("but the recipe is for Fujifilm."));
    EXPECT_TRUE(rowsShown[2].toMap()["reason"].toString().startsWith("Film Simulation: recipe "));

    // An upload without refusals keeps the list until it is dismissed.
    upload(*m, {fileURL(fuji)});
    EXPECT_EQ(m->pendingRejections().size(), 3u);
    m->dismissRejections();
    EXPECT_TRUE(m->pendingRejections().empty());
    // The same file uploaded twice makes two photos. Other tests use this to get several photos
    // from one sample.
    EXPECT_EQ(m->photoFilenames().size(), 2);
}

TEST_F(EditorFixture, AStorageFailureShowsOnTheSheetAndSaveStaysAvailable) {
    const auto fuji = samplesDir() / kFuji;
    ZARID_REQUIRE_SAMPLE(fuji);
    auto m = readyEditor();
    name(*m, "Upload failure");
    matchPhoto(*m, fuji);
    ASSERT_FALSE(m->isSaveDisabled());

    // The delay keeps the upload running long enough to check the sheet in the meantime; after it
    // the server answers with an error.
    faultWith({{"method", "POST"}, {"path", "/storage/v1/object/recipe-photos"}, {"status", 500}, {"delay_ms", 300}, {"times", 1}});
    // Calls the model directly, since the upload() helper would wait until the work is over.
    m->uploadPhotos({fileURL(fuji)});
    EXPECT_TRUE(m->isUpdatingPhotos());
    EXPECT_FALSE(m->isSaveDisabled()) << "photo work does not hold Save back";
    spinUntil([&] { return !m->isUpdatingPhotos(); });
    EXPECT_TRUE(m->errorMessage().startsWith("Couldn't upload 1 photo: X-T50-FS-REALA_ACE.JPG: ")) << m->errorMessage().toStdString();
    EXPECT_TRUE(m->photoFilenames().isEmpty());
    EXPECT_FALSE(m->isSaveDisabled());
    EXPECT_FALSE(m->isClosed());
}

// Save while a photo is still on its way and while an order write waits:
// the recipe is saved and the sheet closes at once; the upload and the
// order go on and end on the saved recipe, nothing of either lost.
TEST_F(EditorFixture, SavingDuringPhotoWorkLosesNoPhotoAndNoOrder) {
    const auto fuji = samplesDir() / kFuji;
    ZARID_REQUIRE_SAMPLE(fuji);
    auto m = readyEditor();
    const Uuid id = *m->draftID();
    name(*m, "Saved mid-upload");
    // A recipe that is not public is saved as "personal". The checks after the late photo work
    // look for this value again.
    m->setPublic(false);
    matchPhoto(*m, fuji);
    upload(*m, {fileURL(fuji), fileURL(fuji)});
    ASSERT_EQ(m->photoFilenames().size(), 2);
    // The order before the move. Afterwards its second photo must come first.
    const QStringList first = m->photoFilenames();

    // A slow order write and a slow third upload, both running at Save.
    faultWith({{"path", "/rest/v1/rpc/set_recipe_photo_order"}, {"delay_ms", 600}, {"times", 1}});
    faultWith({{"method", "POST"}, {"path", "/storage/v1/object/recipe-photos"}, {"delay_ms", 600}, {"times", 1}});
    m->movePhoto(first[1], 0);
    m->uploadPhotos({fileURL(fuji)});
    // These three checks prove that both jobs are running and Save is allowed at that moment;
    // without them the test could pass with nothing in flight.
    ASSERT_TRUE(m->isUpdatingPhotos());
    ASSERT_TRUE(background->hasOrderWork(id));
    ASSERT_FALSE(m->isSaveDisabled());
    int saved = 0;
    QObject::connect(m.get(), &RecipeEditorModel::saved, [&] { ++saved; });
    saveAndWait(*m);
    EXPECT_EQ(saved, 1) << m->errorMessage().toStdString();
    EXPECT_TRUE(m->isClosed());
    EXPECT_EQ(column(id, "visibility"), "personal");

    // The upload and the order end on the saved recipe.
    spinUntil([&] { return !background->hasOrderWork(id) && sql("select count(*) from recipe_photos where recipe_id = '" +
                                                                 id.toLowerString() + "'") == "3"; });
    std::vector<RecipePhotoRow> stored = await(device.repo->fetchPhotoRows(id));
    ASSERT_EQ(stored.size(), 3u);
    // Sorted here by the stored position, so the test does not depend on the order in which rows
    // are returned.
    std::sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) { return a.displayOrder < b.displayOrder; });
    EXPECT_EQ(QString::fromStdString(stored[0].fileName), first[1]);
    EXPECT_EQ(QString::fromStdString(stored[1].fileName), first[0]);
    // Three files for three rows: the upload that finished after the save left both.
    EXPECT_EQ(await(device.repo->listPhotoFiles(id)).size(), 3u);
    // Photo work that ends after the save must not put back an earlier visibility or name.
    EXPECT_EQ(column(id, "visibility"), "personal");
    EXPECT_EQ(column(id, "name"), "Saved mid-upload");
}

TEST_F(EditorFixture, DeletingTheCoverPromotesTheNextPhoto) {
    const auto fuji = samplesDir() / kFuji;
    ZARID_REQUIRE_SAMPLE(fuji);
    auto m = readyEditor();
    matchPhoto(*m, fuji);
    upload(*m, {fileURL(fuji), fileURL(fuji)});
    ASSERT_EQ(m->photoFilenames().size(), 2);
    // Read before the deletion, because the photo moves to index 0 afterwards.
    const QString second = m->photoFilenames()[1];
    m->deletePhoto(m->photoFilenames()[0]);
    EXPECT_TRUE(m->isUpdatingPhotos());
    spinUntil([&] { return !m->isUpdatingPhotos(); });
    EXPECT_EQ(m->photoFilenames(), QStringList{second});
    EXPECT_TRUE(m->coverURL().toString().contains(second));
    // The stored file goes as well, not only the entry in the list.
    EXPECT_EQ(await(device.repo->listPhotoFiles(*m->draftID())).size(), 1u);
}

// Photo steps that ask for the session while it is being renewed (a machine
// back from sleep, a late refresh): they join the refresh in flight, and
// each step ends as it would have, with no photo row left behind.
TEST_F(EditorFixture, PhotoWorkDuringASessionRefreshEndsEveryStep) {
    const auto fuji = samplesDir() / kFuji;
    ZARID_REQUIRE_SAMPLE(fuji);
    auto m = readyEditor();
    const Uuid id = *m->draftID();
    matchPhoto(*m, fuji);
    upload(*m, {fileURL(fuji), fileURL(fuji), fileURL(fuji)});
    ASSERT_EQ(m->photoFilenames().size(), 3);
    const QStringList start = m->photoFilenames();

    device.t.offset = 3600; // the session is at its end: the next calls renew it
    clearRequests();
    // The second deletion starts without waiting for the first, so both need the session while it
    // is being renewed.
    m->deletePhoto(start[0]);
    m->deletePhoto(start[1]);
    spinUntil([&] { return !m->isUpdatingPhotos(); });
    EXPECT_GE(countRequests("/auth/v1/token"), 1);
    EXPECT_EQ(m->errorMessage().toStdString(), "");
    EXPECT_EQ(m->photoFilenames().join(',').toStdString(), start[2].toStdString());
    // Joins the names of all remaining rows. A row left behind would add a comma and another name,
    // and the comparison would fail.
    EXPECT_EQ(sql("select string_agg(file_name, ',') from recipe_photos where recipe_id = '" + id.toLowerString() + "'"),
              start[2].toStdString());
    EXPECT_EQ(logs.count("row delete failed"), 0);
    EXPECT_EQ(await(device.repo->listPhotoFiles(id)).size(), 1u);
}

TEST_F(EditorFixture, QuickReordersEndInTheOrderShown) {
    const auto fuji = samplesDir() / kFuji;
    ZARID_REQUIRE_SAMPLE(fuji);
    auto m = readyEditor();
    name(*m, "Reordered");
    matchPhoto(*m, fuji);
    upload(*m, {fileURL(fuji), fileURL(fuji), fileURL(fuji)});
    ASSERT_EQ(m->photoFilenames().size(), 3);
    const QStringList start = m->photoFilenames();

    // The first order is slow; the second waits for it, then is written.
    faultWith({{"path", "/rest/v1/rpc/set_recipe_photo_order"}, {"delay_ms", 500}, {"times", 1}});
    // Clears the log of requests, so the count below covers only the two order writes.
    clearRequests();
    m->movePhoto(start[2], 0);
    EXPECT_FALSE(m->isSaveDisabled()); // an order write does not hold Save back
    // With photos 0, 1, 2 the move gives 2, 0, 1. Dropping 0 on 1 then gives 2, 1, 0, which is the
    // order expected on screen and on the server.
    m->startDrag(start[0]);
    EXPECT_TRUE(m->dropOn(start[1]));
    const QStringList shown = m->photoFilenames();
    EXPECT_EQ(shown, (QStringList{start[2], start[1], start[0]}));
    spinUntil([&] { return !background->hasOrderWork(*m->draftID()); });
    // Two changes make two writes: the second is neither dropped nor sent twice.
    EXPECT_EQ(countRequests("/rest/v1/rpc/set_recipe_photo_order"), 2);
    std::vector<RecipePhotoRow> rowsNow = await(device.repo->fetchPhotoRows(*m->draftID()));
    std::sort(rowsNow.begin(), rowsNow.end(), [](const auto& a, const auto& b) { return a.displayOrder < b.displayOrder; });
    QStringList stored;
    for (const auto& r : rowsNow) stored << QString::fromStdString(r.fileName);
    EXPECT_EQ(stored, shown);
    EXPECT_FALSE(m->isSaveDisabled());
    EXPECT_EQ(m->errorMessage(), "");
}

TEST_F(EditorFixture, RefusedSavesKeepTheSheetOpenWithEveryField) {
    const Recipe other = publishedRecipe("Taken name");
    Device otherDevice;
    // The other recipes belong to a second account, so the refusals below are about clashes
    // between users.
    otherDevice.signIn(BackendTestServer::instance().signUp("Other"));
    await(otherDevice.repo->upsertCustomRecipe(other));

    auto m = readyEditor();
    // The name check says so first; the save refusal is the backend's.
    name(*m, QString::fromStdString(other.name));
    EXPECT_EQ(m->nameState(), "taken");
    EXPECT_TRUE(m->isSaveDisabled());

    // The same settings as a published recipe.
    name(*m, "A fresh name");
    m->editFields([&](RecipeEditorForm& f) { RecipeEditor::loadFujifilmFields(f.fujifilm, other.settings); });
    m->setRecipeDescription("kept");
    saveAndWait(*m);
    EXPECT_TRUE(m->errorMessage().startsWith("Save failed: ")) << m->errorMessage().toStdString();
    EXPECT_FALSE(m->isClosed());
    EXPECT_EQ(m->recipeDescription(), "kept");
    EXPECT_EQ(m->name(), "A fresh name");
    // Kept to show that the next refusal, for the name, has a text of its own.
    const QString duplicate = m->errorMessage();

    // A name taken between the check and the save.
    uniqueSettings(*m);
    name(*m, "Raced name");
    // Published after the name check has answered, so only the save itself can discover the clash.
    Recipe racer = publishedRecipe("x");
    racer.name = "Raced name";
    await(otherDevice.repo->upsertCustomRecipe(racer));
    saveAndWait(*m);
    EXPECT_TRUE(m->errorMessage().startsWith("Save failed: "));
    EXPECT_NE(m->errorMessage(), duplicate);
    EXPECT_FALSE(m->isClosed());

    // The rate limit, lowered to what the draft already used.
    sql("update app_private.rate_limits set max_count = 1 where action = 'recipes'");
    name(*m, "Rate limited");
    saveAndWait(*m);
    EXPECT_TRUE(m->errorMessage().startsWith("Save failed: ")) << m->errorMessage().toStdString();
    EXPECT_FALSE(m->isClosed());
    // None of the refused saves has published the row; it is still the draft.
    EXPECT_EQ(column(*m->draftID(), "visibility"), "draft");
    EXPECT_FALSE(m->isSaveDisabled()); // can be tried again
}

TEST_F(EditorFixture, EditingKeepsItsOwnNameAndSavesOnce) {
    Recipe own = publishedRecipe("My own");
    await(device.repo->upsertCustomRecipe(own));
    // Set after the upload, so only the recipe handed to the editor has this author. The saved
    // recipe must still show it.
    own.author = "Editor";
    auto m = editor(Kind::edit, own);
    spinUntil([&] { return !m->isBootstrapping(); });
    EXPECT_EQ(m->title(), "Edit Recipe");
    EXPECT_FALSE(m->canChooseBrand());
    // Its own name is free for itself: the check leaves the recipe out.
    name(*m, QString::fromStdString(own.name) + " ");
    // The name was typed with a space at its end and still counts as the recipe's own.
    EXPECT_EQ(m->nameState(), "available");

    // A double click and Return: one save.
    clearRequests();
    // All three calls come before the event loop runs again, so the later ones meet a save that
    // has already started.
    m->save();
    m->save();
    m->save();
    spinUntil([&] { return m->isClosed(); });
    // Gives a second request time to show up before they are counted.
    spinFor(200);
    EXPECT_EQ(countRequests("/rest/v1/rpc/upsert_custom_recipe"), 1);
    EXPECT_EQ(m->savedRecipe()->author, "Editor");
    // Cancel after closing does nothing; an edited recipe is never discarded.
    m->cancel();
    EXPECT_EQ(countRequests("/functions/v1/recipe-cleanup"), 0);
}

TEST_F(EditorFixture, CancelIsInertWhileSaving) {
    auto m = readyEditor();
    uniqueSettings(*m);
    name(*m, "Saving slowly");
    // Slows the save, so that the cancel arrives while it is running.
    faultWith({{"path", "/rest/v1/rpc/upsert_custom_recipe"}, {"delay_ms", 400}, {"times", 1}});
    clearRequests();
    m->save();
    ASSERT_TRUE(m->isSaving());
    m->cancel();
    // The cancel is ignored, not kept for later: the sheet closes only when the save is done.
    EXPECT_FALSE(m->isClosed());
    spinUntil([&] { return m->isClosed(); });
    // A clean-up here would delete the very recipe that is being published.
    EXPECT_EQ(countRequests("/functions/v1/recipe-cleanup"), 0);
    EXPECT_EQ(column(*m->draftID(), "visibility"), "published");
}

TEST_F(EditorFixture, NameCheckFailureGivesIdle) {
    auto m = readyEditor();
    faultWith({{"path", "/rest/v1/rpc/check_recipe_name_available"}, {"status", 500}, {"times", 1}});
    name(*m, "Unchecked");
    // A check that failed says nothing about the name, so it is neither available nor taken. Save
    // stays possible, as the backend refuses a taken name itself.
    EXPECT_EQ(m->nameState(), "idle");
    EXPECT_FALSE(m->isSaveDisabled());
}

} // namespace

namespace {

// Finds a row by its field key. Without a match the map is empty, and its entries read as empty
// text or false.
QVariantMap settingRow(const RecipeEditorModel& m, const QString& field) {
    for (const auto& v : m.settingRows())
        if (v.toMap()["field"] == field) return v.toMap();
    return {};
}

TEST_F(EditorFixture, RowsStepWithinTheirRangesAndFollowTheBrand) {
    auto m = readyEditor();
    auto nr = settingRow(*m, "noiseReduction");
    // The default of noise reduction is also its lowest value, so the row offers no step down.
    EXPECT_EQ(nr["text"].toString(), "-4");
    EXPECT_FALSE(nr["canDecrease"].toBool());
    m->stepField("noiseReduction", -1); // at its bound: nothing
    EXPECT_EQ(m->form().fujifilm.noiseReduction, -4);
    m->stepField("noiseReduction", +1);
    // The rows are fetched again after every step, because the earlier map is a copy that does not
    // follow the form.
    EXPECT_EQ(settingRow(*m, "noiseReduction")["text"].toString(), "-3");
    m->stepField("highlight", +1);
    // Highlight moves by halves and noise reduction by whole numbers.
    EXPECT_EQ(settingRow(*m, "highlight")["text"].toString(), "+0.5");
    m->chooseOption("filmSimulation", "Velvia");
    EXPECT_EQ(m->form().fujifilm.filmSimulation, "Velvia");
    EXPECT_EQ(m->compatibilityText(), "Requires X-Trans IV or newer"); // a half-step highlight

    m->requestBrand(CameraBrand::ricoh);
    // The form was changed above, so the switch asks and has to be confirmed.
    m->confirmBrandSwitch();
    spinUntil([&] { return !m->isBootstrapping(); });
    EXPECT_EQ(settingRow(*m, "saturation")["control"].toString(), "optional");
    EXPECT_FALSE(settingRow(*m, "saturation")["present"].toBool());
    // An optional setting has no value until it is turned on. It then starts at 0, and one step up
    // gives 1.
    m->setOptionalValue("saturation", true);
    m->stepField("saturation", +1);
    EXPECT_EQ(m->form().ricoh.saturation, 1);
    m->chooseOption("ricohWhiteBalance", "Kelvin");
    // Choosing Kelvin sets a start value of 5500. One step is 10, so a step down gives 5490.
    EXPECT_EQ(settingRow(*m, "whiteBalanceKelvin")["text"].toString(), "5500K");
    m->stepField("whiteBalanceKelvin", -1);
    EXPECT_EQ(m->form().ricoh.whiteBalanceKelvin, 5490);
    EXPECT_EQ(m->compatibilityText(), "Requires GR III or newer");
}

} // namespace

namespace {

TEST_F(EditorFixture, ARecipeFromAPhotoTakesItsSettingsAndAttachesIt) {
    const auto fuji = samplesDir() / kFuji;
    ZARID_REQUIRE_SAMPLE(fuji);
    const auto metadata = ImageMetadata::read(fuji);
    ASSERT_TRUE(metadata);
    const auto prefill = RecipePrefill::make(*metadata, fuji);
    ASSERT_TRUE(prefill);
    // The remembered brand is deliberately the wrong one: the photo's brand must win and then be
    // remembered in its place.
    settings->setValue(RecipeEditorModel::kLastBrandKey, "ricoh");
    auto m = editor(Kind::fromPhoto, std::nullopt, prefill);
    // The photo decides the brand, so it is fixed even before the draft exists.
    EXPECT_FALSE(m->canChooseBrand());
    spinUntil([&] { return !m->isBootstrapping(); });
    EXPECT_EQ(m->selectedBrandText(), "fujifilm");
    EXPECT_EQ(settings->value(RecipeEditorModel::kLastBrandKey).toString(), "fujifilm");
    EXPECT_EQ(m->form().fujifilm.filmSimulation, metadata->fujifilm->filmSimulation.value_or(""));
    // The photo goes through the same check as picked ones, and matches.
    spinUntil([&] { return m->photoFilenames().size() == 1 && !m->isUpdatingPhotos(); });
    EXPECT_EQ(m->photoFilenames().size(), 1);
    EXPECT_TRUE(m->pendingRejections().empty());
    EXPECT_EQ(m->title(), "New Recipe");

    // Cancel discards the draft with its photo.
    const Uuid id = *m->draftID();
    m->cancel();
    spinUntil([&] { return rows() == 0; });
    // The row is gone by its id as well, not only from the account's count.
    EXPECT_EQ(column(id, "id"), "");
}

} // namespace
