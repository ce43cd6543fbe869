// Any bytes through the segment walks, the Exif patcher and the in-memory
// splices: every result stays within the data, patching never lengthens a
// payload, and a splice into a fresh JPEG keeps the output's own bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "metadata/JpegSegments.hpp"

using zarid::JpegSegments;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const JpegSegments::ByteView bytes(data, size);

    for (const auto& r : JpegSegments::iccProfileSegmentRanges(bytes)) {
        if (r.segmentOffset + 16 > size) __builtin_trap();
    }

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

    // The input as the source of both splices into a minimal JPEG.
    const std::vector<std::uint8_t> fresh = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xDA,
                                             0x00, 0x02, 0xFF, 0xD9};
    if (const auto spliced = JpegSegments::spliceExifBytes(fresh, bytes, 640, 480, 1)) {
        if (spliced->size() < fresh.size() || !std::equal(fresh.begin() + 2, fresh.end(), spliced->end() - 12))
            __builtin_trap();
    }
    if (const auto spliced = JpegSegments::spliceICCProfileBytes(fresh, bytes)) {
        if (spliced->size() <= fresh.size()) __builtin_trap();
    }
    // And the input as the output of an ICC splice.
    const std::vector<std::uint8_t> source = {0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x10, 'I', 'C', 'C', '_', 'P', 'R',
                                              'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    JpegSegments::spliceICCProfileBytes(bytes, source);
    return 0;
}
