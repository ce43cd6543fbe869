#pragma once
// Byte-level routines that carry a JPEG's APP1 Exif segment and APP2 ICC
// profile segments into another JPEG. Every length and offset read from the
// bytes is checked before use; malformed input gives false or nothing and
// never reads or writes outside the data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace zarid {

struct ExifSegmentLocation {
    std::size_t segmentOffset = 0; // the segment's FF byte
    std::size_t payloadOffset = 0; // segmentOffset + 4
    std::size_t segmentLength = 0; // L + 2
    bool operator==(const ExifSegmentLocation&) const = default;
};

struct SegmentRange {
    std::size_t segmentOffset = 0;
    std::size_t segmentLength = 0;
    bool operator==(const SegmentRange&) const = default;
};

struct JpegSegments {
    using Bytes = std::vector<std::uint8_t>;
    using ByteView = std::span<const std::uint8_t>;

    // "ICC_PROFILE" followed by one 00 byte.
    static const std::array<std::uint8_t, 12>& iccProfileSignature();

    // The first APP1 segment whose payload starts with "Exif" 00 00, before SOS.
    // The segment is not required to end within the data.
    static std::optional<ExifSegmentLocation> findExifSegment(ByteView jpeg);

    // Every APP2 ICC profile segment before SOS, in file order.
    static std::vector<SegmentRange> iccProfileSegmentRanges(ByteView jpeg);

    // Rewrites PixelXDimension/PixelYDimension, optionally Orientation, and
    // unlinks the thumbnail directory (IFD1) of an Exif payload (starting with
    // "Exif" 00 00). Bytes past IFD1 are dropped only where no other directory
    // or value points into them. Never makes the payload longer.
    static bool patchExifPayload(Bytes& payload, std::int64_t pixelWidth, std::int64_t pixelHeight,
                                 std::optional<std::uint16_t> orientation);

    // Frames `payload` as an APP1 segment and puts it in place of the JPEG's
    // Exif segment, or right after SOI when it has none.
    static std::optional<Bytes> replaceExifSegment(ByteView jpeg, ByteView payload);

    // In-memory forms of the two file splices: the new output bytes, or nothing.
    static std::optional<Bytes> spliceExifBytes(ByteView output, ByteView source, std::int64_t pixelWidth,
                                                std::int64_t pixelHeight, std::optional<std::uint16_t> orientation);
    static std::optional<Bytes> spliceICCProfileBytes(ByteView output, ByteView source);

    // Puts the source's patched Exif segment and its ICC segments right after
    // the output's SOI and rewrites the output file atomically.
    static bool spliceExif(const std::filesystem::path& output, const std::filesystem::path& source,
                           std::int64_t pixelWidth, std::int64_t pixelHeight,
                           std::optional<std::uint16_t> orientation);

    // Replaces the output's ICC segments with the source's (or inserts them
    // after the output's Exif segment, else after SOI) and rewrites the output
    // file atomically.
    static bool spliceICCProfile(const std::filesystem::path& output, const std::filesystem::path& source);
};

} // namespace zarid
