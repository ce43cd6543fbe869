/*
 * Exercises the on-disk thumbnail cache against real files in a temporary folder. A photo's path,
 * modification time and size are turned into a key, and each tier of that photo is a JPEG named
 * after the key plus a tier suffix. Writes, invalidation and maintenance may still be pending when
 * their calls return, so the tests call waitForPendingWork before they look at the folder. Colours
 * are compared with a tolerance because JPEG does not give back exact values.
 */
#include "library/DiskThumbnailStore.hpp"

#include "library/ThumbnailDecoding.hpp"
#include "library/ThumbnailTestImages.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace zarid {
namespace test {
// LibraryFileOpsTest's readdir stand-in: fails once it handed out that many
// entries on this thread; -1 disarms it.
void failReaddirAfter(int entries);
} // namespace test

namespace {

namespace fs = std::filesystem;

// Collects bare names without descending, and includes dot files, folders and links, so a stray
// temporary file shows up in a comparison. The iterator throws when the folder does not exist, so
// even a check for an empty cache needs the folder to be there.
std::set<std::string> namesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

void setTimes(const fs::path& file, time_t mtime, time_t atime)
{
    // utimensat takes the access time first and the modification time second, the reverse of this
    // function's parameters.
    struct timespec times[2] = {{atime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class DiskThumbnailStoreTest : public ::testing::Test {
protected:
    // Declared first because the two paths below are built from it, and members are initialised in
    // declaration order.
    test::TempDir dir;
    fs::path cache = dir / "cache";
    fs::path photo = dir / "photo.jpg";
    void SetUp() override { test::writeFile(photo, "pretend photo bytes"); }
};

TEST_F(DiskThumbnailStoreTest, WritesEachTierUnderTheKeyAndReadsItBack)
{
    DiskThumbnailStore store(cache);
    const auto key = store.key(photo);
    ASSERT_TRUE(key);
    // 19 is the byte length of "pretend photo bytes" from SetUp; change that text and this number
    // has to follow.
    EXPECT_EQ(*key, thumbnailKey(thumbnailUrlText(photo), readFileIdentity(photo)->modificationTime, 19));
    store.write(test::twoHalves(150, 100, 0xFF0000, 0x0000FF), photo, ThumbnailTier::Small);
    store.write(test::twoHalves(300, 200, 0xFF0000, 0x0000FF), photo, ThumbnailTier::Medium);
    store.write(test::twoHalves(600, 400, 0xFF0000, 0x0000FF), photo, ThumbnailTier::Large);
    store.waitForPendingWork();
    // Only the three files: no temporary file stays behind.
    EXPECT_EQ(namesIn(cache), (std::set<std::string>{*key + ".jpg", *key + "-300.jpg", *key + "-600.jpg"}));
    const auto small = store.read(photo, ThumbnailTier::Small);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 150);
    EXPECT_EQ(small->height, 100);
    EXPECT_TRUE(test::near(test::pixelAt(*small, 10, 50), 0xFF0000));
    EXPECT_TRUE(test::near(test::pixelAt(*small, 140, 50), 0x0000FF));
    EXPECT_EQ(store.read(photo, ThumbnailTier::Large)->width, 600);
}

TEST_F(DiskThumbnailStoreTest, AnExistingFileIsNeverOverwritten)
{
    DiskThumbnailStore store(cache);
    store.write(test::twoHalves(150, 100, 0xFF0000, 0xFF0000), photo, ThumbnailTier::Small);
    // The second image is green, so a red pixel afterwards shows that the first file survived.
    store.write(test::twoHalves(150, 100, 0x00FF00, 0x00FF00), photo, ThumbnailTier::Small);
    store.waitForPendingWork();
    EXPECT_TRUE(test::near(test::pixelAt(*store.read(photo, ThumbnailTier::Small), 75, 50), 0xFF0000));
}

TEST_F(DiskThumbnailStoreTest, TransparentPixelsAreStoredOverBlack)
{
    DiskThumbnailStore store(cache);
    ThumbnailImage image = test::twoHalves(100, 100, 0xFFFFFF, 0xFFFFFF);
    image.hasAlpha = true;
    // Clears only the alpha byte of the right half and leaves its colour bytes white. An encoder
    // that merely dropped alpha would give white at x = 90, while blending over black gives black.
    for (int y = 0; y < 100; ++y)
        for (int x = 50; x < 100; ++x) image.row(y)[x * 4 + 3] = 0;
    store.write(image, photo, ThumbnailTier::Small);
    store.waitForPendingWork();
    const auto read = store.read(photo, ThumbnailTier::Small);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->hasAlpha);
    EXPECT_TRUE(test::near(test::pixelAt(*read, 10, 50), 0xFFFFFF));
    EXPECT_TRUE(test::near(test::pixelAt(*read, 90, 50), 0x000000));
}

TEST_F(DiskThumbnailStoreTest, ATruncatedFileIsAMissAndIsReplaced)
{
    DiskThumbnailStore store(cache);
    const std::string key = *store.key(photo);
    const std::string whole = encodeThumbnailJpeg(test::twoHalves(150, 100, 0xFF0000, 0x0000FF), 82);
    // Half a JPEG under the proper name makes the miss come from the content, not from an absent
    // file. The later write must then get past the rule that existing files are kept.
    test::writeFile(store.fileURL(key, ThumbnailTier::Small), whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(store.read(photo, ThumbnailTier::Small));
    store.write(test::twoHalves(150, 100, 0x00FF00, 0x00FF00), photo, ThumbnailTier::Small);
    store.waitForPendingWork();
    const auto replaced = store.read(photo, ThumbnailTier::Small);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(test::near(test::pixelAt(*replaced, 75, 50), 0x00FF00));
}

TEST_F(DiskThumbnailStoreTest, APhotoWithoutAttributesHasNoThumbnails)
{
    DiskThumbnailStore store(cache);
    const fs::path missing = dir / "gone.jpg";
    EXPECT_FALSE(store.key(missing));
    store.write(test::twoHalves(150, 100, 0, 0), missing, ThumbnailTier::Small);
    store.waitForPendingWork();
    EXPECT_TRUE(namesIn(cache).empty());
    EXPECT_FALSE(store.read(missing, ThumbnailTier::Small));
}

TEST_F(DiskThumbnailStoreTest, InvalidateRemovesTheFilesOfTheOldAndTheNewKey)
{
    DiskThumbnailStore store(cache);
    store.write(test::twoHalves(150, 100, 0, 0), photo, ThumbnailTier::Small);
    store.write(test::twoHalves(600, 400, 0, 0), photo, ThumbnailTier::Large);
    store.waitForPendingWork();
    // Taken before the rewrite, since the key depends on the photo's current attributes.
    const std::string oldKey = *store.key(photo);

    // The new text is 36 bytes instead of 19, so the key changes even if both writes fall within
    // one tick of the file clock.
    test::writeFile(photo, "the photo rewritten in place, longer");
    const auto identity = readFileIdentity(photo);
    // Computed from a fresh identity rather than through store.key, so the expected value does not
    // depend on anything the store holds about the photo.
    const std::string newKey = thumbnailKey(thumbnailUrlText(photo), identity->modificationTime, identity->size);
    ASSERT_NE(oldKey, newKey);
    // Plants a file under the new key, which makes three in total: two tiers of the old key and
    // one of the new.
    fs::copy_file(store.fileURL(oldKey, ThumbnailTier::Small), store.fileURL(newKey, ThumbnailTier::Medium));
    ASSERT_EQ(namesIn(cache).size(), 3u);
    store.invalidate(photo);
    store.waitForPendingWork();
    EXPECT_TRUE(namesIn(cache).empty());
}

TEST_F(DiskThumbnailStoreTest, MaintenanceTouchesOnlyTheStoresOwnFiles)
{
    DiskThumbnailStore store(cache);
    const std::string live(64, 'a');
    const std::string orphan(64, 'b');
    const fs::path outside = dir / "outside.jpg";
    test::writeFile(outside, "not ours");
    // Besides the live key's tiers, these are near misses that the sweep must not take for its
    // own: an unknown size suffix, an upper-case extension, a temporary-style dot name and a key
    // in upper-case letters.
    const std::vector<std::string> kept = {
        live + ".jpg", live + "-300.jpg", live + "-600.jpg",
        live + "-150.jpg", orphan + "-999.jpg", orphan + ".JPG", "readme.txt", "." + orphan + ".jpg.Xy12ab",
        std::string(64, 'B') + ".jpg"};
    for (const auto& name : kept) test::writeFile(cache / name, "x");
    for (const auto& name : {orphan + ".jpg", orphan + "-300.jpg", orphan + "-600.jpg"}) test::writeFile(cache / name, "x");
    // The folder and the link carry well-formed orphan names, yet neither is a regular file, so
    // both have to stay. The link's target is checked separately at the end.
    fs::create_directory(cache / (std::string(64, 'c') + ".jpg"));
    fs::create_symlink(outside, cache / (std::string(64, 'd') + ".jpg"));

    store.runMaintenance({live}, DiskThumbnailStore::kMaintenanceLimit);
    store.waitForPendingWork();
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert(std::string(64, 'c') + ".jpg");
    expected.insert(std::string(64, 'd') + ".jpg");
    EXPECT_EQ(namesIn(cache), expected);
    EXPECT_TRUE(fs::exists(outside));
}

// The cache folder cannot be read to its end: the sweep keeps what it read
// and never throws out of the store's queue.
TEST_F(DiskThumbnailStoreTest, AFolderReadThatFailsPartWayEndsTheSweepQuietly)
{
    DiskThumbnailStore store(cache);
    for (int i = 0; i < 6; ++i) test::writeFile(cache / (std::string(64, char('a' + i)) + ".jpg"), "x");
    std::vector<DiskThumbnailStore::CacheEntry> live;
    test::failReaddirAfter(4);
    EXPECT_NO_THROW(live = store.removeOrphans({std::string(64, 'a'), std::string(64, 'b')}));
    // Disarmed before namesIn, which reads the same folder and would otherwise fail too. The
    // checks are bounds because the order of directory entries is unspecified.
    test::failReaddirAfter(-1);
    EXPECT_LE(live.size(), 2u);
    EXPECT_GE(namesIn(cache).size(), 4u); // what was not read stays
}

TEST_F(DiskThumbnailStoreTest, MaintenanceWithFolderAKeysRemovesFolderB)
{
    DiskThumbnailStore store(cache);
    const fs::path a = dir / "a.jpg";
    const fs::path b = dir / "b.jpg";
    test::writeFile(a, "a");
    test::writeFile(b, "bb");
    store.write(test::twoHalves(150, 100, 0, 0), a, ThumbnailTier::Small);
    store.write(test::twoHalves(150, 100, 0, 0), b, ThumbnailTier::Small);
    store.write(test::twoHalves(300, 200, 0, 0), b, ThumbnailTier::Medium);
    // No wait comes before this call: had the sweep overtaken the queued writes, the files of b
    // would still be there at the end.
    store.runMaintenance({*store.key(a)}, DiskThumbnailStore::kMaintenanceLimit);
    store.waitForPendingWork();
    EXPECT_EQ(namesIn(cache), (std::set<std::string>{*store.key(a) + ".jpg"}));
}

TEST_F(DiskThumbnailStoreTest, EvictionDropsTheLeastRecentlyAccessedUntilWithinTheLimit)
{
    DiskThumbnailStore store(cache);
    std::set<std::string> live;
    for (int i = 0; i < 6; ++i) {
        const std::string key = sha256Hex(std::to_string(i));
        live.insert(key);
        const fs::path file = cache / (key + ".jpg");
        test::writeFile(file, std::string(1000, 'x'));
        // Modification times are all equal, so only the access time can decide the order.
        setTimes(file, 1700000000, 1700000000 + i * 100); // file 0 accessed longest ago
    }
    // Every key is live, so only the limit removes files. Six files of 1000 bytes make 6000;
    // dropping two leaves 4000, still above 3500, and dropping the third leaves 3000. Files 3 to 5
    // remain.
    store.runMaintenance(live, 3500);
    store.waitForPendingWork();
    std::set<std::string> expected;
    for (int i = 3; i < 6; ++i) expected.insert(sha256Hex(std::to_string(i)) + ".jpg");
    EXPECT_EQ(namesIn(cache), expected);
}

} // namespace
} // namespace zarid
