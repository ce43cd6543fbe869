// Carrying sidecar entries to where the photos went.
#include "library/maintenance/SplitSidecarCarry.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using test::readSidecar;
using test::writeSidecar;

// Zero stars without a flag make an empty rating, which the carry drops on both sides instead of
// storing.
ImageRating carriedStars(int n, std::optional<ImageFlag> flag = std::nullopt) { return ImageRating{flag, n}; }

BatchState someBatch(const fs::path& folder) {
    BatchState b;
    b.startedAt = Date{1000};
    b.mode = ApplyMode::overwrite();
    b.totalImages = 3;
    b.sourceFolder = folder;
    return b;
}

// source is the temporary folder itself, while bucket and other are subfolders of it, made before
// a case starts.
struct Folders {
    fs::path source, bucket, other;
};

// One row of the table. setUp runs first and prepares the sidecars on disk, outcomes then tells
// which photos went where, and check sees the folders after the move together with the failure
// rows. No photo is created, because the carry works from the names in the outcomes.
struct CarryCase {
    const char* what;
    std::function<void(const Folders&)> setUp;
    std::function<std::vector<GroupOutcome>(const Folders&)> outcomes;
    std::function<void(const Folders&, const std::vector<SplitFailureRow>&)> check;
};

std::vector<GroupOutcome> one(const Folders& f, std::map<std::string, std::string> renames) {
    return {GroupOutcome{"G", f.bucket, std::move(renames)}};
}

// The rule behind the table: an entry leaves the split folder only when its bucket's sidecar has
// taken it, so a failure on either side leaves it in the source.
TEST(SplitSidecarCarry, EntriesFollowTheirPhotos) {
    const std::vector<CarryCase> cases = {
        {"no sidecar in the split folder: nothing is created",
         [](const Folders&) {},
         [](const Folders& f) { return one(f, {{"a.jpg", "a.jpg"}}); },
         [](const Folders& f, const auto& rows) {
             EXPECT_TRUE(rows.empty());
             EXPECT_FALSE(fs::exists(SidecarFile::location(f.source)));
             EXPECT_FALSE(fs::exists(SidecarFile::location(f.bucket)));
         }},
        {"a file without entries changes nothing",
         [](const Folders& f) { writeSidecar(f.source, {{"b.jpg", carriedStars(2)}}); },
         [](const Folders& f) { return one(f, {{"a.jpg", "a.jpg"}}); },
         [](const Folders& f, const auto&) {
             EXPECT_EQ(readSidecar(f.source).images.size(), 1u);
             EXPECT_FALSE(fs::exists(SidecarFile::location(f.bucket)));
         }},
        {"a renamed file takes its entries under the new name",
         [](const Folders& f) {
             // Only a.jpg appears in the renames, so b.jpg shows that the entries of unmoved
             // photos stay. Ratings and pending edits are separate maps keyed by name, and both
             // have to change their key.
             writeSidecar(f.source, {{"a.jpg", carriedStars(4, ImageFlag::pick)}, {"b.jpg", carriedStars(1)}},
                          {{"a.jpg", test::samplePendingEdit()}});
         },
         [](const Folders& f) { return one(f, {{"a.jpg", "a-1.jpg"}}); },
         [](const Folders& f, const auto& rows) {
             EXPECT_TRUE(rows.empty());
             const auto bucket = readSidecar(f.bucket);
             EXPECT_EQ(bucket.version, 2);
             EXPECT_EQ(bucket.images.at("a-1.jpg"), carriedStars(4, ImageFlag::pick));
             EXPECT_EQ(bucket.pendingEdits.count("a-1.jpg"), 1u);
             EXPECT_EQ(bucket.images.count("a.jpg"), 0u);
             const auto source = readSidecar(f.source);
             EXPECT_EQ(source.images.count("a.jpg"), 0u);
             EXPECT_EQ(source.pendingEdits.count("a.jpg"), 0u);
             EXPECT_EQ(source.images.at("b.jpg"), carriedStars(1));
         }},
        {"an existing bucket sidecar keeps its own; a same name is replaced",
         [](const Folders& f) {
             writeSidecar(f.source, {{"a.jpg", carriedStars(5)}});
             DirectoryMetadata m;
             // Version 7 differs from the 2 that writeSidecar stores, so the check can tell that
             // the bucket's own version survived. The file is encoded here directly because
             // writeSidecar takes no version.
             m.version = 7;
             m.images = {{"a.jpg", carriedStars(1)}, {"old.jpg", carriedStars(3)}};
             m.batchInProgress = someBatch(f.bucket);
             SidecarFile::write(f.bucket, encodeDirectoryMetadata(m));
         },
         [](const Folders& f) { return one(f, {{"a.jpg", "a.jpg"}}); },
         [](const Folders& f, const auto&) {
             const auto bucket = readSidecar(f.bucket);
             EXPECT_EQ(bucket.version, 7);
             EXPECT_TRUE(bucket.batchInProgress.has_value());
             // a.jpg was in both sidecars, with 5 stars in the source and 1 in the bucket. The
             // arriving photo's rating wins, while old.jpg is not among the renames and keeps its
             // 3.
             EXPECT_EQ(bucket.images.at("a.jpg"), carriedStars(5));
             EXPECT_EQ(bucket.images.at("old.jpg"), carriedStars(3));
             EXPECT_FALSE(fs::exists(SidecarFile::location(f.source))); // nothing left there
         }},
        {"a stale entry under the new name is removed, never inherited",
         [](const Folders& f) {
             // The source has no entry for a.jpg, so there is nothing to carry. The bucket's entry
             // under a-1.jpg still has to go, or the arriving unrated photo would show 5 stars, a
             // reject flag and an edit that belong to another file.
             writeSidecar(f.source, {{"b.jpg", carriedStars(2)}});
             writeSidecar(f.bucket, {{"a-1.jpg", carriedStars(5, ImageFlag::reject)}, {"keep.jpg", carriedStars(1)}},
                          {{"a-1.jpg", test::samplePendingEdit()}});
         },
         [](const Folders& f) { return one(f, {{"a.jpg", "a-1.jpg"}}); },
         [](const Folders& f, const auto&) {
             const auto bucket = readSidecar(f.bucket);
             EXPECT_EQ(bucket.images.count("a-1.jpg"), 0u);
             EXPECT_EQ(bucket.pendingEdits.count("a-1.jpg"), 0u);
             EXPECT_EQ(bucket.images.at("keep.jpg"), carriedStars(1));
         }},
        {"an empty rating is dropped on both sides; the batch record stays home",
         [](const Folders& f) {
             // Neither photo has stars or a flag. z.jpg is not even moved, yet its empty rating
             // goes too when the source sidecar is rewritten.
             writeSidecar(f.source, {{"a.jpg", carriedStars(0)}, {"z.jpg", carriedStars(0)}}, {}, someBatch(f.source));
         },
         [](const Folders& f) { return one(f, {{"a.jpg", "a.jpg"}}); },
         [](const Folders& f, const auto&) {
             // With only an empty rating to take, the bucket gets no sidecar. The source file
             // remains, unlike in the cases where its last entry moved away, because it still
             // holds the batch record.
             EXPECT_FALSE(fs::exists(SidecarFile::location(f.bucket)));
             const auto source = readSidecar(f.source);
             EXPECT_TRUE(source.batchInProgress.has_value());
             EXPECT_TRUE(source.images.empty());
         }},
        {"two buckets each get their own",
         [](const Folders& f) { writeSidecar(f.source, {{"a.jpg", carriedStars(1)}, {"b.jpg", carriedStars(2)}}); },
         [](const Folders& f) {
             return std::vector<GroupOutcome>{{"a", f.bucket, {{"a.jpg", "a.jpg"}}}, {"b", f.other, {{"b.jpg", "b.jpg"}}}};
         },
         [](const Folders& f, const auto&) {
             EXPECT_EQ(readSidecar(f.bucket).images.size(), 1u);
             EXPECT_EQ(readSidecar(f.other).images.at("b.jpg"), carriedStars(2));
             EXPECT_FALSE(fs::exists(SidecarFile::location(f.source)));
         }},
        {"an unreadable bucket sidecar keeps the entries in the split folder",
         [](const Folders& f) {
             writeSidecar(f.source, {{"a.jpg", carriedStars(3)}, {"b.jpg", carriedStars(2)}});
             // Only this bucket is damaged; the second one shows that a failure in one bucket does
             // not hold up the others.
             test::writeFile(SidecarFile::location(f.bucket), "{ not json");
         },
         [](const Folders& f) {
             return std::vector<GroupOutcome>{{"a", f.bucket, {{"a.jpg", "a.jpg"}}}, {"b", f.other, {{"b.jpg", "b.jpg"}}}};
         },
         [](const Folders& f, const auto& rows) {
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0].basename, ".zarid-metadata.json");
             // rfind with position 0 can match only at the start, so this is a prefix check.
             EXPECT_EQ(rows[0].reason.rfind("metadata decode: ", 0), 0u) << rows[0].reason;
             EXPECT_EQ(test::readFile(SidecarFile::location(f.bucket)), "{ not json");
             const auto source = readSidecar(f.source);
             EXPECT_EQ(source.images.at("a.jpg"), carriedStars(3));
             EXPECT_EQ(source.images.count("b.jpg"), 0u);
             EXPECT_EQ(readSidecar(f.other).images.at("b.jpg"), carriedStars(2));
         }},
        {"a bucket whose sidecar cannot be written keeps the entries in the split folder",
         [](const Folders& f) {
             writeSidecar(f.source, {{"a.jpg", carriedStars(3)}});
             fs::remove_all(f.bucket); // gone before the entries arrive
         },
         [](const Folders& f) { return one(f, {{"a.jpg", "a.jpg"}}); },
         [](const Folders& f, const auto& rows) {
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0].reason.rfind("metadata write: 2024-05-17: ", 0), 0u) << rows[0].reason;
             EXPECT_EQ(readSidecar(f.source).images.at("a.jpg"), carriedStars(3));
         }},
        {"an unreadable split-folder sidecar moves nothing",
         [](const Folders& f) {
             // Well-formed JSON, but an array instead of an object, so it is reported as a decode
             // failure just like broken text.
             test::writeFile(SidecarFile::location(f.source), "[]");
             writeSidecar(f.bucket, {{"x.jpg", carriedStars(1)}});
         },
         [](const Folders& f) { return one(f, {{"a.jpg", "a.jpg"}}); },
         [](const Folders& f, const auto& rows) {
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0].reason.rfind("metadata decode: ", 0), 0u);
             EXPECT_EQ(test::readFile(SidecarFile::location(f.source)), "[]");
             EXPECT_EQ(readSidecar(f.bucket).images.size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const Folders f{dir.path(), dir / "2024-05-17", dir / "2024-05-18"};
        fs::create_directory(f.bucket);
        fs::create_directory(f.other);
        c.setUp(f);
        const auto rows = moveSidecarEntries(f.source, c.outcomes(f));
        c.check(f, rows);
    }
}

// Drives the carry by hand through its phases: read the sidecars, write the destinations, sync
// them, then write the origins. Each step function returns false once its phase has nothing left.
TEST(SplitSidecarCarry, StepsReportWhatWasCarried) {
    test::TempDir dir;
    const fs::path bucket = dir / "b", broken = dir / "x";
    fs::create_directory(bucket);
    fs::create_directory(broken);
    writeSidecar(dir.path(), {{"a.jpg", carriedStars(1)}, {"c.jpg", carriedStars(2)}});
    test::writeFile(SidecarFile::location(broken), "oops");
    // Each item gives the origin folder and name, the destination folder and name, and the index
    // later passed to carried. An empty destination means that the entry is only removed.
    SidecarCarry carry({{dir.path(), "a.jpg", bucket, "a.jpg", 0},
                        {dir.path(), "c.jpg", broken, "c.jpg", 1},
                        {dir.path(), "gone.jpg", {}, {}, 2}});
    int reads = 0;
    while (carry.readStep()) ++reads;
    EXPECT_EQ(reads, 3); // the split folder and two buckets
    while (carry.writeDestinationStep()) {
    }
    EXPECT_TRUE(carry.carried(0));
    EXPECT_FALSE(carry.carried(1));
    EXPECT_TRUE(carry.carried(2)); // a removal needs no bucket
    // Until the split folder is written, the entries exist in both places.
    EXPECT_EQ(readSidecar(dir.path()).images.size(), 2u);
    EXPECT_EQ(readSidecar(bucket).images.at("a.jpg"), carriedStars(1));
    // The order matters: the origin gives up its entries last, so a stop before that leaves an
    // entry double and not lost.
    carry.syncDestinations();
    while (carry.writeOriginStep()) {
    }
    // a.jpg has left, and c.jpg stays because its bucket's sidecar did not decode. gone.jpg never
    // had an entry, and its removal adds no failure.
    EXPECT_EQ(readSidecar(dir.path()).images.size(), 1u);
    EXPECT_EQ(readSidecar(dir.path()).images.at("c.jpg"), carriedStars(2));
    EXPECT_EQ(carry.failures().size(), 1u);
}

// Origin and destination are the same sidecar here, so one file must both gain a-1.jpg and lose
// a.jpg. The 1 star that stood under a-1.jpg is replaced by the 4 of the renamed photo, leaving
// one entry.
TEST(SplitSidecarCarry, RenamesWithinOneFolder) {
    test::TempDir dir;
    writeSidecar(dir.path(), {{"a.jpg", carriedStars(4)}, {"a-1.jpg", carriedStars(1)}});
    SidecarCarry carry({{dir.path(), "a.jpg", dir.path(), "a-1.jpg", 0}});
    carry.runAll();
    const auto m = readSidecar(dir.path());
    EXPECT_EQ(m.images.size(), 1u);
    EXPECT_EQ(m.images.at("a-1.jpg"), carriedStars(4));
}

} // namespace
} // namespace zarid
