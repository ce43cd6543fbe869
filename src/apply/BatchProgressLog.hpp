#pragma once
// The crash-safe record of the files a batch apply has finished, kept as
// ".zarid-batch-progress.log" in the batch's source folder: one compact JSON
// object per line, only ever appended to.
//
//   {"errorDescription":"render failed","filename":"a.jpg","success":false,"timestamp":"2026-12-12T19:05:00Z"}
//   {"filename":"b.jpg","success":true,"timestamp":"2026-12-12T19:05:01Z","device":2049,"inode":131,
//    "size":5012345,"modified":1765560000000000000,
//    "resultInode":140,"resultModified":1765566301000000000,"resultSize":5123456,"editModified":787259101.25}
//
// A line also says which file it is about, so that a photo renamed since is
// still known: "device", "inode", "size" and "modified" (nanoseconds) of the
// photo the edit was made for as the run found it,
// "resultInode", "resultModified" (nanoseconds) and "resultSize" of the file in the folder
// that holds the edit after a success (over the originals the staged render
// that became the photo; for an export the photo itself), and "editModified",
// the edit's lastModified (as the sidecar writes it), and "fingerprint" and
// "resultFingerprint" (XXH3-128 of the content) of the photo as planned and
// of the file written, which know a file whose device, inode or time changed
// but not its bytes. Before it writes anything a run records its plan, one
// line per photo with "planned":true (the photo, its fingerprint and
// "editModified"). Lines of earlier versions have none of these and are
// matched by name.
//
// Timestamps are UTC with whole seconds (a fraction is dropped when writing
// and refused when reading), "/" is written as "\/", and "errorDescription"
// is left out for a success. Every append opens the file in append mode,
// writes the whole line, syncs its data and closes it again, under one lock
// per log path, so records of concurrent appends never mix.
//
// A value holds nothing but the folder: any number of them may exist for one
// folder, on any threads.
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/Date.hpp"
#include "core/FileStamp.hpp"

namespace zarid {

class BatchProgressLog {
public:
    static constexpr const char* kFileName = ".zarid-batch-progress.log";

    struct Entry {
        std::string filename;
        bool success = false;
        Date timestamp;
        std::optional<std::string> errorDescription;
        // The photo the edit was made for, as the run found it.
        std::optional<FileStamp> photo = std::nullopt;
        // After a success, the file of the folder that holds the edit (its
        // inode, size and modification time; the device is the photo's).
        std::optional<FileStamp> result = std::nullopt;
        std::optional<Date> editModified = std::nullopt;
        // The fingerprint of the photo's content as planned (a plan line),
        // and of the file that holds the edit after a success.
        std::optional<std::string> fingerprint = std::nullopt;
        std::optional<std::string> resultFingerprint = std::nullopt;
        // A line of the plan a run records before it writes anything (the
        // photo, its fingerprint and its edit's version); no outcome.
        bool planned = false;

        bool operator==(const Entry&) const = default;
    };

    // A read of the whole log that skips every line it cannot decode. The
    // plan's lines are kept apart from the outcomes.
    struct TolerantRead {
        std::vector<Entry> entries;
        std::vector<Entry> plan;
        std::size_t skippedLines = 0;
    };

    explicit BatchProgressLog(std::filesystem::path directory);

    const std::filesystem::path& directoryURL() const { return directory_; }
    std::filesystem::path path() const { return directory_ / kFileName; }

    // Adds the entry as one line at the end of the file, creating the file.
    // Throws std::system_error: "open(O_APPEND) failed: …" (nothing written)
    // or "write failed: …" (the file is cut back to its size before the append).
    void append(const Entry& entry) const;
    // Adds the entries as lines in one write and one sync.
    void appendAll(const std::vector<Entry>& entries) const;

    // Every entry in file order, the plan's lines left out; no file gives none. A last line that does
    // not decode (a write cut short) is dropped and logged; an undecodable
    // line before it throws json::DecodeError. A file that exists but cannot
    // be read throws std::system_error.
    std::vector<Entry> readEntries() const;
    // The distinct names of readEntries, successes and failures alike.
    std::set<std::string> loggedFilenames() const;
    // Every entry that decodes, wherever an undecodable line stands (each is
    // logged); only a file that exists but cannot be read throws.
    TolerantRead readDecodable() const;

    bool exists() const;
    // Removes the file, then creates it empty (a failed creation is ignored).
    // Throws std::system_error when the removal fails.
    void reset() const;
    // Removes the file when there is one. Throws std::system_error on failure.
    void remove() const;

    // ---- The line format ----

    // The entry's JSON object, without the line feed.
    static std::string encode(const Entry& entry);
    // One line (without its line feed); throws json::DecodeError.
    static Entry decode(std::string_view line);
    // "2026-12-12T19:05:00Z": the fraction of a second dropped, never rounded.
    static std::string formatTimestamp(Date date);
    // Only the form formatTimestamp writes, with "Z" or a "+HH:MM" offset;
    // a fraction of a second is refused.
    static std::optional<Date> parseTimestamp(std::string_view text);

private:
    std::filesystem::path directory_;
};

} // namespace zarid
