#pragma once
// The pixel size and EXIF orientation of a JPEG, read from its markers
// without decoding: a few small reads per file, so a paste onto a thousand
// photos stays fast. Every length read from the file is checked.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace zarid {

struct JpegHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int orientation = 1; // 1 when absent or unreadable

    static std::optional<JpegHeader> read(const std::filesystem::path& file);
    // The same over bytes in memory.
    static std::optional<JpegHeader> parse(std::span<const std::uint8_t> bytes);
    // The orientation of an APP1 payload that starts with "Exif" 00 00;
    // nullopt when it holds none.
    static std::optional<int> orientationFromExif(std::span<const std::uint8_t> payload);
};

} // namespace zarid
