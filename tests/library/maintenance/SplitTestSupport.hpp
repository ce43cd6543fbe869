#pragma once
// Small files for split tests: JPEGs carrying capture dates in an EXIF
// block made by hand, raw and sidecar stand-ins, sidecars with ratings and
// pending edits, and a cloud provider that treats files named "cloud…" as
// not downloaded. Qt-free, shared by the tests, the kill test's child and
// the benchmark.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "edit/PendingEdit.hpp"
#include "library/CloudFileStatus.hpp"
#include "library/DirectoryMetadata.hpp"

namespace zarid::test {

namespace fs = std::filesystem;

// A small valid JPEG; the dates go into EXIF DateTimeOriginal and TIFF
// DateTime when given, the comment into a COM segment (to make files differ).
std::string datedJpeg(const std::optional<std::string>& original, const std::optional<std::string>& tiffDateTime = {},
                      const std::string& comment = {});

void writeBytes(const fs::path& file, const std::string& bytes);
// Sets the modification time (seconds since the Unix epoch).
void setModificationTime(const fs::path& file, double unixSeconds);

PendingEdit samplePendingEdit(double exposure = 0.5);

// Writes a folder's sidecar (version 2) with the given ratings and edits.
void writeSidecar(const fs::path& folder, const RatingMap& ratings, const PendingEditMap& edits = {},
                  std::optional<BatchState> batch = std::nullopt);
// The folder's sidecar as read; empty when absent.
DirectoryMetadata readSidecar(const fs::path& folder);

// File names (not hidden) directly in a folder, sorted.
std::set<std::string> namesIn(const fs::path& folder);

// Not downloaded: files whose name starts with "cloud", and those named in `cloudOnly`. A refusal text, and
// files that turn local after being asked about `pollsUntilLocal` times.
class FakeCloud final : public CloudFileStatus {
public:
    bool isAvailableLocally(const fs::path& file) const override;
    bool needsDownload(const fs::path& file) const override { return !isAvailableLocally(file); }
    std::optional<std::string> startDownloading(const fs::path& file) const override;

    std::set<std::string> cloudOnly;                 // more names not downloaded
    std::function<void()> beforeRead;                // runs (unlocked) before each status read
    std::map<std::string, std::string> refusals;   // file name → reason
    std::map<std::string, int> pollsUntilLocal;      // file name → status reads before it is local
    mutable std::map<std::string, int> reads;
    mutable std::vector<std::string> requested;
    mutable std::mutex mutex;
};

} // namespace zarid::test
