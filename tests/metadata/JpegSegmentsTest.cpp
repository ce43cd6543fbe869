/*
 * Checks the JpegSegments functions that find, patch and move metadata segments, mostly on JPEG
 * streams assembled byte by byte. Small helpers frame payloads as segments and jpeg() joins them
 * behind SOI, so an expected result can be written out as a whole file and compared exactly.
 * TiffBuilder supplies Exif payloads in either byte order; its TIFF offsets start at payload
 * offset 6, and the tests add 6 to get from one to the other. The tests on the JpegSpliceFiles
 * fixture run the splices that work on files, at the end with real samples.
 */
#include "metadata/JpegSegments.hpp"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <map>
#include <string>

#include "metadata/FujifilmMakerNoteParser.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

using Bytes = JpegSegments::Bytes;

// A literal that contains zero bytes has to arrive as a string_view with an explicit length,
// because the conversion from a plain literal stops at the first zero.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Taking int values lets characters, shifts and masks mix in one list without narrowing errors.
// Only the low eight bits are kept, so 0x12C would become 0x2C.
Bytes bytesOf(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A marker segment FF <marker> <length> <payload>.
Bytes segment(std::uint8_t marker, const Bytes& payload) {
    // The length field counts its own two bytes but not the marker: a payload of 4 bytes gives
    // length 6 and a segment of 8 bytes. It is written high byte first, and 65533 is the longest
    // payload that fits its 16 bits.
    const std::size_t length = payload.size() + 2;
    Bytes b(payload.size() + 4);
    b[0] = 0xFF;
    b[1] = marker;
    b[2] = static_cast<std::uint8_t>(length >> 8);
    b[3] = static_cast<std::uint8_t>(length);
    std::copy(payload.begin(), payload.end(), b.begin() + 4);
    return b;
}
// The scan is ten bytes: an SOS segment of length 4, two bytes of image data and EOI. Another test
// strips it by that count. Without the scan the stream ends with the last segment, so shortening
// it cuts into that segment.
Bytes jpeg(std::initializer_list<Bytes> segments, bool withScan = true) {
    Bytes b{0xFF, 0xD8};
    for (const auto& s : segments) append(b, s);
    if (withScan) append(b, bytesOf({0xFF, 0xDA, 0x00, 0x04, 0x11, 0x22, 0x33, 0x44, 0xFF, 0xD9}));
    return b;
}
Bytes iccPayload(std::string_view body) {
    // The signature is eleven letters and a closing zero byte, hence the explicit 12. Most bodies
    // passed in begin with two bytes for chunk number and chunk count.
    Bytes p = bytesOf(std::string_view("ICC_PROFILE\0", 12));
    append(p, bytesOf(body));
    return p;
}

// The marker segments of a JPEG up to SOS, each as text of its marker and
// bytes, for readable comparisons.
std::vector<std::string> segmentsOf(const Bytes& jpeg) {
    std::vector<std::string> out;
    std::size_t m = 2;
    // The four bytes of marker and length are known to exist before they are indexed. SOS ends the
    // walk because compressed image data follows it, where FF bytes no longer announce segments of
    // this form.
    while (m + 4 <= jpeg.size() && jpeg[m] == 0xFF && jpeg[m + 1] != 0xDA) {
        const std::size_t length = (std::size_t(jpeg[m + 2]) << 8) | jpeg[m + 3];
        out.push_back(std::to_string(jpeg[m + 1]) + ":" +
                      std::string(jpeg.begin() + std::ptrdiff_t(m + 4),
                                  jpeg.begin() + std::ptrdiff_t(std::min(jpeg.size(), m + 2 + length))));
        // The length leaves out the two marker bytes, so they are added here. Even a length of 0
        // moves the walk on, so it cannot stand still.
        m += length + 2;
    }
    return out;
}

Bytes xmpSegment(std::string_view packet) {
    Bytes p = bytesOf(JpegSegments::xmpSignature());
    append(p, bytesOf(packet));
    return segment(0xE1, p);
}
// One part of an extended XMP packet: signature, GUID, full length, offset, data.
Bytes extendedXmpSegment(std::string_view guid, std::uint32_t total, std::uint32_t offset, std::string_view data) {
    Bytes p = bytesOf(JpegSegments::extendedXmpSignature());
    append(p, bytesOf(guid));
    // Both numbers are four bytes, high byte first. The total is the same in all parts of a
    // packet: "abcdef" split in two has total 6 and offsets 0 and 3.
    for (std::uint32_t v : {total, offset})
        append(p, bytesOf({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)}));
    append(p, bytesOf(data));
    return segment(0xE1, p);
}
Bytes jfifSegment(int unit, int x, int y) {
    // After the name come the version bytes, the unit, two 16-bit densities with the high byte
    // first, and an empty thumbnail size, 14 bytes in all. A density of 300 is 0x012C and is
    // stored as 01 2C.
    return segment(0xE0, bytesOf({'J', 'F', 'I', 'F', 0, 1, 1, unit, x >> 8, x & 0xFF, y >> 8, y & 0xFF, 0, 0}));
}
std::string sizedXmp(int width, int orientation) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:ImageWidth=\"" +
           std::to_string(width) + "\" tiff:Orientation=\"" + std::to_string(orientation) +
           "\"/></rdf:RDF></x:xmpmeta>";
}

// Builds the TIFF structure of an Exif payload in either byte order. Offsets
// are TIFF offsets (from payload offset 6).
class TiffBuilder {
public:
    // The header already promises IFD0 at TIFF offset 8, so directory() for IFD0 has to be the
    // first call that adds data. be_ is set before the body runs, which put16 and put32 rely on.
    explicit TiffBuilder(bool bigEndian) : be_(bigEndian) {
        data_ = bytesOf(std::string_view("Exif\0\0", 6));
        append(data_, bigEndian ? bytesOf("MM") : bytesOf("II"));
        put16(42);
        put32(8); // IFD0 right after the header
    }
    // value is either the value itself or a TIFF offset to it. The builder does not check which
    // one fits the type and count, so callers have to get that right.
    struct Entry { std::uint16_t tag, type; std::uint32_t count, value; };
    // Writes a directory at the current end; returns its TIFF offset and the
    // payload offset of its next-directory link.
    std::pair<std::uint32_t, std::size_t> directory(const std::vector<Entry>& entries, std::uint32_t next = 0) {
        const auto offset = static_cast<std::uint32_t>(data_.size() - 6);
        put16(static_cast<std::uint16_t>(entries.size()));
        for (const auto& e : entries) {
            put16(e.tag);
            put16(e.type);
            put32(e.count);
            // A single SHORT fills the first two of the four value bytes in both byte orders.
            // Written as a big-endian 32-bit number, 6 would become 00 00 00 06 and a reader of
            // the first two bytes would see 0.
            if (e.type == 3 && e.count == 1) {
                put16(static_cast<std::uint16_t>(e.value));
                put16(0xBEEF); // the two spare bytes a SHORT leaves alone
            } else {
                put32(e.value);
            }
        }
        // Unlike the directory's offset, the link position is a payload offset without the 6 taken
        // off, so it can go straight to set32 once the next directory exists.
        const std::size_t link = data_.size();
        put32(next);
        return {offset, link};
    }
    // A distinct fill byte for each blob makes its bytes recognisable, and the returned TIFF
    // offset is where they begin.
    std::uint32_t blob(std::size_t size, std::uint8_t fill) {
        const auto offset = static_cast<std::uint32_t>(data_.size() - 6);
        data_.insert(data_.end(), size, fill);
        return offset;
    }
    std::uint32_t nextOffset() const { return static_cast<std::uint32_t>(data_.size() - 6); }
    // Overwrites four bytes in place and never grows the data, so the field must have been written
    // before. It takes a payload offset, not a TIFF offset; mixing them up would land 6 bytes too
    // early.
    void set32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<std::uint8_t>(be_ ? v >> (8 * (3 - i)) : v >> (8 * i));
    }
    // Gives access to the builder's own buffer. The tests copy it into a Bytes variable before
    // patching, which leaves the builder unchanged.
    Bytes& bytes() { return data_; }

    void put16(std::uint16_t v) {
        if (be_) append(data_, bytesOf({v >> 8, v & 0xFF}));
        else append(data_, bytesOf({v & 0xFF, v >> 8}));
    }
    void put32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data_.push_back(static_cast<std::uint8_t>(be_ ? v >> (8 * (3 - i)) : v >> (8 * i)));
    }

private:
    bool be_;
    Bytes data_;
};

// IFD0 {Orientation, ExifIFD}, Exif IFD {PixelX (SHORT), PixelY (LONG)},
// then optionally IFD1 with a thumbnail blob.
struct SimplePayload {
    Bytes payload;
    // The entry fields are payload offsets of whole 12-byte entries, whose value sits 8 bytes
    // further on. ifd1Link is the payload offset of the four-byte link at the end of IFD0.
    std::size_t orientationEntry = 0, pixelXEntry = 0, pixelYEntry = 0, ifd1Link = 0;
    std::size_t ifd1PayloadOffset = 0;
};
SimplePayload simplePayload(bool bigEndian, bool withThumbnail) {
    TiffBuilder t(bigEndian);
    // IFD0 at TIFF 8: 2 entries -> 2 + 24 + 4 = 30 bytes, Exif IFD at 38.
    auto [ifd0, link] = t.directory({{0x0112, 3, 1, 6}, {0x8769, 4, 1, 38}});
    t.directory({{0xA002, 3, 1, 6000}, {0xA003, 4, 1, 4000}});
    SimplePayload p;
    // 6 for the Exif header, 8 for the TIFF header and 2 for the entry count put the first entry
    // at 16. By the same sum PixelX is at 46 and PixelY, one entry later, at 58.
    p.orientationEntry = 6 + ifd0 + 2;
    p.pixelXEntry = 6 + 38 + 2;
    p.pixelYEntry = 6 + 38 + 2 + 12;
    p.ifd1Link = link;
    if (withThumbnail) {
        const auto ifd1 = t.nextOffset();
        // The link was written as 0 because the place of IFD1 was not yet fixed. It is filled in
        // just before IFD1 is written at exactly that offset.
        t.set32(link, ifd1);
        t.directory({{0x0201, 4, 1, ifd1 + 18}, {0x0202, 4, 1, 16}});
        t.blob(16, 0xAB);
        p.ifd1PayloadOffset = 6 + ifd1;
    }
    p.payload = t.bytes();
    return p;
}

TEST(JpegSegmentsTest, FindsTheExifSegmentOnlyWhereTheWalkReachesIt) {
    const Bytes exif = segment(0xE1, bytesOf(std::string_view("Exif\0\0MM\0*\0\0\0\x08", 14)));
    const Bytes app0 = segment(0xE0, bytesOf("JFIF"));
    const Bytes xmp = segment(0xE1, bytesOf("http://ns.adobe.com/xap/1.0/"));
    // Differs from the Exif signature in the sixth byte alone, so comparing "Exif" and one zero
    // would not be enough.
    const Bytes exifLike = segment(0xE1, bytesOf(std::string_view("Exif\0X", 6)));

    struct Case { const char* name; Bytes data; std::optional<std::size_t> offset; };
    Bytes notFF = jpeg({app0});
    notFF[2] = 0x00;
    // A length below 2 cannot even cover the length field itself. The walk must give up there:
    // following the length would land inside this segment or underflow when the 2 is taken off.
    Bytes zeroLength = bytesOf({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 'E', 'x', 'i', 'f', 0, 0, 0, 0});
    Bytes oneLength = zeroLength;
    oneLength[5] = 1;
    const std::vector<Case> cases = {
        {"after APP0", jpeg({app0, exif}), 2 + app0.size()},
        {"first segment not FF", notFF, std::nullopt},
        {"XMP and Exif-like passed over", jpeg({xmp, exifLike, exif}), 2 + xmp.size() + exifLike.size()},
        {"SOS first", [&] { Bytes b = jpeg({}); append(b, exif); return b; }(), std::nullopt},
        {"length 0", zeroLength, std::nullopt},
        {"length 1", oneLength, std::nullopt},
        {"two bytes", bytesOf({0xFF, 0xD8}), std::nullopt},
        {"no SOI", Bytes(exif.begin(), exif.end()), std::nullopt},
        {"header cut short", bytesOf({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x'}), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = JpegSegments::findExifSegment(c.data);
        // Presence is compared first, so the offset is only read when both sides have one. With
        // the 8-byte APP0 segment in front, the expected offset is 2 + 8 = 10.
        ASSERT_EQ(found.has_value(), c.offset.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(found->segmentOffset, *c.offset) << c.name;
            EXPECT_EQ(found->payloadOffset, *c.offset + 4) << c.name;
            // The segment length includes marker and length field, so the 14-byte payload gives
            // 18, while payloadOffset skips those four bytes.
            EXPECT_EQ(found->segmentLength, exif.size()) << c.name;
        }
    }
}

TEST(JpegSegmentsTest, ListsOnlyWholeIccSignatures) {
    const Bytes icc1 = segment(0xE2, iccPayload("\x01\x02first"));
    const Bytes icc2 = segment(0xE2, iccPayload("\x02\x02second"));
    // Seven bytes are fewer than the 12 of the signature, which tests the length check. The next
    // segment is long enough but starts differently, which tests the comparison itself.
    const Bytes shortOne = segment(0xE2, bytesOf("ICC_PRO"));
    const Bytes other = segment(0xE2, bytesOf(std::string_view("MPF\0----------", 14)));
    const Bytes data = jpeg({icc1, shortOne, other, icc2});
    const auto ranges = JpegSegments::iccProfileSegmentRanges(data);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (SegmentRange{2, icc1.size()}));
    EXPECT_EQ(ranges[1], (SegmentRange{2 + icc1.size() + shortOne.size() + other.size(), icc2.size()}));
    EXPECT_TRUE(JpegSegments::iccProfileSegmentRanges(jpeg({})).empty());
}

TEST(JpegSegmentsTest, ListsXmpAndApp13SegmentsAndReadsTheJfifDensity) {
    const Bytes main = xmpSegment("<x:xmpmeta/>");
    const Bytes extended = extendedXmpSegment("0123456789ABCDEF0123456789ABCDEF", 3, 0, "abc");
    // The XMP signature ends in a zero byte. Here the packet follows the address directly, so the
    // segment must not be listed.
    const Bytes noNul = segment(0xE1, bytesOf("http://ns.adobe.com/xap/1.0/<x:xmpmeta/>"));
    const Bytes exif = segment(0xE1, bytesOf(std::string_view("Exif\0\0MM\0*\0\0\0\x08", 14)));
    // In "\08BIM" the escape ends after the 0, since 8 is no octal digit; the result is a zero
    // byte followed by "8BIM".
    const Bytes iptc = segment(0xED, bytesOf(std::string_view("Photoshop 3.0\08BIM\x04\x04\0\0\0\0\0\0", 26)));
    const Bytes foreign = segment(0xED, bytesOf("Adobe_CM"));
    const Bytes data = jpeg({jfifSegment(1, 300, 72), main, exif, noNul, iptc, extended, foreign});
    std::vector<SegmentRange> expectedXmp, expectedApp13;
    // Runs along the stream as a byte position, starting behind SOI and the JFIF segment. Segments
    // that belong to neither list still have to be added, or later offsets would be too small.
    std::size_t at = 2 + jfifSegment(1, 300, 72).size();
    expectedXmp.push_back({at, main.size()});
    at += main.size() + exif.size() + noNul.size();
    expectedApp13.push_back({at, iptc.size()});
    at += iptc.size();
    expectedXmp.push_back({at, extended.size()});
    // APP13 segments are listed by their marker alone, so this one counts although it does not
    // begin with "Photoshop 3.0".
    expectedApp13.push_back({at + extended.size(), foreign.size()});
    EXPECT_EQ(JpegSegments::xmpSegmentRanges(data), expectedXmp);
    EXPECT_EQ(JpegSegments::app13SegmentRanges(data), expectedApp13);

    struct Case { const char* name; Bytes data; std::optional<JfifDensity> density; };
    // An APP0 segment with another name is passed over. A JFIF payload of 9 bytes stops in the
    // middle of the first density and must give nothing, and so must a JFIF segment behind SOS.
    const std::vector<Case> cases = {
        {"dots per inch", data, JfifDensity{1, 300, 72}},
        {"after another APP0", jpeg({segment(0xE0, bytesOf("JFXX\0\x10")), jfifSegment(2, 118, 118)}),
         JfifDensity{2, 118, 118}},
        {"too short for a density", jpeg({segment(0xE0, bytesOf({'J', 'F', 'I', 'F', 0, 1, 1, 1, 1}))}), std::nullopt},
        {"no JFIF", jpeg({main}), std::nullopt},
        {"behind SOS", [] { Bytes b = jpeg({}); append(b, jfifSegment(1, 300, 300)); return b; }(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(JpegSegments::jfifDensity(c.data), c.density) << c.name;
}

TEST(JpegSegmentsTest, PatchWritesOrientationAndSizesInThePayloadsByteOrder) {
    for (bool bigEndian : {true, false}) {
        auto p = simplePayload(bigEndian, false);
        // The patch works in place, so a copy is needed to tell the bytes that changed from those
        // that had to stay.
        const Bytes before = p.payload;
        ASSERT_TRUE(JpegSegments::patchExifPayload(p.payload, 300, 200, 1));
        const auto& b = p.payload;
        ASSERT_EQ(b.size(), before.size());
        const std::size_t o = p.orientationEntry + 8;
        EXPECT_EQ(b[o], bigEndian ? 0x00 : 0x01);
        EXPECT_EQ(b[o + 1], bigEndian ? 0x01 : 0x00);
        EXPECT_EQ(b[o + 2], before[o + 2]); // bytes 10 and 11 stay
        EXPECT_EQ(b[o + 3], before[o + 3]);
        // PixelX is a SHORT: two bytes written, the spare two untouched.
        const std::size_t x = p.pixelXEntry + 8;
        // 300 is 0x012C, stored as 01 2C in big-endian order and as 2C 01 in little-endian order.
        // Writing four bytes here would destroy the spare two, which are checked next.
        EXPECT_EQ(b[x], bigEndian ? 0x01 : 0x2C);
        EXPECT_EQ(b[x + 1], bigEndian ? 0x2C : 0x01);
        EXPECT_EQ(b[x + 2], before[x + 2]);
        EXPECT_EQ(b[x + 3], before[x + 3]);
        // PixelY is a LONG: all four bytes.
        const std::size_t y = p.pixelYEntry + 8;
        const Bytes expectY = bigEndian ? bytesOf({0, 0, 0, 200}) : bytesOf({200, 0, 0, 0});
        EXPECT_EQ(Bytes(b.begin() + y, b.begin() + y + 4), expectY);
    }
}

TEST(JpegSegmentsTest, PatchWithoutOrientationLeavesItAlone) {
    auto p = simplePayload(true, false);
    const Bytes before = p.payload;
    ASSERT_TRUE(JpegSegments::patchExifPayload(p.payload, 6000, 4000, std::nullopt));
    // The whole 12-byte entry is compared, so a change to its tag, type or count would show as
    // well as one to the value.
    EXPECT_EQ(Bytes(p.payload.begin() + p.orientationEntry, p.payload.begin() + p.orientationEntry + 12),
              Bytes(before.begin() + p.orientationEntry, before.begin() + p.orientationEntry + 12));
}

TEST(JpegSegmentsTest, PatchSucceedsWithoutTheEntriesItLooksFor) {
    TiffBuilder t(false);
    t.directory({{0x010F, 2, 4, 0x00494A46}}); // Make only
    Bytes payload = t.bytes();
    const Bytes before = payload;
    // Missing tags are no error, and the patch does not add them: the payload comes back
    // unchanged. A directory with no entries, tested below, must be accepted too.
    ASSERT_TRUE(JpegSegments::patchExifPayload(payload, 10, 10, 1));
    EXPECT_EQ(payload, before);

    TiffBuilder empty(true);
    empty.directory({});
    Bytes none = empty.bytes();
    EXPECT_TRUE(JpegSegments::patchExifPayload(none, 10, 10, 1));
}

TEST(JpegSegmentsTest, PatchDropsTheThumbnailStoredAfterEverythingElse) {
    auto p = simplePayload(false, true);
    ASSERT_TRUE(JpegSegments::patchExifPayload(p.payload, 300, 200, 1));
    // IFD0 and the Exif IFD take 30 bytes each, so IFD1 starts at 6 + 8 + 60 = 74. With IFD1 and
    // its 16-byte blob removed, the payload shrinks from 120 to 74 bytes.
    EXPECT_EQ(p.payload.size(), p.ifd1PayloadOffset);
    // The link must be cleared along with the cut, or it would point just past the end of the
    // payload.
    EXPECT_EQ(Bytes(p.payload.begin() + p.ifd1Link, p.payload.begin() + p.ifd1Link + 4), bytesOf({0, 0, 0, 0}));
}

TEST(JpegSegmentsTest, PatchZeroesALinkPointingBackwardsButRemovesNothing) {
    auto p = simplePayload(true, false);
    TiffBuilder t(true);
    auto [ifd0, link] = t.directory({{0x0112, 3, 1, 6}});
    t.blob(20, 0x11);
    t.set32(link, 0); // placeholder
    Bytes payload = t.bytes();
    // The link points at IFD0 itself, before the link field.
    for (int i = 0; i < 4; ++i) payload[link + i] = static_cast<std::uint8_t>(ifd0 >> (8 * (3 - i)));
    const std::size_t size = payload.size();
    ASSERT_TRUE(JpegSegments::patchExifPayload(payload, 1, 1, std::nullopt));
    // The link target is IFD0 at TIFF offset 8. Cutting from there would remove the directory in
    // use, so the size must stay and only the link may be cleared.
    EXPECT_EQ(payload.size(), size);
    EXPECT_EQ(Bytes(payload.begin() + link, payload.begin() + link + 4), bytesOf({0, 0, 0, 0}));
}

TEST(JpegSegmentsTest, PatchKeepsDataOtherDirectoriesStoreBehindTheThumbnail) {
    // IFD0 -> Exif IFD; IFD1 and its thumbnail come next; the maker note and
    // the GPS directory lie behind them.
    TiffBuilder t(false);
    // The pointers are written as 0 and filled in once the targets have been placed. Their value
    // fields lie at payload offsets 24 and 36, one 12-byte entry apart.
    auto [ifd0, link] = t.directory({{0x8769, 4, 1, 0}, {0x8825, 4, 1, 0}});
    const std::size_t exifPointer = 6 + ifd0 + 2 + 8, gpsPointer = 6 + ifd0 + 2 + 12 + 8;
    const auto exif = t.nextOffset();
    const auto [exifDir, exifLink] = t.directory({{0xA002, 4, 1, 1}, {0x927C, 7, 64, 0}});
    (void)exifDir;
    (void)exifLink;
    const std::size_t noteValue = 6 + exif + 2 + 12 + 8;
    const auto ifd1 = t.nextOffset();
    // A directory with two entries takes 2 + 24 + 4 = 30 bytes, so the thumbnail written next
    // begins at ifd1 + 30.
    t.directory({{0x0201, 4, 1, ifd1 + 30}, {0x0202, 4, 1, 32}});
    t.blob(32, 0xEE); // thumbnail
    const auto note = t.blob(64, 0x4D);
    const auto gps = t.nextOffset();
    // Three rationals need 24 bytes and cannot fit in the entry. The data they point to is the
    // last thing in the payload and has to survive.
    t.directory({{0x0002, 5, 3, 0}});
    const std::size_t gpsValue = 6 + gps + 2 + 8;
    const auto gpsData = t.blob(24, 0x47);
    t.set32(link, ifd1);
    t.set32(exifPointer, exif);
    t.set32(gpsPointer, gps);
    t.set32(noteValue, note);
    t.set32(gpsValue, gpsData);
    Bytes payload = t.bytes();
    const Bytes before = payload;

    ASSERT_TRUE(JpegSegments::patchExifPayload(payload, 50, 40, 1));
    ASSERT_EQ(payload.size(), before.size()); // the GPS values end the payload
    // The maker note must keep both its bytes and its position, because the entry that refers to
    // it still holds the old offset.
    EXPECT_TRUE(std::equal(payload.begin() + 6 + note, payload.begin() + 6 + note + 64, before.begin() + 6 + note));
    EXPECT_EQ(Bytes(payload.begin() + link, payload.begin() + link + 4), bytesOf({0, 0, 0, 0}));

}

TEST(JpegSegmentsTest, PatchCutsOnlyPastTheLastReferencedByte) {
    // IFD1 lies before the maker note, its thumbnail after it: only the
    // thumbnail goes.
    TiffBuilder t(true);
    auto [ifd0, link] = t.directory({{0x8769, 4, 1, 0}});
    const std::size_t exifPointer = 6 + ifd0 + 2 + 8;
    const auto exif = t.nextOffset();
    t.directory({{0x927C, 7, 40, 0}});
    const std::size_t noteValue = 6 + exif + 2 + 8;
    const auto ifd1 = t.nextOffset();
    const auto [ifd1Dir, ifd1Link] = t.directory({{0x0201, 4, 1, 0}, {0x0202, 4, 1, 32}});
    (void)ifd1Dir;
    const auto note = t.blob(40, 0x4D);
    const auto thumb = t.blob(32, 0xEE);
    t.set32(link, ifd1);
    t.set32(exifPointer, exif);
    t.set32(noteValue, note);
    // The link follows directly after two entries of 12 bytes, so going back 24 reaches the first
    // entry and adding 8 reaches its value.
    t.set32(ifd1Link - 24 + 8, thumb); // JPEGInterchangeFormat of IFD1
    Bytes payload = t.bytes();
    ASSERT_TRUE(JpegSegments::patchExifPayload(payload, 50, 40, std::nullopt));
    // The maker note starts at TIFF offset 74 and is 40 bytes long, so the payload must end at 6 +
    // 74 + 40 = 120. IFD1 in front of it stays in place, since removing it would shift the note.
    EXPECT_EQ(payload.size(), 6u + note + 40);
}

TEST(JpegSegmentsTest, PatchRefusesMalformedPayloads) {
    const auto good = simplePayload(true, false).payload;
    struct Case { const char* name; Bytes payload; std::int64_t width = 10; };
    auto with = [&](std::size_t at, std::uint8_t v) { Bytes b = good; b[at] = v; return b; };
    auto orientationPastEnd = [] {
        TiffBuilder t(true);
        t.directory({{0x0112, 3, 1, 6}});
        Bytes b = t.bytes();
        b.resize(6 + 8 + 2 + 8 + 1); // the value's second byte is missing
        return b;
    };
    // Each payload differs from a valid one in a single respect. In big-endian order, byte 9 is
    // the low byte of the 42 and byte 10 the high byte of the IFD0 offset. The width cases use the
    // valid payload: 70000 exceeds 65535, the most a SHORT can hold.
    const std::vector<Case> cases = {
        {"shorter than 15", Bytes(good.begin(), good.begin() + 14)},
        {"no Exif header", with(4, 'X')},
        {"bad byte order", with(6, 'X')},
        {"not 42", with(9, 43)},
        {"IFD0 offset out of range", with(10, 0x7F)},
        {"orientation value past the end", orientationPastEnd()},
        {"width too large for a SHORT", good, 70000},
        {"negative width", good, -1},
    };
    for (const auto& c : cases) {
        Bytes payload = c.payload;
        EXPECT_FALSE(JpegSegments::patchExifPayload(payload, c.width, 10, 1)) << c.name;
    }
}

TEST(JpegSegmentsTest, ReplaceExifSegmentReplacesInPlaceOrInsertsBehindTheJfifSegment) {
    const Bytes app0 = segment(0xE0, bytesOf("JFIF"));
    const Bytes oldExif = segment(0xE1, bytesOf(std::string_view("Exif\0\0old-old-old", 17)));
    const Bytes newPayload = bytesOf(std::string_view("Exif\0\0new", 9));
    const Bytes source = jpeg({app0, oldExif});
    const auto replaced = JpegSegments::replaceExifSegment(source, newPayload);
    ASSERT_TRUE(replaced);
    // Comparing whole files shows that the new payload got a matching length field and that the
    // APP0 segment and the scan stayed as they were.
    EXPECT_EQ(*replaced, jpeg({app0, segment(0xE1, newPayload)}));

    // SOS before any Exif: the segment goes behind SOI and the APP0 segment.
    Bytes late = jpeg({app0});
    append(late, oldExif);
    const auto inserted = JpegSegments::replaceExifSegment(late, newPayload);
    ASSERT_TRUE(inserted);
    Bytes expected{0xFF, 0xD8};
    append(expected, app0);
    append(expected, segment(0xE1, newPayload));
    // The old Exif bytes behind the scan are not reached by the walk. They are not treated as a
    // segment to replace and remain at the end of the result.
    expected.insert(expected.end(), late.begin() + 2 + std::ptrdiff_t(app0.size()), late.end());
    EXPECT_EQ(*inserted, expected);
    // Without an APP0 segment: right after SOI.
    const auto bare = JpegSegments::replaceExifSegment(jpeg({}), newPayload);
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, jpeg({segment(0xE1, newPayload)}));

    EXPECT_FALSE(JpegSegments::replaceExifSegment(bytesOf({0x00, 0x01, 0x02}), newPayload));
    // An Exif segment that runs past the end, and a payload too long to frame.
    Bytes truncated = jpeg({oldExif}, false);
    // The length field still promises three bytes more than there are, so the end of the old
    // segment, where copying would resume, is not in the data.
    truncated.resize(truncated.size() - 3);
    EXPECT_FALSE(JpegSegments::replaceExifSegment(truncated, newPayload));
    // The length field adds 2 to the payload size: 65533 gives 65535, the largest 16-bit number,
    // and 65534 no longer fits.
    EXPECT_FALSE(JpegSegments::replaceExifSegment(source, Bytes(65534, 0)));
    EXPECT_TRUE(JpegSegments::replaceExifSegment(source, Bytes(65533, 0)));
}

TEST(JpegSegmentsTest, SpliceMetadataPutsEveryCarriedSegmentInItsPlace) {
    auto p = simplePayload(false, true);
    const std::string packet = sizedXmp(6000, 6);
    const Bytes main = xmpSegment(packet);
    const Bytes ext1 = extendedXmpSegment("0123456789ABCDEF0123456789ABCDEF", 6, 0, "abc");
    const Bytes ext2 = extendedXmpSegment("0123456789ABCDEF0123456789ABCDEF", 6, 3, "def");
    // The literal is split because a hex escape takes in every hex digit that follows it; in one
    // piece, the letters "aaaa" would become part of the escape.
    const Bytes icc1 = segment(0xE2, iccPayload("\x01\x02" "aaaa"));
    const Bytes icc2 = segment(0xE2, iccPayload("\x02\x02" "bbbb"));
    const Bytes iptc = segment(0xED, bytesOf(std::string_view("Photoshop 3.0\08BIM\x04\x04\0\0\0\0\0\0", 26)));
    const Bytes foreign = segment(0xED, bytesOf("Adobe_CM"));
    const Bytes other = segment(0xEF, bytesOf("not carried"));
    // The source's segments in a scrambled order.
    const Bytes source =
        jpeg({iptc, icc1, ext1, jfifSegment(1, 300, 300), main, segment(0xE1, p.payload), icc2, ext2, foreign, other});
    const Bytes dqt = segment(0xDB, bytesOf("tables"));
    const Bytes output = jpeg({jfifSegment(0, 1, 1), dqt});

    const auto spliced = JpegSegments::spliceMetadataBytes(output, source, 640, 480, 1);
    ASSERT_TRUE(spliced);
    ASSERT_EQ(spliced->xmp, XmpPacket::Outcome::rewritten);
    // The expected Exif and XMP come from the same functions the splice should apply, so this test
    // is about which segments are carried and in what order.
    Bytes patched = p.payload;
    ASSERT_TRUE(JpegSegments::patchExifPayload(patched, 640, 480, 1));
    const auto rewritten = XmpPacket::rewrite(packet, {640, 480, 1}, JpegSegments::kMaxXmpPacket);
    ASSERT_EQ(rewritten.outcome, XmpPacket::Outcome::rewritten);
    // Compared first as texts, which makes a wrong order readable, then byte for byte. The
    // source's density replaces the one in the output's JFIF segment, parts of the same kind keep
    // their order, the APP15 segment is left behind, and the output's own table follows last.
    EXPECT_EQ(segmentsOf(spliced->jpeg), segmentsOf(jpeg({jfifSegment(1, 300, 300), segment(0xE1, patched),
                                                          xmpSegment(rewritten.packet), ext1, ext2, icc1, icc2, iptc,
                                                          foreign, dqt})));
    EXPECT_EQ(spliced->jpeg, jpeg({jfifSegment(1, 300, 300), segment(0xE1, patched), xmpSegment(rewritten.packet),
                                   ext1, ext2, icc1, icc2, iptc, foreign, dqt}));

    // Nothing to carry: the output as it was, but for the density.
    const auto plain = JpegSegments::spliceMetadataBytes(output, jpeg({jfifSegment(1, 72, 72)}), 640, 480, 1);
    ASSERT_TRUE(plain);
    // An empty outcome means that the source had no main XMP packet, which is not the same as a
    // packet that was left unchanged.
    EXPECT_FALSE(plain->xmp);
    EXPECT_EQ(plain->jpeg, jpeg({jfifSegment(1, 72, 72), dqt}));
    // Without an APP0 segment the carried segments follow SOI.
    const auto noJfif = JpegSegments::spliceMetadataBytes(jpeg({dqt}), source, 640, 480, 1);
    ASSERT_TRUE(noJfif);
    EXPECT_EQ(noJfif->jpeg, jpeg({segment(0xE1, patched), xmpSegment(rewritten.packet), ext1, ext2, icc1, icc2, iptc,
                                  foreign, dqt}));
    // There the density goes nowhere, even when a carried segment reads "JFIF".
    const Bytes lookalike = segment(0xED, bytesOf(std::string_view("JFIF\0\1\1\0\0\1\0\1\0\0", 14)));
    // The output is a bare SOI without any JFIF segment. The carried APP13 payload looks like one,
    // so writing the density to wherever "JFIF" appears after splicing would corrupt it.
    const auto untouched = JpegSegments::spliceMetadataBytes(bytesOf({0xFF, 0xD8}),
                                                             jpeg({jfifSegment(1, 300, 300), lookalike}), 8, 8, 1);
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->jpeg, jpeg({lookalike}, false));
}

TEST(JpegSegmentsTest, SpliceMetadataRefusesWhatItCannotCarryWhole) {
    const Bytes output = jpeg({jfifSegment(0, 1, 1)});
    const auto truncatedSource = [](const Bytes& last) {
        Bytes b = jpeg({segment(0xE1, simplePayload(true, false).payload), last}, false);
        // The last segment loses two bytes while its length field stays. The Exif segment before
        // it is intact, so the refusal has to come from the truncated one.
        b.resize(b.size() - 2);
        return b;
    };
    struct Case { const char* name; Bytes output, source; };
    const std::vector<Case> cases = {
        {"XMP runs past the end", output, truncatedSource(xmpSegment(sizedXmp(10, 1)))},
        {"extended XMP runs past the end", output, truncatedSource(extendedXmpSegment("0123456789ABCDEF0123456789ABCDEF", 3, 0, "abc"))},
        {"APP13 runs past the end", output, truncatedSource(segment(0xED, bytesOf("Photoshop 3.0")))},
        {"ICC runs past the end", output, truncatedSource(segment(0xE2, iccPayload("abcdef")))},
        {"Exif cannot be patched", output,
         jpeg({segment(0xE1, bytesOf(std::string_view("Exif\0\0XX\0*\0\0\0\x08", 14)))})},
        {"output without SOI", bytesOf("hello"), jpeg({xmpSegment(sizedXmp(10, 1))})},
    };
    // The result must be empty in these cases, not a file in which just the usable segments were
    // carried over.
    for (const auto& c : cases) EXPECT_FALSE(JpegSegments::spliceMetadataBytes(c.output, c.source, 8, 8, 1)) << c.name;
}

TEST(JpegSegmentsTest, RewriteXmpFactsChangesOnlyTheMainPacketsSegment) {
    const Bytes before = jpeg({jfifSegment(1, 300, 300), segment(0xE1, simplePayload(true, false).payload)});
    const Bytes ext = extendedXmpSegment("0123456789ABCDEF0123456789ABCDEF", 3, 0, "abc");
    const Bytes after = jpeg({segment(0xE2, iccPayload("profile"))});
    const auto build = [&](const Bytes& xmp) {
        // Taking ten bytes off removes the scan that jpeg() appended, and the +2 further down
        // skips the second SOI. The extended part stands before the main packet, so picking the
        // first XMP segment would rewrite the wrong one.
        Bytes b(before.begin(), before.end() - 10); // without the scan
        append(b, ext);
        append(b, xmp);
        b.insert(b.end(), after.begin() + 2, after.end());
        return b;
    };
    const std::string packet = sizedXmp(6000, 6);
    Bytes data = build(xmpSegment(packet));
    // 123456 has two digits more than 6000, so the rewritten packet can need a new segment length
    // and push back what follows. Comparing the whole file checks both.
    const auto outcome = JpegSegments::rewriteXmpFacts(data, {123456, 0, std::nullopt});
    ASSERT_EQ(outcome, XmpPacket::Outcome::rewritten);
    const auto expected = XmpPacket::rewrite(packet, {123456, 0, std::nullopt}, JpegSegments::kMaxXmpPacket);
    EXPECT_EQ(data, build(xmpSegment(expected.packet)));

    // Nothing to do, nothing parsable, no main packet: the bytes stay.
    Bytes same = build(xmpSegment(sizedXmp(123456, 6)));
    const Bytes sameBefore = same;
    EXPECT_EQ(JpegSegments::rewriteXmpFacts(same, {123456, 0, std::nullopt}), XmpPacket::Outcome::unchanged);
    EXPECT_EQ(same, sameBefore);
    Bytes broken = build(xmpSegment("<x:xmpmeta><rdf:RDF"));
    const Bytes brokenBefore = broken;
    EXPECT_EQ(JpegSegments::rewriteXmpFacts(broken, {1, 1, 1}), XmpPacket::Outcome::unparsable);
    EXPECT_EQ(broken, brokenBefore);
    Bytes none = build(segment(0xEB, bytesOf("other")));
    const Bytes noneBefore = none;
    // Without a main packet there is no outcome at all, which sets this case apart from unchanged
    // and unparsable.
    EXPECT_FALSE(JpegSegments::rewriteXmpFacts(none, {1, 1, 1}));
    EXPECT_EQ(none, noneBefore);
}

// GoogleTest creates a new fixture object for each test, so each gets its own folder and can reuse
// names such as "out.jpg". put() writes bytes and returns the path, and read() fetches them again
// after a splice has worked on the file.
class JpegSpliceFiles : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path put(const char* name, const Bytes& b) {
        const auto path = dir / name;
        test::writeFile(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        return path;
    }
    Bytes read(const std::filesystem::path& path) { return bytesOf(test::readFile(path)); }
};

TEST_F(JpegSpliceFiles, SpliceExifPutsExifAndIccBehindTheJfifSegment) {
    auto p = simplePayload(true, true);
    const Bytes icc1 = segment(0xE2, iccPayload("\x01\x02" "aaaa"));
    const Bytes icc2 = segment(0xE2, iccPayload("\x02\x02" "bbbb"));
    const auto source = put("source.jpg", jpeg({segment(0xE1, p.payload), icc1, icc2}));
    const Bytes app0 = segment(0xE0, bytesOf("JFIF"));
    const auto output = put("out.jpg", jpeg({app0}));

    ASSERT_TRUE(JpegSegments::spliceExif(output, source, 640, 480, 1));
    Bytes patched = p.payload;
    ASSERT_TRUE(JpegSegments::patchExifPayload(patched, 640, 480, 1));
    // Exif and both ICC chunks go in behind the JFIF segment, with the chunks in source order. The
    // payload was built with a thumbnail, so the Exif segment written here is shorter than the one
    // in the source.
    EXPECT_EQ(read(output), jpeg({app0, segment(0xE1, patched), icc1, icc2}));
}

TEST_F(JpegSpliceFiles, SpliceExifFailuresLeaveTheOutputUntouched) {
    const Bytes fresh = jpeg({segment(0xE0, bytesOf("JFIF"))});
    const auto output = put("out.jpg", fresh);
    // This source does have an ICC chunk, but spliceExif needs an Exif segment and must not copy
    // the profile alone.
    const auto noExif = put("noexif.jpg", jpeg({segment(0xE2, iccPayload("x"))}));
    Bytes cut = jpeg({segment(0xE1, simplePayload(false, false).payload)}, false);
    cut.resize(cut.size() - 5);
    const auto truncated = put("truncated.jpg", cut);
    const auto badPayload = put("bad.jpg", jpeg({segment(0xE1, bytesOf(std::string_view("Exif\0\0XX\0*\0\0\0\x08", 14)))}));
    Bytes iccCut = jpeg({segment(0xE1, simplePayload(false, false).payload), segment(0xE2, iccPayload("abcdef"))}, false);
    // Here the Exif segment is whole and just the profile is cut short. The splice must still fail
    // as a unit, so it cannot write the Exif part first and stop halfway.
    iccCut.resize(iccCut.size() - 2);
    const auto iccTruncated = put("icccut.jpg", iccCut);

    for (const auto& source : {noExif, truncated, badPayload, iccTruncated, dir / "missing.jpg"}) {
        EXPECT_FALSE(JpegSegments::spliceExif(output, source, 10, 10, 1)) << source;
        // The output is read again after each failed attempt, because a failure that had already
        // changed the file would spoil it for the caller.
        EXPECT_EQ(read(output), fresh) << source;
    }
    const auto good = put("good.jpg", jpeg({segment(0xE1, simplePayload(false, false).payload)}));
    const auto notJpeg = put("notjpeg.bin", bytesOf("hello"));
    EXPECT_FALSE(JpegSegments::spliceExif(notJpeg, good, 10, 10, 1));
    EXPECT_EQ(read(notJpeg), bytesOf("hello"));
}

TEST_F(JpegSpliceFiles, SpliceIccReplacesTheOutputsSegmentsWhereTheFirstWas) {
    const Bytes src1 = segment(0xE2, iccPayload("\x01\x02" "SRC1"));
    const Bytes src2 = segment(0xE2, iccPayload("\x02\x02" "SRC2"));
    const auto source = put("source.jpg", jpeg({src1, segment(0xE0, bytesOf("JFIF")), src2}));
    const Bytes exif = segment(0xE1, simplePayload(false, false).payload);
    const Bytes out1 = segment(0xE2, iccPayload("\x01\x02" "OUT1"));
    const Bytes between = segment(0xEB, bytesOf("between"));
    const Bytes out2 = segment(0xE2, iccPayload("\x02\x02" "OUT2"));
    const auto output = put("out.jpg", jpeg({exif, out1, between, out2}));
    ASSERT_TRUE(JpegSegments::spliceICCProfile(output, source));
    // Both source chunks take the place of OUT1, and OUT2 disappears. The segment between them is
    // kept and now follows the new chunks.
    EXPECT_EQ(read(output), jpeg({exif, src1, src2, between}));

    // Without ICC segments of its own: after the Exif segment, else behind SOI
    // and the APP0 segment.
    const auto withExif = put("exif.jpg", jpeg({exif}));
    ASSERT_TRUE(JpegSegments::spliceICCProfile(withExif, source));
    EXPECT_EQ(read(withExif), jpeg({exif, src1, src2}));
    const Bytes app0 = segment(0xE0, bytesOf("JFIF"));
    const auto plain = put("plain.jpg", jpeg({app0}));
    ASSERT_TRUE(JpegSegments::spliceICCProfile(plain, source));
    EXPECT_EQ(read(plain), jpeg({app0, src1, src2}));
}

TEST_F(JpegSpliceFiles, SpliceIccFailuresLeaveTheOutputUntouched) {
    const Bytes fresh = jpeg({segment(0xE0, bytesOf("JFIF"))});
    const auto output = put("out.jpg", fresh);
    const auto noIcc = put("noicc.jpg", jpeg({segment(0xE1, simplePayload(true, false).payload)}));
    EXPECT_FALSE(JpegSegments::spliceICCProfile(output, noIcc));
    EXPECT_EQ(read(output), fresh);

    const auto source = put("source.jpg", jpeg({segment(0xE2, iccPayload("abc"))}));
    const auto tiny = put("tiny.jpg", bytesOf({0xFF}));
    EXPECT_FALSE(JpegSegments::spliceICCProfile(tiny, source));
    EXPECT_EQ(read(tiny), bytesOf({0xFF}));
    // The output's own Exif segment runs past its end: no insertion point.
    Bytes broken = jpeg({segment(0xE1, simplePayload(true, false).payload)}, false);
    // Four bytes are missing from the output's own Exif segment, so the position behind it, where
    // the profile would go, lies past the end of the file.
    broken.resize(broken.size() - 4);
    const auto brokenPath = put("broken.jpg", broken);
    EXPECT_FALSE(JpegSegments::spliceICCProfile(brokenPath, source));
    EXPECT_EQ(read(brokenPath), broken);
}

// ---- Real files ----

Bytes freshJpeg(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3), 128);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
    Bytes result;
    // The bytes are copied before tjFree releases the buffer. If compression fails the result
    // stays empty; an ASSERT cannot be used in a function that returns a value.
    if (rc == 0) result.assign(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return result;
}

std::map<std::string, std::string> exifTags(const std::filesystem::path& path) {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    std::map<std::string, std::string> tags;
    for (const auto& datum : image->exifData()) {
        // The patch removes the thumbnail directory, so its tags would differ between source and
        // result without being a loss of interest here.
        if (datum.groupName() == "Thumbnail") continue;
        tags[datum.key()] = datum.toString();
    }
    return tags;
}

TEST_F(JpegSpliceFiles, SampleExifSurvivesASpliceIntoAFreshJpeg) {
    const auto samples = test::samplesDir() / "fujifilm";
    ZARID_REQUIRE_SAMPLE(samples);
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        const auto ext = entry.path().extension().string();
        if (ext != ".JPG" && ext != ".jpg") continue;
        const auto output = put("fresh.jpg", freshJpeg(64, 48));
        ASSERT_TRUE(JpegSegments::spliceExif(output, entry.path(), 64, 48, 1)) << entry.path();
        // Both maps are copies that get changed below. Subscripting a missing key adds an empty
        // text, so an absent orientation shows up as a failed comparison and not as an exception.
        auto original = exifTags(entry.path());
        auto spliced = exifTags(output);
        EXPECT_EQ(spliced["Exif.Image.Orientation"], "1") << entry.path();
        // The patch does not add size tags, so the new sizes can be expected only where the source
        // had them.
        if (original.count("Exif.Photo.PixelXDimension")) {
            EXPECT_EQ(spliced["Exif.Photo.PixelXDimension"], "64") << entry.path();
            EXPECT_EQ(spliced["Exif.Photo.PixelYDimension"], "48") << entry.path();
        }
        // The three tags that were rewritten are taken out of both maps, along with empty entries
        // the lookups may have added. What remains has to be identical.
        for (const char* rewritten : {"Exif.Image.Orientation", "Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension"}) {
            original.erase(rewritten);
            spliced.erase(rewritten);
        }
        EXPECT_EQ(spliced, original) << entry.path();
        const auto settings = FujifilmMakerNoteParser::parse(entry.path());
        ASSERT_TRUE(settings) << entry.path();
        EXPECT_EQ(FujifilmMakerNoteParser::parse(output), settings) << entry.path();
        // Two maps without maker note tags would also be equal. Requiring at least one Fujifilm
        // tag shows that Exiv2 did decode the note being compared.
        EXPECT_GT(std::count_if(original.begin(), original.end(),
                                [](const auto& kv) { return kv.first.rfind("Exif.Fujifilm.", 0) == 0; }),
                  0)
            << entry.path();
        ++checked;
    }
    // Guards against a folder with few or no matching files, for which the loop would pass after
    // checking almost nothing.
    EXPECT_GT(checked, 20);
}

TEST_F(JpegSpliceFiles, TwentyFiveChunkIccProfileSurvivesByteForByte) {
    const auto sample = test::samplesDir() / "other" / "exiv2-ReaganLargeJpg_ICC25seg.jpg";
    ZARID_REQUIRE_SAMPLE(sample);
    const Bytes source = read(sample);
    const auto ranges = JpegSegments::iccProfileSegmentRanges(source);
    ASSERT_EQ(ranges.size(), 25u);
    Bytes expected;
    // Whole segments are joined, marker and length included, so the later comparison covers the
    // order and framing of the chunks as well as the profile data.
    for (const auto& r : ranges) expected.insert(expected.end(), source.begin() + r.segmentOffset,
                                                 source.begin() + r.segmentOffset + r.segmentLength);

    auto iccOf = [&](const std::filesystem::path& path) {
        const Bytes b = read(path);
        Bytes all;
        for (const auto& r : JpegSegments::iccProfileSegmentRanges(b))
            all.insert(all.end(), b.begin() + r.segmentOffset, b.begin() + r.segmentOffset + r.segmentLength);
        return all;
    };
    const auto viaIcc = put("icc.jpg", freshJpeg(32, 32));
    ASSERT_TRUE(JpegSegments::spliceICCProfile(viaIcc, sample));
    EXPECT_EQ(iccOf(viaIcc), expected);
    // spliceExif fails without an Exif segment in the source, so this second route is tried only
    // when the sample has one. It must carry the same 25 chunks.
    if (JpegSegments::findExifSegment(source)) {
        const auto viaExif = put("exif.jpg", freshJpeg(32, 32));
        ASSERT_TRUE(JpegSegments::spliceExif(viaExif, sample, 32, 32, 1));
        EXPECT_EQ(iccOf(viaExif), expected);
    }
}

} // namespace
} // namespace zarid
