/*
 * Checks that a thumbnail key is a fixed function of a photo's file URL, modification time and
 * size, and that file names built around a 64-digit key are recognised. Expected digests are
 * written out as literals, so a change in how a key is computed fails here. One test works on real
 * files in a temporary folder, giving them a set time and reading their identity back.
 */
#include "library/ThumbnailKey.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace zarid {
namespace {

// The ASSERT returns only from this helper, so a failed call marks the test as failed but the
// caller carries on.
void setModificationTime(const std::filesystem::path& file, time_t seconds, long nanoseconds)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(ThumbnailKey, Sha256KnownVectors)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks of padding.
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Fixed digests: the same photo has the same key in every process and run.
TEST(ThumbnailKey, KeyIsStableAcrossRuns)
{
    struct Case {
        std::string url;
        double mtime;
        std::uint64_t size;
        std::string key;
    } cases[] = {
        {"file:///tmp/photos/DSCF0001.JPG", 1700000000.5, 12345, "452f94762d7f6cd337499fa7f760e149d8900b63419b0d1ff9a41207b3908357"},
        {"file:///tmp/photos/DSCF0001.JPG", 1700000000.0, 12345, "53aac348ff6381009e1557b483fc0f2e5bad9e0f3e263c5deddd6f5d50be3fe6"},
        {"file:///tmp/My%20Photos/%C3%A9t%C3%A9.jpg", 1700000000.25, 1, "608ba3808e207461ba5c263ecaff578372018c9b855495c98d97e8d62e50f3fa"},
    };
    // The times end in .0, .25 or .5, which a double holds exactly, so rounding cannot alter a
    // digest.
    for (const auto& c : cases) EXPECT_EQ(thumbnailKey(c.url, c.mtime, c.size), c.key) << c.url;
    // Ties the third case to its path: the space becomes %20, each é its two UTF-8 bytes %C3%A9,
    // and slashes stay.
    EXPECT_EQ(thumbnailUrlText("/tmp/My Photos/été.jpg"), "file:///tmp/My%20Photos/%C3%A9t%C3%A9.jpg");
}

TEST(ThumbnailKey, ModificationTimeText)
{
    EXPECT_EQ(formatModificationTime(1700000000.0), "1700000000.0");
    EXPECT_EQ(formatModificationTime(1700000000.5), "1700000000.5");
    EXPECT_EQ(formatModificationTime(1734112233.123456), "1734112233.123456");
    EXPECT_EQ(formatModificationTime(0), "0.0");
}

TEST(ThumbnailKey, KeyFollowsPathTimeAndSize)
{
    test::TempDir dir;
    const auto a = dir / "a.jpg";
    const auto b = dir / "b.jpg";
    test::writeFile(a, std::string(100, 'x'));
    test::writeFile(b, std::string(100, 'x'));
    // Same content size and same time for both files, so the path is all that tells them apart.
    setModificationTime(a, 1700000000, 500000000);
    setModificationTime(b, 1700000000, 500000000);

    const auto identity = readFileIdentity(a);
    ASSERT_TRUE(identity);
    // Exact comparison works because 500000000 ns is half a second.
    EXPECT_EQ(identity->modificationTime, 1700000000.5);
    EXPECT_EQ(identity->size, 100u);
    const std::string keyA = thumbnailKey(thumbnailUrlText(a), 1700000000.5, 100);
    EXPECT_NE(keyA, thumbnailKey(thumbnailUrlText(b), 1700000000.5, 100));    // path
    EXPECT_NE(keyA, thumbnailKey(thumbnailUrlText(a), 1700000001.5, 100));    // time
    EXPECT_NE(keyA, thumbnailKey(thumbnailUrlText(a), 1700000000.5, 101));    // size
    EXPECT_FALSE(readFileIdentity(dir / "missing.jpg"));
}

TEST(ThumbnailKey, StoreFileNames)
{
    const std::string hex64(64, 'a');
    struct Case {
        std::string name;
        bool ours;
    } cases[] = {
        {hex64 + ".jpg", true},
        {hex64 + "-300.jpg", true},
        {hex64 + "-600.jpg", true},
        {hex64 + "-150.jpg", false},
        {hex64 + "-999.jpg", false},
        {hex64 + ".JPG", false},
        {hex64 + ".jpg.tmp", false},
        {"." + hex64 + ".jpg.Ab12cd", false},
        {std::string(63, 'a') + ".jpg", false},
        {std::string(64, 'A') + ".jpg", false},
        {std::string(63, 'a') + "g.jpg", false},
        {"photo.jpg", false},
    };
    for (const auto& c : cases) {
        std::string key;
        EXPECT_EQ(parseThumbnailFileName(c.name, &key), c.ours) << c.name;
        // The key is compared only for accepted names; nothing is expected of it after a refusal.
        if (c.ours) {
            EXPECT_EQ(key, hex64);
        }
    }
}

} // namespace
} // namespace zarid
