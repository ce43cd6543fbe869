// Any bytes through the segment walks, the Exif patcher and the in-memory
// splices: every result stays within the data, patching never lengthens a
// payload, a splice into a fresh JPEG keeps the output's own bytes, and the
// metadata splice carries every XMP, ICC and APP13 segment it lists (the main
// XMP packet's facts rewritten through exiv2).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "metadata/JpegSegments.hpp"

using zarid::JpegSegments;

namespace {

using Bytes = JpegSegments::Bytes;

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes segment(std::uint8_t marker, const std::string& payload) {
    const std::size_t length = payload.size() + 2;
    Bytes b = {0xFF, marker, std::uint8_t(length >> 8), std::uint8_t(length)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A source with one segment of each carried kind, the XMP packet holding
// the facts the splice rewrites.
const Bytes& metadataSource() {
    static const Bytes source = [] {
        Bytes b = {0xFF, 0xD8};
        append(b, segment(0xE0, std::string("JFIF\0\1\1\1\1\x2C\1\x2C\0\0", 14)));
        append(b, segment(0xE1, std::string(JpegSegments::xmpSignature()) +
                                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                    "rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
                                    "tiff:Orientation=\"6\" tiff:ImageWidth=\"6000\"/></rdf:RDF></x:xmpmeta>"));
        append(b, segment(0xE2, std::string("ICC_PROFILE\0\1\1abcd", 18)));
        append(b, segment(0xED, std::string("Photoshop 3.0\0" "8BIM", 18)));
        append(b, Bytes{0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
        return b;
    }();
    return source;
}

bool within(const std::vector<zarid::SegmentRange>& ranges, std::size_t size) {
    return std::all_of(ranges.begin(), ranges.end(), [&](const auto& r) { return r.segmentOffset + 4 <= size; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const JpegSegments::ByteView bytes(data, size);

    for (const auto& r : JpegSegments::iccProfileSegmentRanges(bytes)) {
        if (r.segmentOffset + 16 > size) __builtin_trap();
    }
    const auto xmpRanges = JpegSegments::xmpSegmentRanges(bytes);
    const auto app13Ranges = JpegSegments::app13SegmentRanges(bytes);
    if (!within(xmpRanges, size) || !within(app13Ranges, size)) __builtin_trap();
    for (const auto& r : xmpRanges) {
        if (r.segmentOffset + 4 + JpegSegments::xmpSignature().size() > size) __builtin_trap();
    }
    JpegSegments::jfifDensity(bytes);

    if (const auto exif = JpegSegments::findExifSegment(bytes)) {
        if (exif->payloadOffset + 6 > size || exif->segmentLength < 4) __builtin_trap();
        const std::size_t end = std::min(size, exif->segmentOffset + exif->segmentLength);
        JpegSegments::Bytes payload(data + exif->payloadOffset, data + end);
        const std::size_t before = payload.size();
        const std::int64_t width = size % 70000, height = (size * 7) % 70000;
        const std::optional<std::uint16_t> orientation =
            size % 3 == 0 ? std::nullopt : std::optional<std::uint16_t>(static_cast<std::uint16_t>(size % 9));
        if (JpegSegments::patchExifPayload(payload, width, height, orientation)) {
            if (payload.size() > before) __builtin_trap();
            if (const auto replaced = JpegSegments::replaceExifSegment(bytes, payload)) {
                if (!JpegSegments::findExifSegment(*replaced)) __builtin_trap();
            }
        }
    }

    // The input as the source of the splices into a minimal JPEG.
    const std::vector<std::uint8_t> fresh = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xDA,
                                             0x00, 0x02, 0xFF, 0xD9};
    if (const auto spliced = JpegSegments::spliceExifBytes(fresh, bytes, 640, 480, 1)) {
        if (spliced->size() < fresh.size() || !std::equal(fresh.begin() + 8, fresh.end(), spliced->end() - 6) ||
            !std::equal(fresh.begin(), fresh.begin() + 8, spliced->begin()))
            __builtin_trap();
    }
    if (const auto spliced = JpegSegments::spliceICCProfileBytes(fresh, bytes)) {
        if (spliced->size() <= fresh.size()) __builtin_trap();
    }
    if (const auto spliced = JpegSegments::spliceMetadataBytes(fresh, bytes, 640, 480, 1)) {
        const Bytes& out = spliced->jpeg;
        if (out.size() < fresh.size() || !std::equal(fresh.begin() + 8, fresh.end(), out.end() - 6) ||
            !std::equal(fresh.begin(), fresh.begin() + 8, out.begin()))
            __builtin_trap();
        // Every listed segment arrives, whole, and nothing else is added.
        if (JpegSegments::xmpSegmentRanges(out).size() != xmpRanges.size() ||
            JpegSegments::app13SegmentRanges(out).size() != app13Ranges.size() ||
            JpegSegments::iccProfileSegmentRanges(out).size() != JpegSegments::iccProfileSegmentRanges(bytes).size() ||
            JpegSegments::findExifSegment(out).has_value() != JpegSegments::findExifSegment(bytes).has_value())
            __builtin_trap();
    }
    // And the input as the output of the splices.
    const std::vector<std::uint8_t> source = {0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x10, 'I', 'C', 'C', '_', 'P', 'R',
                                              'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    JpegSegments::spliceICCProfileBytes(bytes, source);
    if (const auto spliced = JpegSegments::spliceMetadataBytes(bytes, metadataSource(), 64, 48, 1)) {
        if (spliced->jpeg.size() <= size || spliced->xmp != zarid::XmpPacket::Outcome::rewritten) __builtin_trap();
    }
    // And as both: whatever the output's head, only its JFIF density changes.
    if (const auto spliced = JpegSegments::spliceMetadataBytes(bytes, bytes, 64, 48, std::nullopt)) {
        if (spliced->jpeg.size() < size) __builtin_trap();
    }

    // The facts of the input's own main XMP packet, in place.
    Bytes copy(data, data + size);
    const auto outcome = JpegSegments::rewriteXmpFacts(copy, {320, 240, std::nullopt});
    if (outcome != zarid::XmpPacket::Outcome::rewritten && copy != Bytes(data, data + size)) __builtin_trap();
    if (outcome == zarid::XmpPacket::Outcome::rewritten &&
        JpegSegments::xmpSegmentRanges(copy).size() != xmpRanges.size())
        __builtin_trap();
    return 0;
}
