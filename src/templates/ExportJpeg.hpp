#pragma once
// JPEG files of exports: packed RGB encoded with TurboJPEG, carrying only
// four tags (TIFF Software, TIFF DateTime, EXIF DateTimeOriginal and
// DateTimeDigitized, the three dates one local time stamp) and, for a photo
// in another colour space, its ICC profile. Nothing of the source photo's
// metadata is copied; there is no orientation tag.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "editor/StripJpegEncoder.hpp"

namespace zarid::ExportJpeg {

inline constexpr int kQuality = 95;

// "yyyy:MM:dd HH:mm:ss" of `moment` in the local time zone.
std::string timestamp(std::time_t moment);

// The APP1 payload ("Exif" 00 00 and a TIFF block) holding the four tags.
std::optional<std::vector<std::uint8_t>> exifPayload(const std::string& timestamp);

struct Input {
    const std::uint8_t* rgb = nullptr; // packed rows, width * 3 bytes each
    int width = 0;
    int height = 0;
    // Rows in any of the encoder's formats, read instead of `rgb` when set
    // (its size then is the picture's).
    StripJpegEncoder::RowSource rows;
    int quality = kQuality;
    int subsampling = 0;               // TurboJPEG's TJSAMP value (0 = 4:4:4)
    std::vector<std::uint8_t> iccProfile; // embedded when not empty
    std::string timestamp;
};

// The finished file's bytes, or nothing when encoding failed.
std::optional<std::vector<std::uint8_t>> encode(const Input& input);

} // namespace zarid::ExportJpeg
