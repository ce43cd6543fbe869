// The split killed with SIGKILL, at random moments and at chosen seams (after
// a group's record, in the middle of a group, between the finalize's sidecar
// writes, before the journal is deleted), then resumed, rolled back or kept,
// in turn. After each recovery: every file's content exists exactly once,
// files that were in a bucket before are untouched, each group lies whole in
// one folder, a roll back brings every file home under its own name, and each
// rating, flag and pending edit sits under its photo's current name in its
// folder's sidecar (a photo without one has none there).
//
// Seeded (ZARID_KILL_SEED overrides the seed): every seam round, then random
// rounds until their number or a time limit is reached.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitExecution.hpp"
#include "library/maintenance/SplitPlanner.hpp"
#include "library/maintenance/SplitRecovery.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "support/TestSupport.hpp"

extern char** environ;

namespace zarid {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kGroups = 24;
const char* const kPreBucket = "2024-05-16";

struct Entry {
    std::optional<ImageRating> rating;
    std::optional<PendingEdit> edit;
};

// What the folder held before the split, by content.
struct Fixture {
    std::map<std::string, std::string> homeName;   // content → name in the split folder
    std::map<std::string, int> groupOf;            // content → group
    std::map<std::string, std::string> bucketOf;   // content → its date bucket
    std::map<std::string, Entry> entries;          // content → the entry it had
    std::map<std::string, std::string> preExisting; // name in the pre-existing bucket → content
    DirectoryMetadata preSidecar;
};

Fixture makeFolder(const fs::path& d) {
    Fixture fx;
    RatingMap ratings;
    PendingEditMap edits;
    for (int i = 0; i < kGroups; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "DSCF%04d", i);
        const std::string day = "2024-05-" + std::to_string(15 + i % 3);
        const std::string date = "2024:05:" + std::to_string(15 + i % 3) + " 1" + std::to_string(i % 10) + ":00:00";
        std::vector<std::string> names{std::string(key) + ".JPG"};
        if (i % 4 == 0 || i % 4 == 2) names.push_back(std::string(key) + ".RAF");
        if (i % 4 == 0) names.push_back(std::string(key) + ".RAF.xmp");
        for (const auto& n : names) {
            const std::string id = "id:" + n;
            const std::string bytes = n.size() > 4 && n.substr(n.size() - 4) == ".JPG" ? test::datedJpeg(date, {}, id)
                                      : n.find(".xmp") != std::string::npos              ? "<xmp " + id + "/>"
                                                                                          : "RAF " + id;
            test::writeBytes(d / n, bytes);
            fx.homeName[bytes] = n;
            fx.groupOf[bytes] = i;
            fx.bucketOf[bytes] = day;
            Entry e;
            if (n.find(".JPG") != std::string::npos && i % 3 == 0) e.rating = ImageRating{std::nullopt, i % 5 + 1};
            if (n.find(".JPG") != std::string::npos && i % 5 == 0) e.rating = ImageRating{ImageFlag::pick, i % 5 + 1};
            if (n.find(".JPG") != std::string::npos && i % 7 == 0) e.edit = test::samplePendingEdit(0.1 * i);
            if (n == std::string(key) + ".RAF" && i % 4 == 2) e.rating = ImageRating{ImageFlag::reject, 0};
            if (e.rating) ratings[n] = *e.rating;
            if (e.edit) edits[n] = *e.edit;
            fx.entries[bytes] = e;
        }
    }
    test::writeBytes(d / "notes.txt", "stays");
    test::writeSidecar(d, ratings, edits);
    // A bucket that exists already, with names the split will collide with,
    // its own entries, and a stale entry under a name the split will use.
    const fs::path pre = d / kPreBucket;
    fs::create_directory(pre);
    for (const char* n : {"DSCF0001.JPG", "DSCF0004.RAF.xmp", "OWN0001.JPG"}) {
        const std::string bytes = std::string("pre-existing ") + n;
        test::writeBytes(pre / n, bytes);
        fx.preExisting[n] = bytes;
    }
    fx.preSidecar.version = 2;
    fx.preSidecar.images = {{"DSCF0001.JPG", ImageRating{std::nullopt, 1}},
                            {"OWN0001.JPG", ImageRating{ImageFlag::reject, 0}},
                            {"DSCF0001-1.JPG", ImageRating{std::nullopt, 5}}}; // stale
    fx.preSidecar.pendingEdits = {{"OWN0001.JPG", test::samplePendingEdit(0.9)}};
    test::writeSidecar(pre, fx.preSidecar.images, fx.preSidecar.pendingEdits);
    return fx;
}

// Every regular, non-hidden file below the folder: content → path.
std::multimap<std::string, fs::path> contents(const fs::path& root) {
    std::multimap<std::string, fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().filename().string().front() == '.') continue;
        out.emplace(test::readFile(e.path()), e.path());
    }
    return out;
}

enum class Recovery { resume, rollBack, keep };
const char* name(Recovery r) { return r == Recovery::resume ? "resume" : r == Recovery::rollBack ? "roll back" : "keep"; }

void recover(const fs::path& d, Recovery how) {
    if (!SplitProgressJournal(d).exists()) return; // killed before the journal, or after it went
    switch (how) {
    case Recovery::resume: {
        auto prepared = SplitRecovery::prepareResume(d);
        if (!prepared.plan) return;
        SplitExecution e(*prepared.plan, true);
        for (std::size_t b = 0; b < e.plan().buckets.size(); ++b) ASSERT_FALSE(e.prepareBucket(b));
        ASSERT_FALSE(e.startJournal());
        while (e.hasNextGroup()) e.moveNextGroup();
        while (e.finalizeStep()) {
        }
        EXPECT_TRUE(e.failures().empty());
        break;
    }
    case Recovery::rollBack: {
        const auto r = SplitRecovery::rollBack(d);
        EXPECT_TRUE(r.failedFiles.empty());
        EXPECT_TRUE(r.sidecarFailures.empty());
        break;
    }
    case Recovery::keep: {
        const auto k = SplitRecovery::keepAsIs(d);
        EXPECT_TRUE(k.sidecarFailures.empty());
        break;
    }
    }
}

void checkInvariants(const fs::path& d, const Fixture& fx, Recovery how, bool journalWasThere) {
    EXPECT_FALSE(SplitProgressJournal(d).exists());
    const auto found = contents(d);
    // Each content once; nothing else appeared.
    std::map<std::string, fs::path> where;
    for (const auto& [bytes, path] : found) {
        EXPECT_EQ(found.count(bytes), 1u) << path;
        where[bytes] = path;
    }
    EXPECT_EQ(where.size(), fx.homeName.size() + fx.preExisting.size() + 1);
    // Files of the bucket that was there before: untouched.
    for (const auto& [n, bytes] : fx.preExisting) EXPECT_EQ(where[bytes], d / kPreBucket / n);
    EXPECT_EQ(where["stays"], d / "notes.txt");
    // Groups whole.
    std::map<int, std::set<fs::path>> folders;
    for (const auto& [bytes, group] : fx.groupOf) {
        ASSERT_TRUE(where.count(bytes)) << fx.homeName.at(bytes) << " is lost";
        folders[group].insert(where[bytes].parent_path());
        const bool home = where[bytes].parent_path() == d;
        if (how == Recovery::rollBack && journalWasThere) {
            EXPECT_EQ(where[bytes], d / fx.homeName.at(bytes));
        }
        if (how == Recovery::resume && journalWasThere) {
            EXPECT_EQ(where[bytes].parent_path(), d / fx.bucketOf.at(bytes));
        }
        if (!home) {
            EXPECT_EQ(where[bytes].parent_path(), d / fx.bucketOf.at(bytes));
        }
    }
    for (const auto& [group, set] : folders) EXPECT_EQ(set.size(), 1u) << "group " << group << " is split";
    // Entries under each photo's current name, in its folder's sidecar.
    std::map<fs::path, DirectoryMetadata> sidecars;
    const auto sidecar = [&](const fs::path& folder) -> const DirectoryMetadata& {
        auto it = sidecars.find(folder);
        if (it == sidecars.end()) it = sidecars.emplace(folder, test::readSidecar(folder)).first;
        return it->second;
    };
    for (const auto& [bytes, expected] : fx.entries) {
        const fs::path& at = where[bytes];
        const auto& m = sidecar(at.parent_path());
        const std::string current = at.filename().string();
        auto r = m.images.find(current);
        const bool hasRating = expected.rating && !expected.rating->isEmpty();
        if (hasRating) {
            EXPECT_TRUE(r != m.images.end() && r->second == *expected.rating) << current << " lost its rating";
        } else {
            EXPECT_TRUE(r == m.images.end()) << current << " has a rating not its own";
        }
        EXPECT_EQ(m.pendingEdits.count(current), expected.edit ? 1u : 0u) << current;
    }
    const auto& pre = sidecar(d / kPreBucket);
    for (const char* n : {"DSCF0001.JPG", "OWN0001.JPG"}) EXPECT_EQ(pre.images.at(n), fx.preSidecar.images.at(n)) << n;
    EXPECT_EQ(pre.pendingEdits.count("OWN0001.JPG"), 1u);
}

struct KillPlan {
    std::string seam; // empty: a random moment
    int n = 0;
    std::size_t batch = 32; // groups recorded per journal write
    std::chrono::microseconds delay{0};
};

// Runs the child; returns whether it was killed.
bool runChild(const fs::path& d, const KillPlan& k) {
    std::vector<std::string> args{SPLIT_KILL_CHILD, d.string(), k.seam.empty() ? "none" : k.seam,
                                  std::to_string(k.n), std::to_string(k.batch)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return false;
    }
    if (k.seam.empty()) {
        std::this_thread::sleep_for(k.delay);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "child failed";
    }
    return WIFSIGNALED(status);
}

TEST(SplitKill, EveryKillIsRecoverable) {
    const char* seedText = std::getenv("ZARID_KILL_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20u;
    std::mt19937 random(seed);
    const auto deadline = Clock::now() + std::chrono::seconds(30);

    // How long a whole split takes here, for the random moments.
    std::chrono::microseconds full{0};
    {
        test::TempDir dir;
        const Fixture fx = makeFolder(dir.path());
        const auto start = Clock::now();
        EXPECT_FALSE(runChild(dir.path(), {"none", 0, 4}));
        full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        checkInvariants(dir.path(), fx, Recovery::resume, true);
    }

    // Seams: records written one group at a time, or several ahead of their moves.
    std::vector<KillPlan> plans = {
        {"afterRecord", 1, 1},  {"afterRecord", 9, 1},  {"afterRecord", 17, 1},         {"midGroup", 1, 4},
        {"midGroup", 4, 1},     {"midGroup", 9, 8},     {"betweenSidecarWrites", 1, 4}, {"betweenSidecarWrites", 2, 32},
        {"betweenSidecarWrites", 3, 1}, {"beforeJournalDelete", 1, 4}, {"afterRecord", 3, 8}, {"midGroup", 12, 32},
    };
    std::uniform_int_distribution<long> moment(0, full.count() + full.count() / 5);
    const std::size_t batches[] = {1, 4, 32};
    for (int i = 0; i < 18; ++i)
        plans.push_back({"", 0, batches[i % 3], std::chrono::microseconds(moment(random))});
    std::shuffle(plans.begin() + 12, plans.end(), random);

    int killed = 0, rounds = 0;
    const std::size_t seamRounds = 12;
    for (std::size_t i = 0; i < plans.size() && (i < seamRounds || Clock::now() < deadline); ++i) {
        const auto& k = plans[i];
        const Recovery how = static_cast<Recovery>(i % 3);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(i) + ": " +
                     (k.seam.empty() ? "kill at " + std::to_string(k.delay.count()) + " us" : k.seam + " #" + std::to_string(k.n)) +
                     ", " + std::to_string(k.batch) + " records a write" +
                     ", then " + name(how));
        test::TempDir dir;
        const Fixture fx = makeFolder(dir.path());
        const bool wasKilled = runChild(dir.path(), k);
        if (!k.seam.empty()) {
            EXPECT_TRUE(wasKilled) << "the seam was never reached";
        }
        killed += wasKilled;
        const bool journal = SplitProgressJournal(dir.path()).exists();
        recover(dir.path(), how);
        checkInvariants(dir.path(), fx, how, journal);
        ++rounds;
        if (HasFailure()) break;
    }
    EXPECT_GE(rounds, static_cast<int>(seamRounds));
    EXPECT_GE(killed, static_cast<int>(seamRounds));
    std::printf("split kill test: seed %u, %d rounds, %d killed, a whole split takes %lld us\n", seed, rounds, killed,
                static_cast<long long>(full.count()));
}

} // namespace
} // namespace zarid
