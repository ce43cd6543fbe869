/*
 * Exercises the file operations behind the library against real temporary folders: choosing free
 * names, validating names, renaming, moving, copying, counting and listing. Most tests create a
 * few files, call one operation and then inspect the disk, so they depend on a case-sensitive file
 * system. Two pieces of shared state steer the special cases: a per-thread counter that makes
 * readdir fail, and the cloud status object installed through setCloudFileStatus. Both have to be
 * put back after use, or later directory reads and tests would see them.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <regex>
#include <set>

#include "library/CloudFileStatus.hpp"
#include "library/LibraryFileOps.hpp"
#include "support/TestSupport.hpp"

// A directory read that fails part way, as when a card is pulled out: this
// binary's readdir stands in front of the C library's, and while armed on
// the calling thread it fails with EIO once it has handed out that many
// entries ("." and ".." included). Other tests of this binary arm it through
// zarid::test::failReaddirAfter.
namespace {
// Negative means off, zero means fail now, and a positive value is the number of entries still to
// hand out. It stays at zero once it gets there, so each later read on this thread fails too until
// it is set again.
thread_local int readdirFailsAfter = -1;
} // namespace

namespace zarid::test {
// Has to be called on the thread that will do the listing, since the counter is thread-local.
// Passing -1 disarms it.
void failReaddirAfter(int entries) { readdirFailsAfter = entries; }
} // namespace zarid::test

// C linkage gives the function the plain symbol name that library code looks up. With a C++ name
// it would be an unrelated function and nothing would reach it.
extern "C" dirent* readdir(DIR* dir) {
    using Readdir = dirent* (*)(DIR*);
    // RTLD_NEXT finds the definition that comes after this one in the search order. Calling
    // readdir by name here would recurse without end. The static local is looked up once, and its
    // initialisation is thread-safe.
    static const auto next = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
    if (readdirFailsAfter == 0) {
        // readdir also returns null at the end of a directory. A caller can tell a failure from
        // the end by errno alone, so it must be set here.
        errno = EIO;
        return nullptr;
    }
    // Armed with 3, the counter goes 3, 2, 1, 0 over three successful calls, and the fourth call
    // fails.
    if (readdirFailsAfter > 0) --readdirFailsAfter;
    return next(dir);
}

namespace zarid {
namespace {

namespace fs = std::filesystem;
namespace ops = LibraryFileOps;
using test::TempDir;
using test::writeFile;

void touch(const fs::path& p) { writeFile(p, "x"); }

std::string nameOf(const fs::path& p) { return p.filename().string(); }

TEST(LibraryFileOps, AvailableNameTable) {
    struct Case {
        const char* source;
        std::vector<const char*> existing;
        ops::NamingMode mode;
        const char* expected;
    };
    const auto numbered = ops::NamingMode::numbered;
    const auto copy = ops::NamingMode::copy;
    // Numbered mode starts at 2 after a space. Copy mode first takes an existing " copy" or " copy
    // N" off the stem, so "a copy 7" goes back to "a" and yields "a copy.jpg" when that is free.
    // The stem " copy" would become empty that way and is kept whole, giving " copy copy.jpg". The
    // suffix goes before the last extension only, so "x.tar.gz" becomes "x.tar 2.gz".
    const Case cases[] = {
        {"a.jpg", {}, numbered, "a.jpg"},
        {"a.jpg", {"a.jpg", "a 2.jpg"}, numbered, "a 3.jpg"},
        {"IMG_0001.JPG", {"IMG_0001.JPG"}, numbered, "IMG_0001 2.JPG"},
        {"README", {"README"}, numbered, "README 2"},
        {"a.jpg", {"a.jpg"}, copy, "a copy.jpg"},
        {"a copy.jpg", {"a.jpg", "a copy.jpg"}, copy, "a copy 2.jpg"},
        {"a copy 7.jpg", {"a copy 7.jpg"}, copy, "a copy.jpg"},
        {"Beach copy 2.jpg", {"Beach.jpg", "Beach copy.jpg", "Beach copy 2.jpg"}, copy, "Beach copy 3.jpg"},
        {" copy.jpg", {" copy.jpg"}, copy, " copy copy.jpg"},
        {"x.tar.gz", {"x.tar.gz"}, numbered, "x.tar 2.gz"},
        {"a.jpg", {"a.jpg", "a 2.jpg"}, copy, "a copy.jpg"},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, as files left from an earlier case would occupy names and
        // change the answer.
        TempDir dir;
        for (const char* e : c.existing) touch(dir / e);
        // The source path is not created, so the result has to come from its file name and the
        // contents of the target folder.
        const fs::path result = ops::availableName(fs::path("/elsewhere") / c.source, dir.path(), c.mode);
        EXPECT_EQ(result, dir / c.expected) << c.source;
    }
}

// This naming scheme differs from availableName: it joins with a hyphen and counts from 1, so the
// first clash gives "a-1.jpg" and not "a 2.jpg".
TEST(LibraryFileOps, UniqueDestinationUsesHyphensFromOne) {
    TempDir dir;
    EXPECT_EQ(ops::uniqueDestinationURL("/x/a.jpg", dir.path()), dir / "a.jpg");
    touch(dir / "a.jpg");
    EXPECT_EQ(ops::uniqueDestinationURL("/x/a.jpg", dir.path()), dir / "a-1.jpg");
    touch(dir / "a-1.jpg");
    EXPECT_EQ(ops::uniqueDestinationURL("/x/a.jpg", dir.path()), dir / "a-2.jpg");
    touch(dir / "README");
    EXPECT_EQ(ops::uniqueDestinationURL("/x/README", dir.path()), dir / "README-1");
}

TEST(LibraryFileOps, DanglingLinkOccupiesItsName) {
    TempDir dir;
    // An existence test that follows links would call this name free, because the target is
    // missing. The directory entry is there all the same, so the name counts as taken.
    fs::create_symlink(dir / "missing-target", dir / "a.jpg");
    EXPECT_EQ(ops::availableName("/x/a.jpg", dir.path(), ops::NamingMode::numbered), dir / "a 2.jpg");
}

TEST(LibraryFileOps, EveryNumberTakenGivesUuidName) {
    TempDir dir;
    touch(dir / "a.jpg");
    // With a.jpg this takes the plain name and the numbers 2 to 9999. The search has to stop there
    // and fall back to an uppercase UUID in place of a number.
    for (int n = 2; n <= 9999; ++n) touch(dir / ("a " + std::to_string(n) + ".jpg"));
    const std::string name = nameOf(ops::availableName("/x/a.jpg", dir.path(), ops::NamingMode::numbered));
    EXPECT_TRUE(std::regex_match(name, std::regex("a [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg")))
        << name;
}

// Turns the validator's exception into a string the tables can compare: empty means accepted,
// otherwise it is the message. Each refusal is also checked to be of kind invalidName. The
// excluded path is the folder being renamed, whose own name must not count as a clash.
std::string folderRefusal(const std::string& name, const fs::path& parent, std::optional<fs::path> excluded = {}) {
    try {
        ops::validateFolderName(name, parent, excluded);
        return "";
    } catch (const ops::Failure& f) {
        EXPECT_EQ(f.kind(), ops::Failure::Kind::invalidName);
        return f.description();
    }
}

TEST(LibraryFileOps, FolderNameValidationTable) {
    TempDir dir;
    fs::create_directory(dir / "Existing");
    struct Case {
        std::string name;
        std::string refusal;
    };
    // Names are trimmed before the other rules apply, so " . " is reserved and a lone no-break
    // space (C2 A0) is empty. The limit is 255 bytes, not characters: 128 times a two-byte letter
    // makes 256 and is refused. The name with a null byte is built with an explicit length, as a
    // plain literal would end at the null.
    const Case cases[] = {
        {"   ", "Name can't be empty."},
        {"", "Name can't be empty."},
        {"\n\t", "Name can't be empty."},
        {"\xC2\xA0", "Name can't be empty."},
        {"..", "Reserved name."},
        {" . ", "Reserved name."},
        {".hidden", "Names starting with a dot are hidden."},
        {".zarid-metadata.json", "Names starting with a dot are hidden."},
        {"a/b", "Name can't contain \xE2\x80\x98/\xE2\x80\x99 or null."},
        {std::string("a\0b", 3), "Name can't contain \xE2\x80\x98/\xE2\x80\x99 or null."},
        {std::string(255, 'a'), ""},
        {std::string(256, 'a'), "Name is too long."},
        {[] { std::string s; for (int i = 0; i < 128; ++i) s += "\xC3\xA9"; return s; }(), "Name is too long."},
        {"Existing", "Already exists."},
        {"existing", ""}, // a different name on a case-sensitive file system
        {"  Trip  ", ""},
    };
    // A failure prints the byte count of the name instead of the name, which may be very long or
    // hold control characters.
    for (const auto& c : cases) EXPECT_EQ(folderRefusal(c.name, dir.path()), c.refusal) << c.name.size();
    EXPECT_EQ(ops::validateFolderName("  Trip  ", dir.path()), "Trip");
    // Renaming a folder to its own name or a case variant passes.
    EXPECT_EQ(folderRefusal("Existing", dir.path(), dir / "Existing"), "");
    EXPECT_EQ(folderRefusal("EXISTING", dir.path(), dir / "Existing"), "");
}

TEST(LibraryFileOps, PhotoNameValidation) {
    TempDir dir;
    touch(dir / "x.JPG");
    touch(dir / "y.JPG");
    const auto refusal = [&](const std::string& name) {
        try {
            // The name is given without its extension, which is taken from the current file. That
            // is why "y" clashes with y.JPG.
            ops::validatePhotoName(name, dir / "x.JPG");
            return std::string();
        } catch (const ops::Failure& f) {
            return f.description();
        }
    };
    EXPECT_EQ(refusal("y"), "Already exists.");
    EXPECT_EQ(refusal("Y"), "");       // y.JPG is another name here (case-sensitive disk)
    EXPECT_EQ(refusal("X"), "");       // case change of its own name skips the test
    EXPECT_EQ(refusal(std::string(251, 'a')), "");          // 251 + ".JPG" = 255 bytes
    EXPECT_EQ(refusal(std::string(252, 'a')), "Name is too long.");
    EXPECT_EQ(refusal(" "), "Name can't be empty.");
    EXPECT_EQ(ops::validatePhotoName("  z ", dir / "x.JPG"), "z");
}

TEST(LibraryFileOps, RenamePhoto) {
    TempDir dir;
    touch(dir / "x.JPG");
    // Renaming to the present name succeeds and returns the same path, although a file of that
    // name exists: the file itself.
    EXPECT_EQ(ops::renamePhoto(dir / "x.JPG", "x"), dir / "x.JPG");
    EXPECT_EQ(ops::renamePhoto(dir / "x.JPG", "X"), dir / "X.JPG");
    EXPECT_TRUE(fs::exists(dir / "X.JPG"));
    EXPECT_FALSE(fs::exists(dir / "x.JPG"));
    touch(dir / "p.jpg");
    // An extension typed by the user is treated as part of the stem, so the real one is appended
    // after it and the file type cannot be changed by a rename.
    EXPECT_EQ(ops::renamePhoto(dir / "p.jpg", "y.jpg"), dir / "y.jpg.jpg");
}

TEST(LibraryFileOps, CaseOnlyRenameOntoAnotherFileIsRefused) {
    // ext4 is case-sensitive: x.jpg and X.jpg are two files. Validation lets
    // a case-only change through; the no-replace move must refuse it.
    TempDir dir;
    writeFile(dir / "x.jpg", "lower");
    writeFile(dir / "X.jpg", "upper");
    try {
        ops::renamePhoto(dir / "x.jpg", "X");
        FAIL() << "rename replaced another file";
    } catch (const ops::Failure& f) {
        // The kind tells the two stages apart: a name refused by validation would be invalidName,
        // while this failure comes from the move.
        EXPECT_EQ(f.kind(), ops::Failure::Kind::underlying);
        EXPECT_FALSE(f.description().empty());
    }
    EXPECT_EQ(test::readFile(dir / "x.jpg"), "lower");
    EXPECT_EQ(test::readFile(dir / "X.jpg"), "upper");

    fs::create_directory(dir / "Trip");
    fs::create_directory(dir / "trip");
    // Folders need the same protection. A plain POSIX rename would replace the target here, since
    // it is an empty directory.
    EXPECT_THROW(ops::renameFolder(dir / "Trip", "trip"), ops::Failure);
    EXPECT_TRUE(fs::exists(dir / "Trip"));
}

TEST(LibraryFileOps, CreateAndRenameFolder) {
    TempDir dir;
    // The returned path carries the trimmed name, so callers should use it and not the text they
    // passed in.
    EXPECT_EQ(ops::createFolder("  New ", dir.path()), dir / "New");
    EXPECT_TRUE(fs::is_directory(dir / "New"));
    EXPECT_EQ(folderRefusal("New", dir.path()), "Already exists.");
    // A missing parent is an error; it is not created along the way.
    EXPECT_THROW(ops::createFolder("a", dir / "missing-parent"), ops::Failure);
    EXPECT_EQ(ops::renameFolder(dir / "New", "new"), dir / "new");
    EXPECT_TRUE(fs::is_directory(dir / "new"));
    fs::create_directory(dir / "Other");
    try {
        ops::renameFolder(dir / "new", "Other");
        FAIL();
    } catch (const ops::Failure& f) {
        EXPECT_EQ(f.description(), "Already exists.");
    }
}

TEST(LibraryFileOps, MoveAndCopyNeverReplaceAndKeepAttributes) {
    TempDir dir;
    fs::create_directory(dir / "dst");
    writeFile(dir / "a.jpg", "content");
    ::chmod((dir / "a.jpg").c_str(), 0640);
    // A time two days back makes the check meaningful, as a copy stamped with the current time
    // would differ from it.
    const auto old = fs::last_write_time(dir / "a.jpg") - std::chrono::hours(48);
    fs::last_write_time(dir / "a.jpg", old);

    ops::copyItem(dir / "a.jpg", dir / "dst" / "a.jpg");
    EXPECT_EQ(test::readFile(dir / "dst" / "a.jpg"), "content");
    EXPECT_EQ(fs::last_write_time(dir / "dst" / "a.jpg"), old);
    struct stat st {};
    ::stat((dir / "dst" / "a.jpg").c_str(), &st);
    // The mask removes the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    writeFile(dir / "b.jpg", "other");
    // Both operations must refuse an occupied destination, and afterwards the old content and the
    // source must still be there.
    EXPECT_THROW(ops::copyItem(dir / "b.jpg", dir / "dst" / "a.jpg"), ops::Failure);
    EXPECT_THROW(ops::moveItem(dir / "b.jpg", dir / "dst" / "a.jpg"), ops::Failure);
    EXPECT_EQ(test::readFile(dir / "dst" / "a.jpg"), "content");
    EXPECT_TRUE(fs::exists(dir / "b.jpg"));

    ops::moveItem(dir / "b.jpg", dir / "dst" / "b.jpg");
    EXPECT_FALSE(fs::exists(dir / "b.jpg"));
    EXPECT_EQ(test::readFile(dir / "dst" / "b.jpg"), "other");

    try {
        ops::moveItem(dir / "gone.jpg", dir / "dst" / "gone.jpg");
        FAIL();
    } catch (const ops::Failure& f) {
        // A source that does not exist has its own failure value, which callers can compare
        // against without parsing the message.
        EXPECT_EQ(f, ops::Failure::sourceMissing());
        EXPECT_STREQ(f.what(), "Source file is missing.");
    }
}

TEST(LibraryFileOps, MoveAcrossFileSystemsCopiesThenRemoves) {
    TempDir dir;
    const fs::path shm = "/dev/shm";
    struct stat a {}, b {};
    // The two folders must lie on different devices, as a rename between devices fails with EXDEV
    // and makes a copy followed by a removal necessary. On a single device the test would exercise
    // the ordinary rename.
    if (::stat(shm.c_str(), &b) != 0 || ::stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path other = shm / ("zarid-move-" + std::to_string(::getpid()));
    fs::create_directory(other);
    writeFile(dir / "a.jpg", "photo");
    ::chmod((dir / "a.jpg").c_str(), 0604);
    const auto old = fs::last_write_time(dir / "a.jpg") - std::chrono::hours(5);
    fs::last_write_time(dir / "a.jpg", old);

    // The name chosen is taken before the move: the move refuses it.
    const fs::path chosen = ops::availableName(dir / "a.jpg", other, ops::NamingMode::numbered);
    EXPECT_EQ(chosen, other / "a.jpg");
    // Plays the part of another program that creates the file between choosing the name and
    // moving. The refusal has to come from the move itself, as the earlier choice is out of date.
    writeFile(chosen, "arrived meanwhile");
    EXPECT_THROW(ops::moveItem(dir / "a.jpg", chosen), ops::Failure);
    EXPECT_EQ(test::readFile(chosen), "arrived meanwhile");
    EXPECT_TRUE(fs::exists(dir / "a.jpg"));

    // Choosing again sees the file that arrived and moves on to the next number.
    const fs::path target = ops::availableName(dir / "a.jpg", other, ops::NamingMode::numbered);
    EXPECT_EQ(target, other / "a 2.jpg");
    ops::moveItem(dir / "a.jpg", target);
    EXPECT_FALSE(fs::exists(dir / "a.jpg"));
    EXPECT_EQ(test::readFile(target), "photo");
    EXPECT_EQ(fs::last_write_time(target), old);
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    // This folder lies outside the TempDir, so it has to be removed explicitly.
    fs::remove_all(other);
}

// Stands in for a cloud provider by looking up the bare file name, so an entry applies in any
// folder. The two queries are exact opposites: a file is either local or needs a download.
class FakeCloud : public CloudFileStatus {
public:
    std::set<std::string> cloudOnly;
    bool isAvailableLocally(const fs::path& f) const override { return !cloudOnly.count(f.filename().string()); }
    bool needsDownload(const fs::path& f) const override { return cloudOnly.count(f.filename().string()) > 0; }
};

TEST(LibraryFileOps, CloudOnlyFilesAreCountedAndRefused) {
    auto cloud = std::make_shared<FakeCloud>();
    cloud->cloudOnly = {"b.jpg"};
    // The status object is shared by the whole process, so the test has to take it out again
    // before it ends.
    setCloudFileStatus(cloud);
    TempDir dir;
    touch(dir / "a.jpg");
    touch(dir / "b.jpg");
    touch(dir / "notes.txt");
    touch(dir / ".hidden.jpg");
    fs::create_directory(dir / "sub");
    touch(dir / "sub" / "c.jpg");
    fs::create_directory(dir / "folder.jpg");
    fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
    // The total of 2 is a.jpg and b.jpg, and b.jpg is the one that is cloud-only. The text file,
    // the hidden file, the photo inside sub, the folder with a photo's name and the symbolic link
    // do not count.
    EXPECT_EQ(ops::countMediaFiles(dir.path()), (FolderMediaCounts{2, 1}));
    EXPECT_EQ(ops::countMediaFiles(dir / "missing"), (FolderMediaCounts{0, 0}));
    try {
        ops::copyItem(dir / "b.jpg", dir / "sub" / "b.jpg");
        FAIL();
    } catch (const ops::Failure& f) {
        EXPECT_EQ(f.description(), "File is iCloud-only and not downloaded.");
    }
    setCloudFileStatus(nullptr);
    // With no status object installed b.jpg is still counted, but as a local file.
    EXPECT_EQ(ops::countMediaFiles(dir.path()), (FolderMediaCounts{2, 0}));
}

TEST(LibraryFileOps, ListSubfoldersAndFilesNotAlreadyIn) {
    TempDir dir;
    for (const char* d : {"B", "a", ".git", "img10", "img9"}) fs::create_directory(dir / d);
    touch(dir / "c.jpg");
    fs::create_directory_symlink(dir / "a", dir / "link");
    std::vector<std::string> names;
    for (const auto& p : ops::listSubfolders(dir.path())) names.push_back(nameOf(p));
    // The order ignores case and compares digit runs as numbers. Plain byte order would put "B"
    // before "a" and "img10" before "img9". The hidden folder, the file and the link to a folder
    // are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "img9", "img10"}));
    EXPECT_TRUE(ops::listSubfolders(dir / "missing").empty());

    const std::vector<fs::path> files{"/d/x.jpg", "/e/y.jpg", "/d/sub/z.jpg"};
    // The immediate parent decides: /d/x.jpg is dropped, while /d/sub/z.jpg stays because its
    // parent is /d/sub. None of these paths is created for the test.
    EXPECT_EQ(ops::urlsNotAlreadyIn(files, "/d"), (std::vector<fs::path>{"/e/y.jpg", "/d/sub/z.jpg"}));
}

// The sidebar lists and counts folders on worker threads: a read error part
// way through a listing ends it with what was read, and never throws.
TEST(LibraryFileOps, AListingThatFailsPartWayKeepsWhatItRead) {
    TempDir dir;
    std::set<std::string> folders, photos;
    for (int i = 0; i < 5; ++i) {
        folders.insert("d" + std::to_string(i));
        fs::create_directory(dir / ("d" + std::to_string(i)));
        photos.insert("p" + std::to_string(i) + ".jpg");
        touch(dir / ("p" + std::to_string(i) + ".jpg"));
    }
    // Zero fails on the first read and 3 fails after three entries. The order of entries is up to
    // the file system and "." and ".." may be among them, so the checks below use bounds and not
    // exact lists.
    for (const int readable : {0, 3}) {
        SCOPED_TRACE(readable);
        std::vector<fs::path> listed;
        // Starting from -1 shows whether the call assigned a result, since the lower bound of 0
        // below would fail otherwise.
        FolderMediaCounts counts{-1, -1};
        readdirFailsAfter = readable;
        EXPECT_NO_THROW(listed = ops::listSubfolders(dir.path()));
        // The first listing has used up the counter, so it must be armed again to give the count
        // the same number of entries.
        readdirFailsAfter = readable;
        EXPECT_NO_THROW(counts = ops::countMediaFiles(dir.path()));
        // Disarm before anything else reads a directory on this thread, or the full reads at the
        // end would fail as well.
        readdirFailsAfter = -1;
        EXPECT_LE(listed.size(), std::size_t(readable));
        for (const auto& p : listed) EXPECT_TRUE(folders.count(nameOf(p))) << p;
        EXPECT_GE(counts.total, 0);
        EXPECT_LE(counts.total, readable);
        EXPECT_EQ(counts.cloudOnly, 0);
    }
    // Disarmed, the same folder reads whole.
    EXPECT_EQ(ops::listSubfolders(dir.path()).size(), 5u);
    EXPECT_EQ(ops::countMediaFiles(dir.path()), (FolderMediaCounts{5, 0}));
}

TEST(LibraryFileOps, ReservedNames) {
    // The size together with the three lookups fixes the set exactly, so adding or removing a name
    // needs a change here.
    EXPECT_EQ(ops::reservedNames().size(), 3u);
    EXPECT_TRUE(ops::reservedNames().count(".zarid-metadata.json"));
    EXPECT_TRUE(ops::reservedNames().count(".zarid-batch-progress.log"));
    EXPECT_TRUE(ops::reservedNames().count(".zarid-split-progress.json"));
}

} // namespace
} // namespace zarid
