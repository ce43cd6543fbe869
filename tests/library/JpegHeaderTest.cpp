/*
 * Builds small JPEG files byte by byte and checks what JpegHeader and displayPixelSize make of
 * them. makeJpeg assembles the marker segments, writeBytes puts them into a temporary folder, and
 * the tests read them back through a path or hand the bytes straight to the parser. Valid files
 * must give the size as displayed, with the sides exchanged for a quarter-turn orientation, while
 * damaged ones must give an empty result. The last test takes Exiv2 as the reference on real
 * camera files.
 */
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <vector>

#include "library/ImageDimensions.hpp"
#include "library/JpegHeader.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// JPEG segment lengths and dimensions are big-endian whatever byte order the Exif block uses, so
// the high byte goes first: 600 becomes 0x02 0x58.
void append16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// SOI, an optional Exif APP1 with one IFD0 entry (Orientation), an APP2
// filler, SOF0 of width x height, SOS.
Bytes makeJpeg(unsigned width, unsigned height, std::optional<unsigned> orientation, bool littleEndian = true,
               unsigned ifdPadding = 0) {
    Bytes b{0xFF, 0xD8};
    if (orientation) {
        Bytes tiff;
        const auto u16 = [&](unsigned v) {
            if (littleEndian) {
                tiff.push_back(v & 0xFF);
                tiff.push_back((v >> 8) & 0xFF);
            } else {
                tiff.push_back((v >> 8) & 0xFF);
                tiff.push_back(v & 0xFF);
            }
        };
        const auto u32 = [&](unsigned v) {
            if (littleEndian) {
                u16(v & 0xFFFF);
                u16(v >> 16);
            } else {
                u16(v >> 16);
                u16(v & 0xFFFF);
            }
        };
        tiff.push_back(littleEndian ? 'I' : 'M');
        tiff.push_back(littleEndian ? 'I' : 'M');
        u16(42);
        // The offset counts from the start of the TIFF header, which is itself 8 bytes long. A
        // padding of 20000 therefore puts the directory at 20008.
        u32(8 + ifdPadding);
        tiff.insert(tiff.end(), ifdPadding, 0);
        u16(1);          // one entry
        u16(0x0112);     // Orientation
        u16(3);          // SHORT
        u32(1);
        // A SHORT sits in the first two bytes of the four-byte value field in either byte order,
        // and the zero after it fills the rest. Writing the orientation as one 32-bit number would
        // misplace it in big-endian files.
        u16(*orientation);
        u16(0);
        u32(0);          // no next IFD
        Bytes payload{'E', 'x', 'i', 'f', 0, 0};
        payload.insert(payload.end(), tiff.begin(), tiff.end());
        b.push_back(0xFF);
        b.push_back(0xE1);
        // A segment length includes its own two bytes but not the marker. Without padding the TIFF
        // part is 26 bytes and the payload 32, so the length is 34. It has to stay within 16 bits,
        // which limits ifdPadding.
        append16(b, static_cast<unsigned>(payload.size() + 2));
        b.insert(b.end(), payload.begin(), payload.end());
    }
    b.insert(b.end(), {0xFF, 0xE2});
    append16(b, 6);
    b.insert(b.end(), {1, 2, 3, 4});
    b.insert(b.end(), {0xFF, 0xC0});
    // 17 is 2 for the length, 1 for the precision, 2 each for height and width, 1 for the
    // component count and 3 for each of three components.
    append16(b, 17);
    b.push_back(8);
    // The frame header stores height before width.
    append16(b, height);
    append16(b, width);
    b.push_back(3);
    for (int i = 0; i < 9; ++i) b.push_back(0x11);
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
    return b;
}

void writeBytes(const fs::path& p, const Bytes& b) { test::writeFile(p, std::string(b.begin(), b.end())); }

TEST(JpegHeader, SizeAndOrientationOfGeneratedFiles) {
    test::TempDir dir;
    struct Case {
        std::optional<unsigned> orientation;
        bool little;
        double width, height; // as displayed
    };
    // Orientations 5 to 8 exchange the sides, so 600 x 400 is shown as 400 x 600. The value 9 lies
    // outside the range 1 to 8 and must count as upright.
    const Case cases[] = {
        {std::nullopt, true, 600, 400}, {1, true, 600, 400}, {3, false, 600, 400}, {5, true, 400, 600},
        {6, true, 400, 600},            {6, false, 400, 600}, {8, true, 400, 600}, {9, true, 600, 400},
    };
    // A first directory far into the segment is still found.
    writeBytes(dir / "far.jpg", makeJpeg(600, 400, 6, true, 20000));
    EXPECT_EQ(displayPixelSize(dir / "far.jpg"), (Size{400, 600}));
    for (const auto& c : cases) {
        writeBytes(dir / "a.jpg", makeJpeg(600, 400, c.orientation, c.little));
        const auto size = displayPixelSize(dir / "a.jpg");
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(*size, (Size{c.width, c.height})) << c.orientation.value_or(0);
    }
}

TEST(JpegHeader, MalformedFilesGiveNothing) {
    test::TempDir dir;
    const Bytes good = makeJpeg(600, 400, 6);
    // Every truncation of a valid file is refused or read, never a crash.
    for (std::size_t n = 0; n < good.size(); ++n) {
        writeBytes(dir / "t.jpg", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
        const auto h = JpegHeader::read(dir / "t.jpg");
        if (h) {
            EXPECT_EQ(h->width, 600);
            EXPECT_EQ(h->height, 400);
        }
    }
    EXPECT_EQ(JpegHeader::parse(good)->orientation, 6);
    EXPECT_FALSE(JpegHeader::parse({}));
    writeBytes(dir / "zero.jpg", makeJpeg(0, 400, std::nullopt));
    EXPECT_FALSE(displayPixelSize(dir / "zero.jpg"));
    test::writeFile(dir / "text.jpg", "not a jpeg");
    EXPECT_FALSE(displayPixelSize(dir / "text.jpg"));
    EXPECT_FALSE(displayPixelSize(dir / "missing.jpg"));
    writeBytes(dir / "header.png", makeJpeg(600, 400, std::nullopt)); // only JPEG photos are read
    EXPECT_FALSE(displayPixelSize(dir / "header.png"));
    // An IFD offset far past the payload.
    Bytes exif{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    // The offset bytes read little-endian as 0x7FFFFFFF, while the TIFF part is 8 bytes long. The
    // bounds check has to cope with a value close to the top of the signed 32-bit range.
    EXPECT_FALSE(JpegHeader::orientationFromExif(exif));
}

TEST(JpegHeader, AgreesWithExiv2OnCameraSamples) {
    const fs::path samples = test::samplesDir();
    ZARID_REQUIRE_SAMPLE(samples / "fujifilm");
    int checked = 0;
    for (const auto& dir : {"fujifilm", "other", "ricoh-pentax"}) {
        for (const auto& entry : fs::directory_iterator(samples / dir)) {
            const auto ext = entry.path().extension().string();
            if (ext != ".jpg" && ext != ".JPG") continue;
            auto image = Exiv2::ImageFactory::open(entry.path().string());
            image->readMetadata();
            // A file without the tag counts as upright, and the header reader has to report 1 for
            // it as well.
            long orientation = 1;
            auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
            if (it != image->exifData().end()) orientation = it->toLong();
            const auto header = JpegHeader::read(entry.path());
            ASSERT_TRUE(header.has_value()) << entry.path();
            EXPECT_EQ(header->width, image->pixelWidth()) << entry.path();
            EXPECT_EQ(header->height, image->pixelHeight()) << entry.path();
            EXPECT_EQ(header->orientation, orientation) << entry.path();
            ++checked;
        }
    }
    // Keeps the test from passing without having compared anything, for instance when the folders
    // hold no matching files.
    EXPECT_GT(checked, 5);
}

} // namespace
} // namespace zarid
