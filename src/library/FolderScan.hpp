#pragma once
// The folder scan's file-system side: the shallow listing of a folder's
// media files in the library's file-name order with its cloud-only count, and
// the display aspect ratios of the listed files. Synchronous and Qt-free;
// runs off the main thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarid {

struct MediaListing {
    std::vector<std::filesystem::path> files; // sorted by file name
    std::int64_t cloudOnly = 0;
};

// Direct entries only; hidden entries, symbolic links, folders and files
// outside the media table are skipped. An unreadable folder lists nothing.
MediaListing listMediaFiles(const std::filesystem::path& folder);

// Stable, ascending by last path component under the natural file-name order.
void sortURLsByFileName(std::vector<std::filesystem::path>& urls);

// A photo's display ratio: the JPEG frame header and EXIF orientation when it
// is a JPEG, otherwise the image's properties.
std::optional<double> imageAspectRatio(const std::filesystem::path& file);

struct AspectRatioReaders {
    std::function<std::optional<double>(const std::filesystem::path&)> image = imageAspectRatio;
    std::function<std::optional<double>(const std::filesystem::path&)> video;       // videoAspectRatio when empty
    unsigned maxConcurrentVideos = 0;                                              // about the core count when 0
    unsigned maxConcurrentImages = 0;                                              // kImageReaders when 0
};

// Threads reading image headers at once: a folder seen for the first time
// waits mostly for the disk, one small read per file.
inline constexpr unsigned kImageReaders = 4;

// Path text → ratio for every file that answers. Cloud-only files are never
// opened. Photos are read by several threads at once in listing order (one
// per hundred files, at most maxConcurrentImages; `readers.image` must be
// safe to call from them); the walk looks at `cancelled` before every
// hundredth file and the video probes before each probe; a cancelled walk
// returns what it has.
std::unordered_map<std::string, double> loadAspectRatios(const std::vector<std::filesystem::path>& urls,
                                                         const std::atomic<bool>& cancelled,
                                                         const AspectRatioReaders& readers = {});

} // namespace zarid
