// The split planner: grouping, primary files, dates read in UTC whatever the
// time zone, buckets and their order, and what is left out.
#include "library/maintenance/SplitPlanner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <unistd.h>

#include "library/maintenance/SplitTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using test::datedJpeg;
using test::writeBytes;

// 2024-05-18 00:30 in a zone two hours ahead of UTC.
constexpr double kMay18At0030Plus2 = 1715985000.0;

// Switches the process's time zone for the lifetime of one object. The C library's zone is global
// state, so two of these must be nested, or one destroyed before the next is made, for the earlier
// zone to come back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // Copied into a string before setenv, because the pointer getenv returns may no longer be
        // valid once the variable is changed.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        // Puts back the old value, or removes the variable if there was none. Setting it to an
        // empty text instead would not be the same as leaving it unset.
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at construction, which differs from TZ being set to an empty text.
    std::optional<std::string> saved_;
};

// Keeps the order of the input, so comparing the result with a list checks the order too, unless
// the caller sorts it first.
std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.filename().string());
    return out;
}

std::vector<std::string> bucketNames(const SplitPlan& plan) {
    std::vector<std::string> out;
    for (const auto& b : plan.buckets) out.push_back(b.folderName);
    return out;
}

// Looks through the buckets in plan order and returns the first group whose key matches exactly,
// or null if there is none. The pointer goes into the plan's own vectors, so it is valid only
// while that plan lives unchanged.
const SplitGroup* findGroup(const SplitPlan& plan, const std::string& key) {
    for (const auto& b : plan.buckets)
        for (const auto& g : b.groups)
            if (g.basename == key) return &g;
    return nullptr;
}

// One row of the table: fill writes files into an empty temporary folder, the test plans that
// folder at the given granularity, then check receives the plan and the same folder. An ASSERT
// that fails inside check leaves just that function, so the remaining rows still run.
struct Case {
    const char* what;
    SplitGranularity granularity;
    std::function<void(const fs::path&)> fill;
    std::function<void(const SplitPlan&, const fs::path&)> check;
};

// Built on the first call and shared by later ones. The rows run once per time zone, so the
// lambdas hold no state and take the folder as an argument.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"twins and their sidecar make one group led by the JPEG", SplitGranularity::day,
         [](const fs::path& d) {
             // Written in the reverse of the order expected below, so that the result cannot come
             // from the order of creation.
             writeBytes(d / "DSCF0001.RAF.xmp", "<x/>");
             writeBytes(d / "DSCF0001.RAF", "raw");
             writeBytes(d / "DSCF0001.JPG", datedJpeg("2024:05:17 10:00:00"));
         },
         [](const SplitPlan& p, const fs::path& d) {
             ASSERT_EQ(p.totalGroups, 1);
             EXPECT_EQ(p.totalFiles, 3);
             const auto& g = p.buckets.at(0).groups.at(0);
             EXPECT_EQ(g.basename, "DSCF0001");
             EXPECT_EQ(names(g.files), (std::vector<std::string>{"DSCF0001.JPG", "DSCF0001.RAF", "DSCF0001.RAF.xmp"}));
             EXPECT_EQ(g.primaryFile, d / "DSCF0001.JPG");
             EXPECT_EQ(g.dateSource, DateSource::exif(MediaKind::jpeg));
         }},
        {"keys compare exactly", SplitGranularity::day,
         [](const fs::path& d) {
             // The second file holds no readable date and falls to its modification time, so the
             // two groups may land in different buckets. That is why the check looks at the total
             // alone.
             writeBytes(d / "IMG_7.JPG", datedJpeg("2024:05:17 10:00:00"));
             writeBytes(d / "img_7.raf", "raw");
         },
         [](const SplitPlan& p, const fs::path&) { EXPECT_EQ(p.totalGroups, 2); }},
        {"sidecars alone are planned by their modification date", SplitGranularity::day,
         [](const fs::path& d) {
             writeBytes(d / "A.xmp", "<x/>");
             writeBytes(d / "B.xmp", "<x/>");
             // The constant is 22:30 UTC on May 17, and a day of 86400 seconds later is 22:30 UTC
             // on May 18, so the two sidecars must land in neighbouring buckets.
             test::setModificationTime(d / "A.xmp", kMay18At0030Plus2);
             test::setModificationTime(d / "B.xmp", kMay18At0030Plus2 + 86400);
         },
         [](const SplitPlan& p, const fs::path& d) {
             EXPECT_EQ(bucketNames(p), (std::vector<std::string>{"2024-05-17", "2024-05-18"}));
             const auto* a = findGroup(p, "A");
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->primaryFile, d / "A.xmp");
             EXPECT_EQ(a->dateSource, DateSource::mtime());
         }},
        {"a video beats its sidecar, by code point", SplitGranularity::day,
         [](const fs::path& d) {
             writeBytes(d / "A.xmp", "<x/>");
             writeBytes(d / "A.MOV", "mov");
         },
         [](const SplitPlan& p, const fs::path& d) {
             const auto* a = findGroup(p, "A");
             ASSERT_NE(a, nullptr);
             // "MOV" comes before "xmp" because the code of M (77) is below that of x (120).
             EXPECT_EQ(a->primaryFile, d / "A.MOV");
             EXPECT_EQ(a->dateSource, DateSource::mtime());
         }},
        {"non-media files stay; hidden files and links are not seen", SplitGranularity::day,
         [](const fs::path& d) {
             writeBytes(d / "a.jpg", datedJpeg("2024:05:17 10:00:00"));
             writeBytes(d / "README", "x");
             writeBytes(d / "doc.pdf", "x");
             writeBytes(d / ".hidden.jpg", "x");
             fs::create_symlink(d / "a.jpg", d / "link.jpg");
         },
         [](const SplitPlan& p, const fs::path&) {
             // Sorted here so that the check does not depend on the order in which the planner
             // lists ignored files. Upper case sorts before lower case, which puts README first.
             auto ignored = names(p.nonMediaIgnored);
             std::sort(ignored.begin(), ignored.end());
             EXPECT_EQ(ignored, (std::vector<std::string>{"README", "doc.pdf"}));
             EXPECT_EQ(p.totalFiles, 1);
         }},
        {"an existing bucket folder counts its media files only", SplitGranularity::day,
         [](const fs::path& d) {
             writeBytes(d / "a.jpg", datedJpeg("2024:05:17 10:00:00"));
             fs::create_directory(d / "2024-05-17");
             writeBytes(d / "2024-05-17/x.jpg", "x");
             writeBytes(d / "2024-05-17/y.JPG", "x");
             writeBytes(d / "2024-05-17/.z.jpg", "x");
             writeBytes(d / "2024-05-17/x.xmp", "x");
         },
         [](const SplitPlan& p, const fs::path& d) {
             ASSERT_EQ(p.buckets.size(), 1u);
             EXPECT_TRUE(p.buckets[0].preExisted);
             // x.jpg and y.JPG count; the hidden file and the sidecar do not. The single group
             // expected below also shows that files already inside the bucket folder are not
             // planned again.
             EXPECT_EQ(p.buckets[0].preExistingFileCount, 2);
             EXPECT_EQ(p.buckets[0].folderURL, d / "2024-05-17");
             EXPECT_EQ(p.totalGroups, 1);
         }},
        {"a file named like the bucket is no bucket", SplitGranularity::year,
         [](const fs::path& d) {
             writeBytes(d / "a.jpg", datedJpeg("2024:05:17 10:00:00"));
             writeBytes(d / "2024", "x");
         },
         [](const SplitPlan& p, const fs::path&) {
             EXPECT_EQ(names(p.nonMediaIgnored), std::vector<std::string>{"2024"});
             EXPECT_FALSE(p.buckets.at(0).preExisted);
         }},
        {"a link named like the bucket is no bucket", SplitGranularity::year,
         [](const fs::path& d) {
             writeBytes(d / "a.jpg", datedJpeg("2024:05:17 10:00:00"));
             // The link's target has a hidden name, so the target itself adds nothing to what the
             // planner sees.
             fs::create_directory(d / ".elsewhere");
             fs::create_directory_symlink(d / ".elsewhere", d / "2024");
         },
         [](const SplitPlan& p, const fs::path&) { EXPECT_FALSE(p.buckets.at(0).preExisted); }},
        {"the camera's date by day", SplitGranularity::day,
         [](const fs::path& d) { writeBytes(d / "late.jpg", datedJpeg("2024:05:17 23:30:00")); },
         [](const SplitPlan& p, const fs::path&) {
             EXPECT_EQ(bucketNames(p), std::vector<std::string>{"2024-05-17"});
         }},
        {"the camera's date by month", SplitGranularity::month,
         [](const fs::path& d) { writeBytes(d / "late.jpg", datedJpeg("2024:05:17 23:30:00")); },
         [](const SplitPlan& p, const fs::path&) { EXPECT_EQ(bucketNames(p), std::vector<std::string>{"2024-05"}); }},
        {"the camera's date by year", SplitGranularity::year,
         [](const fs::path& d) { writeBytes(d / "late.jpg", datedJpeg("2024:05:17 23:30:00")); },
         [](const SplitPlan& p, const fs::path&) { EXPECT_EQ(bucketNames(p), std::vector<std::string>{"2024"}); }},
        {"a modification date is bucketed by its UTC date", SplitGranularity::day,
         [](const fs::path& d) {
             writeBytes(d / "plain.jpg", datedJpeg(std::nullopt));
             // This moment is 22:30 UTC on May 17 but 10:30 on May 18 in Auckland, so a bucket
             // named by local time would fail in that zone.
             test::setModificationTime(d / "plain.jpg", kMay18At0030Plus2);
         },
         [](const SplitPlan& p, const fs::path&) {
             EXPECT_EQ(bucketNames(p), std::vector<std::string>{"2024-05-17"});
             EXPECT_EQ(p.buckets[0].groups[0].dateSource, DateSource::mtime());
         }},
        {"a blank capture date falls back to the TIFF date", SplitGranularity::day,
         [](const fs::path& d) { writeBytes(d / "t.jpg", datedJpeg("                   ", "2023:12:31 08:00:00")); },
         [](const SplitPlan& p, const fs::path&) {
             EXPECT_EQ(bucketNames(p), std::vector<std::string>{"2023-12-31"});
             // The TIFF date is also read from the file's metadata, so the source stays exif and
             // does not become the modification time.
             EXPECT_EQ(p.buckets[0].groups[0].dateSource, DateSource::exif(MediaKind::jpeg));
         }},
        {"an impossible date falls back to the modification date", SplitGranularity::day,
         [](const fs::path& d) {
             // Both texts have the right shape but name no real day: February 30, and month and
             // day zero. Each must be refused for the modification date to be reached.
             writeBytes(d / "t.jpg", datedJpeg("2024:02:30 10:00:00", "0000:00:00 00:00:00"));
             test::setModificationTime(d / "t.jpg", kMay18At0030Plus2);
         },
         [](const SplitPlan& p, const fs::path&) {
             EXPECT_EQ(bucketNames(p), std::vector<std::string>{"2024-05-17"});
             EXPECT_EQ(p.buckets[0].groups[0].dateSource, DateSource::mtime());
         }},
        {"a cloud-only file blocks and is planned", SplitGranularity::day,
         [](const fs::path& d) {
             writeBytes(d / "cloud1.jpg", datedJpeg("2024:05:17 10:00:00"));
             writeBytes(d / "local.jpg", datedJpeg("2024:05:17 10:00:00"));
         },
         [](const SplitPlan& p, const fs::path& d) {
             // Relies on the fake cloud status that the test installs before planning. The blocked
             // file is reported and still belongs to a group, so being a blocker does not remove
             // it from the plan.
             EXPECT_EQ(p.cloudOnlyBlockers, std::vector<fs::path>{d / "cloud1.jpg"});
             EXPECT_NE(findGroup(p, "cloud1"), nullptr);
         }},
        {"buckets in date order; groups in file-name order", SplitGranularity::day,
         [](const fs::path& d) {
             // The times and names are chosen to tell the orders apart. By time the groups would
             // be 10, 9, 100; by plain text 10, 100, 9; the expected 9, 10, 100 compares the
             // digits as numbers. old.jpg comes last by name, yet its bucket must come first.
             writeBytes(d / "IMG_10.jpg", datedJpeg("2024:01:01 00:00:00"));
             writeBytes(d / "IMG_9.jpg", datedJpeg("2024:01:01 12:00:00"));
             writeBytes(d / "IMG_100.jpg", datedJpeg("2024:01:01 23:59:59"));
             writeBytes(d / "old.jpg", datedJpeg("2023:12:31 23:59:59"));
         },
         [](const SplitPlan& p, const fs::path&) {
             EXPECT_EQ(bucketNames(p), (std::vector<std::string>{"2023-12-31", "2024-01-01"}));
             std::vector<std::string> keys;
             for (const auto& g : p.buckets[1].groups) keys.push_back(g.basename);
             EXPECT_EQ(keys, (std::vector<std::string>{"IMG_9", "IMG_10", "IMG_100"}));
             EXPECT_EQ(p.totalGroups, 4);
         }},
    };
    return table;
}

// Runs the whole table in a zone far ahead of UTC and in one far behind, so a local-time slip in
// either direction moves some file to another day. Expected values are the same in both.
TEST(SplitPlanner, EdgeCasesInTwoTimeZones) {
    // The status source is shared by the process, so it is installed before the first plan and
    // taken out again at the end, lest later tests see the fake.
    setCloudFileStatus(std::make_shared<test::FakeCloud>());
    for (const char* zone : {"Pacific/Auckland", "America/Los_Angeles"}) {
        // Destroyed at the end of each pass, before the next zone is set, so the second object
        // saves the original zone and not Auckland.
        TimeZone tz(zone);
        for (const auto& c : cases()) {
            SCOPED_TRACE(std::string(zone) + ": " + c.what);
            test::TempDir dir;
            c.fill(dir.path());
            const SplitPlan plan = planSplit(dir.path(), c.granularity);
            EXPECT_EQ(plan.sourceFolder, dir.path());
            EXPECT_EQ(plan.granularity, c.granularity);
            c.check(plan, dir.path());
        }
    }
    setCloudFileStatus(nullptr);
}

TEST(SplitPlanner, RefusesWhatCannotBeSplit) {
    test::TempDir dir;
    // Turns the planner's exception into a value: the kind of failure, or nothing if planning
    // succeeded, which then fails the comparison. Exceptions of other types pass through to the
    // test framework.
    const auto failure = [](const fs::path& p) -> std::optional<SplitPlannerFailure::Kind> {
        try {
            planSplit(p, SplitGranularity::day);
        } catch (const SplitPlannerFailure& f) {
            return f.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(failure(dir / "gone"), SplitPlannerFailure::Kind::sourceMissing);
    writeBytes(dir / "file.jpg", "x");
    EXPECT_EQ(failure(dir / "file.jpg"), SplitPlannerFailure::Kind::sourceNotDirectory);
    fs::create_directory(dir / "empty");
    EXPECT_EQ(failure(dir / "empty"), SplitPlannerFailure::Kind::noFilesToSplit);
    fs::create_directory(dir / "text");
    // Neither file may count: one is not media, the other is hidden. The folder is therefore
    // refused like the empty one, although it has content.
    writeBytes(dir / "text/notes.txt", "x");
    writeBytes(dir / "text/.hidden.jpg", "x");
    EXPECT_EQ(failure(dir / "text"), SplitPlannerFailure::Kind::noFilesToSplit);
    if (::geteuid() != 0) { // permissions do not stop root
        fs::create_directory(dir / "locked");
        writeBytes(dir / "locked/a.jpg", "x");
        fs::permissions(dir / "locked", fs::perms::none);
        // A folder that exists but cannot be listed is expected to give the same answer as an
        // empty one, not a file system error.
        EXPECT_EQ(failure(dir / "locked"), SplitPlannerFailure::Kind::noFilesToSplit);
        // Access is given back so that the folder can be listed and removed again during cleanup.
        fs::permissions(dir / "locked", fs::perms::owner_all);
    }
    // Pins the exact wording of the messages, so a change of text has to be made here too.
    EXPECT_STREQ(SplitPlannerFailure(SplitPlannerFailure::Kind::sourceMissing).what(), "Source folder no longer exists.");
    EXPECT_STREQ(SplitPlannerFailure(SplitPlannerFailure::Kind::sourceNotDirectory).what(), "Source path is not a folder.");
    EXPECT_STREQ(SplitPlannerFailure(SplitPlannerFailure::Kind::noFilesToSplit).what(),
                 "This folder has no photos to split.");
}

TEST(SplitPlanner, KeysPrimariesAndDateTexts) {
    // A sidecar ending goes first, in either case, then a media extension: DSCF0001.RAF.xmp
    // becomes DSCF0001.RAF, then DSCF0001. What is left of notes.txt.xmp keeps its .txt, and
    // x..xmp keeps its trailing dot, as an empty extension is not removed.
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"DSCF0001.RAF", "DSCF0001"}, {"DSCF0001.RAF.xmp", "DSCF0001"}, {"DSCF0001.xmp", "DSCF0001"},
        {"notes.txt.xmp", "notes.txt"}, {"a.b.JPG", "a.b"},          {"NOEXT", "NOEXT"},
        {"X.JPG.XMP", "X"},             {"x..xmp", "x."},
    };
    for (const auto& [name, key] : keys) EXPECT_EQ(splitGroupKey(name), key) << name;

    const fs::path d("/f");
    // The paths need not exist, as the choice is made from the names. The candidates are given out
    // of order, so taking the first one would fail.
    EXPECT_EQ(choosePrimaryFile({d / "a.RAF", d / "a.JPG", d / "a.xmp"}), d / "a.JPG");
    EXPECT_EQ(choosePrimaryFile({d / "a.xmp", d / "a.RAF"}), d / "a.RAF");
    EXPECT_EQ(choosePrimaryFile({d / "a.xmp", d / "a.MOV"}), d / "a.MOV");
    // Extensions that differ only in case still give a fixed winner: J (74) comes before j (106).
    EXPECT_EQ(choosePrimaryFile({d / "a.jpg", d / "a.JPG"}), d / "a.JPG");
    EXPECT_EQ(choosePrimaryFile({d / "a.png", d / "a.HEIC", d / "a.tif"}), d / "a.HEIC");

    EXPECT_TRUE(parseCaptureDateText("2024:05:17 23:30:00"));
    // Each text breaks one rule: missing parts, wrong separators, month 13, hour 24 on a valid
    // leap day, February 29 in a common year, and a trailing space. The last has the full 19
    // characters but is shifted by a leading space, so a check of length alone would let it
    // through.
    for (const char* bad : {"", "2024:05:17", "2024-05-17 23:30:00", "2024:13:01 00:00:00", "2024:02:29 24:00:00",
                            "2023:02:29 00:00:00", "2024:05:17 23:30:00 ", " 2024:05:17 23:30:0"})
        EXPECT_FALSE(parseCaptureDateText(bad)) << bad;
    const Date leap = *parseCaptureDateText("2024:02:29 12:00:00");
    EXPECT_EQ(bucketNameFor(leap, SplitGranularity::day), "2024-02-29");
    // One second before the epoch belongs to the day before it. Dividing the seconds by 86400 and
    // rounding towards zero would give day 0, 1970-01-01; the division has to round down.
    EXPECT_EQ(bucketNameFor(Date::fromUnix(-1), SplitGranularity::day), "1969-12-31");
}

} // namespace
} // namespace zarid
