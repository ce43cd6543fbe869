#pragma once
// The journal a split by date keeps in the folder it splits,
// ".zarid-split-progress.json": what the split set out to do (the header)
// and every group it moved (the completed records). It outlives the split
// only when the split was interrupted; the recovery reads it to resume, roll
// back or keep.
//
// Format: one JSON object, pretty printed with sorted keys, "/" written as
// "\/", dates as ISO 8601 internet date-times in UTC with whole seconds
// (a fraction is dropped on writing and refused on reading, as is any other
// form). Unknown members are ignored when read. Beyond the header and the
// records' basename, bucket, files and timestamp, a record may carry
// "sourceNames" (new name → name in the split folder, only for files whose
// name changed on the way), "bucketEntries" (what the bucket's sidecar held
// under the names its files take there, only names that held anything) and
// "carried" (true once its files' sidecar entries were placed in the
// bucket's sidecar).
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Date.hpp"
#include "edit/PendingEdit.hpp"
#include "library/ImageRating.hpp"
#include "library/maintenance/SplitGranularity.hpp"

namespace zarid {

inline constexpr const char* kSplitJournalName = ".zarid-split-progress.json";

class SplitProgressJournal {
public:
    struct Header {
        std::int64_t version = 1;
        Date startedAt;
        SplitGranularity granularity = SplitGranularity::day;
        std::int64_t totalGroups = 0;
        std::int64_t totalFiles = 0;
        std::vector<std::string> bucketDirectories;
        bool operator==(const Header&) const = default;
    };

    // What a folder's sidecar holds under one name: the flag and stars, and
    // the pending edit by its digest (pendingEditDigest; empty: none).
    struct HeldEntry {
        ImageRating rating;
        std::string edit;
        bool isEmpty() const { return rating.isEmpty() && edit.empty(); }
        bool operator==(const HeldEntry&) const = default;
    };

    struct CompletedGroup {
        std::string basename;
        std::string bucket;
        std::vector<std::string> files; // names in the bucket, ascending
        Date timestamp;
        // New name → name in the split folder, for renamed files only.
        std::map<std::string, std::string> sourceNames;
        // New name → what the bucket's sidecar held under it when the group
        // was recorded, for names that held anything. The name was free, so
        // that was a stale entry; whatever differs from it there later was
        // made after the record, in the date folder.
        std::map<std::string, HeldEntry> bucketEntries;
        bool carried = false;
        bool operator==(const CompletedGroup&) const = default;

        // The name a file had in the split folder.
        const std::string& sourceName(const std::string& newName) const;
    };

    struct Document {
        Header header;
        std::vector<CompletedGroup> completed;
        bool operator==(const Document&) const = default;
    };

    // `what()` is the text shown to the user.
    class Failure : public std::exception {
    public:
        enum class Kind { corrupted, writeFailed, missing };
        static Failure corrupted(std::string detail) { return {Kind::corrupted, std::move(detail)}; }
        static Failure writeFailed(std::string detail) { return {Kind::writeFailed, std::move(detail)}; }
        static Failure missing() { return {Kind::missing, {}}; }
        Kind kind() const { return kind_; }
        const std::string& detail() const { return detail_; }
        const char* what() const noexcept override { return text_.c_str(); }
        bool operator==(const Failure& o) const { return kind_ == o.kind_ && detail_ == o.detail_; }

    private:
        Failure(Kind kind, std::string detail);
        Kind kind_;
        std::string detail_, text_;
    };

    explicit SplitProgressJournal(std::filesystem::path directory) : directory_(std::move(directory)) {}
    const std::filesystem::path& directoryURL() const { return directory_; }
    std::filesystem::path fileURL() const { return directory_ / kSplitJournalName; }

    // Any file-system object at the journal's path (a folder counts).
    bool exists() const;
    // Replaces the file atomically and syncs it; throws writeFailed.
    void writeDocument(const Document& document) const;
    // Reads, adds the record at the end, writes; throws missing when there
    // is no journal, and passes the read's and the write's failures on.
    void append(const CompletedGroup& group) const;
    // Nothing when there is no file; throws corrupted when it cannot be read
    // or decoded.
    std::optional<Document> readDocument() const;
    // Removes the file when there is one; a failed removal throws the
    // system's error (std::system_error).
    void remove() const;

private:
    std::filesystem::path directory_;
};

// The codec, shared by every journal and the runner's journal writer.
std::string encodeSplitJournal(const SplitProgressJournal::Document& document);
// The encoded form of a header, or of one record, as it stands inside the
// whole document (indented to its depth, without the separating comma).
std::string encodeSplitJournalHeader(const SplitProgressJournal::Header& header);
std::string encodeSplitJournalRecord(const SplitProgressJournal::CompletedGroup& group);
// Assembles a document from encoded parts; equal to encodeSplitJournal of the
// decoded parts.
std::string assembleSplitJournal(std::string_view headerText, std::string_view recordsText);
inline constexpr std::string_view kSplitJournalRecordSeparator = ",\n    ";
// Throws SplitProgressJournal::Failure::corrupted naming what failed.
SplitProgressJournal::Document decodeSplitJournal(std::string_view bytes);

// 16 hexadecimal digits of the 64-bit FNV-1a hash of the edit as the sidecar encodes it.
std::string pendingEditDigest(const PendingEdit& edit);

// "2025-03-14T18:02:11Z": the whole second at or before the moment.
std::string formatJournalDate(Date date);
// An internet date-time with whole seconds and "Z" or a "±HH:MM" offset;
// nothing for a fraction of a second or any other form.
std::optional<Date> parseJournalDate(std::string_view text);

} // namespace zarid
