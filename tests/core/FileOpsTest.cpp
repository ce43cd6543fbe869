/*
 * Runs the file operations on real files in a fresh temporary folder, then checks content, mode
 * and the number of entries left. Counting entries is how a forgotten temporary file shows up.
 * Where a writer has to die or stand still halfway, the test forks a child and kills or holds it
 * there, since cleanup code in a live process would hide what is left. A testing hook, called when
 * a finished file has its temporary name and before the rename, gives the exact moment for that.
 * The operations return an error code, so a false result means success.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileOps.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using zarid::test::readFile;
using zarid::test::TempDir;
using zarid::test::writeFile;
namespace fs = std::filesystem;

namespace {
// The iterator leaves out "." and ".." but includes hidden names, so a leftover temporary, whose
// name starts with a dot, is counted.
size_t entryCount(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
// The mask keeps the permission, set-id and sticky bits and drops the file type. The structure
// starts zeroed, so a path that cannot be read gives mode 0.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}
} // namespace

TEST(AtomicWrite, CreatesAndReplacesKeepingTheMode) {
    TempDir dir;
    const auto file = dir / "data.json";
    ASSERT_FALSE(fileops::atomicWrite(file, "one"));
    EXPECT_EQ(readFile(file), "one");
    ::chmod(file.c_str(), 0640);
    ASSERT_FALSE(fileops::atomicWrite(file, "two, longer"));
    EXPECT_EQ(readFile(file), "two, longer");
    // A replaced file is a new file renamed over the old one, so its mode has to be carried over;
    // 0640 would otherwise be lost.
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(AtomicWrite, FailureHalfwayLeavesTheOldContentAndNoTemporaryFile) {
    TempDir dir;
    const auto file = dir / "data.json";
    writeFile(file, "original");
    // The writer gets an open descriptor and reports failure by returning false. The half already
    // written must not reach the target.
    const auto ec = fileops::atomicWrite(file, [](int fd) {
        fileops::writeAll(fd, "half of the new");
        return false;
    });
    EXPECT_TRUE(ec);
    EXPECT_EQ(readFile(file), "original");
    EXPECT_EQ(entryCount(dir.path()), 1u);

    // A writer that throws is a failure too.
    EXPECT_TRUE(fileops::atomicWrite(file, [](int) -> bool { throw std::runtime_error("boom"); }));
    EXPECT_EQ(readFile(file), "original");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(AtomicWrite, AProcessKilledWhileWritingLeavesNoTemporaryFile) {
    TempDir dir;
    const auto file = dir / "data.json";
    writeFile(file, "original");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL cannot be caught, so no destructor or cleanup runs in the child. One entry
        // afterwards means the unfinished data had no name in the folder when the child died.
        fileops::atomicWrite(file, [](int fd) {
            fileops::writeAll(fd, "half of the new");
            ::kill(::getpid(), SIGKILL);
            return true;
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure that the child died from the signal and did not run on to its normal exit, which
    // would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(file), "original");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(AtomicWrite, MissingFolderFailsCleanly) {
    TempDir dir;
    // The folder "no" does not exist; parent folders are not created on the way.
    EXPECT_TRUE(fileops::atomicWrite(dir / "no" / "file", "x"));
}

TEST(WriteNew, WritesANewFileButNeverReplacesOne) {
    TempDir dir;
    const auto file = dir / "photo.jpg";
    ASSERT_FALSE(fileops::writeNew(file, "first"));
    EXPECT_EQ(readFile(file), "first");
    // The mask can be read only by setting it, so it is set to 0 and put back at once. A new file
    // without a given mode must get 0666 less this mask, like one made by an ordinary open.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(file), 0666u & ~mask);

    EXPECT_EQ(fileops::writeNew(file, "second"), std::errc::file_exists);
    EXPECT_EQ(readFile(file), "first");
    EXPECT_EQ(entryCount(dir.path()), 1u);

    // A given mode; a link in the way is not replaced either.
    ASSERT_FALSE(fileops::writeNew(dir / "small.jpg", "s", 0600));
    EXPECT_EQ(modeOf(dir / "small.jpg"), 0600u);
    // The link points to nothing, so a check that follows links would call the name free. The
    // write must refuse the name itself and must not create "elsewhere" through the link.
    fs::create_symlink(dir / "elsewhere", dir / "link.jpg");
    EXPECT_EQ(fileops::writeNew(dir / "link.jpg", "l"), std::errc::file_exists);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    // The three entries are the photo, the small file and the link.
    EXPECT_EQ(entryCount(dir.path()), 3u);
}

TEST(WriteNew, EveryFailureLeavesNoTemporaryFile) {
    TempDir dir;
    const auto file = dir / "card.jpg";
    // Neither a writer that returns false nor one that throws may leave the target or a temporary:
    // the folder must still be empty after both.
    EXPECT_TRUE(fileops::writeNew(file, [](int fd) {
        fileops::writeAll(fd, "half");
        return false;
    }));
    EXPECT_TRUE(fileops::writeNew(file, [](int) -> bool { throw std::runtime_error("boom"); }));
    EXPECT_EQ(entryCount(dir.path()), 0u);

    // Refused at the move: the existing file and nothing else remain.
    writeFile(file, "kept");
    EXPECT_EQ(fileops::writeNew(file, "new"), std::errc::file_exists);
    EXPECT_EQ(readFile(file), "kept");
    EXPECT_EQ(entryCount(dir.path()), 1u);

    EXPECT_EQ(fileops::writeNew(dir / "missing" / "x.jpg", "x"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(entryCount(dir.path()), 1u);

    // Unsynced, for caches: the same rules.
    EXPECT_EQ(fileops::writeNewUnsynced(file, "newer", 0644), std::errc::file_exists);
    EXPECT_EQ(readFile(file), "kept");
    ASSERT_FALSE(fileops::writeNewUnsynced(dir / "thumb.jpg", "t", 0644));
    EXPECT_EQ(readFile(dir / "thumb.jpg"), "t");
    EXPECT_EQ(modeOf(dir / "thumb.jpg"), 0644u);
    EXPECT_EQ(entryCount(dir.path()), 2u);
}

// Names of 239 to 255 bytes, the longest a file system takes, of one-, two-,
// three- and four-byte characters: the temporary file's name must stay within
// the limit too.
TEST(AtomicWrite, NamesUpToTheFileSystemLimitAreWrittenAndReplaced) {
    // The characters take one, two, three and four bytes in UTF-8.
    for (const std::string character : {"a", "\u00e9", "\u5199", "\U0001F4F7"}) {
        // Stepping through 17 lengths moves the place where a long name is cut across the bytes of
        // a character.
        for (std::size_t length = 239; length <= 255; ++length) {
            std::string name;
            while (name.size() + character.size() + 4 <= length) name += character;
            // The loop adds whole characters while four bytes stay free for the extension, and
            // this fills the rest with "x". For 239 bytes of a four-byte character, 58 of them
            // make 232, three "x" make 235, and ".JPG" completes the name.
            name.resize(length - 4, 'x');
            name += ".JPG";
            SCOPED_TRACE(std::to_string(length) + " bytes of " + character);
            TempDir dir;
            // The name is already taken in the outer folder, so the write that needs a free name
            // gets its own.
            fs::create_directory(dir / "new");
            ASSERT_FALSE(fileops::atomicWrite(dir / name, "one"));
            ASSERT_FALSE(fileops::atomicWrite(dir / name, "two"));
            EXPECT_EQ(readFile(dir / name), "two");
            ASSERT_FALSE(fileops::writeNew(dir / "new" / name, "new"));
            EXPECT_EQ(readFile(dir / "new" / name), "new");
            EXPECT_EQ(fileops::writeNew(dir / "new" / name, "again"), std::errc::file_exists);
            // The written file and the folder "new"; one more entry would be a temporary.
            EXPECT_EQ(entryCount(dir.path()), 2u);
            EXPECT_EQ(entryCount(dir / "new"), 1u);
        }
    }
}

// A child killed when its finished file has a temporary name, just before
// the rename: a new file never has one, a replaced file leaves one behind
// (its name within the limit, cut at a character boundary), and
// removeStaleTemporaries clears exactly those of the names given.
TEST(RemoveStaleTemporaries, ClearsWhatAWriterKilledBeforeItsRenameLeftOfTheGivenNames) {
    // Runs a write in a child that kills itself once a temporary name exists. "killed" means that
    // point was reached, "exit 0" that the write succeeded without one, and "exit 1" that it
    // failed. The hook is set after the fork, so the parent keeps none.
    const auto writeKilledAtTheTemporaryName = [](const std::function<std::error_code()>& write) {
        const pid_t child = ::fork();
        if (child == 0) {
            fileops::setTemporaryNamedHookForTesting([](const fs::path&, const fs::path&) { ::raise(SIGKILL); });
            ::_exit(write() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? std::string("killed") : "exit " + std::to_string(WEXITSTATUS(status));
    };
    // 83 characters of three bytes are 249, and the six bytes of "xx.JPG" make 255, the longest
    // name allowed. No temporary name can hold all of it with an addition.
    std::string longName;
    for (int i = 0; i < 83; ++i) longName += "\u5199"; // three bytes each
    longName += "xx.JPG";
    ASSERT_EQ(longName.size(), 255u);

    for (const std::string& name : {std::string("photo.jpg"), longName}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        TempDir dir;
        const auto file = dir / name;
        EXPECT_EQ(writeKilledAtTheTemporaryName([&] { return fileops::atomicWrite(file, "new"); }), "exit 0");
        // Three bytes are swapped for "new", so the length stays the same: "photo.jpg" becomes
        // "newto.jpg". In the long name those bytes are exactly one character, so the name stays
        // valid.
        EXPECT_EQ(writeKilledAtTheTemporaryName([&] { return fileops::writeNew(dir / ("new" + name.substr(3)), "n"); }),
                  "exit 0");
        EXPECT_EQ(entryCount(dir.path()), 2u) << "a new file had a temporary name";

        // The file exists by now, so the same call is a replacement. It needs a temporary name and
        // dies there, before the rename, with the old content still in place.
        ASSERT_EQ(writeKilledAtTheTemporaryName([&] { return fileops::atomicWrite(file, "newer"); }), "killed");
        EXPECT_EQ(readFile(file), "new");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string entry = e.path().filename().string();
            if (entry.front() == '.') left.push_back(entry);
        }
        ASSERT_EQ(left.size(), 1u);
        // A temporary is a dot, the name or its beginning, ".tmp-" and a suffix. For
        // ".photo.jpg.tmp-123" the marker is at 10, so nine characters from position 1 give
        // "photo.jpg".
        const std::string kept = left[0].substr(1, left[0].rfind(".tmp-") - 1);
        EXPECT_EQ(name.substr(0, kept.size()), kept);
        if (kept.size() < name.size()) {
            // Bytes that continue a UTF-8 character have 10 as their top bits. If the first byte
            // dropped were one, the cut would have split a character.
            EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
        }

        // Look-alikes that stay: another name's temporary, other suffixes, a folder.
        const std::string start = left[0].substr(0, left[0].rfind(".tmp-") + 5);
        const std::vector<std::string> alike = {".other.jpg.tmp-123", start, start + "1.bak", start + "1-2"};
        for (const auto& entry : alike) writeFile(dir / entry, "x");
        fs::create_directory(dir / (start + "77"));
        // The list holds a near miss with a dot too many and a name with no temporary; neither may
        // cause a removal. The result is the number of files removed.
        EXPECT_EQ(fileops::removeStaleTemporaries(dir.path(), {"photo.jpg.", name, "missing.jpg"}), 1u);
        // Two written files, the four look-alikes and the folder.
        EXPECT_EQ(entryCount(dir.path()), 2u + alike.size() + 1);
        EXPECT_FALSE(fs::exists(dir / left[0]));
        EXPECT_EQ(readFile(file), "new");
    }
}

// A writer at work, in this process or another, holds its temporary file
// until the rename: sweeping the folder meanwhile leaves it, and the write
// still lands.
TEST(RemoveStaleTemporaries, LeavesTheTemporaryOfAWriterStillAtWork) {
    TempDir dir;
    // The hook's lambda captures nothing, so it reaches the folder and hands back its results
    // through statics.
    static fs::path folder;
    static std::size_t removedMeanwhile;
    static std::size_t leftMeanwhile;
    folder = dir.path();
    writeFile(dir / "photo.jpg", "old");
    // Runs inside the write below, so the sweep happens while the finished temporary still waits
    // for its rename. The photo has to exist beforehand, as a new file would never get a temporary
    // name.
    fileops::setTemporaryNamedHookForTesting([](const fs::path&, const fs::path&) {
        removedMeanwhile = fileops::removeStaleTemporaries(folder, {"photo.jpg"});
        leftMeanwhile = entryCount(folder);
    });
    const auto written = fileops::atomicWrite(dir / "photo.jpg", "new");
    // Taken out again so that later replacements in this process do not sweep the folder too.
    fileops::setTemporaryNamedHookForTesting(nullptr);
    EXPECT_FALSE(written) << written.message();
    EXPECT_EQ(removedMeanwhile, 0u);
    // Two entries, the old photo and the temporary, show that the sweep had something to spare.
    // Without this a count of 0 removed would prove nothing.
    EXPECT_EQ(leftMeanwhile, 2u) << "the temporary was not there to leave";
    EXPECT_EQ(readFile(dir / "photo.jpg"), "new");
    EXPECT_EQ(entryCount(dir.path()), 1u);

    // The same writer in another process, held at its temporary name.
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    static int readyFd, goFd;
    // Set before the fork, so that the child's hook finds its ends of the pipes in its own copy.
    readyFd = toParent[1];
    goFd = toChild[0];
    const pid_t child = ::fork();
    if (child == 0) {
        fileops::setTemporaryNamedHookForTesting([](const fs::path&, const fs::path&) {
            char c = 'r';
            // Exit code 3 keeps a broken pipe apart from a failed write, which exits with 1.
            if (::write(readyFd, &c, 1) != 1 || ::read(goFd, &c, 1) != 1) ::_exit(3);
        });
        ::_exit(fileops::atomicWrite(folder / "photo.jpg", "newer") ? 1 : 0);
    }
    char c = 0;
    // Blocks until the child is in its hook. Sweeping earlier could find no temporary and pass for
    // the wrong reason.
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(fileops::removeStaleTemporaries(dir.path(), {"photo.jpg"}), 0u);
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
    // Exit 0 means that the child's rename still landed after the sweep.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(dir / "photo.jpg"), "newer");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(ReadFile, ReadsEveryByteOfFilesAndPipesAndRefusesWhatCannotBeRead) {
    TempDir dir;
    // More than a Linux pipe holds by default (65536 bytes), and with zero bytes among the data,
    // so neither a single read nor text handling that stops at a zero gets it right.
    std::string big(300'000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 131) >> 3);
    for (const std::string& content : {std::string(), std::string("x"), big}) {
        const fs::path file = dir.path() / "f.bin";
        writeFile(file, content);
        // Both targets start with old content: reading must replace it, not append, and an empty
        // file must leave them empty.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        ASSERT_FALSE(fileops::readFile(file, bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
        std::string text = "old";
        ASSERT_FALSE(fileops::readFile(file, text));
        EXPECT_EQ(text, content);
    }
    // A file whose size says nothing (a pipe) is read to its end.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The writer needs its own process: it blocks when the pipe is full, until the parent reads.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        _exit(fileops::writeAll(fds[1], big) ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent has closed its copy of the writing end by now. While any copy stays open, the
    // pipe has no end and the read would not return.
    std::vector<std::uint8_t> piped;
    // This path opens the pipe by name. The result is checked only after the child has been waited
    // for, so a failed check leaves no child behind.
    const auto pipedError = fileops::readFile("/proc/self/fd/" + std::to_string(fds[0]), piped);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(pipedError);
    EXPECT_EQ(std::string(piped.begin(), piped.end()), big);
    std::vector<std::uint8_t> none;
    EXPECT_EQ(fileops::readFile(dir.path() / "missing", none), std::errc::no_such_file_or_directory);
    EXPECT_EQ(fileops::readFile(dir.path(), none), std::errc::is_a_directory);
}

TEST(MoveNoReplace, NeverReplacesAnExistingFile) {
    TempDir dir;
    writeFile(dir / "a.jpg", "AAA");
    writeFile(dir / "b.jpg", "BBB");
    EXPECT_EQ(fileops::moveNoReplace(dir / "a.jpg", dir / "b.jpg"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "a.jpg"), "AAA");
    EXPECT_EQ(readFile(dir / "b.jpg"), "BBB");

    // Folders too.
    fs::create_directory(dir / "x");
    fs::create_directory(dir / "y");
    writeFile(dir / "y" / "keep", "k");
    // The target folder holds a file, so a replacement or a merge would show in what is read next.
    EXPECT_EQ(fileops::moveNoReplace(dir / "x", dir / "y"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "y" / "keep"), "k");
}

TEST(MoveNoReplace, CaseOnlyRenameOntoADifferentFileIsRefused) {
    TempDir dir;
    // The two names are separate files only where the file system tells case apart, which this
    // test needs.
    writeFile(dir / "img.jpg", "lower");
    writeFile(dir / "IMG.jpg", "upper");
    EXPECT_EQ(fileops::moveNoReplace(dir / "img.jpg", dir / "IMG.jpg"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "img.jpg"), "lower");
    EXPECT_EQ(readFile(dir / "IMG.jpg"), "upper");
}

TEST(MoveNoReplace, RenamesAndMovesToFreeNames) {
    TempDir dir;
    writeFile(dir / "a.jpg", "AAA");
    fs::create_directory(dir / "sub");
    // A change of case alone is an ordinary move when the new name is free.
    ASSERT_FALSE(fileops::moveNoReplace(dir / "a.jpg", dir / "A.jpg"));
    ASSERT_FALSE(fileops::moveNoReplace(dir / "A.jpg", dir / "sub" / "c.jpg"));
    EXPECT_EQ(readFile(dir / "sub" / "c.jpg"), "AAA");
    EXPECT_FALSE(fs::exists(dir / "a.jpg"));
    EXPECT_EQ(fileops::moveNoReplace(dir / "gone", dir / "z"), std::errc::no_such_file_or_directory);
}

TEST(CopyFileNoReplace, KeepsModeAndModificationTimeAndRefusesExisting) {
    TempDir dir;
    const auto src = dir / "src.jpg";
    writeFile(src, std::string(200000, 'x'));
    ::chmod(src.c_str(), 0604);
    // The first entry is the access time and the second the modification time. The 500 nanoseconds
    // show that the copy keeps more than whole seconds.
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
    ::utimensat(AT_FDCWD, src.c_str(), times, 0);

    ASSERT_FALSE(fileops::copyFileNoReplace(src, dir / "copy.jpg"));
    EXPECT_EQ(readFile(dir / "copy.jpg"), readFile(src));
    EXPECT_EQ(modeOf(dir / "copy.jpg"), 0604u);
    struct stat st {};
    ::stat((dir / "copy.jpg").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);

    writeFile(dir / "other.jpg", "other");
    EXPECT_EQ(fileops::copyFileNoReplace(src, dir / "other.jpg"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "other.jpg"), "other");
}

TEST(MoveAcrossDevices, BehavesAsAMoveOnOneDevice) {
    TempDir dir;
    writeFile(dir / "a", "A");
    writeFile(dir / "b", "B");
    // A target in the way is refused here as well, and the source must still be there for the move
    // that follows.
    EXPECT_EQ(fileops::moveAcrossDevices(dir / "a", dir / "b"), std::errc::file_exists);
    ASSERT_FALSE(fileops::moveAcrossDevices(dir / "a", dir / "c"));
    EXPECT_EQ(readFile(dir / "c"), "A");
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST(MoveAcrossDevices, CopiesThenRemovesAcrossFileSystems) {
    // /dev/shm is a tmpfs on Linux; skip where it is the same device.
    TempDir dir;
    const fs::path shm = "/dev/shm";
    struct stat a {}, b {};
    if (::stat(shm.c_str(), &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    // The process number keeps runs side by side from meeting in this shared folder. The file is
    // outside the temporary folder, so the test removes it itself.
    const auto target = shm / ("zarid-move-" + std::to_string(::getpid()));
    writeFile(dir / "a", "across");
    // A rename cannot cross file systems, so the move has to copy the file and then remove the
    // source.
    ASSERT_FALSE(fileops::moveAcrossDevices(dir / "a", target));
    EXPECT_EQ(readFile(target), "across");
    EXPECT_FALSE(fs::exists(dir / "a"));
    fs::remove(target);
}
