/*
 * Reads one folder and works out which dated subfolder each group of its files belongs in, without
 * moving anything. Files are gathered by base name, each group picks one primary file, and that
 * file's capture date, or failing that its modification time, names the bucket. Names and primary
 * files are settled on the calling thread; only the dating runs on the worker pool, where each
 * task writes to its own groups. Totals and bucket order are built last, once every group has a
 * bucket name.
 */
#include "library/maintenance/SplitPlanner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <unordered_map>

#include "core/NaturalCompare.hpp"
#include "core/WorkerPool.hpp"
#include "library/CloudFileStatus.hpp"
#include "library/FolderScan.hpp"
#include "library/VisibleEntries.hpp"
#include "metadata/ImageMetadata.hpp"

namespace zarid {

namespace fs = std::filesystem;

const char* SplitPlannerFailure::what() const noexcept {
    switch (kind_) {
    case Kind::sourceMissing: return "Source folder no longer exists.";
    case Kind::sourceNotDirectory: return "Source path is not a folder.";
    case Kind::noFilesToSplit: return "This folder has no photos to split.";
    }
    return "";
}

namespace {

std::string lowercasedExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension, so ".jpg" gives nothing while
    // "IMG.JPG" gives "jpg". Only ASCII letters are folded, which keeps the result independent of
    // the locale.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool isMediaExtension(const std::string& lowerExt) { return supportedExtensions().count(lowerExt) > 0; }

// The rank is the numeric order of MediaKind, lower being preferred, so reordering that enum
// changes which file dates a group. An extension without a kind ranks level with video.
int kindPriority(const fs::path& file) {
    const auto kind = mediaKindOfExtension(lowercasedExtension(file.filename().native()));
    return kind ? static_cast<int>(*kind) : static_cast<int>(MediaKind::video);
}

bool isImageKind(std::optional<MediaKind> kind) { return kind && *kind != MediaKind::video; }

std::optional<Date> modificationDate(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return Date::fromUnix(static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9);
}

// Fills in the date and its source from the primary file alone. It runs on pool threads, so it
// must touch nothing shared beyond the group it is given.
void resolveGroupDate(SplitGroup& group) {
    const auto kind = mediaKindOfExtension(lowercasedExtension(group.primaryFile.filename().native()));
    // Sidecars hold no image properties; videos are not image sources.
    if (isImageKind(kind)) {
        if (const auto texts = ImageMetadata::captureDateTexts(group.primaryFile)) {
            std::optional<Date> date;
            if (texts->original) date = parseCaptureDateText(*texts->original);
            // The second text also serves when the first is present but unusable: an original of
            // "0000:00:00 00:00:00" is refused for its year, and dateTime is then tried.
            if (!date && texts->dateTime) date = parseCaptureDateText(*texts->dateTime);
            if (date) {
                group.date = date;
                group.dateSource = DateSource::exif(*kind);
                return;
            }
        }
    }
    if (const auto date = modificationDate(group.primaryFile)) {
        group.date = date;
        group.dateSource = DateSource::mtime();
        return;
    }
    group.date.reset();
    group.dateSource = DateSource::none();
}

struct BucketInspection {
    bool preExisted = false;
    std::int64_t mediaFiles = 0;
};

// A real folder (not a link to one) of that name, and its media count.
BucketInspection inspectBucketFolder(const fs::path& folder) {
    BucketInspection out;
    struct stat st {};
    // When nothing is there, or it is a link or a file, the result stays at its defaults: not
    // pre-existing, with a count of zero.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
    out.preExisted = true;
    forEachVisibleEntry(folder, [&](const fs::directory_entry& entry) {
        std::error_code ec;
        const auto status = entry.symlink_status(ec);
        // An entry whose status cannot be read is left out of the count and does not fail the
        // plan.
        if (ec || !fs::is_regular_file(status)) return;
        if (isMediaExtension(lowercasedExtension(entry.path().filename().native()))) ++out.mediaFiles;
    });
    return out;
}

} // namespace

// Gives the name without its last extension, and for an xmp file also without a media extension
// before it. With jpg supported, "IMG_1.jpg" and "IMG_1.jpg.xmp" both give "IMG_1", so the sidecar
// travels with its photo. An inner part that is no media extension stays in the key. Case is kept,
// so "img_1.jpg" forms another group.
std::string splitGroupKey(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string(name);
    const std::string ext = lowercasedExtension(name);
    std::string_view key = name.substr(0, dot);
    if (ext == "xmp") {
        const auto inner = key.rfind('.');
        if (inner != std::string_view::npos) {
            const std::string innerExt = lowercasedExtension(key);
            if (!innerExt.empty() && isMediaExtension(innerExt)) key = key.substr(0, inner);
        }
    }
    return std::string(key);
}

fs::path choosePrimaryFile(const std::vector<fs::path>& files) {
    if (files.empty()) return {};
    std::size_t best = 0;
    int bestPriority = kindPriority(files[0]);
    for (std::size_t i = 1; i < files.size(); ++i) {
        const int p = kindPriority(files[i]);
        // Equal ranks are settled by the bytewise smaller file name, so the choice among
        // differently named files does not depend on their order in the list.
        if (p < bestPriority || (p == bestPriority && files[i].filename().native() < files[best].filename().native())) {
            best = i;
            bestPriority = p;
        }
    }
    return files[best];
}

// Accepts exactly this shape and reads it as if it were UTC, since the text carries no zone.
// "2024:03:05 14:30:00" is day 19787 after the epoch plus 52200 seconds, giving 1709649000.
// Because bucketNameFor also counts UTC days, the photo lands under the calendar day written in
// it.
std::optional<Date> parseCaptureDateText(std::string_view t) {
    // yyyy:MM:dd HH:mm:ss
    if (t.size() != 19) return std::nullopt;
    static constexpr char kShape[] = "dddd:dd:dd dd:dd:dd";
    for (std::size_t i = 0; i < 19; ++i) {
        const bool digit = t[i] >= '0' && t[i] <= '9';
        // A 'd' in the shape asks for a digit, and other characters must match as they are. This
        // has to come before num, which subtracts '0' without checking.
        if (kShape[i] == 'd' ? !digit : t[i] != kShape[i]) return std::nullopt;
    }
    const auto num = [&](std::size_t at, std::size_t len) {
        int v = 0;
        for (std::size_t i = 0; i < len; ++i) v = v * 10 + (t[at + i] - '0');
        return v;
    };
    const int year = num(0, 4), month = num(5, 2), day = num(8, 2);
    const int hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
    if (year < 1 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // Catches what the shape lets through, such as month 13 or 30 February.
    if (!ymd.ok()) return std::nullopt;
    const auto days = sys_days(ymd).time_since_epoch().count();
    const double unix = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    return Date::fromUnix(unix);
}

std::string bucketNameFor(Date date, SplitGranularity granularity) {
    using namespace std::chrono;
    const auto secs = static_cast<long long>(std::floor(date.unixTime()));
    // Rounds down to whole days before the epoch too. For -1 second this gives -(86400 / 86400) =
    // -1, which is 1969-12-31; plain division would give day 0 and so 1970-01-01.
    const sys_days day{std::chrono::days{secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400)}};
    const year_month_day ymd{day};
    char buf[32];
    const int y = static_cast<int>(ymd.year());
    const unsigned m = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
    switch (granularity) {
    // Zero padding makes text order match date order for four-digit years, which the bucket map in
    // planSplit relies on.
    case SplitGranularity::day: std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d); break;
    case SplitGranularity::month: std::snprintf(buf, sizeof buf, "%04d-%02u", y, m); break;
    case SplitGranularity::year: std::snprintf(buf, sizeof buf, "%04d", y); break;
    }
    return buf;
}

SplitPlan planSplit(const fs::path& folder, SplitGranularity granularity) {
    // 1. The source must be a folder (a link to one counts, as the user chose it).
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) throw SplitPlannerFailure(SplitPlannerFailure::Kind::sourceMissing);
    if (!S_ISDIR(st.st_mode)) throw SplitPlannerFailure(SplitPlannerFailure::Kind::sourceNotDirectory);

    SplitPlan plan;
    plan.sourceFolder = folder;
    plan.granularity = granularity;

    // 2, 3. Direct regular files (links, folders and hidden entries dropped),
    // classified in listing order.
    std::vector<fs::path> candidates;
    forEachVisibleEntry(folder, [&](const fs::directory_entry& entry) {
        std::error_code ec;
        const auto status = entry.symlink_status(ec);
        if (ec || !fs::is_regular_file(status)) return;
        const std::string ext = lowercasedExtension(entry.path().filename().native());
        if (ext == "xmp" || isMediaExtension(ext)) {
            // A file that is not available locally is reported as a blocker but still joins its
            // group, so the plan and its totals cover it as well.
            if (!isAvailableLocally(entry.path())) plan.cloudOnlyBlockers.push_back(entry.path());
            candidates.push_back(entry.path());
        } else {
            plan.nonMediaIgnored.push_back(entry.path());
        }
    });

    // 4. Group by key, exact comparison.
    std::unordered_map<std::string, std::vector<fs::path>> byKey;
    // The hash map has no useful order, so each key is noted here once, when first seen, and
    // sorted afterwards.
    std::vector<std::string> keys;
    for (const auto& file : candidates) {
        std::string key = splitGroupKey(file.filename().native());
        auto [it, inserted] = byKey.try_emplace(key);
        if (inserted) keys.push_back(key);
        it->second.push_back(file);
    }
    // 5.
    if (keys.empty()) throw SplitPlannerFailure(SplitPlannerFailure::Kind::noFilesToSplit);

    // 6. Groups in key order, each dated from its primary file.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
    // Sized up front so that the pool threads write to separate elements of a vector that no
    // longer grows.
    std::vector<SplitGroup> groups(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SplitGroup& g = groups[i];
        g.basename = keys[i];
        g.files = std::move(byKey[keys[i]]);
        sortURLsByFileName(g.files);
        g.primaryFile = choosePrimaryFile(g.files);
    }
    WorkerPool::shared().forEachChunk(groups.size(), 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) resolveGroupDate(groups[i]);
    });
    // Reads the dates set by the pool, so this loop may run only after all chunks have finished.
    for (auto& g : groups) g.bucketName = g.date ? bucketNameFor(*g.date, granularity) : kUnknownDateBucket;

    // 7. Buckets by name (code-point order is chronological for these forms),
    // "unknown-date" last; groups stay in key order within a bucket.
    std::map<std::string, std::vector<std::size_t>> byBucket;
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].bucketName == kUnknownDateBucket) unknown.push_back(i);
        else byBucket[groups[i].bucketName].push_back(i);
    }
    // Moves the listed groups into a new bucket at the end of the plan. Each group index sits in
    // exactly one member list, so no group is moved twice.
    const auto addBucket = [&](const std::string& name, const std::vector<std::size_t>& members) {
        DestinationBucket bucket;
        bucket.folderName = name;
        bucket.folderURL = folder / name;
        const auto inspection = inspectBucketFolder(bucket.folderURL);
        bucket.preExisted = inspection.preExisted;
        bucket.preExistingFileCount = inspection.mediaFiles;
        for (auto i : members) {
            // The file count has to be read before the next line moves the group away.
            plan.totalFiles += static_cast<std::int64_t>(groups[i].files.size());
            bucket.groups.push_back(std::move(groups[i]));
        }
        std::stable_sort(bucket.groups.begin(), bucket.groups.end(),
                         [](const SplitGroup& a, const SplitGroup& b) { return naturalLess(a.basename, b.basename); });
        plan.totalGroups += static_cast<std::int64_t>(bucket.groups.size());
        plan.buckets.push_back(std::move(bucket));
    };
    for (const auto& [name, members] : byBucket) addBucket(name, members);
    if (!unknown.empty()) addBucket(kUnknownDateBucket, unknown);
    return plan;
}

} // namespace zarid
