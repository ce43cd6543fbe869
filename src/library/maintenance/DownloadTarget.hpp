#pragma once
// What a cloud download asks for: the cloud-only media files directly in a
// folder, or a chosen list of files. Resolving a target reads the cloud
// provider's status of each file; nothing is changed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zarid {

struct DownloadTarget {
    enum class Kind { folder, files };
    Kind kind = Kind::folder;
    std::filesystem::path folder;             // folder: the folder; files: where they were chosen
    std::vector<std::filesystem::path> urls;  // files only

    static DownloadTarget ofFolder(std::filesystem::path folder) { return {Kind::folder, std::move(folder), {}}; }
    static DownloadTarget ofFiles(std::filesystem::path parent, std::vector<std::filesystem::path> urls) {
        return {Kind::files, std::move(parent), std::move(urls)};
    }
    bool operator==(const DownloadTarget& o) const {
        return kind == o.kind && folder == o.folder && (kind == Kind::folder || urls == o.urls);
    }
};

// The media files directly in the folder (hidden ones and subfolders never
// seen) that are not available locally, in the library's file order.
std::vector<std::filesystem::path> cloudOnlyMediaFiles(const std::filesystem::path& folder);
// The files a target resolves to: a folder's cloud-only media files, or the
// given files that are not available locally (any extension, in the given order).
std::vector<std::filesystem::path> filesToDownload(const DownloadTarget& target);
// The sum of the files' sizes; files whose size cannot be read count 0.
std::int64_t totalSize(const std::vector<std::filesystem::path>& urls);

} // namespace zarid
