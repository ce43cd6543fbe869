// The progress log's file format, its tolerant and strict reads, and appends
// that never mix or leave half a record behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "apply/BatchProgressLog.hpp"
#include "core/Json.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using zarid::test::readFile;
using zarid::test::TempDir;
using zarid::test::writeFile;
namespace fs = std::filesystem;

namespace {

// The parse result is dereferenced unchecked, so every literal passed here must be a valid ISO
// 8601 time.
Date at(const char* iso) { return *parseIso8601(iso); }

// These records are compared byte for byte with what the log writes, so their keys stand in
// alphabetical order without spaces. None ends in a line feed; each test adds its own.
const char* kA = R"({"filename":"a.jpg","success":true,"timestamp":"2026-12-12T19:05:00Z"})";
const char* kB = R"({"errorDescription":"render failed","filename":"b.jpg","success":false,"timestamp":"2026-12-12T19:05:01Z"})";
const char* kC = R"({"filename":"c.jpg","success":true,"timestamp":"2026-12-12T19:05:02Z"})";

// Keeps file order and duplicates, so comparing the result also checks the order in which records
// were read.
std::vector<std::string> namesOf(const std::vector<BatchProgressLog::Entry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.filename);
    return names;
}

} // namespace

TEST(BatchProgressLog, AppendWritesOneCompactLinePerEntry) {
    TempDir dir;
    const BatchProgressLog log(dir.path());
    log.append({"a.jpg", true, at("2026-12-12T19:05:00.750Z"), std::nullopt});
    // Success: no errorDescription key, the fraction dropped (not rounded up).
    EXPECT_EQ(readFile(dir / ".zarid-batch-progress.log"), std::string(kA) + "\n");

    log.append({"b.jpg", false, at("2026-12-12T19:05:01Z"), "render failed"});
    EXPECT_EQ(readFile(dir / ".zarid-batch-progress.log"), std::string(kA) + "\n" + kB + "\n");

    // The round trip returns what the file holds, not what was passed in: a.jpg went in at
    // 19:05:00.750 and comes back at 19:05:00.
    const auto entries = log.readEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (BatchProgressLog::Entry{"a.jpg", true, at("2026-12-12T19:05:00Z"), std::nullopt}));
    EXPECT_EQ(entries[1], (BatchProgressLog::Entry{"b.jpg", false, at("2026-12-12T19:05:01Z"), "render failed"}));

    struct stat st {};
    ASSERT_EQ(::stat((dir / ".zarid-batch-progress.log").c_str(), &st), 0);
    // umask() can only report the mask by replacing it, so it is set to 0 and put back at once.
    // The mask belongs to the whole process: a file created by another thread in between would get
    // the wrong mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The log is expected with mode 0644 less the bits of the mask: 022 leaves 0644, 077 leaves
    // 0600.
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

TEST(BatchProgressLog, EncodingEscapesSlashesAndKeepsNonAsciiPlain) {
    const auto line =
        BatchProgressLog::encode({"caf\xC3\xA9 \"1\".jpg", false, at("2026-01-02T03:04:05Z"), "disk/full\n"});
    // In the raw pieces a backslash is a literal character, so \n here is a backslash and an n:
    // the record stays on one line although its text holds a line feed. The two bytes of é need an
    // ordinary literal, since raw strings know no \x escapes.
    EXPECT_EQ(line, R"({"errorDescription":"disk\/full\n","filename":"caf)"
                    "\xC3\xA9"
                    R"( \"1\".jpg","success":false,"timestamp":"2026-01-02T03:04:05Z"})");
    EXPECT_EQ(BatchProgressLog::decode(line).filename, "caf\xC3\xA9 \"1\".jpg");
    // Rounding up would carry this time into 2000-01-01T00:00:00Z.
    EXPECT_EQ(BatchProgressLog::formatTimestamp(at("1999-12-31T23:59:59.999Z")), "1999-12-31T23:59:59Z");
}

TEST(BatchProgressLog, ReadsTheFormsAWriterOrACrashLeaves) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> names; // expected; empty with `throws` for a throw
        bool throws = false;
    };
    const std::string a(kA), b(kB), c(kC);
    // The strict read forgives one bad record only when it is the last, with or without a line
    // feed after it. The same f.jpg record is therefore dropped quietly after a.jpg, but makes the
    // read throw when it comes before it.
    const std::vector<Case> cases = {
        {"last line cut short", a + "\n" + b + "\n" + R"({"filename":"c.jpg","succ)", {"a.jpg", "b.jpg"}},
        {"bad second of three", a + "\n{oops}\n" + c + "\n", {}, true},
        {"blank lines", "\n" + a + "\n\n\n" + b + "\n\n", {"a.jpg", "b.jpg"}},
        {"no final line feed", a + "\n" + b, {"a.jpg", "b.jpg"}},
        {"empty file", "", {}},
        {"only line feeds", "\n\n\n", {}},
        {"errorDescription null",
         R"({"filename":"n.jpg","success":false,"timestamp":"2026-12-12T19:05:00Z","errorDescription":null})" "\n",
         {"n.jpg"}},
        {"extra and reordered keys",
         R"({"timestamp":"2026-12-12T19:05:00Z","extra":[1,2],"success":true,"filename":"x.jpg"})" "\n",
         {"x.jpg"}},
        {"fraction of a second, last line",
         a + "\n" + R"({"filename":"f.jpg","success":true,"timestamp":"2026-12-12T19:05:00.250Z"})" "\n",
         {"a.jpg"}},
        {"fraction of a second, first line",
         R"({"filename":"f.jpg","success":true,"timestamp":"2026-12-12T19:05:00.250Z"})" "\n" + a + "\n", {}, true},
        {"success of the wrong type", R"({"filename":"w.jpg","success":"yes","timestamp":"2026-12-12T19:05:00Z"})" "\n" + a,
         {}, true},
        {"missing timestamp", R"({"filename":"m.jpg","success":true})" "\n" + a, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / ".zarid-batch-progress.log", c.content);
        const BatchProgressLog log(dir.path());
        if (c.throws) {
            EXPECT_THROW(log.readEntries(), json::DecodeError);
            EXPECT_THROW(log.loggedFilenames(), json::DecodeError);
            // The runner's read keeps every line that decodes.
            const auto tolerant = log.readDecodable();
            // Holds because each throwing case has exactly one bad line and at least one good one;
            // a new throwing case must keep to that.
            EXPECT_EQ(tolerant.skippedLines, 1u);
            EXPECT_FALSE(tolerant.entries.empty());
        } else {
            EXPECT_EQ(namesOf(log.readEntries()), c.names);
        }
    }
    // A missing errorDescription and a null one read alike.
    TempDir dir;
    // With no line feed after it, this is also the last record, which a strict read drops if it
    // does not decode. at(0) would then throw instead of reading past the end.
    writeFile(dir / ".zarid-batch-progress.log",
              R"({"filename":"n.jpg","success":false,"timestamp":"2026-12-12T19:05:00Z","errorDescription":null})");
    EXPECT_FALSE(BatchProgressLog(dir.path()).readEntries().at(0).errorDescription.has_value());
}

TEST(BatchProgressLog, LoggedFilenamesResetAndRemove) {
    TempDir dir;
    const BatchProgressLog log(dir.path());
    // A log that does not exist reads as empty, not as an error, and reading it does not create
    // the file.
    EXPECT_TRUE(log.readEntries().empty());
    EXPECT_FALSE(log.exists());
    log.append({"a.jpg", false, Date::now(), "render failed"});
    log.append({"a.jpg", true, Date::now(), std::nullopt});
    log.append({"b.jpg", true, Date::now(), std::nullopt});
    // a.jpg was logged twice, first as a failure and then as a success, and the set holds it once.
    EXPECT_EQ(log.loggedFilenames(), (std::set<std::string>{"a.jpg", "b.jpg"}));

    for (int i = 0; i < 7; ++i) log.append({"c.jpg", true, Date::now(), std::nullopt});
    // Reset empties the file but leaves it in place, while remove deletes it and accepts that it
    // is already gone.
    log.reset();
    EXPECT_TRUE(log.exists());
    EXPECT_EQ(readFile(log.path()), "");
    log.remove();
    EXPECT_FALSE(log.exists());
    EXPECT_NO_THROW(log.remove());
}

TEST(BatchProgressLog, FailuresToOpenReadOrWrite) {
    TempDir dir;
    // No folder to create the log in: nothing is created.
    const BatchProgressLog missing(dir / "gone");
    try {
        missing.append({"a.jpg", true, Date::now(), std::nullopt});
        ADD_FAILURE() << "append into a missing folder succeeded";
    } catch (const std::system_error& e) {
        // rfind with position 0 tests for a prefix; the system's own error text follows it and may
        // differ between platforms.
        EXPECT_EQ(std::string(e.what()).rfind("open(O_APPEND) failed: ", 0), 0u) << e.what();
        EXPECT_EQ(e.code().value(), ENOENT);
    }
    EXPECT_FALSE(fs::exists(dir / "gone"));

    // A full device.
    fs::create_directory(dir / "full");
    // The device opens normally and refuses every write with ENOSPC, so the error comes from the
    // write step and not from the open.
    fs::create_symlink("/dev/full", dir / "full" / ".zarid-batch-progress.log");
    try {
        BatchProgressLog(dir / "full").append({"a.jpg", true, Date::now(), std::nullopt});
        ADD_FAILURE() << "append onto /dev/full succeeded";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("write failed: ", 0), 0u) << e.what();
        EXPECT_EQ(e.code().value(), ENOSPC);
    }

    // A folder where the log should be cannot be read.
    fs::create_directories(dir / "odd" / ".zarid-batch-progress.log");
    const BatchProgressLog odd(dir / "odd");
    EXPECT_THROW(odd.readEntries(), std::system_error);
    // The tolerant read forgives lines that do not decode, not a failure to read the file itself.
    EXPECT_THROW(odd.readDecodable(), std::system_error);
}

TEST(BatchProgressLog, AnAppendAfterACutLineStartsOnALineOfItsOwn) {
    TempDir dir;
    // The cut record has no line feed. Written straight after it, c.jpg would join it in one
    // undecodable line and be lost too.
    writeFile(dir / ".zarid-batch-progress.log", std::string(kA) + "\n" + R"({"filename":"b.jp)");
    const BatchProgressLog log(dir.path());
    log.append({"c.jpg", true, at("2026-12-12T19:05:02Z"), std::nullopt});
    // Only the cut record is lost: the strict read stops at it, the runner's
    // read skips it.
    EXPECT_THROW(log.readEntries(), json::DecodeError);
    const auto tolerant = log.readDecodable();
    EXPECT_EQ(namesOf(tolerant.entries), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    EXPECT_EQ(tolerant.skippedLines, 1u);
}

TEST(BatchProgressLog, ConcurrentAppendsLeaveWholeLines) {
    TempDir dir;
    const BatchProgressLog log(dir.path());
    constexpr int kThreads = 4, kEach = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads already run.
        threads.emplace_back([&, t] {
            // Each value of its own: the log holds nothing shared.
            const BatchProgressLog mine(dir.path());
            // The long names and the description on every odd record make lines of differing
            // length, so mixed writes would show.
            for (int i = 0; i < kEach; ++i)
                mine.append({"t" + std::to_string(t) + "-" + std::string(200, 'x') + std::to_string(i) + ".jpg",
                             i % 2 == 0, Date::now(), i % 2 ? std::optional<std::string>("render failed") : std::nullopt});
        });
    }
    for (auto& t : threads) t.join();
    const auto entries = log.readEntries(); // strict: throws on any mixed line
    // The strict read may drop a bad last line silently, so the count of 4 * 150 = 600 is needed
    // to catch that loss.
    EXPECT_EQ(entries.size(), std::size_t(kThreads * kEach));
    // Every name is unique by thread and index, so 600 distinct names show that no record stands
    // in for another.
    EXPECT_EQ(log.loggedFilenames().size(), std::size_t(kThreads * kEach));
}
