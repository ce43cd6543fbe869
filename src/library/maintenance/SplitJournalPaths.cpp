/*
 * Turns the records of a split journal into sidecar transfers, and the outcome of those transfers
 * into flags for the records that are now carried. Bucket and file names pass the component check
 * before they are joined to a folder, and lstat then looks at the object itself, not at a link's
 * target. The record index in each transfer's tag ties both steps together, so the document must
 * keep its record order between the two calls.
 */
#include "library/maintenance/SplitJournalPaths.hpp"

#include <sys/stat.h>

#include "core/Log.hpp"

namespace zarid {

bool isPlainComponent(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.front() == '.') return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> journalBucketFolder(const std::filesystem::path& folder, std::string_view bucket) {
    if (!isPlainComponent(bucket)) return std::nullopt;
    const auto path = folder / bucket;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return path;
}

bool existsAt(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isRegularFileAt(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<SidecarTransfer> journalEntryTransfers(const std::filesystem::path& folder,
                                                   const SplitProgressJournal::Document& document) {
    std::vector<SidecarTransfer> out;
    for (std::size_t i = 0; i < document.completed.size(); ++i) {
        const auto& record = document.completed[i];
        const auto bucket = journalBucketFolder(folder, record.bucket);
        if (!bucket) {
            log::error("SplitRunner", "skipping journal record " + log::priv(record.basename) + ": bucket " +
                                          log::priv(record.bucket) + " is not a folder inside the split folder");
            continue;
        }
        for (const auto& name : record.files) {
            const std::string& old = record.sourceName(name);
            if (!isPlainComponent(name) || !isPlainComponent(old)) {
                log::error("SplitRunner", "skipping journal file name " + log::priv(name));
                continue;
            }
            if (existsAt(folder / old)) continue; // that name belongs to a file in the folder again
            if (record.carried) {
                // Without a target folder and name the transfer only clears the old name's
                // entries; the bucket already has them.
                out.push_back({folder, old, {}, {}, i});
            } else if (isRegularFileAt(*bucket / name)) {
                out.push_back({folder, old, *bucket, name, i});
                // A name the record does not list gets an empty held entry, meaning that the
                // bucket held nothing for it at the time.
                const auto held = record.bucketEntries.find(name);
                out.back().heldBefore = held == record.bucketEntries.end() ? SplitProgressJournal::HeldEntry{} : held->second;
            }
        }
    }
    return out;
}

std::vector<bool> newlyCarriedRecords(const SidecarCarry& carry, const SplitProgressJournal::Document& document) {
    const std::size_t records = document.completed.size();
    // Starting from true lets one failed transfer veto its record, while touched rules out records
    // that had no transfers. With three uncarried records, tags 0, 0, 2 and outcomes yes, no, yes,
    // the result is false, false, true.
    std::vector<bool> carried(records, true), touched(records, false);
    for (std::size_t i = 0; i < carry.transfers().size(); ++i) {
        const auto tag = carry.transfers()[i].tag;
        if (tag >= records) continue;
        touched[tag] = true;
        if (!carry.carried(i)) carried[tag] = false;
    }
    for (std::size_t r = 0; r < records; ++r) carried[r] = carried[r] && touched[r] && !document.completed[r].carried;
    return carried;
}

} // namespace zarid
