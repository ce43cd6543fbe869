#pragma once
// The decode pipeline shared by the editor's document and the writer of
// edited files: read a JPEG, decode it fully, turn it upright by its EXIF
// orientation. Both start from exactly the same upright pixels, so crop
// coordinates chosen in the editor address the same pixels on output.
// Synchronous; any thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/IccColorTransform.hpp"
#include "editor/Rgba8Image.hpp"

namespace zarid {

// What the decoder learnt about the file's first image.
struct PhotoProperties {
    std::int64_t storedWidth = 0;  // as stored, before the orientation
    std::int64_t storedHeight = 0;
    int orientation = 1;           // EXIF orientation, 1 when absent or out of 1 ... 8
    int subsampling = -1;          // TurboJPEG's TJSAMP value
    bool orientationApplied = true; // false when turning the pixels upright failed
    std::vector<std::uint8_t> iccProfile; // the embedded profile, empty when none
};

struct DecodedPhoto {
    // Upright; the fourth byte is 255. Never a const object, so that a sole
    // owner may change it in place.
    std::shared_ptr<const Rgba8Image> image;
    // The pixels' colour space when it is not sRGB (from the embedded profile).
    std::shared_ptr<const IccColorTransform> colorSpace;
    PhotoProperties properties;
};

namespace PhotoDecoder {

using Clock = std::chrono::steady_clock;

// Nothing when the file cannot be read or decoded (logged under
// "ImageDocument"). `startedAt` is where the timing log starts counting.
std::optional<DecodedPhoto> load(const std::filesystem::path& file, Clock::time_point startedAt = Clock::now());
// The same over bytes in memory (`name` serves the log messages).
std::optional<DecodedPhoto> decode(const std::vector<std::uint8_t>& bytes, const std::string& name,
                                   Clock::time_point startedAt = Clock::now());
std::optional<DecodedPhoto> decode(std::span<const std::uint8_t> bytes, const std::string& name,
                                   Clock::time_point startedAt = Clock::now());

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> readBytes(const std::filesystem::path& file);

// The EXIF orientation in a JPEG's Exif segment, if any and in 1 ... 8.
std::optional<int> exifOrientation(std::span<const std::uint8_t> jpeg);
// The ICC profile assembled from a JPEG's APP2 segments (empty when none or
// when the segments are inconsistent).
std::vector<std::uint8_t> iccProfile(std::span<const std::uint8_t> jpeg);

// `image` turned upright for `orientation` (2 ... 8), or nothing when the
// memory cannot be had; orientation 1 or unknown values copy nothing and
// return nothing either (the caller keeps its image).
std::optional<Rgba8Image> bakeOrientation(Rgba8View image, int orientation);

} // namespace PhotoDecoder

} // namespace zarid
