/*
 * Checks that folder bookmarks survive in the settings as one map, from folder path to bookmark
 * bytes. The bookmark store and the tests work on the same settings object, so a value a test sets
 * directly is what the next load or migration reads. Save and remove rewrite the map, load gives a
 * snapshot of it, and restore turns the entries into folders. Each test starts with new
 * directories and an ini file of its own.
 */
#include <gtest/gtest.h>

#include <QSettings>

#include "library/services/SourceBookmarks.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

class SourceBookmarksTest : public ::testing::Test {
protected:
    // Declaration order matters: the settings file's path comes from store, and bookmarks is built
    // on settings, so neither may move up.
    test::TempDir store;
    test::TempDir dir;
    QSettings settings{QString::fromStdString((store.path() / "s.ini").string()), QSettings::IniFormat};
    SourceBookmarks bookmarks{settings};

    fs::path folder(const char* name) {
        fs::create_directories(dir / name);
        return dir / name;
    }
};

TEST_F(SourceBookmarksTest, NothingStoredRestoresAndWritesNothing) {
    bookmarks.migrateLegacy();
    EXPECT_TRUE(bookmarks.restore().empty());
    // Reading and migrating must not leave even an empty map behind.
    EXPECT_TRUE(settings.allKeys().isEmpty());
}

TEST_F(SourceBookmarksTest, SavingKeepsOneEntryPerFolderAndRemovingWritesBack) {
    const fs::path a = folder("A"), b = folder("B");
    EXPECT_TRUE(bookmarks.save(a));
    EXPECT_TRUE(bookmarks.save(dir / "A/")); // same folder, trailing separator
    EXPECT_TRUE(bookmarks.save(b));
    auto stored = bookmarks.load();
    ASSERT_EQ(stored.size(), 2u);
    // Three saves gave two entries, so the trailing separator is dropped from the key; at() would
    // throw if the key were spelled otherwise.
    EXPECT_EQ(stored.at(a.native()), QByteArray::fromStdString(a.string()));
    EXPECT_FALSE(bookmarks.save(dir / "missing")); // cannot be made: nothing written
    bookmarks.remove(a);
    stored = bookmarks.load();
    // One entry is left after removing A, which also shows that the failed save added none.
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.count(b.native()));
    ASSERT_EQ(bookmarks.restore().size(), 1u);
    EXPECT_EQ(bookmarks.restore()[0].folder, b);
    EXPECT_FALSE(bookmarks.restore()[0].stale);
}

TEST_F(SourceBookmarksTest, RemovingAFolderDropsEveryEntryThatNamesItThroughALink) {
    const fs::path card = folder("Card"), other = folder("Other");
    const fs::path link = dir / "Link";
    fs::create_directory_symlink(card, link);
    // The link and its target are stored as separate entries, so each round starts from three. The
    // first round removes by the real path, the second by the link, and both must take the pair
    // away while Other stays.
    for (const fs::path& removed : {card, link}) {
        SCOPED_TRACE(removed.string());
        ASSERT_TRUE(bookmarks.save(link));
        ASSERT_TRUE(bookmarks.save(card));
        ASSERT_TRUE(bookmarks.save(other));
        ASSERT_EQ(bookmarks.load().size(), 3u);
        bookmarks.remove(removed);
        const auto stored = bookmarks.load();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_TRUE(stored.count(other.native()));
    }
}

TEST_F(SourceBookmarksTest, AValueThatIsNotAMapReadsEmptyAndIsReplacedBySave) {
    settings.setValue(SourceBookmarks::kKey, QString("garbage"));
    EXPECT_TRUE(bookmarks.load().empty());
    const fs::path a = folder("A");
    bookmarks.save(a);
    EXPECT_EQ(bookmarks.load().size(), 1u);
    // The type shows that save put a map in place of the string.
    EXPECT_EQ(settings.value(SourceBookmarks::kKey).typeId(), QMetaType::QVariantMap);
}

TEST_F(SourceBookmarksTest, AMalformedEntryDoesNotEraseTheOthers) {
    const fs::path a = folder("A"), b = folder("B");
    QVariantMap map;
    map.insert(QString::fromStdString(a.string()), QByteArray::fromStdString(a.string()));
    // A number is not bookmark bytes, so load skips this entry and counts 1; saving B then has to
    // keep A.
    map.insert("/broken", 42);
    settings.setValue(SourceBookmarks::kKey, map);
    EXPECT_EQ(bookmarks.load().size(), 1u);
    bookmarks.save(b);
    const auto stored = bookmarks.load();
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored.count(a.native()));
    EXPECT_TRUE(stored.count(b.native()));
}

TEST_F(SourceBookmarksTest, TheLegacyBookmarkIsCarriedOverOnce) {
    const fs::path a = folder("A");
    settings.setValue(SourceBookmarks::kLegacyKey, QByteArray::fromStdString(a.string()));
    bookmarks.migrateLegacy();
    EXPECT_FALSE(settings.contains(SourceBookmarks::kLegacyKey));
    ASSERT_EQ(bookmarks.restore().size(), 1u);
    EXPECT_EQ(bookmarks.restore()[0].folder, a);

    // An unresolvable one is dropped without an entry.
    settings.setValue(SourceBookmarks::kLegacyKey, QByteArray("/no/such/folder"));
    bookmarks.migrateLegacy();
    EXPECT_FALSE(settings.contains(SourceBookmarks::kLegacyKey));
    // The one entry is still A from the first migration.
    EXPECT_EQ(bookmarks.load().size(), 1u);
}

} // namespace
} // namespace zarid
