/*
 * Checks how a stored photo's path becomes public addresses, either of the file itself or of a
 * resized rendition, and how the list of variants is put together from them. A base address that
 * cannot be used gives no address and an empty list instead of an exception. The last tests cover
 * equality and hashing of photos, including their gear, and the hex form of digest bytes.
 */
#include "backend/RecipePhoto.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zarid {
namespace {

constexpr const char* kBase = "https://abc.example.co";

TEST(RecipePhotoTest, AddressTable) {
    const RecipePhoto spaced{"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9/my photo.jpg", {}};
    struct Case {
        const char* what;
        RecipePhoto photo;
        std::int64_t width, height;
        bool unresized, contain;
        const char* expected;
    };
    // The file itself is served without a query, so size and mode have no effect on it; renditions
    // use another route and carry both. The slash, "+" and "@" stay as they are in the path, while
    // a space, "?", "#" and "%" are encoded, since a bare "?" or "#" would end the path early.
    const std::vector<Case> cases = {
        {"unresized ignores size and mode", spaced, 128, 192, true, true,
         "https://abc.example.co/storage/v1/object/public/recipe-photos/0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9/my%20photo.jpg"},
        {"cover rendition", spaced, 128, 192, false, false,
         "https://abc.example.co/storage/v1/render/image/public/recipe-photos/0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9/"
         "my%20photo.jpg?width=128&height=192&quality=72&resize=cover"},
        {"contain rendition", RecipePhoto{"r/a.jpg", {}}, 640, 960, false, true,
         "https://abc.example.co/storage/v1/render/image/public/recipe-photos/r/a.jpg?width=640&height=960&quality=72&resize=contain"},
        {"path characters kept, others encoded", RecipePhoto{"r/a+b@c?#%.jpg", {}}, 0, 0, true, false,
         "https://abc.example.co/storage/v1/object/public/recipe-photos/r/a+b@c%3F%23%25.jpg"},
    };
    for (const auto& c : cases) {
        const auto url = c.photo.url(kBase, c.width, c.height, c.unresized, c.contain);
        ASSERT_TRUE(url) << c.what;
        EXPECT_EQ(*url, c.expected) << c.what;
        // A second call with the same arguments must give the same address.
        EXPECT_EQ(c.photo.url(kBase, c.width, c.height, c.unresized, c.contain), url) << c.what;
    }
    // A base address with a trailing "/" gives the same text.
    EXPECT_EQ(spaced.url(std::string(kBase) + "/", 1, 1, true, false), spaced.url(kBase, 1, 1, true, false));
    EXPECT_FALSE(spaced.url("not a url", 1, 1, true, false));
}

// The unresized file comes first, followed by five cover renditions that start at 640 by 960 and
// end at 128 by 192. stored() joins its two parts with a slash.
TEST(RecipePhotoTest, VariantsInOrder) {
    const auto photo = RecipePhoto::stored("abc", "x.jpg");
    EXPECT_EQ(photo.gear, RecipePhotoGear::empty());
    const auto variants = photo.photoVariants(kBase);
    ASSERT_EQ(variants.size(), 6u);
    EXPECT_EQ(variants[0], "https://abc.example.co/storage/v1/object/public/recipe-photos/abc/x.jpg");
    EXPECT_TRUE(variants[1].ends_with("abc/x.jpg?width=640&height=960&quality=72&resize=cover"));
    EXPECT_TRUE(variants[5].ends_with("?width=128&height=192&quality=72&resize=cover"));
    EXPECT_TRUE(photo.photoVariants("bad base").empty());
}

TEST(RecipePhotoTest, ValueSemantics) {
    RecipePhoto a{"r/a.jpg", {}};
    RecipePhoto b = a;
    b.gear.iso = "ISO 200";
    EXPECT_NE(a, b);
    RecipePhoto c = a;
    c.gear.iso = "";
    EXPECT_NE(b, c);
    EXPECT_NE(a, c); // an absent text differs from an empty one
    // Four photos go in but a appears twice, so three remain. This needs the hash and equality to
    // agree on the gear as well as the path.
    std::unordered_set<RecipePhoto> set = {a, b, c, a};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ((RecipePhoto::PixelSize{128, 192}), (RecipePhoto::PixelSize{128, 192}));
    EXPECT_NE((RecipePhoto::PixelSize{128, 192}), (RecipePhoto::PixelSize{192, 128}));
}

// Each byte gives two lower-case digits with a leading zero where needed, so 10 becomes "0a" and 0
// becomes "00".
TEST(RecipePhotoTest, DigestBytesAsHex) {
    const std::vector<std::uint8_t> digest = {10, 0, 255, 0x7f};
    EXPECT_EQ(sha256HexBytes(digest), (std::vector<std::string>{"0a", "00", "ff", "7f"}));
    EXPECT_TRUE(sha256HexBytes({}).empty());
}

} // namespace
} // namespace zarid
