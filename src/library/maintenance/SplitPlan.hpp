#pragma once
// The plan of a split by date: the dated subfolders (buckets) of one folder
// and the groups of files that move into each. Plain values; see
// SplitPlanner for how a plan is made.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.hpp"
#include "library/MediaKind.hpp"
#include "library/maintenance/SplitGranularity.hpp"

namespace zarid {

inline constexpr const char* kUnknownDateBucket = "unknown-date";

// Where a group's date came from.
struct DateSource {
    enum class Kind { exif, mtime, none };
    Kind kind = Kind::none;
    MediaKind exifKind = MediaKind::jpeg; // exif only: the primary file's kind

    static DateSource exif(MediaKind kind) { return {Kind::exif, kind}; }
    static DateSource mtime() { return {Kind::mtime, MediaKind::jpeg}; }
    static DateSource none() { return {}; }
    bool operator==(const DateSource& o) const {
        return kind == o.kind && (kind != Kind::exif || exifKind == o.exifKind);
    }
};

// Files of one folder that share a base name and move together.
struct SplitGroup {
    std::string basename;                     // the group key, case as in the names
    std::vector<std::filesystem::path> files; // library file order, at least one
    std::filesystem::path primaryFile;        // the member that gives the date
    std::optional<Date> date;
    DateSource dateSource;
    std::string bucketName; // formatted date or "unknown-date"
    bool operator==(const SplitGroup&) const = default;
};

struct DestinationBucket {
    std::string folderName;
    std::filesystem::path folderURL; // source folder / folderName
    bool preExisted = false;         // a real folder of that name was there when planned
    std::int64_t preExistingFileCount = 0;
    std::vector<SplitGroup> groups; // by basename
    bool operator==(const DestinationBucket&) const = default;
};

struct SplitPlan {
    std::filesystem::path sourceFolder;
    SplitGranularity granularity = SplitGranularity::day;
    std::vector<DestinationBucket> buckets; // by name, "unknown-date" last
    std::int64_t totalGroups = 0;
    std::int64_t totalFiles = 0; // every member of every group
    std::vector<std::filesystem::path> cloudOnlyBlockers; // members not downloaded, listing order
    std::vector<std::filesystem::path> nonMediaIgnored;   // regular files that stay, listing order
};

// Why a folder cannot be planned; `what()` is the text shown to the user.
class SplitPlannerFailure : public std::exception {
public:
    enum class Kind { sourceMissing, sourceNotDirectory, noFilesToSplit };
    explicit SplitPlannerFailure(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override;
    bool operator==(const SplitPlannerFailure& o) const { return kind_ == o.kind_; }

private:
    Kind kind_;
};

} // namespace zarid
