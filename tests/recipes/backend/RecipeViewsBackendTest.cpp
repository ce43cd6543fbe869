// The recipe views' models and photo item against the real backend: covers
// from resized-image addresses, one download for two images of an address,
// a reorder reaching card, tray and detail through the store's version, and
// favourites and deletion reaching the backend.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/views/RecipeBrowserState.hpp"
#include "recipes/views/RecipeCoverLoader.hpp"
#include "recipes/views/RecipeDetailModel.hpp"
#include "recipes/views/RecipePhotoImage.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "StoreBackendSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// Fills a 300 x 450 image with one colour and encodes it in memory. The 2:3 shape matches the 640
// x 960 and 128 x 192 sizes the tests ask for. JPEG is lossy, so a reader of the decoded pixels
// must allow for a small shift in colour.
QByteArray jpegOf(QColor colour) {
    QImage image(300, 450, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

struct ViewsFixture : ::testing::Test {
    // Members are initialised in this order, so the account is signed up before SetUp signs the
    // device in with it. They are destroyed in reverse, the store first and the cache after it.
    Session account = BackendTestServer::instance().signUp("Views");
    Device device;
    Recipe recipe = publishedRecipe("Shown in views");
    QTemporaryDir dir;
    std::unique_ptr<RecipePhotoCache> cache;
    std::unique_ptr<StoreOnDisk> s;

    void SetUp() override {
        // The server instance is shared by the tests of the process, so faults set by another test
        // could still be in force here.
        clearFaults();
        device.signIn(account);
        await(device.repo->upsertCustomRecipe(recipe));
        for (const auto& [name, colour, order] :
             {std::tuple{"first.jpg", QColor("#C00000"), 0}, std::tuple{"second.jpg", QColor("#00A000"), 1}}) {
            // File and row are stored separately: the upload supplies the bytes, the row the
            // position. first.jpg gets order 0 and is therefore the cover.
            await(device.repo->uploadPhoto(recipe.id, name, jpegOf(colour)));
            await(device.repo->insertPhotoRow(recipe.id, name, order, {}));
        }
        RecipePhotoCache::Options options;
        options.baseURL = QString::fromStdString(BackendTestServer::instance().baseUrl());
        options.cacheDir = dir.path().toStdString();
        options.followMemoryPressure = false;
        options.trimAtStart = false;
        cache = std::make_unique<RecipePhotoCache>(options);
        // Hands out a bare pointer while the fixture keeps ownership. TearDown sets it back to
        // null before the members, and with them the cache, are destroyed.
        setViewPhotoCache(cache.get());
        // Made after the recipe and its photo rows are on the server, so that this first load
        // already finds them.
        s = std::make_unique<StoreOnDisk>(device);
        await(s->store->load());
    }
    void TearDown() override { setViewPhotoCache(nullptr); }
    RecipeStore& store() { return *s->store; }
};

} // namespace

TEST_F(ViewsFixture, CoversComeFromResizedAddressesAndTwoImagesDownloadOnce) {
    RecipeCoverLoader card(&store());
    card.setRecipe(RecipeValue(recipe));
    spinUntil([&] { return !card.url().isEmpty(); });
    const QString url = card.url().toString();
    EXPECT_TRUE(url.contains("/storage/v1/render/image/public/recipe-photos/" + QString::fromStdString(recipe.id.toLowerString()) + "/first.jpg"));
    // No pixel size was set on the card, so 640 x 960 is the loader's own default; the tray in the
    // next test sets another.
    EXPECT_TRUE(url.contains("width=640&height=960"));
    EXPECT_TRUE(url.contains("resize=cover"));

    QQuickWindow window;
    window.resize(200, 200);
    // Forgets the requests made so far, so the count below covers just the two items' downloads.
    clearRequests();
    auto* a = new RecipePhotoImage(window.contentItem());
    auto* b = new RecipePhotoImage(window.contentItem());
    for (auto* item : {a, b}) {
        item->setPixelWidth(640);
        item->setPixelHeight(960);
        item->setSize({100, 150});
        item->setUrl(card.url());
    }
    spinUntil([&] { return a->hasImage() && b->hasImage(); });
    ASSERT_TRUE(a->hasImage() && b->hasImage());
    EXPECT_EQ(countRequests("/storage/v1/render/image/public/recipe-photos/"), 1);
    // The cover was filled with #C00000, whose red is 192; the limit of 150 leaves room for JPEG
    // loss. second.jpg has a red of 0 and would fail.
    EXPECT_EQ(a->image().pixelColor(10, 10).red() > 150, true);

    // A failed download keeps the placeholder.
    auto* missing = new RecipePhotoImage(window.contentItem());
    missing->setPixelWidth(128);
    missing->setPixelHeight(192);
    missing->setUrl(recipePhotoURL(RecipePhoto::stored(recipe.id.toLowerString(), "gone.jpg"), 128, 192, false));
    // hasImage() is also false before a load has been tried, so the wait goes by the load
    // generation instead.
    spinUntil([&] { return missing->loadGeneration() == 1; });
    EXPECT_FALSE(missing->hasImage());
}

TEST_F(ViewsFixture, AReorderReachesCardTrayAndDetailThroughTheVersion) {
    RecipeCoverLoader card(&store());
    RecipeCoverLoader tray(&store());
    tray.setPixelWidth(128);
    tray.setPixelHeight(192);
    RecipeDetailModel detail;
    for (auto* loader : {&card, &tray}) loader->setRecipe(RecipeValue(recipe));
    detail.setStore(&store());
    detail.setRecipe(RecipeValue(recipe));
    spinUntil([&] { return !card.url().isEmpty() && !tray.url().isEmpty() && detail.loaded(); });
    ASSERT_TRUE(card.url().toString().contains("first.jpg"));
    ASSERT_TRUE(detail.largeURL().toString().contains("first.jpg"));
    // Moves the selection from entry 0 to entry 1, so the test can tell a kept position from one
    // that was reset.
    detail.step(+1);

    // The editor reorders on the server, then drops the cached list.
    await(device.repo->setPhotoOrder(recipe.id, {"second.jpg", "first.jpg"}));
    // Must follow the awaited reorder: a list fetched again before the server had the new order
    // would bring first.jpg back as the cover. The reorder went through the repository, so the
    // store has not heard of it.
    store().invalidatePhotos(recipe.id);
    spinUntil([&] {
        return card.url().toString().contains("second.jpg") && tray.url().toString().contains("second.jpg") &&
               detail.photoEntries().value(0).toMap()["largeURL"].toUrl().toString().contains("second.jpg");
    });
    EXPECT_TRUE(card.url().toString().contains("second.jpg"));
    EXPECT_TRUE(tray.url().toString().contains("width=128&height=192"));
    EXPECT_TRUE(tray.url().toString().contains("second.jpg"));
    EXPECT_EQ(detail.selected(), 1); // the same recipe keeps its selection
    // After the swap entry 0 is second.jpg and entry 1 is first.jpg. The selection holds a
    // position, not a file, so the large picture changes with it.
    EXPECT_TRUE(detail.largeURL().toString().contains("first.jpg"));
}

TEST_F(ViewsFixture, FavouritesAndDeletionReachTheBackend) {
    // Declared before the browser, which is given pointers to both, so they are destroyed after
    // it.
    FixedProfileSource profiles;
    RecipesModeState mode;
    RecipeBrowserState browser;
    browser.setStore(&store());
    browser.setProfileSource(&profiles);
    browser.setModeState(&mode);
    const QString id = QString::fromStdString(recipe.id.toString());
    ASSERT_GE(browser.recipes()->indexOf(id), 0);

    // The card's heart.
    browser.toggleFavourite(id);
    // The toggle returns before the backend has answered, so the server's own list is polled.
    spinUntil([&] { return await(device.repo->fetchFavoriteIDs()).contains(recipe.id); });
    EXPECT_TRUE(await(device.repo->fetchFavoriteIDs()).contains(recipe.id));
    // The detail's heart goes through the store as well.
    store().toggleFavourite(id);
    spinUntil([&] { return !await(device.repo->fetchFavoriteIDs()).contains(recipe.id); });
    EXPECT_FALSE(await(device.repo->fetchFavoriteIDs()).contains(recipe.id));

    // Delete asks; Escape (cancel) keeps; the click deletes on the backend.
    browser.askDelete(id);
    ASSERT_TRUE(browser.hasRecipeToDelete());
    browser.cancelDelete();
    // A deletion that must not happen gives nothing to wait for; 200 ms of event handling lets one
    // sent by mistake get under way before the list is read.
    spinFor(200);
    EXPECT_TRUE(holds(await(device.repo->fetchMyRecipes()), recipe.id));
    browser.askDelete(id);
    browser.confirmDelete();
    // The row leaves the browser's list at once, without waiting for the backend's answer, which
    // the next wait covers.
    EXPECT_EQ(browser.recipes()->indexOf(id), -1);
    spinUntil([&] { return !holds(await(device.repo->fetchMyRecipes()), recipe.id); });
    EXPECT_FALSE(holds(await(device.repo->fetchMyRecipes()), recipe.id));
}
