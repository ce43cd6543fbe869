/*
 * Finds, copies and rewrites the metadata segments of JPEG data held in memory: Exif, XMP, ICC
 * profile, APP13 and the JFIF density. The lookups run on walkMarkers, which reports a segment by
 * its declared length even when that runs past the data, so code that copies a range tests it with
 * fitsWithin first. A splice collects the source's segments in one buffer, patches the Exif
 * payload through Tiff on the way, and inserts the buffer behind the output's SOI and leading APP0
 * segments. Most byte functions build a new buffer, while patchExifPayload and rewriteXmpFacts
 * edit theirs in place. The two functions that take paths read both files whole and write the
 * output only after the splice has succeeded.
 */
#include "metadata/JpegSegments.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>

#include "core/FileOps.hpp"

namespace zarid {

namespace {

using Bytes = JpegSegments::Bytes;
using ByteView = JpegSegments::ByteView;

constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// The explicit length keeps the terminating zero byte in the view: 28 characters and the zero make
// 29. A view built from the literal alone would stop before the zero, and packet offsets derived
// from size() would be one short.
constexpr std::string_view kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kExtendedXmpSignature("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr std::string_view kJfifSignature("JFIF\0", 5);
constexpr std::size_t kJfifDensityEnd = 12; // "JFIF" 00, version, unit, X and Y density
constexpr std::size_t kTiffStart = 6; // TIFF header offset inside an Exif payload
// The 16-bit length field counts its own two bytes, so 65535 - 2 bytes remain for the payload.
constexpr std::size_t kMaxSegmentPayload = 65533;

// Unchecked: the caller must know that both `at` and `at + 1` lie within the data.
std::uint16_t bigEndian16(ByteView d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

// Walks the marker segments from offset 2 until SOS, a byte other than FF
// where a marker is due, a length below 2 (a segment that would end before
// its payload begins) or the end of the data. `visit(marker, offset, L)`
// returns false to stop early.
template <typename Visit>
void walkMarkers(ByteView d, Visit&& visit) {
    if (d.size() <= 2 || d[0] != 0xFF || d[1] != 0xD8) return;
    std::size_t m = 2;
    // The FF, the marker and both length bytes must be present before they are read. Nothing here
    // checks that the payload is complete, so visitors have to test the segment's end themselves.
    while (m + 3 < d.size()) {
        if (d[m] != 0xFF) return;
        const std::uint8_t marker = d[m + 1];
        const std::size_t length = bigEndian16(d, m + 2);
        if (length < 2) return;
        if (!visit(marker, m, length)) return;
        // SOS is still handed to the visitor, which headersEnd depends on. The walk ends here
        // because entropy-coded data follows, not further length-prefixed segments.
        if (marker == 0xDA) return;
        // The length counts its own two bytes but not the FF and marker. An APP0 at offset 2 with
        // length 16 is therefore followed by the next marker at 20.
        m += length + 2;
    }
}

// Whether the payload of the segment at `m` (of length field `length`)
// starts with `signature`, within both the segment and the data.
bool payloadStartsWith(ByteView d, std::size_t m, std::size_t length, std::string_view signature) {
    // `length` includes the two length bytes, hence the 2 added to the signature's size; the
    // payload itself begins at m + 4.
    return length >= 2 + signature.size() && m + 4 + signature.size() <= d.size() &&
           std::memcmp(d.data() + m + 4, signature.data(), signature.size()) == 0;
}

// Where carried segments go: behind SOI and the APP0 segments right after
// it (a JFIF reader expects its APP0 first). The data starts with SOI.
std::size_t afterLeadingApp0(ByteView d) {
    std::size_t at = 2;
    while (at + 4 <= d.size() && d[at] == 0xFF && d[at + 1] == 0xE0) {
        const std::size_t length = bigEndian16(d, at + 2);
        // An APP0 that would run past the data is not skipped, so the returned offset is always a
        // valid split point. The subtraction cannot wrap because the loop condition guarantees at
        // + 4 <= size.
        if (length < 2 || length + 2 > d.size() - at) break;
        at += length + 2;
    }
    // The result is 2 when no complete APP0 follows SOI, and withCarriedSegments reads that value
    // as "no APP0".
    return at;
}

// Reads and writes of a TIFF structure in its own byte order; every access
// is checked against the buffer's length.
class Tiff {
public:
    // Only borrows the buffer: it must outlive this object and must not be resized while the
    // object is still in use.
    Tiff(std::uint8_t* data, std::size_t size, bool bigEndian) : d_(data), n_(size), be_(bigEndian) {}

    std::size_t size() const { return n_; }
    bool bigEndian() const { return be_; }
    // A second view of the same bytes, for maker notes whose byte order differs from that of the
    // surrounding TIFF structure.
    Tiff withOrder(bool bigEndian) const { return Tiff(d_, n_, bigEndian); }
    // Compares by subtraction, since at + count could wrap for large values; the first test keeps
    // n_ - at from going below zero.
    bool fits(std::uint64_t at, std::uint64_t count) const { return at <= n_ && count <= n_ - at; }

    std::optional<std::uint16_t> u16(std::uint64_t at) const {
        if (!fits(at, 2)) return std::nullopt;
        const auto a = d_[at], b = d_[at + 1];
        return static_cast<std::uint16_t>(be_ ? (a << 8) | b : (b << 8) | a);
    }
    // Puts four bytes together in the chosen order: 00 00 00 2A reads as 42 when big-endian, and
    // 2A 00 00 00 does when little-endian.
    std::optional<std::uint32_t> u32(std::uint64_t at) const {
        if (!fits(at, 4)) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t byte = d_[at + i];
            v |= be_ ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        return v;
    }
    // Returns false without touching a byte when the two bytes do not fit; put32 does the same for
    // four.
    bool put16(std::uint64_t at, std::uint16_t v) {
        if (!fits(at, 2)) return false;
        d_[at] = static_cast<std::uint8_t>(be_ ? v >> 8 : v);
        d_[at + 1] = static_cast<std::uint8_t>(be_ ? v : v >> 8);
        return true;
    }
    bool put32(std::uint64_t at, std::uint32_t v) {
        if (!fits(at, 4)) return false;
        for (int i = 0; i < 4; ++i) {
            const int shift = be_ ? 8 * (3 - i) : 8 * i;
            d_[at + i] = static_cast<std::uint8_t>(v >> shift);
        }
        return true;
    }
    bool matches(std::uint64_t at, std::string_view text) const {
        return fits(at, text.size()) && std::memcmp(d_ + at, text.data(), text.size()) == 0;
    }

private:
    std::uint8_t* d_;
    std::size_t n_;
    bool be_;
};

// Bytes per element of a TIFF field type. Types not listed, the one-byte ones as well as unknown
// codes, count as 1. The 64-bit result lets the caller multiply by a 32-bit element count without
// overflow.
std::uint64_t tiffTypeSize(std::uint16_t type) {
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

// The end of the last byte that any directory other than IFD1 covers or
// points at: IFD0, the Exif, GPS and interoperability directories, their
// out-of-line values, and a Fujifilm or Ricoh maker note with its own
// directory and values. Bytes beyond it belong to nothing but IFD1 and its
// thumbnail and may go.
std::uint64_t referencedEnd(const Tiff& t, std::uint64_t ifd0) {
    // One directory still to be read. TIFF directories count value offsets from the TIFF header, a
    // maker note from its own start, so each entry carries its base and byte order along.
    struct Dir {
        std::uint64_t offset; // of the entry count, in the payload
        std::uint64_t base;   // what out-of-line value offsets count from
        Tiff reader;
        bool makerNote;
    };
    std::uint64_t end = 0;
    // Raises `end` to cover a range, clamped to the payload. As a result the function never
    // returns more than the payload's size, even for damaged lengths.
    auto keep = [&](std::uint64_t from, std::uint64_t length) {
        if (from >= t.size()) return; // points past the payload: nothing to keep
        end = std::max(end, from + std::min(length, t.size() - from));
    };

    // Directories can point at each other or at themselves. Remembering the offsets already seen,
    // together with the cap of 16, makes the loop end on such data.
    std::set<std::uint64_t> visited;
    std::vector<Dir> pending{{ifd0, kTiffStart, t, false}};
    while (!pending.empty() && visited.size() < 16) {
        // Taken as a copy because the push_back calls below may reallocate `pending` while `dir`
        // and its reader are still in use.
        const Dir dir = pending.back();
        pending.pop_back();
        if (!visited.insert(dir.offset).second) continue;
        const Tiff& r = dir.reader;
        const auto count = r.u16(dir.offset);
        if (!count) continue;
        // Two bytes of entry count, 12 per entry and 4 for the next-directory link: 10 entries
        // cover 126 bytes. The link's bytes are kept but not followed, which is what leaves IFD1
        // out of the result.
        keep(dir.offset, 2 + 12ull * *count + 4);
        for (std::uint32_t i = 0; i < *count; ++i) {
            const std::uint64_t e = dir.offset + 2 + 12ull * i;
            const auto tag = r.u16(e), type = r.u16(e + 2);
            const auto n = r.u32(e + 4), value = r.u32(e + 8);
            if (!tag || !type || !n || !value) continue;
            const std::uint64_t bytes = tiffTypeSize(*type) * *n;
            const std::uint64_t target = dir.base + *value;
            // Values of up to 4 bytes sit inside the entry itself and are already covered by the
            // directory's own range.
            if (bytes > 4) keep(target, bytes);
            // In a maker note only the values are kept. Its tag numbers have their own meaning, so
            // they must not be taken for the directory pointers tested below.
            if (dir.makerNote) continue;
            if (*tag == 0x8769 || *tag == 0x8825 || *tag == 0xA005) {
                pending.push_back({kTiffStart + *value, kTiffStart, t, false});
            } else if (*tag == 0x927C && bytes > 4) {
                if (t.matches(target, std::string_view("FUJIFILM", 8))) {
                    // Little-endian; the directory offset follows the signature.
                    const Tiff le = t.withOrder(false);
                    // The stored directory offset counts from the start of the maker note, and so
                    // do the value offsets inside it; `target` therefore serves for both.
                    if (const auto at = le.u32(target + 8)) pending.push_back({target + *at, target, le, true});
                } else if (t.matches(target, std::string_view("RICOH\0", 6))) {
                    // The two bytes after the signature name the note's byte order, and its
                    // directory begins right behind them at 8.
                    if (t.matches(target + 6, "II")) pending.push_back({target + 8, target, t.withOrder(false), true});
                    if (t.matches(target + 6, "MM")) pending.push_back({target + 8, target, t.withOrder(true), true});
                }
            }
        }
    }
    return end;
}

} // namespace

// The signature is 12 bytes including its closing zero. The reference stays valid for the whole
// run because the array is static.
const std::array<std::uint8_t, 12>& JpegSegments::iccProfileSignature() {
    static const std::array<std::uint8_t, 12> signature = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    return signature;
}

// Offset of the first byte after the SOS header, where the scan data begins: SOS at 600 with
// length 12 gives 614. Nothing when the walk ends before SOS or the SOS header is cut off.
std::optional<std::size_t> JpegSegments::headersEnd(ByteView jpeg) {
    std::optional<std::size_t> end;
    walkMarkers(jpeg, [&](std::uint8_t marker, std::size_t m, std::size_t length) {
        if (marker == 0xDA && m + 2 + length <= jpeg.size()) end = m + 2 + length;
        return true;
    });
    return end;
}

// Returns the first APP1 segment that begins with the Exif header; XMP also uses APP1, so the
// marker alone does not decide. The returned length covers marker and length field too, and may
// reach past the data, so callers check it before copying.
std::optional<ExifSegmentLocation> JpegSegments::findExifSegment(ByteView jpeg) {
    std::optional<ExifSegmentLocation> found;
    walkMarkers(jpeg, [&](std::uint8_t marker, std::size_t m, std::size_t length) {
        if (marker == 0xE1 && m + 4 + sizeof kExifHeader <= jpeg.size() &&
            std::memcmp(jpeg.data() + m + 4, kExifHeader, sizeof kExifHeader) == 0) {
            found = ExifSegmentLocation{m, m + 4, length + 2};
            return false;
        }
        return true;
    });
    return found;
}

std::string_view JpegSegments::xmpSignature() { return kXmpSignature; }
std::string_view JpegSegments::extendedXmpSignature() { return kExtendedXmpSignature; }

// Main and extended packets together, in file order. Ranges are as declared by the segments, so a
// truncated file can yield one that ends past the data.
std::vector<SegmentRange> JpegSegments::xmpSegmentRanges(ByteView jpeg) {
    std::vector<SegmentRange> ranges;
    walkMarkers(jpeg, [&](std::uint8_t marker, std::size_t m, std::size_t length) {
        if (marker == 0xE1 && (payloadStartsWith(jpeg, m, length, kXmpSignature) ||
                               payloadStartsWith(jpeg, m, length, kExtendedXmpSignature))) {
            ranges.push_back({m, length + 2});
        }
        return true;
    });
    return ranges;
}

// Selects by marker alone, without looking at the payload, so each APP13 segment is carried
// whatever it contains.
std::vector<SegmentRange> JpegSegments::app13SegmentRanges(ByteView jpeg) {
    std::vector<SegmentRange> ranges;
    walkMarkers(jpeg, [&](std::uint8_t marker, std::size_t m, std::size_t length) {
        if (marker == 0xED) ranges.push_back({m, length + 2});
        return true;
    });
    return ranges;
}

std::optional<JfifDensity> JpegSegments::jfifDensity(ByteView jpeg) {
    std::optional<JfifDensity> found;
    walkMarkers(jpeg, [&](std::uint8_t marker, std::size_t m, std::size_t length) {
        if (marker != 0xE0 || !payloadStartsWith(jpeg, m, length, kJfifSignature)) return true;
        // A JFIF segment too short to hold the density fields is passed over and the search goes
        // on, so the reads below stay in range.
        if (length < 2 + kJfifDensityEnd || m + 4 + kJfifDensityEnd > jpeg.size()) return true;
        const std::size_t p = m + 4;
        // Five signature bytes and two version bytes come before the unit at p + 7. The bytes 01
        // 00 48 00 48 there give unit 1 and a density of 72 by 72.
        found = JfifDensity{jpeg[p + 7], bigEndian16(jpeg, p + 8), bigEndian16(jpeg, p + 10)};
        return false;
    });
    return found;
}

std::vector<SegmentRange> JpegSegments::iccProfileSegmentRanges(ByteView jpeg) {
    std::vector<SegmentRange> ranges;
    const auto& signature = iccProfileSignature();
    walkMarkers(jpeg, [&](std::uint8_t marker, std::size_t m, std::size_t length) {
        // 4 bytes of marker and length plus the 12-byte signature make 16. File order is kept
        // because a large profile is split over several segments.
        if (marker == 0xE2 && m + 16 <= jpeg.size() &&
            std::memcmp(jpeg.data() + m + 4, signature.data(), signature.size()) == 0) {
            ranges.push_back({m, length + 2});
        }
        return true;
    });
    return ranges;
}

namespace {

// Exif IFD: PixelXDimension and PixelYDimension take the new size, 16-bit for
// SHORT entries and 32-bit otherwise. A value that does not fit its entry or
// whose bytes lie past the payload fails the patch.
bool patchExifIFD(Tiff& t, std::uint64_t dir, std::int64_t width, std::int64_t height) {
    const auto count = t.u16(dir);
    // A directory that is empty or lies past the payload has no sizes to correct, so this counts
    // as success.
    if (!count || *count == 0) return true;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::uint64_t e = dir + 2 + 12ull * i;
        const auto tag = t.u16(e), type = t.u16(e + 2);
        if (!tag || !type) continue;
        std::int64_t value;
        if (*tag == 0xA002) value = width;
        else if (*tag == 0xA003) value = height;
        else continue;
        // A SHORT value takes the first two of the four value bytes. A width of 70000 exceeds
        // 65535 and fails here rather than being stored truncated.
        if (*type == 3) {
            if (value > 0xFFFF || !t.put16(e + 8, static_cast<std::uint16_t>(value))) return false;
        } else {
            if (value > 0xFFFFFFFFll || !t.put32(e + 8, static_cast<std::uint32_t>(value))) return false;
        }
    }
    return true;
}

// IFD0: the last Exif IFD pointer wins; Orientation takes the given value in
// its first two value bytes. Returns false only when the orientation bytes lie
// past the payload.
bool patchIFD0(Tiff& t, std::uint64_t dir, std::uint16_t count, std::optional<std::uint16_t> orientation,
               std::optional<std::uint32_t>& exifIFD) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t e = dir + 2 + 12ull * i;
        const auto tag = t.u16(e);
        if (!tag) continue;
        if (*tag == 0x8769) {
            // An unreadable pointer leaves an earlier one in place.
            if (const auto x = t.u32(e + 8)) exifIFD = x;
        } else if (*tag == 0x0112 && orientation) {
            if (!t.put16(e + 8, *orientation)) return false;
        }
    }
    return true;
}

// FF <marker> <length> <prefix> <body>; the caller keeps it within 65533
// payload bytes.
Bytes frameSegment(std::uint8_t marker, std::string_view prefix, ByteView body) {
    // The length field counts itself but not the FF and marker. A 29-byte prefix with a 100-byte
    // body gives length 131 and a segment of 133 bytes.
    const std::size_t length = prefix.size() + body.size() + 2;
    Bytes segment(length + 2);
    segment[0] = 0xFF;
    segment[1] = marker;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!prefix.empty()) std::memcpy(segment.data() + 4, prefix.data(), prefix.size());
    if (!body.empty()) std::memcpy(segment.data() + 4 + prefix.size(), body.data(), body.size());
    return segment;
}

// Needs no prefix because the payload still begins with its Exif header.
Bytes frameExifSegment(ByteView payload) { return frameSegment(0xE1, {}, payload); }

void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

bool startsWithSOI(ByteView d) { return d.size() >= 2 && d[0] == 0xFF && d[1] == 0xD8; }

// Written as a subtraction so that a large offset plus length cannot wrap around and pass.
bool fitsWithin(const SegmentRange& r, std::size_t size) {
    return r.segmentOffset <= size && r.segmentLength <= size - r.segmentOffset;
}

// Segments of the source copied whole, in file order; nothing when one runs
// past the end of the source.
std::optional<Bytes> copiedSegments(ByteView source, const std::vector<SegmentRange>& ranges) {
    Bytes out;
    std::size_t total = 0;
    // All ranges are checked before any byte is copied. An empty list gives an empty buffer, not a
    // failure, so callers can append the result without a special case.
    for (const auto& r : ranges) {
        if (!fitsWithin(r, source.size())) return std::nullopt;
        total += r.segmentLength;
    }
    out.reserve(total);
    for (const auto& r : ranges) append(out, source.subspan(r.segmentOffset, r.segmentLength));
    return out;
}

// The source's Exif segment, patched and framed again: nothing when the
// source has none; false when it cannot be carried.
bool patchedExifSegment(ByteView source, std::int64_t width, std::int64_t height,
                        std::optional<std::uint16_t> orientation, Bytes& segment) {
    segment.clear();
    const auto exif = JpegSegments::findExifSegment(source);
    // True with an empty segment: a source without Exif is not an error here. spliceExifBytes,
    // which does require one, tests for it beforehand.
    if (!exif) return true;
    if (!fitsWithin({exif->segmentOffset, exif->segmentLength}, source.size())) return false;
    // Works on a copy, so the source stays unchanged and a patch that fails halfway is simply
    // dropped.
    Bytes payload(source.begin() + static_cast<std::ptrdiff_t>(exif->payloadOffset),
                  source.begin() + static_cast<std::ptrdiff_t>(exif->segmentOffset + exif->segmentLength));
    if (!JpegSegments::patchExifPayload(payload, width, height, orientation)) return false;
    if (payload.size() > kMaxSegmentPayload) return false;
    segment = frameExifSegment(payload);
    return true;
}

// A main XMP segment (which `range` is, within `jpeg`) with its facts
// rewritten; the segment as it is for any outcome but `rewritten`.
Bytes xmpSegmentWithFacts(ByteView jpeg, const SegmentRange& range, const XmpPacket::ImageFacts& facts,
                          XmpPacket::Outcome& outcome) {
    // The packet starts after 4 bytes of marker and length and the 29-byte signature, 33 bytes
    // into the segment. The caller must have checked that the range lies within the data.
    const std::size_t packetAt = range.segmentOffset + 4 + kXmpSignature.size();
    const std::string_view packet(reinterpret_cast<const char*>(jpeg.data()) + packetAt,
                                  range.segmentOffset + range.segmentLength - packetAt);
    const auto result = XmpPacket::rewrite(packet, facts, JpegSegments::kMaxXmpPacket);
    outcome = result.outcome;
    if (result.outcome != XmpPacket::Outcome::rewritten)
        return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(range.segmentOffset),
                     jpeg.begin() + static_cast<std::ptrdiff_t>(range.segmentOffset + range.segmentLength));
    return frameSegment(0xE1, kXmpSignature,
                        ByteView(reinterpret_cast<const std::uint8_t*>(result.packet.data()), result.packet.size()));
}

bool isMainXmpSegment(ByteView jpeg, const SegmentRange& range) {
    // segmentLength includes the FF and marker; taking off 2 gives back the length field's value
    // that payloadStartsWith expects.
    return payloadStartsWith(jpeg, range.segmentOffset, range.segmentLength - 2, kXmpSignature);
}

// The output with `carried` behind its SOI and leading APP0 segments, and
// `density` (when given) written into a JFIF segment right after SOI.
Bytes withCarriedSegments(ByteView output, ByteView carried, std::optional<JfifDensity> density) {
    // The output must start with SOI, since at least its first two bytes are split off here. Its
    // own later segments are kept and follow the carried ones.
    const std::size_t insertAt = afterLeadingApp0(output);
    Bytes out;
    out.reserve(output.size() + carried.size());
    append(out, output.first(insertAt));
    append(out, carried);
    append(out, output.subspan(insertAt));
    // Without a leading APP0 the density is dropped; no JFIF segment is created for it.
    if (!density || insertAt == 2) return out; // no APP0 segment of the output's own
    // The first APP0 lies within the output (`afterLeadingApp0` checked it).
    const std::size_t length = bigEndian16(out, 4);
    // The carried bytes went in behind the first APP0, so that segment still sits at offset 2 with
    // its length at 4. Only five bytes are overwritten, unit at 13, X at 14 and Y at 16, and no
    // size changes.
    if (length >= 2 + kJfifDensityEnd && payloadStartsWith(out, 2, length, kJfifSignature)) {
        const std::size_t p = 2 + 4;
        out[p + 7] = density->unit;
        out[p + 8] = static_cast<std::uint8_t>(density->x >> 8);
        out[p + 9] = static_cast<std::uint8_t>(density->x);
        out[p + 10] = static_cast<std::uint8_t>(density->y >> 8);
        out[p + 11] = static_cast<std::uint8_t>(density->y);
    }
    return out;
}

std::optional<Bytes> readWholeFile(const std::filesystem::path& path) {
    Bytes bytes;
    if (fileops::readFile(path, bytes)) return std::nullopt;
    return bytes;
}

bool writeAtomically(const std::filesystem::path& path, const Bytes& bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return !fileops::atomicWrite(path, view);
}

} // namespace

bool JpegSegments::patchExifPayload(Bytes& payload, std::int64_t pixelWidth, std::int64_t pixelHeight,
                                    std::optional<std::uint16_t> orientation) {
    // Changes the payload in place and may have altered it already when it returns false, for
    // instance when the orientation fits but a width does not. Callers should then discard the
    // buffer. 15 bytes cover the 6-byte Exif header and the 8-byte TIFF header.
    if (payload.size() < 15 || std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) != 0) return false;
    if (pixelWidth < 0 || pixelHeight < 0) return false;
    bool bigEndian;
    if (payload[6] == 'M' && payload[7] == 'M') bigEndian = true;
    else if (payload[6] == 'I' && payload[7] == 'I') bigEndian = false;
    else return false;

    Tiff t(payload.data(), payload.size(), bigEndian);
    // The TIFF magic number 42 sits 2 bytes into the TIFF header, hence at 8 in the payload. The
    // IFD0 offset follows at 10 and counts from the TIFF header: a stored 8 means 14 here.
    if (t.u16(8) != std::optional<std::uint16_t>(42)) return false;
    const auto o = t.u32(10);
    if (!o) return false;
    const std::uint64_t ifd0 = kTiffStart + *o;
    const auto n = t.u16(ifd0);
    if (!n) return false;

    std::optional<std::uint32_t> exifIFD;
    if (*n > 0 && !patchIFD0(t, ifd0, *n, orientation, exifIFD)) return false;

    // Unlink the thumbnail directory. Its bytes (and whatever follows them)
    // are cut only past everything the other directories still reference,
    // so a maker note or GPS block stored behind IFD1 survives.
    std::uint64_t cutAt = payload.size();
    // Position of the link to IFD1, right behind the entries. With IFD0 at 14 and 10 entries it is
    // 14 + 2 + 120 = 136.
    const std::uint64_t k = ifd0 + 2 + 12ull * *n;
    if (k + 3 < payload.size()) {
        const auto old = t.u32(k);
        t.put32(k, 0);
        if (old && *old != 0) {
            const std::uint64_t q = *old + kTiffStart;
            // Cuts only when IFD1 lies behind IFD0's link; otherwise it is just unlinked. With
            // IFD1 at 5006 and a maker note ending at 9000 the cut falls at 9000; if the other
            // directories end at 4000, it falls at 5006.
            if (q > k + 4 && q < payload.size()) cutAt = std::max(q, referencedEnd(t, ifd0));
        }
    }

    if (exifIFD && !patchExifIFD(t, kTiffStart + *exifIFD, pixelWidth, pixelHeight)) return false;
    // Has to come last, because `t` works with the old size and would accept offsets beyond the
    // cut.
    if (cutAt < payload.size()) payload.resize(cutAt);
    return true;
}

std::optional<JpegSegments::Bytes> JpegSegments::replaceExifSegment(ByteView jpeg, ByteView payload) {
    if (payload.size() > kMaxSegmentPayload) return std::nullopt;
    const Bytes segment = frameExifSegment(payload);
    // The new segment takes the place of the first Exif segment, so the order of the others is
    // unchanged. With none present it goes behind SOI and the leading APP0 segments.
    if (const auto old = findExifSegment(jpeg)) {
        if (!fitsWithin({old->segmentOffset, old->segmentLength}, jpeg.size())) return std::nullopt;
        Bytes out;
        out.reserve(jpeg.size() - old->segmentLength + segment.size());
        append(out, jpeg.first(old->segmentOffset));
        append(out, segment);
        append(out, jpeg.subspan(old->segmentOffset + old->segmentLength));
        return out;
    }
    if (!startsWithSOI(jpeg)) return std::nullopt;
    return withCarriedSegments(jpeg, segment, std::nullopt);
}

std::optional<XmpPacket::Outcome> JpegSegments::rewriteXmpFacts(Bytes& jpeg, const XmpPacket::ImageFacts& facts) {
    // Handles the first main packet and then returns. That matters because the edit below shifts
    // later bytes and would make the remaining ranges stale.
    for (const auto& r : xmpSegmentRanges(jpeg)) {
        if (!isMainXmpSegment(jpeg, r)) continue;
        if (!fitsWithin(r, jpeg.size())) return std::nullopt;
        XmpPacket::Outcome outcome;
        Bytes segment = xmpSegmentWithFacts(jpeg, r, facts, outcome);
        if (outcome == XmpPacket::Outcome::rewritten) {
            const auto at = jpeg.begin() + static_cast<std::ptrdiff_t>(r.segmentOffset);
            // Reuses the old segment's room and moves the tail once. Going from 500 to 520 bytes
            // overwrites 500 and inserts 20; going from 500 to 480 overwrites 480 and erases 20.
            if (segment.size() >= r.segmentLength) {
                std::copy(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(r.segmentLength), at);
                jpeg.insert(at + static_cast<std::ptrdiff_t>(r.segmentLength),
                            segment.begin() + static_cast<std::ptrdiff_t>(r.segmentLength), segment.end());
            } else {
                std::copy(segment.begin(), segment.end(), at);
                jpeg.erase(at + static_cast<std::ptrdiff_t>(segment.size()),
                           at + static_cast<std::ptrdiff_t>(r.segmentLength));
            }
        }
        return outcome;
    }
    return std::nullopt;
}

std::optional<JpegSegments::MetadataSplice> JpegSegments::spliceMetadataBytes(
    ByteView output, ByteView source, std::int64_t pixelWidth, std::int64_t pixelHeight,
    std::optional<std::uint16_t> orientation) {
    if (!startsWithSOI(output)) return std::nullopt;
    Bytes carried;
    // Exif goes first into `carried`, followed by XMP, ICC and APP13. A source without any of
    // these is no failure: the output then comes back unchanged.
    if (!patchedExifSegment(source, pixelWidth, pixelHeight, orientation, carried)) return std::nullopt;

    MetadataSplice result;
    const XmpPacket::ImageFacts facts{pixelWidth, pixelHeight, orientation};
    // The main packet first, then the other XMP segments (extended parts) in
    // their order.
    const auto xmp = xmpSegmentRanges(source);
    // Checked before use because xmpSegmentWithFacts reads its whole range without a test of its
    // own.
    for (const auto& r : xmp)
        if (!fitsWithin(r, source.size())) return std::nullopt;
    const auto main = std::find_if(xmp.begin(), xmp.end(), [&](const auto& r) { return isMainXmpSegment(source, r); });
    if (main != xmp.end()) {
        XmpPacket::Outcome outcome;
        append(carried, xmpSegmentWithFacts(source, *main, facts, outcome));
        result.xmp = outcome;
    }
    // Skips only the one packet already written. Without a main packet `main` equals end(), so
    // each XMP segment is copied as it is.
    for (auto r = xmp.begin(); r != xmp.end(); ++r)
        if (r != main) append(carried, source.subspan(r->segmentOffset, r->segmentLength));
    const auto icc = copiedSegments(source, iccProfileSegmentRanges(source));
    const auto app13 = copiedSegments(source, app13SegmentRanges(source));
    if (!icc || !app13) return std::nullopt;
    append(carried, *icc);
    append(carried, *app13);
    result.jpeg = withCarriedSegments(output, carried, jfifDensity(source));
    return result;
}

std::optional<JpegSegments::Bytes> JpegSegments::spliceExifBytes(ByteView output, ByteView source,
                                                                 std::int64_t pixelWidth, std::int64_t pixelHeight,
                                                                 std::optional<std::uint16_t> orientation) {
    // Required here because patchedExifSegment also reports success when there is no Exif segment.
    // Unlike spliceMetadataBytes, this carries only Exif and the ICC profile and leaves the
    // density alone.
    if (!findExifSegment(source)) return std::nullopt;
    Bytes carried;
    if (!patchedExifSegment(source, pixelWidth, pixelHeight, orientation, carried)) return std::nullopt;
    const auto icc = copiedSegments(source, iccProfileSegmentRanges(source));
    if (!icc || !startsWithSOI(output)) return std::nullopt;
    append(carried, *icc);
    return withCarriedSegments(output, carried, std::nullopt);
}

std::optional<JpegSegments::Bytes> JpegSegments::spliceICCProfileBytes(ByteView output, ByteView source) {
    const auto sourceRanges = iccProfileSegmentRanges(source);
    if (sourceRanges.empty()) return std::nullopt;
    const auto icc = copiedSegments(source, sourceRanges);
    if (!icc || !startsWithSOI(output)) return std::nullopt;

    const auto outputRanges = iccProfileSegmentRanges(output);
    Bytes out;
    out.reserve(output.size() + icc->size());
    if (!outputRanges.empty()) {
        for (const auto& r : outputRanges)
            if (!fitsWithin(r, output.size())) return std::nullopt;
        // The new profile goes where the output's first ICC segment was, and the old segments are
        // left out. With old ones at 100-200 and 300-400, the result is bytes 0-100, the profile,
        // 200-300, then everything from 400.
        append(out, output.first(outputRanges.front().segmentOffset));
        append(out, *icc);
        for (std::size_t i = 0; i + 1 < outputRanges.size(); ++i) {
            const std::size_t from = outputRanges[i].segmentOffset + outputRanges[i].segmentLength;
            append(out, output.subspan(from, outputRanges[i + 1].segmentOffset - from));
        }
        const auto& last = outputRanges.back();
        append(out, output.subspan(last.segmentOffset + last.segmentLength));
        return out;
    }

    // With no profile to replace, the insertion point is behind the Exif segment if there is one,
    // otherwise behind the leading APP0 segments.
    std::size_t insertAt = afterLeadingApp0(output);
    if (const auto exif = findExifSegment(output)) {
        if (!fitsWithin({exif->segmentOffset, exif->segmentLength}, output.size())) return std::nullopt;
        insertAt = exif->segmentOffset + exif->segmentLength;
    }
    append(out, output.first(insertAt));
    append(out, *icc);
    append(out, output.subspan(insertAt));
    return out;
}

bool JpegSegments::spliceExif(const std::filesystem::path& output, const std::filesystem::path& source,
                              std::int64_t pixelWidth, std::int64_t pixelHeight,
                              std::optional<std::uint16_t> orientation) {
    const auto sourceBytes = readWholeFile(source);
    const auto outputBytes = readWholeFile(output);
    // Any failure up to the splice returns before writing, so the output file is left as it was.
    if (!sourceBytes || !outputBytes) return false;
    const auto spliced = spliceExifBytes(*outputBytes, *sourceBytes, pixelWidth, pixelHeight, orientation);
    return spliced && writeAtomically(output, *spliced);
}

bool JpegSegments::spliceICCProfile(const std::filesystem::path& output, const std::filesystem::path& source) {
    const auto sourceBytes = readWholeFile(source);
    const auto outputBytes = readWholeFile(output);
    if (!sourceBytes || !outputBytes) return false;
    // A source without an ICC profile yields nothing, so the function returns false and does not
    // write.
    const auto spliced = spliceICCProfileBytes(*outputBytes, *sourceBytes);
    return spliced && writeAtomically(output, *spliced);
}

} // namespace zarid
