// The split journal: its exact bytes, what reading refuses, atomic writes,
// and the runner's writer that keeps the document in memory.
#include "library/maintenance/SplitJournalWriter.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using Journal = SplitProgressJournal;

// The totals agree with twoRecords (one file plus a pair makes 2 groups and 3 files), but the
// writer test appends ten records under this same header, so they are not enforced as records
// arrive.
Journal::Header sampleHeader() {
    Journal::Header h;
    h.version = 1;
    h.startedAt = *parseJournalDate("2025-03-14T18:02:11Z") + 0.75; // the fraction is dropped, not rounded
    h.granularity = SplitGranularity::month;
    h.totalGroups = 2;
    h.totalFiles = 3;
    h.bucketDirectories = {"2024-05", "unknown-date"};
    return h;
}

// The parsed date is dereferenced unchecked, so `when` must be a form parseJournalDate accepts.
// The bucket is fixed to the first of the header's bucketDirectories, and the optional members
// stay at their defaults for the caller to fill.
Journal::CompletedGroup record(std::string basename, std::vector<std::string> files, const char* when) {
    Journal::CompletedGroup g;
    g.basename = std::move(basename);
    g.bucket = "2024-05";
    g.files = std::move(files);
    g.timestamp = *parseJournalDate(when);
    return g;
}

// Compared byte for byte: members in alphabetical order, a space on both sides of the colon, an
// empty list as [] and no newline at the end. The refusal test also edits this text by search and
// replace, so a change in spacing affects both.
const char* kHeaderOnly = R"({
  "completed" : [],
  "header" : {
    "bucketDirectories" : [
      "2024-05",
      "unknown-date"
    ],
    "granularity" : "month",
    "startedAt" : "2025-03-14T18:02:11Z",
    "totalFiles" : 3,
    "totalGroups" : 2,
    "version" : 1
  }
})";

// Do not compare this with encoder output directly: "carried" stands last in its record here,
// while the encoder puts it before "files". The solidus is escaped and the é is plain UTF-8. The
// first record shows that empty sourceNames and bucketEntries and a false carried are left out.
const char* kTwoRecords = R"({
  "completed" : [
    {
      "basename" : "AC\/DC Café",
      "bucket" : "2024-05",
      "files" : [
        "AC\/DC Café.JPG"
      ],
      "timestamp" : "2025-03-14T18:02:12Z"
    },
    {
      "basename" : "DSCF0001",
      "bucket" : "2024-05",
      "bucketEntries" : {
        "DSCF0001-1.JPG" : {
          "edit" : "00000000075bcd15",
          "rating" : 2
        },
        "DSCF0001-1.RAF" : {
          "flag" : "reject"
        }
      },
      "files" : [
        "DSCF0001-1.JPG",
        "DSCF0001-1.RAF"
      ],
      "sourceNames" : {
        "DSCF0001-1.JPG" : "DSCF0001.JPG",
        "DSCF0001-1.RAF" : "DSCF0001.RAF"
      },
      "timestamp" : "2025-03-14T18:02:13Z",
      "carried" : true
    }
  ],
  "header" : {
    "bucketDirectories" : [
      "2024-05",
      "unknown-date"
    ],
    "granularity" : "month",
    "startedAt" : "2025-03-14T18:02:11Z",
    "totalFiles" : 3,
    "totalGroups" : 2,
    "version" : 1
  }
})";

// One record with only the required members and one with every optional member, so together they
// cover both shapes of a record.
Journal::Document twoRecords() {
    Journal::Document doc{sampleHeader(), {}};
    doc.completed.push_back(record("AC/DC Café", {"AC/DC Café.JPG"}, "2025-03-14T18:02:12Z"));
    auto twins = record("DSCF0001", {"DSCF0001-1.JPG", "DSCF0001-1.RAF"}, "2025-03-14T18:02:13Z");
    // The key is the name in the bucket and the value is the name the file had before the split.
    twins.sourceNames = {{"DSCF0001-1.JPG", "DSCF0001.JPG"}, {"DSCF0001-1.RAF", "DSCF0001.RAF"}};
    twins.bucketEntries["DSCF0001-1.JPG"] = {ImageRating{std::nullopt, 2}, "00000000075bcd15"};
    // Indexing creates the entry, and only its flag is set. The expected text therefore has "flag"
    // alone for this file, without "rating" or "edit".
    twins.bucketEntries["DSCF0001-1.RAF"].rating.flag = ImageFlag::reject;
    twins.carried = true;
    doc.completed.push_back(twins);
    return doc;
}

TEST(SplitProgressJournal, GoldenBytes) {
    EXPECT_EQ(encodeSplitJournal({sampleHeader(), {}}), kHeaderOnly);
    // "carried" sorts before "files"; the reader does not care where it stands.
    std::string expected = kTwoRecords;
    // The leading comma belongs to the removed text. Taking it out along with the member leaves
    // "timestamp" as a proper last member of the record.
    const std::string carried = ",\n      \"carried\" : true";
    expected.erase(expected.find(carried), carried.size());
    // The search text includes the file name because "files" occurs in both records. With "files"
    // alone the insertion would land in the first one.
    expected.insert(expected.find("\"files\" : [\n        \"DSCF0001-1.JPG\""), "\"carried\" : true,\n      ");
    EXPECT_EQ(encodeSplitJournal(twoRecords()), expected);
    // Read back: equal, and the solidus and the fraction came back as expected.
    const auto doc = decodeSplitJournal(kTwoRecords);
    // The two texts differ only in where "carried" stands, so equal documents show that member
    // order does not matter to the reader.
    EXPECT_EQ(doc, decodeSplitJournal(expected));
    auto again = twoRecords();
    // The document built in memory still has the extra 0.75 seconds, which writing dropped, so it
    // equals the decoded one only after this reset to the whole second.
    again.header.startedAt = *parseJournalDate("2025-03-14T18:02:11Z");
    EXPECT_EQ(doc, again);
    EXPECT_EQ(doc.completed[1].sourceName("DSCF0001-1.RAF"), "DSCF0001.RAF");
    // This record has no sourceNames, so the lookup returns the name it was given: the file was
    // not renamed.
    EXPECT_EQ(doc.completed[0].sourceName("AC/DC Café.JPG"), "AC/DC Café.JPG");
}

TEST(SplitProgressJournal, ReadingRefusesWhatIsNotAJournal) {
    const std::string good = kHeaderOnly;
    // Only the first occurrence is replaced. If `from` is not in the text, find returns npos and
    // std::string::replace throws, so a case that no longer matches the golden text stops the test
    // instead of decoding an unchanged journal.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case is damaged in one respect, so a refusal can be put down to that respect. The later
    // ones keep valid JSON and a valid header and spoil one value inside a record.
    const std::vector<Case> bad = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"not an object", "[]"},
        {"missing header", "{\"completed\":[]}"},
        {"missing member", replaced("    \"totalFiles\" : 3,\n", "")},
        {"wrong type", replaced("\"totalFiles\" : 3", "\"totalFiles\" : \"3\"")},
        {"unknown granularity", replaced("\"month\"", "\"week\"")},
        {"fraction of a second", replaced("18:02:11Z", "18:02:11.500Z")},
        {"no zone", replaced("18:02:11Z", "18:02:11")},
        {"space for T", replaced("2025-03-14T", "2025-03-14 ")},
        {"record not an object", replaced("\"completed\" : []", "\"completed\" : [1]")},
        {"file not a string", replaced("\"completed\" : []",
                                       R"("completed" : [{"basename":"a","bucket":"b","files":[1],"timestamp":"2025-03-14T18:02:11Z"}])")},
        {"sourceNames not texts", replaced("\"completed\" : []",
                                           R"("completed" : [{"basename":"a","bucket":"b","files":[],"sourceNames":{"x":1},"timestamp":"2025-03-14T18:02:11Z"}])")},
        {"bucket entry not an object", replaced("\"completed\" : []",
                                                R"("completed" : [{"basename":"a","bucket":"b","files":[],"bucketEntries":{"x":3},"timestamp":"2025-03-14T18:02:11Z"}])")},
        {"unknown held flag", replaced("\"completed\" : []",
                                       R"("completed" : [{"basename":"a","bucket":"b","files":[],"bucketEntries":{"x":{"flag":"maybe"}},"timestamp":"2025-03-14T18:02:11Z"}])")},
        {"held edit not a text", replaced("\"completed\" : []",
                                          R"("completed" : [{"basename":"a","bucket":"b","files":[],"bucketEntries":{"x":{"edit":7}},"timestamp":"2025-03-14T18:02:11Z"}])")},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        try {
            // ADD_FAILURE below records the failure without throwing Journal::Failure, so the
            // handler does not hide it. An exception of another type leaves the loop and fails the
            // test as well.
            decodeSplitJournal(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const Journal::Failure& f) {
            EXPECT_EQ(f.kind(), Journal::Failure::Kind::corrupted);
            // rfind with position 0 can match only at the start, which makes this a prefix check.
            // What follows the prefix is free to vary.
            EXPECT_EQ(std::string(f.what()).rfind("Split progress journal corrupted: ", 0), 0u) << f.what();
        }
    }
    // Version 2, an offset, other member orders and unknown members read fine.
    const auto doc = decodeSplitJournal(replaced("\"version\" : 1", "\"version\" : 2, \"future\" : {\"x\" : [1]}"));
    // The version is kept as read, not checked against 1, and the unknown "future" member is
    // passed over.
    EXPECT_EQ(doc.header.version, 2);
    const auto shifted = decodeSplitJournal(replaced("18:02:11Z", "20:02:11+02:00"));
    // 20:02:11 at +02:00 is 18:02:11 in UTC, the same instant as the original text.
    EXPECT_EQ(shifted.header.startedAt, *parseJournalDate("2025-03-14T18:02:11Z"));
    EXPECT_EQ(decodeSplitJournal(R"({"header":{"version":1,"totalGroups":2,"totalFiles":3,"startedAt":"2025-03-14T18:02:11Z",
        "granularity":"month","bucketDirectories":["2024-05","unknown-date"]},"completed":[]})"),
              decodeSplitJournal(good));
}

TEST(SplitProgressJournal, FileOperations) {
    test::TempDir dir;
    const Journal journal(dir.path());
    EXPECT_EQ(journal.fileURL(), dir / ".zarid-split-progress.json");
    // An absent file is an empty result, not an error, unlike the empty file further down, which
    // throws.
    EXPECT_FALSE(journal.readDocument());
    EXPECT_NO_THROW(journal.remove());
    try {
        // Appending needs a journal that was started with a header. It must fail with missing()
        // and, as checked after the handler, leave no file behind.
        journal.append(record("a", {"a.jpg"}, "2025-03-14T18:02:12Z"));
        ADD_FAILURE() << "appended";
    } catch (const Journal::Failure& f) {
        EXPECT_EQ(f, Journal::Failure::missing());
        EXPECT_STREQ(f.what(), "Split progress journal not found.");
    }
    EXPECT_FALSE(journal.exists());

    journal.writeDocument({sampleHeader(), {}});
    EXPECT_EQ(test::readFile(journal.fileURL()), kHeaderOnly);
    EXPECT_TRUE(journal.readDocument()->completed.empty());
    journal.append(twoRecords().completed[0]);
    journal.append(twoRecords().completed[1]);
    // Both sides are decoded because the bytes differ: kTwoRecords has "carried" in another place.
    // The header's fraction is already gone from the file.
    EXPECT_EQ(decodeSplitJournal(test::readFile(journal.fileURL())), decodeSplitJournal(kTwoRecords));

    // An empty file is corrupt.
    test::writeFile(journal.fileURL(), "");
    EXPECT_THROW(journal.readDocument(), Journal::Failure);
    // A folder in its place cannot be read.
    fs::remove(journal.fileURL());
    fs::create_directory(journal.fileURL());
    // exists() is true for a folder under the journal's name too, so it does not promise that the
    // journal can be read.
    EXPECT_TRUE(journal.exists());
    try {
        journal.readDocument();
        ADD_FAILURE();
    } catch (const Journal::Failure& f) {
        EXPECT_EQ(f.kind(), Journal::Failure::Kind::corrupted);
    }
    fs::remove(journal.fileURL());
    // Nothing is there any more, so this repeats the rule that removing an absent journal is
    // silent. A throw would fail the test.
    journal.remove();
}

TEST(SplitProgressJournal, AFailedWriteKeepsTheOldDocument) {
    test::TempDir dir;
    const Journal journal(dir.path());
    journal.writeDocument({sampleHeader(), {}});
    // The folder refuses new files: the atomic replacement cannot start.
    if (::geteuid() != 0) {
        // Without write permission the old file can still be read but no new name can be created
        // beside it. Root is not held by these permissions, hence the check of the user id around
        // this block.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        try {
            journal.writeDocument(twoRecords());
            ADD_FAILURE();
        } catch (const Journal::Failure& f) {
            EXPECT_EQ(f.kind(), Journal::Failure::Kind::writeFailed);
            EXPECT_EQ(std::string(f.what()).rfind("Failed to write split journal: ", 0), 0u);
        }
        // The permission has to come back here, since the rest of the test writes into the same
        // folder.
        fs::permissions(dir.path(), fs::perms::owner_all);
        EXPECT_EQ(test::readFile(journal.fileURL()), kHeaderOnly);
    }
    // The writer with an injected failing write: nothing changes in memory or on disk.
    SplitJournalWriter::Options options;
    bool refuse = false;
    options.write = [&](const fs::path& file, const std::vector<std::string_view>& pieces, bool) -> std::error_code {
        if (refuse) return std::make_error_code(std::errc::no_space_on_device);
        std::string all;
        for (auto p : pieces) all += p;
        test::writeFile(file, all);
        return {};
    };
    SplitJournalWriter writer(dir.path(), options);
    writer.start(sampleHeader());
    writer.append(twoRecords().completed[0]);
    const std::string before = test::readFile(journal.fileURL());
    refuse = true;
    EXPECT_THROW(writer.append(twoRecords().completed[1]), Journal::Failure);
    EXPECT_THROW(writer.removeLast(), Journal::Failure);
    // The failed append must not have added its record, and the failed removal must not have
    // dropped the first, so exactly one remains.
    EXPECT_EQ(writer.document().completed.size(), 1u);
    EXPECT_EQ(test::readFile(journal.fileURL()), before);
    refuse = false;
    writer.append(twoRecords().completed[1]);
    // Two records and not three: the append that failed earlier left nothing behind to be written
    // with this one.
    EXPECT_EQ(decodeSplitJournal(test::readFile(journal.fileURL())).completed.size(), 2u);
}

TEST(SplitJournalWriter, WritesWhatTheCodecWritesAndSyncsAtMostTwiceASecond) {
    test::TempDir dir;
    SplitJournalWriter::Options options;
    auto now = SplitJournalWriter::Clock::time_point{};
    // The writer reads this clock through a reference, so the test sets the time by changing `now`
    // and does not have to wait.
    options.now = [&] { return now; };
    SplitJournalWriter writer(dir.path(), options);
    writer.start(sampleHeader());
    EXPECT_EQ(writer.syncedWrites(), 1u); // the header reaches the disk at once
    auto doc = twoRecords();
    // The second record must start uncarried, because markCarried later passes false for index 1
    // and the test expects false there.
    doc.completed[1].carried = false;
    for (int i = 0; i < 10; ++i) {
        writer.append(doc.completed[static_cast<std::size_t>(i % 2)]);
        // Time advances after each append, so append i happens at i × 100 ms. The one at 500 ms is
        // half a second after the header's sync and is synced. Those at 600 to 900 ms stay pending
        // for the explicit sync below.
        now += std::chrono::milliseconds(100);
    }
    // Appends at 0, 100, … 900 ms after the header: one more sync, at 500 ms.
    EXPECT_EQ(writer.syncedWrites(), 2u);
    writer.sync();
    EXPECT_EQ(writer.syncedWrites(), 3u);
    writer.sync(); // nothing pending
    EXPECT_EQ(writer.syncedWrites(), 3u);
    const std::string onDisk = test::readFile(dir / ".zarid-split-progress.json");
    // Unsynced writes are in the file as well. However the writer puts its pieces together, the
    // bytes must equal a full encoding of its document.
    EXPECT_EQ(onDisk, encodeSplitJournal(writer.document()));

    writer.removeLast();
    writer.removeLast();
    EXPECT_EQ(test::readFile(dir / ".zarid-split-progress.json"), encodeSplitJournal(writer.document()));
    // Ten were appended and two removed.
    EXPECT_EQ(writer.document().completed.size(), 8u);
    // The list may be shorter than the document: three flags are given for eight records, and they
    // apply from the first record on.
    writer.markCarried(std::vector<bool>{true, false, true});
    const auto read = SplitProgressJournal(dir.path()).readDocument();
    EXPECT_TRUE(read->completed[0].carried);
    EXPECT_FALSE(read->completed[1].carried);
    EXPECT_TRUE(read->completed[2].carried);
    EXPECT_EQ(test::readFile(dir / ".zarid-split-progress.json"), encodeSplitJournal(writer.document()));

    // Resuming continues the same document.
    SplitJournalWriter resumed(dir.path());
    resumed.resume();
    EXPECT_EQ(encodeSplitJournal(resumed.document()), encodeSplitJournal(writer.document()));
    resumed.append(doc.completed[0]);
    // Eight records were on disk when the second writer resumed, and this append makes nine. The
    // nine removals that follow must bring back the exact header-only bytes.
    EXPECT_EQ(SplitProgressJournal(dir.path()).readDocument()->completed.size(), 9u);
    for (int i = 0; i < 9; ++i) resumed.removeLast();
    EXPECT_EQ(test::readFile(dir / ".zarid-split-progress.json"), kHeaderOnly);

    // A removed journal fails the next record and creates nothing.
    fs::remove(dir / ".zarid-split-progress.json");
    try {
        // The writer still has its document in memory, yet it must report the missing file and not
        // recreate it from that copy.
        resumed.append(doc.completed[0]);
        ADD_FAILURE();
    } catch (const Journal::Failure& f) {
        EXPECT_EQ(f, Journal::Failure::missing());
    }
    EXPECT_FALSE(fs::exists(dir / ".zarid-split-progress.json"));
    SplitJournalWriter orphan(dir.path());
    // Resuming without a journal does not throw. The failure comes with the first append.
    orphan.resume();
    EXPECT_THROW(orphan.append(doc.completed[0]), Journal::Failure);
}

TEST(SplitProgressJournal, Dates) {
    EXPECT_EQ(formatJournalDate(*parseJournalDate("2025-03-14T18:02:11Z") + 0.999), "2025-03-14T18:02:11Z");
    // Half a second before the epoch belongs to the second that began at -1, so the fraction is
    // dropped downwards. Cutting towards zero would give 1970-01-01T00:00:00Z.
    EXPECT_EQ(formatJournalDate(Date::fromUnix(-0.5)), "1969-12-31T23:59:59Z");
    // Refused in turn: a fraction even when it is zero, a lower-case z, hour 24, 29 February in a
    // year that is not a leap year, an offset without a colon, and a date without a time.
    for (const char* bad : {"2025-03-14T18:02:11.0Z", "2025-03-14T18:02:11z", "2025-03-14T24:00:00Z",
                            "2025-02-29T00:00:00Z", "2025-03-14T18:02:11+0200", "2025-03-14"})
        EXPECT_FALSE(parseJournalDate(bad)) << bad;
}

} // namespace
} // namespace zarid
