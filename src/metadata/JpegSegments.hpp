#pragma once
// Byte-level routines that carry a JPEG's metadata segments into another
// JPEG: the APP1 Exif segment (patched for the new picture), the APP1 XMP
// segments (the main packet's changed facts rewritten), the APP2 ICC profile
// segments, the APP13 segments (IPTC) and the JFIF density. Carried segments
// go behind SOI and the output's leading APP0 segments, which a JFIF reader
// expects first. Every length and offset read from the bytes is checked
// before use; malformed input gives false or nothing and never reads or
// writes outside the data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "metadata/XmpPacket.hpp"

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

// The pixel density of a JFIF APP0 segment.
struct JfifDensity {
    std::uint8_t unit = 0; // 0 no unit (an aspect ratio), 1 dots per inch, 2 dots per cm
    std::uint16_t x = 1, y = 1;
    bool operator==(const JfifDensity&) const = default;
};

struct JpegSegments {
    using Bytes = std::vector<std::uint8_t>;
    using ByteView = std::span<const std::uint8_t>;

    // "ICC_PROFILE" followed by one 00 byte.
    static const std::array<std::uint8_t, 12>& iccProfileSignature();

    // "http://ns.adobe.com/xap/1.0/" 00, the start of a main XMP segment's
    // payload, and "http://ns.adobe.com/xmp/extension/" 00, the start of an
    // extended-XMP segment's.
    static std::string_view xmpSignature();
    static std::string_view extendedXmpSignature();
    // The longest XMP packet one segment holds.
    static constexpr std::size_t kMaxXmpPacket = 65533 - 29;

    // Where the entropy-coded data starts: just past the SOS segment, which
    // lies within the data; nothing when there is none. Every segment edit
    // here looks only at the bytes before it, so edits may be made on a copy
    // of the headers alone and the data appended once.
    static std::optional<std::size_t> headersEnd(ByteView jpeg);

    // The first APP1 segment whose payload starts with "Exif" 00 00, before SOS.
    // The segment is not required to end within the data.
    static std::optional<ExifSegmentLocation> findExifSegment(ByteView jpeg);

    // Every APP2 ICC profile segment before SOS, in file order.
    static std::vector<SegmentRange> iccProfileSegmentRanges(ByteView jpeg);

    // Every APP1 segment holding an XMP packet or a part of an extended XMP
    // packet, before SOS, in file order.
    static std::vector<SegmentRange> xmpSegmentRanges(ByteView jpeg);

    // Every APP13 segment ("Photoshop 3.0" resource blocks with the IPTC
    // data, or anything else), before SOS, in file order.
    static std::vector<SegmentRange> app13SegmentRanges(ByteView jpeg);

    // The density of the first JFIF APP0 segment before SOS.
    static std::optional<JfifDensity> jfifDensity(ByteView jpeg);

    // Rewrites PixelXDimension/PixelYDimension, optionally Orientation, and
    // unlinks the thumbnail directory (IFD1) of an Exif payload (starting with
    // "Exif" 00 00). Bytes past IFD1 are dropped only where no other directory
    // or value points into them. Never makes the payload longer.
    static bool patchExifPayload(Bytes& payload, std::int64_t pixelWidth, std::int64_t pixelHeight,
                                 std::optional<std::uint16_t> orientation);

    // Frames `payload` as an APP1 segment and puts it in place of the JPEG's
    // Exif segment, or behind SOI and the leading APP0 segments when it has
    // none.
    static std::optional<Bytes> replaceExifSegment(ByteView jpeg, ByteView payload);

    // Rewrites the facts of the first main XMP packet (`XmpPacket::rewrite`)
    // in place. Nothing when the JPEG has no main XMP segment that lies
    // within it; the packet stays as it was unless the outcome is `rewritten`.
    static std::optional<XmpPacket::Outcome> rewriteXmpFacts(Bytes& jpeg, const XmpPacket::ImageFacts& facts);

    // Everything a full render carries from `source` into the encoder's fresh
    // `output`: behind SOI and the output's APP0 segments (their JFIF density
    // set to the source's), the patched Exif segment, the main XMP segment
    // (its facts rewritten) and then the other XMP segments (extended parts)
    // as they are in their order, the ICC segments and the APP13 segments. Nothing when a segment
    // the source has cannot be carried (one runs past the source's end, the
    // Exif payload cannot be patched) or the output does not start with SOI.
    struct MetadataSplice {
        Bytes jpeg;
        std::optional<XmpPacket::Outcome> xmp; // absent: the source has no main XMP packet
    };
    static std::optional<MetadataSplice> spliceMetadataBytes(ByteView output, ByteView source,
                                                             std::int64_t pixelWidth, std::int64_t pixelHeight,
                                                             std::optional<std::uint16_t> orientation);

    // In-memory forms of the two file splices: the new output bytes, or nothing.
    static std::optional<Bytes> spliceExifBytes(ByteView output, ByteView source, std::int64_t pixelWidth,
                                                std::int64_t pixelHeight, std::optional<std::uint16_t> orientation);
    static std::optional<Bytes> spliceICCProfileBytes(ByteView output, ByteView source);

    // Puts the source's patched Exif segment and its ICC segments behind the
    // output's SOI and leading APP0 segments and rewrites the output file
    // atomically.
    static bool spliceExif(const std::filesystem::path& output, const std::filesystem::path& source,
                           std::int64_t pixelWidth, std::int64_t pixelHeight,
                           std::optional<std::uint16_t> orientation);

    // Replaces the output's ICC segments with the source's (or inserts them
    // after the output's Exif segment, else behind SOI and the leading APP0
    // segments) and rewrites the output file atomically.
    static bool spliceICCProfile(const std::filesystem::path& output, const std::filesystem::path& source);
};

} // namespace zarid
