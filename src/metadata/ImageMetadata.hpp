#pragma once
// The display summary of one photo file: camera, lens, exposure, date, pixel
// size, colour model, file size, rights, location and the in-camera settings
// of a Fujifilm or Ricoh maker note. Every text is ready to show. How values
// are read (and when one counts as absent) is written down in
// docs/metadata.md.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bodies/XTransVersion.hpp"
#include "metadata/FujifilmSettings.hpp"
#include "metadata/RicohSettings.hpp"

namespace zarid {

struct ImageMetadata {
    std::optional<std::string> cameraMake;
    std::optional<std::string> cameraModel;
    std::optional<std::string> lensModel;
    std::optional<std::string> focalLength;      // "23 mm"
    std::optional<std::string> focalLength35mm;  // "35 mm (35mm)"
    std::optional<std::string> shutterSpeed;     // "1/250", "2.0 s"
    std::optional<std::string> aperture;         // "f/2.8"
    std::optional<std::string> iso;              // "ISO 400"
    std::optional<std::string> exposureBias;     // "0 EV", "-1.0 EV"
    std::optional<std::string> meteringMode;
    std::optional<std::string> exposureProgram;
    std::optional<std::string> flash;
    std::optional<std::string> dateTaken;        // "2024-05-12 14:30"
    std::optional<std::int64_t> width;           // upright
    std::optional<std::int64_t> height;
    std::optional<std::string> colorSpace;       // "RGB", "Gray", "CMYK"
    std::optional<std::string> fileSize;         // "820 KB", "12.3 MB"
    std::optional<std::string> copyright;
    std::optional<std::string> artist;
    std::optional<std::string> software;
    std::optional<std::string> location;         // "35.6586° N, 139.7454° E"
    std::optional<std::string> altitude;         // "-12 m"
    std::optional<FujifilmSettings> fujifilm;
    std::optional<RicohSettings> ricoh;
    std::optional<std::string> exifContrast;
    std::optional<std::string> exifSaturation;
    std::optional<std::string> exifSharpness;

    // Nothing when the file cannot be read or is not an image we can read
    // properties from. Synchronous; any thread.
    static std::optional<ImageMetadata> read(const std::filesystem::path& file);

    // The stored capture-date texts of a file's first image, as written by
    // the camera ("2024:05:17 23:30:00"): EXIF DateTimeOriginal and TIFF
    // DateTime, each only when stored as text. Nothing when the file cannot be
    // opened as an image source.
    struct CaptureDateTexts {
        std::optional<std::string> original;
        std::optional<std::string> dateTime;
    };
    static std::optional<CaptureDateTexts> captureDateTexts(const std::filesystem::path& file);

    // Upright width / height without decoding, or nothing.
    static std::optional<double> aspectRatio(const std::filesystem::path& file);

    // The Fujifilm sensor generation of the camera model, or nothing.
    std::optional<XTransVersion> xTransVersion() const;

    // Text forms, exposed for tests.
    static std::optional<std::string> shutterSpeedText(double seconds);
    static std::string flashText(std::int64_t value);
    static std::string dateText(std::string_view stored);
    static std::string fileSizeText(std::uint64_t bytes);
    static std::optional<std::string> meteringModeText(std::int64_t value);
    static std::optional<std::string> exposureProgramText(std::int64_t value);
    static std::string exposureBiasText(double value);
    static std::optional<XTransVersion> xTransVersionOfModel(std::string_view model);
};

} // namespace zarid
