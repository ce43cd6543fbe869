// The recipe photo cache against the backend's storage: shared downloads,
// forgetting during a download, answers that are not whole images, the
// download permits and addresses it must not fetch.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/services/RecipePhotoPrefetch.hpp"
#include "StoreBackendSupport.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// Encodes a one-colour image in memory; the QBuffer writes straight into the returned byte array.
// Only the dimensions matter to the tests, which work out the expected scaled sizes from them.
QByteArray jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(120, 80, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A small JPEG whose frame header claims width × height pixels.
QByteArray claimingSize(int width, int height) {
    QByteArray bytes = jpeg(16, 16);
    // FF C0 is the marker of a baseline JPEG frame header. After the two marker bytes come a
    // two-byte length and one byte of precision, so the height starts at offset 5 and the width at
    // offset 7, both high byte first: a width of 12000 is 0x2EE0 and is written as 2E, E0.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) return {};
    bytes[sof + 5] = static_cast<char>(height >> 8);
    bytes[sof + 6] = static_cast<char>(height & 0xFF);
    bytes[sof + 7] = static_cast<char>(width >> 8);
    bytes[sof + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

// Gives each test its own account, device, recipe and cache directory against the shared test
// server. Members are destroyed in reverse order, so the cache goes before the temporary directory
// it stores files in; keep it declared after dir.
struct CacheFixture : ::testing::Test {
    Session account = BackendTestServer::instance().signUp("Cache");
    Device device;
    Recipe recipe = publishedRecipe("Cached photos");
    QTemporaryDir dir;
    std::unique_ptr<RecipePhotoCache> cache;
    LogCapture logs;

    void SetUp() override {
        // The server instance outlives a single test, so faults are cleared both before and after;
        // a leftover one could delay or replace an answer in the next test.
        clearFaults();
        device.signIn(account);
        await(device.repo->upsertCustomRecipe(recipe));
        RecipePhotoCache::Options options;
        options.baseURL = QString::fromStdString(BackendTestServer::instance().baseUrl());
        options.cacheDir = dir.path().toStdString();
        options.followMemoryPressure = false;
        options.trimAtStart = false;
        cache = std::make_unique<RecipePhotoCache>(options);
    }
    void TearDown() override { clearFaults(); }

    void upload(const std::string& name, const QByteArray& bytes) { await(device.repo->uploadPhoto(recipe.id, name, bytes)); }
    std::string objectPath(const std::string& name) const { return recipe.id.toLowerString() + "/" + name; }
    // Without a width this is the address of the stored object itself, the one publicPath names to
    // the server; with a width it is a rendition under the render path. The result is dereferenced
    // unchecked, so the name and size must be ones that yield an address.
    QUrl url(const std::string& name, int width = 0, int height = 0) const {
        const auto text = RecipePhoto::stored(recipe.id.toLowerString(), name)
                              .url(BackendTestServer::instance().baseUrl(), width, height, width == 0, false);
        return QUrl(QString::fromStdString(*text));
    }
    std::string publicPath(const std::string& name) const { return "/storage/v1/object/public/recipe-photos/" + objectPath(name); }
    bool onDisk(const QUrl& u) const { return std::filesystem::exists(cache->diskFile(u)); }
};

} // namespace

TEST_F(CacheFixture, TwoSizesAtOnceShareOneDownloadAndDecodeTwice) {
    upload("a.jpg", jpeg(1200, 800));
    const QUrl cover = url("a.jpg", 640, 960);
    clearRequests();
    auto small = cache->image(cover, 128);
    auto large = cache->image(cover, 960);
    // The rendition is at most 640 × 960: kept as it is at 960, scaled down at 128.
    const QImage a = await(small), b = await(large);
    // A null image has width and height 0 and would pass both upper bounds below, so it has to be
    // ruled out first.
    ASSERT_FALSE(b.isNull());
    EXPECT_LE(b.width(), 640);
    EXPECT_LE(b.height(), 960);
    EXPECT_EQ(std::max(a.width(), a.height()), 128);
    EXPECT_EQ(countRequests("/storage/v1/render/image/public/recipe-photos/"), 1);
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 1);
    // The variants are keyed by the pixel limit asked for, not by the size that came out: the 960
    // entry stands for an image at most 640 wide.
    EXPECT_EQ(cache->decodedVariants(cover), (std::set<int>{128, 960}));
    EXPECT_TRUE(onDisk(cover));
    EXPECT_EQ(cache->diagnostics().inflight, 0u);
}

TEST_F(CacheFixture, InvalidationDuringADelayedDownloadStoresNothingAndANewRequestDownloads) {
    upload("a.jpg", jpeg(400, 300));
    const QUrl full = url("a.jpg");
    // The delay keeps the answer back long enough to join and invalidate the download. It applies
    // once, so the request at the end of the test is answered at normal speed.
    fault({{"method", "GET"}, {"path", publicPath("a.jpg")}, {"delay_ms", 1500}, {"times", 1}});
    auto first = cache->image(full, 128);
    auto joined = cache->image(full, 256);
    // Both requests are handed to the cache's thread; the second must have joined the download first.
    spinUntil([&] {
        const auto d = cache->diagnostics();
        return d.downloadsStarted == 1 && d.inflightWaiters == 2;
    });
    cache->invalidate(full);
    // Both waiters get an answer, a null image, instead of a future that never finishes.
    EXPECT_TRUE(await(first).isNull());
    EXPECT_TRUE(await(joined).isNull());
    EXPECT_FALSE(cache->holdsBytes(full));
    EXPECT_FALSE(onDisk(full));
    EXPECT_TRUE(cache->decodedVariants(full).empty());

    // 400 × 300 limited to 128 gives 128 × 96. The download counter runs on across the
    // invalidation, hence 2 afterwards.
    EXPECT_EQ(await(cache->image(full, 128)).size(), QSize(128, 96));
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 2);
    EXPECT_TRUE(onDisk(full));
}

TEST_F(CacheFixture, NotFoundAndAnHtmlPageAreNotKept) {
    const QUrl missing = url("missing.jpg");
    EXPECT_TRUE(await(cache->image(missing, 128)).isNull());
    EXPECT_EQ(logs.count("Non-200 (404) for"), 1);
    EXPECT_FALSE(onDisk(missing));
    EXPECT_TRUE(await(cache->image(missing, 128)).isNull()); // no negative caching: asked again
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 2);

    upload("b.jpg", jpeg(300, 200));
    const QUrl page = url("b.jpg");
    // The status is 200, so the refusal has to come from looking at the body rather than from the
    // status check exercised above.
    fault({{"method", "GET"}, {"path", publicPath("b.jpg")}, {"status", 200}, {"body", "<html><body>Sign in</body></html>"}, {"times", 1}});
    EXPECT_TRUE(await(cache->image(page, 128)).isNull());
    EXPECT_EQ(logs.count("Not an image"), 1);
    EXPECT_FALSE(cache->holdsBytes(page));
    EXPECT_FALSE(onDisk(page));
    // 300 × 200 limited to 128 gives a height of 85.3, cut to 85. The fault was used up by the
    // first request.
    EXPECT_EQ(await(cache->image(page, 128)).size(), QSize(128, 85)); // the real photo next time
}

TEST_F(CacheFixture, ImagesOverAHundredMegapixelsAreRefusedUnread) {
    // 12000 × 10000 is 120 million pixels, over the limit, while the file itself holds only a 16 ×
    // 16 picture. The refusal therefore rests on the size claimed in the header, not on the number
    // of bytes.
    const QByteArray claim = claimingSize(12000, 10000);
    ASSERT_FALSE(claim.isEmpty());
    upload("huge.jpg", claim);
    const QUrl huge = url("huge.jpg");
    EXPECT_TRUE(await(cache->image(huge, 960)).isNull());
    EXPECT_EQ(logs.count("over 100 megapixels"), 1);
    EXPECT_FALSE(cache->holdsBytes(huge));
    EXPECT_FALSE(onDisk(huge));
}

TEST_F(CacheFixture, ADiskHitIsServedWhileSixDownloadsHoldThePermits) {
    upload("a.jpg", jpeg(300, 200));
    fault({{"method", "GET"}, {"path", "/storage/v1/render/image/public/recipe-photos/" + objectPath("a.jpg")},
           {"delay_ms", 2500}, {"times", 7}});
    std::vector<QFuture<QImage>> slow;
    // Each pass asks for a different rendition, 100 × 100 up to 106 × 106, so the addresses differ
    // and no request can join another's download. The path is the same for all, so the one fault
    // delays all seven.
    for (int i = 0; i < 7; ++i) slow.push_back(cache->image(url("a.jpg", 100 + i, 100 + i), 64));
    spinUntil([&] {
        const auto d = cache->diagnostics();
        return d.downloadsStarted == 6 && d.downloadsWaiting == 1;
    });
    auto d = cache->diagnostics();
    EXPECT_EQ(d.downloadPermitsFree, 0);
    EXPECT_EQ(d.downloadsWaiting, 1u); // the seventh waits its turn

    const QUrl cached = url("a.jpg");
    // Puts a file where the cache looks for this address, with other proportions than the uploaded
    // photo: 200 × 100 gives 64 × 32, which the 300 × 200 original could not. The temporary stream
    // is closed at the end of the statement, before the cache reads the file.
    std::ofstream(cache->diskFile(cached), std::ios::binary).write(jpeg(200, 100).constData(), jpeg(200, 100).size());
    EXPECT_EQ(await(cache->image(cached, 64)).size(), QSize(64, 32));
    d = cache->diagnostics();
    // Still six started and no permit free: the disk hit neither took a permit nor waited for one.
    // This holds only while the delayed answers are outstanding, so the delay must outlast the
    // steps above.
    EXPECT_EQ(d.downloadsStarted, 6);
    EXPECT_EQ(d.downloadPermitsFree, 0);
    // Waiting for all seven lets the last one start once a permit comes back; afterwards all six
    // permits must be free again.
    for (auto& f : slow) EXPECT_FALSE(await(f).isNull());
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 7);
    EXPECT_EQ(cache->diagnostics().downloadPermitsFree, 6);
}

TEST_F(CacheFixture, AddressesOutsideThePublicStorageSendNothing) {
    const std::string base = BackendTestServer::instance().baseUrl();
    clearRequests();
    // A table address, a storage object without the public segment, and one that begins like a
    // public photo but whose dot segments resolve to /storage/v1/auth/v1/user. The last shows that
    // comparing the start of the text would not be enough.
    for (const std::string& text : {base + "/rest/v1/recipes", base + "/storage/v1/object/recipe-photos/" + objectPath("a.jpg"),
                                    base + "/storage/v1/object/public/recipe-photos/x/../../../../auth/v1/user"})
        EXPECT_TRUE(await(cache->image(QUrl(QString::fromStdString(text)), 128)).isNull()) << text;
    EXPECT_EQ(BackendTestServer::instance().get("/__test/requests").json().size(), 0u);
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 0);
}

namespace {

// Adds a second recipe with a photo and one with none. The first recipe has two photos, so a
// prefetch that took more than the first would show up in the download count.
struct PrefetchFixture : CacheFixture {
    Recipe other = publishedRecipe("Also with photos");
    Recipe bare = publishedRecipe("Without photos");
    std::unique_ptr<StoreOnDisk> s;

    void SetUp() override {
        // The base set-up has to run first: it signs the device in and creates the cache that the
        // rest relies on.
        CacheFixture::SetUp();
        await(device.repo->upsertCustomRecipe(other));
        await(device.repo->upsertCustomRecipe(bare));
        upload("a.jpg", jpeg(600, 400));
        upload("b.jpg", jpeg(400, 600));
        await(device.repo->uploadPhoto(other.id, "c.jpg", jpeg(500, 500)));
        s = std::make_unique<StoreOnDisk>(device);
    }
    // The address prefetching warms for a recipe: its first photo's 640 × 960 rendition.
    QUrl firstRendition(const Recipe& r) {
        const auto photos = await(s->store->photos(r));
        return QUrl(QString::fromStdString(*photos.at(0).url(BackendTestServer::instance().baseUrl(), 640, 960, false, false)));
    }
};

} // namespace

TEST_F(PrefetchFixture, LoadsTheFirstPhotoOfEachRecipeInTheWindowOnce) {
    const QUrl first = firstRendition(recipe), third = firstRendition(other);
    // The window of 10 is larger than the list. Of the four entries one has no photos and one is a
    // repeat, which leaves two downloads.
    await(prefetchRecipePhotos({recipe, bare, other, recipe}, 10, *s->store, cache.get()));
    EXPECT_EQ(cache->decodedVariants(first), std::set<int>{kPrefetchMaxPixel});
    EXPECT_EQ(cache->decodedVariants(third), std::set<int>{kPrefetchMaxPixel});
    EXPECT_FALSE(cache->cachedImage(first, kPrefetchMaxPixel).isNull());
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 2); // the repeated recipe shares its download

    // All decoded already: the lists are asked again, the cache starts nothing.
    clearRequests();
    await(prefetchRecipePhotos({recipe, other, recipe}, 3, *s->store, cache.get()));
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 2);
    EXPECT_EQ(countRequests("/storage/v1/render/"), 0);
}

TEST_F(PrefetchFixture, WindowBoundsTheRecipesAndRecipesWithoutPhotosAddNothing) {
    clearRequests();
    // The futures are checked without waiting: an empty list or a window of 0 must return one that
    // is already finished, with no request sent.
    EXPECT_TRUE(prefetchRecipePhotos({}, 5, *s->store, cache.get()).isFinished());
    EXPECT_TRUE(prefetchRecipePhotos({recipe, other}, 0, *s->store, cache.get()).isFinished());
    EXPECT_EQ(BackendTestServer::instance().get("/__test/requests").json().size(), 0u);

    // Only the first recipe is in the window, and it has no photos: the cache gets an empty list.
    await(prefetchRecipePhotos({bare, recipe, other}, 1, *s->store, cache.get()));
    // One list request means the two recipes beyond the window were not even asked for their
    // photos.
    EXPECT_EQ(countRequests("/storage/v1/object/list/"), 1);
    EXPECT_EQ(cache->diagnostics().downloadsStarted, 0);
    EXPECT_EQ(cache->diagnostics().decodedCount, 0u);
}
