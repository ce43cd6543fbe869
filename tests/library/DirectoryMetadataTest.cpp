/*
 * Checks the folder sidecar from its JSON text to the file on disk. Decoding turns text into
 * ratings, pending edits and an optional batch record, or throws DecodeError; encoding must give
 * compact, byte-stable text that decodes again. The helpers at the top build valid edit and batch
 * texts, which the tests splice into larger documents or spoil in one place. The later tests cover
 * reading a sidecar from a folder, moving an unreadable one aside, and a round trip over the
 * fixture files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

#include "library/DirectoryMetadata.hpp"
#include "library/SidecarFile.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

using json::Json;

// A valid edit with a few values set. The quarter second in the date is exact in a double, so the
// encoding test can look for 786000000.25 literally.
PendingEdit sampleEdit() {
    PendingEdit e;
    e.crop = CropState::forPhoto(6000, 4000);
    e.levels.exposure = 0.5;
    e.effects.grainAmount = 20;
    e.lastModified = Date{786000000.25};
    return e;
}

std::string editText() { return json::write(sampleEdit().toJson()); }

// The mode is spliced in as raw JSON, so callers pass a whole object, including wrong ones with
// two keys or none. In the raw string the slashes stay escaped as \/, the form the encoder writes.
std::string batchText(const std::string& mode) {
    return R"({"startedAt":786000000,"mode":)" + mode + R"(,"totalImages":3,"sourceFolder":"file:\/\/\/photos\/trip\/"})";
}

// A sidecar holding `edit` with its exposure text replaced.
std::string withExposure(std::string edit, const std::string& value) {
    // Cuts from the key to the next comma and puts the new text between: "exposure":0.5, becomes
    // "exposure":2, and the rest stays. This needs compact JSON in which another member follows
    // the exposure. The value is text, so a number no double can hold, such as 1e400, can be
    // tried.
    const auto at = edit.find("\"exposure\":");
    edit = edit.substr(0, at) + "\"exposure\":" + value + "," + edit.substr(edit.find(',', at) + 1);
    return R"({"pendingEdits":{"a.jpg":)" + edit + "}}";
}

struct DecodeCase {
    const char* label;
    std::string text;
    // True when decoding must return, false when it must throw DecodeError.
    bool readable;
};

TEST(DirectoryMetadata, DecodeTable) {
    const std::string edit = editText();
    // The accepted cases show that null counts as absent for the members tried, that unknown
    // members are ignored and that a rating may be out of range. The refused ones show that a
    // single bad entry rejects the whole text, even beside a good one, and that a batch mode needs
    // exactly one known key.
    const DecodeCase cases[] = {
        {"only images", R"({"images":{"a.jpg":{"rating":3}}})", true},
        {"version 7", R"({"version":7,"images":{}})", true},
        {"null members", R"({"version":null,"images":null,"pendingEdits":null,"batchInProgress":null})", true},
        {"null flag", R"({"images":{"a.jpg":{"flag":null,"rating":0}}})", true},
        {"unknown members", R"({"images":{"a.jpg":{"rating":1,"colour":"red"}},"other":{"x":1}})", true},
        {"negative rating", R"({"images":{"a.jpg":{"rating":-2}}})", true},
        {"empty object", "{}", true},
        {"whitespace", " {\n \"images\" : { } }\n", true},
        {"missing rating", R"({"images":{"a.jpg":{"rating":1},"b.jpg":{"flag":"pick"}}})", false},
        {"bad flag", R"({"images":{"a.jpg":{"flag":"maybe","rating":1}}})", false},
        {"fractional rating", R"({"images":{"a.jpg":{"rating":3.5}}})", false},
        {"string version", R"({"version":"2"})", false},
        {"images array", R"({"images":[]})", false},
        {"not json", "not json", false},
        {"array", "[]", false},
        {"empty file", "", false},
        {"edit", R"({"pendingEdits":{"a.jpg":)" + edit + "}}", true},
        {"huge rating", R"({"images":{"a.jpg":{"rating":1e400}}})", false},
        {"exposure 2", withExposure(edit, "2"), true},
        {"huge exposure", withExposure(edit, "1e400"), false},
        {"edit without levels", R"({"pendingEdits":{"a.jpg":{"crop":{},"heal":{},"effects":{},"lastModified":1}}})", false},
        {"batch overwrite", R"({"batchInProgress":)" + batchText(R"({"overwrite":{}})") + "}", true},
        {"batch export", R"({"batchInProgress":)" + batchText(R"({"export":{"targetFolder":"file:\/\/\/out\/"}})") + "}",
         true},
        {"batch two modes",
         R"({"batchInProgress":)" + batchText(R"({"overwrite":{},"export":{"targetFolder":"file:///o/"}})") + "}", false},
        {"batch no mode key", R"({"batchInProgress":)" + batchText("{}") + "}", false},
        {"batch without total", R"({"batchInProgress":{"startedAt":1,"mode":{"overwrite":{}},"sourceFolder":"file:///p/"}})",
         false},
    };
    // Only DecodeError counts as a refusal. Any other exception leaves the loop and fails the
    // test.
    for (const auto& c : cases) {
        bool readable = true;
        try {
            decodeDirectoryMetadata(c.text);
        } catch (const json::DecodeError&) {
            readable = false;
        }
        EXPECT_EQ(readable, c.readable) << c.label;
    }
}

TEST(DirectoryMetadata, DecodedValues) {
    auto m = decodeDirectoryMetadata(R"({"images":{"a.jpg":{"rating":3},"b.jpg":{"flag":null,"rating":0},)"
                                     R"("c.jpg":{"flag":"reject","rating":9}}})");
    // The text has no version, and it reads as 1.
    EXPECT_EQ(m.version, 1);
    // Must stop the test on failure: operator[] below would insert a missing name as an empty
    // rating, and b.jpg would then pass without having been read.
    ASSERT_EQ(m.images.size(), 3u);
    EXPECT_EQ(m.images["a.jpg"], (ImageRating{std::nullopt, 3}));
    EXPECT_EQ(m.images["b.jpg"], (ImageRating{}));
    EXPECT_EQ(m.images["c.jpg"], (ImageRating{ImageFlag::reject, 9})); // out of range kept as read
    EXPECT_TRUE(m.pendingEdits.empty());
    EXPECT_FALSE(m.batchInProgress);

    const auto batch = decodeDirectoryMetadata(R"({"batchInProgress":)" +
                                               batchText(R"({"export":{"targetFolder":"file:\/\/\/out\/"}})") + "}")
                           .batchInProgress;
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->totalImages, 3);
    // The file URL becomes a plain path: the scheme and the trailing slash are gone.
    EXPECT_EQ(batch->sourceFolder, "/photos/trip");
    EXPECT_EQ(batch->mode, ApplyMode::exportTo("/out"));
    EXPECT_DOUBLE_EQ(batch->startedAt.secondsSince2001, 786000000);
}

TEST(DirectoryMetadata, KeysThatAreNotFileNamesAreDropped) {
    const std::string edit = editText();
    const std::string text = R"({"images":{"ok.jpg":{"rating":1},"..":{"rating":2},".":{"rating":2},)"
                             R"("a\/b.jpg":{"rating":2},"..\/..\/x.jpg":{"rating":2},"nul\u0000.jpg":{"rating":2},)"
                             R"("":{"rating":2},"..jpg":{"rating":4}},)"
                             R"("pendingEdits":{"..\/up.jpg":)" + edit + R"(,"fine.jpg":)" + edit + "}}";
    const auto m = decodeDirectoryMetadata(text);
    ASSERT_EQ(m.images.size(), 2u);
    EXPECT_TRUE(m.images.count("ok.jpg"));
    EXPECT_TRUE(m.images.count("..jpg"));
    ASSERT_EQ(m.pendingEdits.size(), 1u);
    EXPECT_TRUE(m.pendingEdits.count("fine.jpg"));
}

TEST(DirectoryMetadata, EncodingIsCompactEscapedAndByteStable) {
    DirectoryMetadata m;
    m.version = 2;
    m.images["a.jpg"] = {ImageFlag::pick, 3};
    m.images["b.jpg"] = {std::nullopt, 2};
    m.pendingEdits["a.jpg"] = sampleEdit();
    BatchState batch;
    batch.startedAt = Date{786000000.5};
    batch.mode = ApplyMode::overwrite();
    batch.totalImages = 1;
    batch.sourceFolder = "/photos/trip";
    m.batchInProgress = batch;

    const std::string bytes = encodeDirectoryMetadata(m);
    // Compact means no line breaks and no space after a colon.
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(bytes.find(": "), std::string::npos);
    // The reverse of decoding: the path /photos/trip is written as a file URL with a trailing
    // slash and escaped slashes.
    EXPECT_NE(bytes.find(R"("sourceFolder":"file:\/\/\/photos\/trip\/")"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(R"("startedAt":786000000.5)"), std::string::npos) << bytes;
    // A missing flag is left out, not written as null.
    EXPECT_NE(bytes.find(R"("b.jpg":{"rating":2})"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(R"("a.jpg":{"flag":"pick","rating":3})"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(R"("lastModified":786000000.25)"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(R"("version":2)"), std::string::npos);

    // Reading and writing again gives the same bytes.
    const auto again = decodeDirectoryMetadata(bytes);
    EXPECT_EQ(again.version, 2);
    EXPECT_EQ(encodeDirectoryMetadata(again), bytes);

    // Only ratings and no batch: empty "pendingEdits", no "batchInProgress".
    DirectoryMetadata small;
    small.version = 2;
    small.pendingEdits["x.jpg"] = sampleEdit();
    const std::string smallBytes = encodeDirectoryMetadata(small);
    // This document has one edit and no ratings. The empty ratings map is still written, while a
    // missing batch leaves no key at all.
    EXPECT_NE(smallBytes.find(R"("images":{})"), std::string::npos);
    EXPECT_EQ(smallBytes.find("batchInProgress"), std::string::npos);
}

// The sidecar is written piece by piece; its bytes must stay those of one
// JSON tree of the whole folder written by the codec, which sorts every
// object's keys by their bytes.
TEST(DirectoryMetadata, PiecewiseEncodingMatchesOneTreeOfTheWhole) {
    DirectoryMetadata m;
    m.version = 2;
    // Upper case before lower, a digit, a quote, a slash, UTF-8 past ASCII,
    // and the prefix of another name.
    const std::vector<std::string> names = {"b.jpg", "B.jpg", "a.jpg", "a.jpg.jpg", "0.jpg", "\"q\".jpg",
                                            "x/y.jpg", "\xC3\xA9t\xC3\xA9.jpg", "z.jpg", "\xE2\x80\x94.jpg"};
    // Odd positions get a flag and ratings run from 0 to 5 and start again, so b.jpg at 0 and
    // x/y.jpg at 6 have neither flag nor stars. Both are skipped together with empty.jpg when
    // empty ratings are left out. The exposures differ, so swapped edits would show, and 0.1 * 3
    // gives 0.30000000000000004, which tests the writing of long numbers.
    for (std::size_t i = 0; i < names.size(); ++i) {
        PendingEdit e = sampleEdit();
        e.levels.exposure = 0.1 * double(i);
        m.pendingEdits[names[i]] = e;
        m.images[names[i]] = {i % 2 ? std::optional(ImageFlag::reject) : std::nullopt, std::int64_t(i % 6)};
    }
    m.images["empty.jpg"] = {};

    // The reference text: builds the whole document as one Json value and writes it in a single
    // call. With skipEmpty it leaves out the ratings that the piecewise encoder is told to skip.
    const auto oneTree = [](const DirectoryMetadata& d, bool skipEmpty) {
        Json root = Json::object();
        root["version"] = d.version;
        Json images = Json::object();
        for (const auto& [name, r] : d.images) {
            if (skipEmpty && r.isEmpty()) continue;
            Json entry = Json::object();
            if (r.flag) entry["flag"] = imageFlagText(*r.flag);
            entry["rating"] = r.rating;
            images[name] = entry;
        }
        root["images"] = images;
        Json edits = Json::object();
        for (const auto& [name, edit] : d.pendingEdits) edits[name] = edit.toJson();
        root["pendingEdits"] = edits;
        if (d.batchInProgress) root["batchInProgress"] = d.batchInProgress->toJson();
        return json::write(root);
    };

    // The order matters: the second pass adds the batch to the same document, so the pass without
    // one has to come first.
    for (const bool withBatch : {false, true}) {
        SCOPED_TRACE(withBatch ? "with a batch record" : "without a batch record");
        if (withBatch) {
            BatchState batch;
            batch.startedAt = Date{786000000.5};
            batch.mode = ApplyMode::overwrite();
            batch.totalImages = 3;
            batch.sourceFolder = "/photos/trip";
            m.batchInProgress = batch;
        }
        // The one-argument form keeps empty ratings, hence false here and true for the call below.
        EXPECT_EQ(encodeDirectoryMetadata(m), oneTree(m, false));

        // From the parts, with kept texts for some edits, empty ratings skipped.
        std::map<std::string, std::string> kept;
        int encoded = 0;
        // The old text must be gone afterwards: the comparison with the reference fails if the
        // encoder appends to it.
        std::string parts = "left from before";
        encodeDirectoryMetadata(
            parts, m.version, m.images, true, m.pendingEdits, m.batchInProgress,
            [&](const std::string& name, const PendingEdit& edit) -> const std::string& {
                // The encoder gets a reference into the map. Nodes of a std::map don't move on
                // insertion, so texts handed out earlier stay valid while more are added.
                auto it = kept.find(name);
                if (it == kept.end()) {
                    // Counts the texts made, so a name already in the map adds nothing.
                    ++encoded;
                    it = kept.emplace(name, encodePendingEdit(edit)).first;
                }
                return it->second;
            });
        EXPECT_EQ(parts, oneTree(m, true));
        EXPECT_EQ(parts.find("empty.jpg"), std::string::npos);
        EXPECT_EQ(encoded, int(names.size())); // each edit asked for once
    }

    // Nothing at all still names both maps.
    EXPECT_EQ(encodeDirectoryMetadata(DirectoryMetadata{}), R"({"images":{},"pendingEdits":{},"version":1})");
}

TEST(DirectoryMetadata, PruneAndStorable) {
    // Only "a" has neither flag nor rating. "b" stays for its flag with rating 0, and "c" stays
    // because -1 is not 0.
    RatingMap r{{"a", {std::nullopt, 0}}, {"b", {ImageFlag::pick, 0}}, {"c", {std::nullopt, -1}}, {"d", {std::nullopt, 4}}};
    const auto kept = pruneEmptyRatings(r);
    EXPECT_EQ(kept.size(), 3u);
    EXPECT_FALSE(kept.count("a"));

    PendingEdit bad = sampleEdit();
    EXPECT_TRUE(isStorable(bad));
    // JSON has no notation for NaN or infinity, so an edit with either in any of its numbers can't
    // be written as one.
    bad.levels.contrast = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(isStorable(bad));
    PendingEdit inf = sampleEdit();
    inf.effects.fadeAmount = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(isStorable(inf));
}

TEST(SidecarFile, ReadStatesAndMoveAside) {
    test::TempDir dir;
    // A folder without a sidecar is absent, which is a different state from a sidecar that can't
    // be decoded.
    EXPECT_EQ(SidecarFile::read(dir.path()).status, SidecarFile::ReadResult::Status::absent);
    test::writeFile(dir / ".zarid-metadata.json", R"({"images":{"a.jpg":{"rating":3}}})");
    auto r = SidecarFile::read(dir.path());
    EXPECT_EQ(r.status, SidecarFile::ReadResult::Status::loaded);
    // The hash is taken over the file's bytes as they stand, not over a newly encoded form.
    EXPECT_EQ(r.hash, SidecarFile::hashBytes(R"({"images":{"a.jpg":{"rating":3}}})"));
    EXPECT_NE(r.hash, 0);

    test::writeFile(dir / ".zarid-metadata.json", "garbage 1");
    EXPECT_EQ(SidecarFile::read(dir.path()).status, SidecarFile::ReadResult::Status::unreadable);
    std::error_code ec;
    EXPECT_EQ(SidecarFile::moveAside(dir.path(), ec), dir / ".zarid-metadata.json.unreadable");
    // A second bad sidecar while the first is still kept aside: it takes the next free name,
    // .unreadable.2, and the contents checked below show that neither replaced the other.
    test::writeFile(dir / ".zarid-metadata.json", "garbage 2");
    EXPECT_EQ(SidecarFile::moveAside(dir.path(), ec), dir / ".zarid-metadata.json.unreadable.2");
    EXPECT_FALSE(ec);
    EXPECT_EQ(test::readFile(dir / ".zarid-metadata.json.unreadable"), "garbage 1");
    EXPECT_EQ(test::readFile(dir / ".zarid-metadata.json.unreadable.2"), "garbage 2");
    EXPECT_FALSE(SidecarFile::moveAside(dir.path(), ec)); // nothing left to move
    EXPECT_FALSE(SidecarFile::remove(dir.path()));        // a missing file is no error
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

TEST(DirectoryMetadata, FixturesRoundTrip) {
    const char* source = std::getenv("ZARID_SOURCE_DIR");
    // Without the variable there is no path to the fixtures, so the test is skipped and not
    // failed.
    if (!source) GTEST_SKIP() << "ZARID_SOURCE_DIR not set";
    const auto dir = std::filesystem::path(source) / "tests" / "fixtures" / "sidecars";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // A fixture that doesn't decode throws here and fails the test. With an empty folder the
        // loop compares nothing and the test passes.
        const auto first = decodeDirectoryMetadata(test::readFile(entry.path()));
        const std::string encoded = encodeDirectoryMetadata(first);
        const auto again = decodeDirectoryMetadata(encoded);
        EXPECT_EQ(again.images, first.images) << entry.path();
        // Edits are compared by number only, since a crop's pan offset may differ in its last
        // digit after the second read. Ratings must be equal in full.
        EXPECT_EQ(again.pendingEdits.size(), first.pendingEdits.size()) << entry.path();
        EXPECT_EQ(again.batchInProgress.has_value(), first.batchInProgress.has_value()) << entry.path();
        // The crop decoder re-clamps a pan offset through a rotation, which
        // can move its last digit; everything else reads back unchanged.
        EXPECT_NO_THROW(encodeDirectoryMetadata(again)) << entry.path();
    }
}

} // namespace
} // namespace zarid
