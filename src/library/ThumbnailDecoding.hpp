#pragma once
// Turning photo and video files into thumbnails of a given pixel size on the
// longest side, with the file's orientation applied and colours converted to
// sRGB from an embedded ICC profile. JPEG through TurboJPEG with DCT scaling,
// HEIC/HEIF through libheif, RAW through libraw (embedded preview when large
// enough, else a half-size decode), video posters through FFmpeg. PNG and TIFF
// are read by the services layer (Qt image readers).
#include "core/ScratchMemory.hpp"
#include "library/ThumbnailImage.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

// The subsample factor chosen from the shorter side: r = min(w, h) / pixel
// size gives 8 when r > 8, 4 when r > 4, 2 when r > 2, else 1 (none).
int thumbnailSubsampleFactor(double width, double height, int pixelSize);

// What a decoder learns of a JPEG before decoding its pixels.
struct JpegInfo {
    int width = 0;
    int height = 0;
    int orientation = 1; // EXIF orientation 1..8 (1 when absent or invalid)
    std::string iccProfile; // reassembled from the APP2 "ICC_PROFILE" segments
};
// Reads the header, the EXIF orientation and the ICC profile; none when the
// bytes are not a JPEG.
std::optional<JpegInfo> readJpegInfo(std::string_view bytes);

// A JPEG's thumbnail: decoded with DCT scaling by the subsample factor, then
// scaled to `pixelSize` on the longest side (never enlarged), oriented and
// converted to sRGB. `applyOrientation` false leaves the pixels as stored.
std::optional<ThumbnailImage> decodeJpegThumbnail(std::string_view bytes, int pixelSize, bool applyOrientation = true);
// A JPEG at most `longSide` pixels on its long side (never enlarged), for
// upload: decoded at the smallest DCT scale (an eighth step) whose long side
// still reaches `longSide`, then area-resized, converted to sRGB and oriented.
std::optional<ThumbnailImage> decodeJpegFittedLongSide(std::string_view bytes, int longSide);
// A JPEG decoded at the largest DCT scale (an eighth step) whose long side is
// at most `longSide`, with no resampling pass (area-resized only when even an
// eighth is larger), converted to sRGB and oriented.
std::optional<ThumbnailImage> decodeJpegWithinLongSide(std::string_view bytes, int longSide);
// The eighths scale decodeJpegWithinLongSide uses for a long side of `longest` pixels.
int jpegEighthsWithin(int longest, int longSide);
std::optional<ThumbnailImage> decodeHeifThumbnail(const std::filesystem::path& file, int pixelSize);
std::optional<ThumbnailImage> decodeRawThumbnail(const std::filesystem::path& file, int pixelSize);

// A video's poster frame: the frame at 0 s, else at 0.1 s, fitted into
// pixelSize x pixelSize after the track's rotation, then `downsizePoster`.
std::optional<ThumbnailImage> decodeVideoPoster(const std::filesystem::path& file, int pixelSize);
// The frame of the video nearest after `seconds`, rotated, fitted into the box.
std::optional<ThumbnailImage> videoFrameAt(const std::filesystem::path& file, double seconds, int boxSize, std::string* error);

// The image itself when its longest side is at most pixelSize, else a copy
// scaled to pixelSize on the longest side (each side at least 1), opaque.
ThumbnailImage downsizePoster(const ThumbnailImage& image, int pixelSize);

// Scales so the longest side is at most `pixelSize` (area filter).
ThumbnailImage fitLongestSide(ThumbnailImage image, int pixelSize);
// Applies an EXIF orientation (1..8) to the pixels.
ThumbnailImage applyExifOrientation(ThumbnailImage image, int orientation);
// Converts the pixels from the ICC profile's space to sRGB in place; false
// (image unchanged) when the profile cannot be used.
bool convertToSrgb(ThumbnailImage& image, std::string_view iccProfile);

// The stored form of a thumbnail: a baseline JPEG without alpha (transparent
// pixels composited over black) at the given quality (0..100).
std::string encodeThumbnailJpeg(const ThumbnailImage& image, int quality);
// Decodes a stored thumbnail; any decoder warning (a truncated or damaged
// file) gives none.
std::optional<ThumbnailImage> decodeStoredThumbnail(std::string_view bytes);

// The whole file, or none.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

// A file read whole into scratch memory, for bytes only decoded and dropped.
struct ScratchFile {
    scratch::Buffer buffer;
    std::size_t size = 0;
    std::string_view bytes() const { return {reinterpret_cast<const char*>(buffer.data()), size}; }
};
// The whole file (a regular file), or none.
std::optional<ScratchFile> readWholeFileToScratch(const std::filesystem::path& file);

} // namespace zarid
