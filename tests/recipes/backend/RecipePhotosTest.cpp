// Recipe photo lists, uploads and deletions of the store, and the photo
// service, against the real backend and its storage.
#include <gtest/gtest.h>

#include <QImage>

#include <mutex>

#include "backend/services/RecipePhotoEncoder.hpp"
#include "core/Log.hpp"
#include "metadata/ImageMetadata.hpp"
#include "recipes/services/RecipePhotoService.hpp"
#include "StoreBackendSupport.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

using Case = RecipePhotoValidator::Failure::Case;

// Has the test server answer one request of this method and path with the given status. The fault
// waits on the shared server until a matching request uses it up, so it has to be set right before
// the call it is meant for.
void fault(const std::string& method, const std::string& path, int status) {
    BackendTestServer::instance().postJson("/__test/faults",
                                           {{"method", method}, {"path", path}, {"status", status}, {"times", 1}});
}

// The recipe as the validator sees it: the photo's own in-camera settings.
Recipe matchingRecipe(const Recipe& stored, const FujifilmSettings& p) {
    // A setting the photo does not carry becomes "--", so the recipe always has a text to compare.
    auto v = [](const std::optional<std::string>& s) { return s.value_or("--"); };
    Recipe r = stored;
    // The settings are filled by position, so the order here has to follow the struct's fields.
    // The white balance shift is the fixed text "R0 B0" and does not come from the photo.
    r.settings = {v(p.filmSimulation), v(p.grainEffect), v(p.colorChromeEffect), v(p.colorChromeFXBlue),
                  v(p.whiteBalance), "R0 B0", v(p.dynamicRange), v(p.highlightTone), v(p.shadowTone), v(p.color),
                  v(p.sharpness), v(p.noiseReduction), v(p.clarity)};
    // The copy keeps the stored recipe's id, so uploads made with it land on the recipe the
    // backend already holds.
    return r;
}

// Sorted here, so the expectations do not depend on the order in which the rows arrive.
std::vector<std::int64_t> positions(Device& device, const Uuid& id) {
    std::vector<std::int64_t> out;
    for (const auto& row : await(device.repo->fetchPhotoRows(id))) out.push_back(row.displayOrder);
    std::sort(out.begin(), out.end());
    return out;
}

// The same URL goes into uploadPhotos and, as text, into the comparison with the url of a refusal
// or failure.
QUrl photoFileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Members are destroyed in reverse order, so the store in `s` goes before the device whose
// repository it uses. GoogleTest builds a new fixture for each test, which gives each one its own
// account and recipe.
struct PhotoFixture : ::testing::Test {
    Session account = BackendTestServer::instance().signUp("Photographer");
    Device device;
    std::unique_ptr<StoreOnDisk> s;
    Recipe recipe = publishedRecipe("With photos");
    LogCapture logs;

    void SetUp() override {
        // The server instance is shared between tests, so a fault left unused by an earlier one
        // would hit this test's requests.
        BackendTestServer::instance().request("DELETE", "/__test/faults");
        device.signIn(account);
        // Saved before the store loads, so that load() finds it among the own recipes; the tests
        // read it there with customRecipes().front().
        await(device.repo->upsertCustomRecipe(recipe));
        s = std::make_unique<StoreOnDisk>(device);
        await(s->store->load());
    }
    RecipeStore& store() { return *s->store; }
};

} // namespace

// Three files go in and one comes out: the PNG is refused for its format, the Canon photo for its
// brand, and the Fujifilm photo is stored.
TEST_F(PhotoFixture, UploadsRealSamplesSendingOnlyTheEncodedImage) {
    const auto fuji = samplesDir() / "fujifilm/X-T50-FS-REALA_ACE.JPG";
    const auto canon = samplesDir() / "other/mei_Canon_PowerShot_G11.jpg";
    ZARID_REQUIRE_SAMPLE(fuji);
    ZARID_REQUIRE_SAMPLE(canon);
    QTemporaryDir dir;
    const std::filesystem::path png = dir.path().toStdString() + "/photo.png";
    // A real, decodable image, so the refusal is about the format and not about a broken file.
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(png.string()));
    const auto metadata = ImageMetadata::read(fuji);
    // Has to stop the test here, because the next line dereferences both optionals.
    ASSERT_TRUE(metadata && metadata->fujifilm);
    // Built from the photo's own settings, so the validator finds nothing that differs between
    // photo and recipe.
    const Recipe validating = matchingRecipe(recipe, *metadata->fujifilm);

    const auto result = await(store().uploadPhotos({photoFileURL(png), photoFileURL(canon), photoFileURL(fuji)}, validating));
    ASSERT_EQ(result.storedNames.size(), 1u);
    // Refusals keep the order of the input: the PNG at index 0, the Canon photo at index 1.
    ASSERT_EQ(result.refusals.size(), 2u);
    EXPECT_EQ(result.refusals[0].url, photoFileURL(png).toString().toStdString());
    EXPECT_EQ(result.refusals[0].failure.kind, Case::unsupportedFormat);
    EXPECT_EQ(result.refusals[1].url, photoFileURL(canon).toString().toStdString());
    EXPECT_EQ(result.refusals[1].failure.kind, Case::wrongBrand);
    EXPECT_TRUE(result.failures.empty());
    ASSERT_TRUE(holds(store().customRecipes(), recipe.id));
    // The account owns a single recipe, so front() is the one uploaded to.
    EXPECT_EQ(store().customRecipes().front().photoCount, 1);
    EXPECT_EQ(positions(device, recipe.id), std::vector<std::int64_t>{0}); // the first photo: position 0

    // What storage holds is the encoder's output: no EXIF, GPS or maker note.
    const std::string path = recipe.id.toLowerString() + "/" + result.storedNames[0];
    const auto stored = BackendTestServer::instance().get("/storage/v1/object/public/recipe-photos/" + path);
    ASSERT_EQ(stored.status, 200);
    // Compares byte for byte with a second encoding of the sample, so the encoder has to give the
    // same output for the same input.
    EXPECT_EQ(stored.body, RecipePhotoEncoder::encodeFile(fuji));
    // A plain search for the marker text in the bytes; the sample's maker note would carry the
    // second one.
    EXPECT_FALSE(stored.body.contains("Exif"));
    EXPECT_FALSE(stored.body.contains("FUJIFILM"));

    // The listing carries the photo's camera texts.
    const auto listed = await(store().photos(recipe));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, path);
    // The stored file has lost its metadata, so these texts can only have travelled with the
    // photo's row.
    EXPECT_EQ(listed[0].gear.cameraMake, metadata->cameraMake);
    EXPECT_EQ(listed[0].gear.iso, metadata->iso);

    // Rows at 0, 1 and 5: the next photo goes to 6.
    await(device.repo->insertPhotoRow(recipe.id, "one.jpg", 1, {}));
    // Written through the repository and not the store: rows without files, with a gap between 1
    // and 5.
    await(device.repo->insertPhotoRow(recipe.id, "five.jpg", 5, {}));
    const auto again = await(store().uploadPhotos({photoFileURL(fuji)}, validating));
    EXPECT_EQ(again.storedNames.size(), 1u);
    // The new position is the highest one plus one, 5 + 1 = 6. The number of rows, 3, would have
    // collided with later gaps being filled.
    EXPECT_EQ(positions(device, recipe.id), (std::vector<std::int64_t>{0, 1, 5, 6}));
    // The store counts its own two uploads, 1 + 1; the two rows written past it do not show up
    // here.
    EXPECT_EQ(store().customRecipes().front().photoCount, 2);
}

TEST_F(PhotoFixture, ARefusedRowInsertOrUnreadableRowsFailThePhotoAndLeaveNoFile) {
    const auto fuji = samplesDir() / "fujifilm/X-T50-FS-REALA_ACE.JPG";
    ZARID_REQUIRE_SAMPLE(fuji);
    const auto metadata = ImageMetadata::read(fuji);
    ASSERT_TRUE(metadata && metadata->fujifilm);
    const Recipe validating = matchingRecipe(recipe, *metadata->fujifilm);
    // Declared before the store, because the callback below keeps a reference to it for as long as
    // that store lives.
    std::vector<RecipePhoto> forgotten;
    RecipeStore::Options options;
    options.folder = s->dir.path().toStdString();
    options.forgetCachedPhoto = [&](const RecipePhoto& p) { forgotten.push_back(p); };
    // A second store on the same repository and folder, needed because the fixture's store was
    // built without the callback.
    RecipeStore withCache(device.repo, options);
    // Without this load the own recipes would be empty and front() below invalid.
    await(withCache.load());

    // The row insert is refused (as the rate limit would): the photo fails,
    // one line is logged and the uploaded file is taken away again.
    fault("POST", "/rest/v1/recipe_photos", 400);
    const auto refused = await(withCache.uploadPhotos({photoFileURL(fuji)}, validating));
    EXPECT_TRUE(refused.storedNames.empty());
    // A failure and not a refusal: the validator accepted the photo and the backend turned it
    // down.
    ASSERT_EQ(refused.failures.size(), 1u);
    EXPECT_EQ(refused.failures[0].url, photoFileURL(fuji).toString().toStdString());
    // Matched up to the slash, since the generated file name is not known here: storedNames is
    // empty.
    EXPECT_EQ(logs.count("recipe_photos row insert failed for " + recipe.id.toString() + "/"), 1);
    // The removal may still be running when the upload's future finishes, hence the wait. The
    // expectation after it decides, because the wait can also end by timing out.
    spinUntil([&] { return await(device.repo->listPhotoFiles(recipe.id)).empty(); });
    EXPECT_TRUE(await(device.repo->listPhotoFiles(recipe.id)).empty());
    EXPECT_EQ(withCache.customRecipes().front().photoCount, 0);
    ASSERT_EQ(forgotten.size(), 1u); // the photo cache forgets the address all the same
    // rfind with start 0 can match at the beginning only, so this checks that the path starts with
    // the recipe's folder.
    EXPECT_EQ(forgotten[0].path.rfind(recipe.id.toLowerString() + "/", 0), 0u);

    // The rows cannot be read: the photo fails before anything is uploaded.
    fault("GET", "/rest/v1/recipe_photos", 500);
    // Drops the upload of the first half from the log, which would otherwise be counted below.
    clearRequests();
    // The rows are needed to work out the next position, so they are read before the file is sent.
    const auto unreadable = await(withCache.uploadPhotos({photoFileURL(fuji)}, validating));
    EXPECT_TRUE(unreadable.storedNames.empty());
    EXPECT_EQ(unreadable.failures.size(), 1u);
    EXPECT_EQ(countRequests("/storage/v1/object/recipe-photos"), 0);
}

// Counts the requests for rows to tell a shared fetch, a cached list and a fresh fetch apart.
TEST_F(PhotoFixture, PhotoListsAreSharedCachedAndInvalidated) {
    // The repository does not run the validator, so a Canon sample will do as a file here.
    await(device.repo->uploadPhoto(recipe.id, "a.jpg", RecipePhotoEncoder::encodeFile(samplesDir() / "other/mei_Canon_PowerShot_G11.jpg")));
    await(device.repo->insertPhotoRow(recipe.id, "a.jpg", 0, {}));
    clearRequests();
    auto first = store().photos(recipe);
    auto second = store().photos(recipe); // shares the running fetch
    EXPECT_EQ(await(first), await(second));
    EXPECT_EQ(await(first).size(), 1u);
    EXPECT_EQ(countRequests("/rest/v1/recipe_photos"), 1);
    EXPECT_TRUE(store().hasCachedPhotos(recipe.id));
    await(store().photos(recipe)); // from the cache
    EXPECT_EQ(countRequests("/rest/v1/recipe_photos"), 1);

    // Invalidated while a slow fetch runs: its callers get its answer, nothing is kept.
    store().invalidatePhotos(recipe.id);
    BackendTestServer::instance().postJson(
        "/__test/faults", {{"method", "GET"}, {"path", "/rest/v1/recipe_photos"}, {"delay_ms", 400}, {"times", 1}});
    // Read after the first invalidation, so the difference below comes from the second one alone.
    const auto version = store().photoListVersion();
    // The delay of 400 ms keeps this fetch running while the next line invalidates the list.
    auto slow = store().photos(recipe);
    store().invalidatePhotos(recipe.id);
    EXPECT_EQ(store().photoListVersion(), version + 1);
    EXPECT_EQ(await(slow).size(), 1u);
    // The answer was asked for before the invalidation and may be out of date, so it must not
    // enter the cache.
    EXPECT_FALSE(store().hasCachedPhotos(recipe.id));

    // A recipe without photos is asked again every time.
    const Recipe empty = publishedRecipe("No photos");
    await(device.repo->upsertCustomRecipe(empty));
    clearRequests();
    EXPECT_TRUE(await(store().photos(empty)).empty());
    EXPECT_TRUE(await(store().photos(empty)).empty());
    // Two calls, two requests: an empty list is not cached, so a photo added later is found.
    EXPECT_EQ(countRequests("/rest/v1/recipe_photos"), 2);
}

TEST_F(PhotoFixture, UnlinkedFilesAndDeletion) {
    const QByteArray jpeg = RecipePhotoEncoder::encodeFile(samplesDir() / "other/mei_Canon_PowerShot_G11.jpg");
    // Positions run against the alphabet, b at 0 and a at 1, so the result shows which of the two
    // orders is used.
    await(device.repo->insertPhotoRow(recipe.id, "b.jpg", 0, {}));
    await(device.repo->insertPhotoRow(recipe.id, "a.jpg", 1, {}));
    // "A.JPG" differs from the row "a.jpg" in case alone, and b.jpg gets no file at all.
    for (const char* name : {"A.JPG", "z.jpg", "c.jpg"}) await(device.repo->uploadPhoto(recipe.id, name, jpeg));
    // Rows come first by position, b then a, even without a file. Files without a row follow by
    // name, c then z. "A.JPG" is missing because it counts as the file of row a.jpg.
    EXPECT_EQ(await(store().unlinkedPhotoFiles(recipe.id)), (std::vector<std::string>{"b.jpg", "a.jpg", "c.jpg", "z.jpg"}));

    // The row delete fails, the file removal succeeds: one line, no error.
    fault("DELETE", "/rest/v1/recipe_photos", 500);
    // The await would rethrow an error, so reaching the next line shows that the failed row delete
    // stayed internal.
    await(store().deletePhoto(recipe.id, "z.jpg"));
    EXPECT_EQ(logs.count("recipe_photos row delete failed for " + recipe.id.toString() + "/z.jpg"), 1);
    EXPECT_EQ(await(store().unlinkedPhotoFiles(recipe.id)), (std::vector<std::string>{"b.jpg", "a.jpg", "c.jpg"}));
}

TEST_F(PhotoFixture, PhotoServiceListsRowsThenRowlessPhotosAndSurvivesFailures) {
    const QByteArray jpeg = RecipePhotoEncoder::encodeFile(samplesDir() / "other/mei_Canon_PowerShot_G11.jpg");
    for (int i = 0; i < 3; ++i)
        await(device.repo->insertPhotoRow(recipe.id, "row" + std::to_string(i) + ".jpg", i, {}));
    // All files hold the same JPEG bytes, so the name alone decides what counts as a photo and
    // what belongs to a row.
    for (const char* name : {"row0.jpg", "ROW1.jpg", "row2.jpg", "b.png", "A.JPG", "placeholder.txt"})
        await(device.repo->uploadPhoto(recipe.id, name, jpeg));
    const std::string folder = recipe.id.toLowerString() + "/";
    // Cuts off the recipe's folder: "<id>/row0.jpg" becomes "row0.jpg".
    auto paths = [](const std::vector<RecipePhoto>& photos) {
        std::vector<std::string> out;
        for (const auto& p : photos) out.push_back(p.path.substr(p.path.find('/') + 1));
        return out;
    };
    SupabaseRecipePhotoService service(device.repo);
    // ROW1.jpg is matched to its row ignoring case and listed once, in the row's spelling. A.JPG
    // and b.png have no row and follow by name; the text file is left out.
    EXPECT_EQ(paths(await(service.listPhotos(recipe.id))),
              (std::vector<std::string>{"row0.jpg", "row1.jpg", "row2.jpg", "A.JPG", "b.png"}));

    // Rows unreadable: the folder's photos in name order, without camera texts, one line.
    fault("GET", "/rest/v1/recipe_photos", 500);
    const auto folderOnly = await(service.listPhotos(recipe.id));
    // Capitals sort before small letters, so A and R come before b and r. Without rows, ROW1.jpg
    // appears in the file's own spelling.
    EXPECT_EQ(paths(folderOnly), (std::vector<std::string>{"A.JPG", "ROW1.jpg", "b.png", "row0.jpg", "row2.jpg"}));
    EXPECT_EQ(folderOnly[0].gear, RecipePhotoGear::empty());
    EXPECT_EQ(logs.count("listRecipePhotoRows failed for " + recipe.id.toString()), 1);

    // Nobody signed in: the folder cannot be listed, the rows still are.
    Device signedOut;
    SupabaseRecipePhotoService anonymous(signedOut.repo);
    // A.JPG and b.png are known from the folder alone, so they are missing here.
    EXPECT_EQ(paths(await(anonymous.listPhotos(recipe.id))), (std::vector<std::string>{"row0.jpg", "row1.jpg", "row2.jpg"}));
    EXPECT_EQ(logs.count("listRecipePhotos failed for " + recipe.id.toString()), 1);

    // Both failing: nothing, two more lines.
    fault("GET", "/rest/v1/recipe_photos", 500);
    // Storage lists a folder with a POST, so a fault on GET would not match.
    fault("POST", "/storage/v1/object/list", 500);
    EXPECT_TRUE(await(service.listPhotos(recipe.id)).empty());
    // The log is collected over the whole test: one line from the earlier failure and one from
    // this call. The same holds for the folder's lines.
    EXPECT_EQ(logs.count("listRecipePhotoRows failed for "), 2);
    EXPECT_EQ(logs.count("listRecipePhotos failed for "), 2);
}
