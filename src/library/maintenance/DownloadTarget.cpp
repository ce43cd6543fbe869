/*
 * Turns a download target into the list of files still to fetch, and adds up file sizes. A folder
 * target is listed afresh and filtered by media kind and local availability; a file target is
 * filtered by availability alone.
 */
#include "library/maintenance/DownloadTarget.hpp"

#include <sys/stat.h>

#include "library/CloudFileStatus.hpp"
#include "library/FolderScan.hpp"
#include "library/MediaKind.hpp"
#include "library/VisibleEntries.hpp"

namespace zarid {

namespace fs = std::filesystem;

std::vector<fs::path> cloudOnlyMediaFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    forEachVisibleEntry(folder, [&](const fs::directory_entry& entry) {
        // The kind is tested first, so other files are not asked for their cloud status.
        if (mediaKindOf(entry.path()) && !isAvailableLocally(entry.path())) out.push_back(entry.path());
    });
    sortURLsByFileName(out);
    return out;
}

std::vector<fs::path> filesToDownload(const DownloadTarget& target) {
    if (target.kind == DownloadTarget::Kind::folder) return cloudOnlyMediaFiles(target.folder);
    std::vector<fs::path> out;
    for (const auto& url : target.urls)
        if (!isAvailableLocally(url)) out.push_back(url);
    return out;
}

std::int64_t totalSize(const std::vector<fs::path>& urls) {
    std::int64_t total = 0;
    for (const auto& url : urls) {
        struct stat st {};
        // stat follows links, so a link counts with its target's size.
        if (::stat(url.c_str(), &st) == 0) total += static_cast<std::int64_t>(st.st_size);
    }
    return total;
}

} // namespace zarid
