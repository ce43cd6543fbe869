#pragma once
// Where a file's bytes are: on the local disk, or only with a cloud file
// provider. Linux has no such provider, so the local provider reports every
// file as present and current; tests install a fake to exercise cloud-only
// files. The provider in use is process-wide.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zarid {

class CloudFileStatus {
public:
    virtual ~CloudFileStatus() = default;
    // True unless the file is a cloud item whose content is not downloaded
    // (an older downloaded version counts as available). Unknown files and
    // files that cannot be read answer true.
    virtual bool isAvailableLocally(const std::filesystem::path& file) const = 0;
    // True when the current version must be downloaded before use: a cloud
    // item that is not downloaded or downloaded only in an older version.
    // Read failures answer false.
    virtual bool needsDownload(const std::filesystem::path& file) const = 0;
    // Asks the provider to bring a cloud item onto the disk, in the
    // background; the reason when the request is refused. A provider without
    // cloud items has nothing to start.
    virtual std::optional<std::string> startDownloading(const std::filesystem::path&) const { return std::nullopt; }
};

// Every file local and current.
class LocalCloudFileStatus final : public CloudFileStatus {
public:
    bool isAvailableLocally(const std::filesystem::path&) const override { return true; }
    bool needsDownload(const std::filesystem::path&) const override { return false; }
};

// The provider in use (the local one unless replaced).
const CloudFileStatus& cloudFileStatus();
// Replaces the provider; nullptr restores the local one. Not thread-safe:
// call at start-up or in tests before any library work runs.
void setCloudFileStatus(std::shared_ptr<const CloudFileStatus> provider);

inline bool isAvailableLocally(const std::filesystem::path& file) { return cloudFileStatus().isAvailableLocally(file); }
inline bool needsDownload(const std::filesystem::path& file) { return cloudFileStatus().needsDownload(file); }
inline std::optional<std::string> startDownloading(const std::filesystem::path& file) {
    return cloudFileStatus().startDownloading(file);
}

} // namespace zarid
