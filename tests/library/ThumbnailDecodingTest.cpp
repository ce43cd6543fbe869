/*
 * Checks the decoders that turn photos and videos into thumbnails: JPEG, HEIC, raw and video,
 * along with the size arithmetic and the rotation they rely on. Most inputs are generated as a
 * picture with a red left and a blue right half, so sampling one pixel near an edge shows how the
 * result was turned. Expected sizes follow two rules: the longest side fits the requested size,
 * and nothing is enlarged. Tests needing an encoder or a raw reader that is not available skip,
 * while the JPEG tests also run over real camera files.
 */
#include "library/ThumbnailDecoding.hpp"

#include "library/JpegHeader.hpp"

#include "library/ScanFixtures.hpp"
#include "library/ThumbnailTestImages.hpp"
#include "library/ThumbnailTier.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <libheif/heif.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <cstring>

#include <sys/stat.h>

namespace zarid {
namespace {

namespace fs = std::filesystem;
// Colours are written as 0xRRGGBB. Two strong and different ones also bring exchanged red and blue
// channels to light.
constexpr std::uint32_t kRed = 0xE01010, kBlue = 0x1010E0;

// The factor is the largest of 1, 2, 4 and 8 that leaves the shorter side strictly above the
// target. 1200 / 8 is exactly 150, so 1200 gets 4, while 1201 gets 8. A side of zero gives 1.
TEST(ThumbnailDecoding, SubsampleFactorFromTheShorterSide)
{
    struct Case {
        double w, h;
        int px, factor;
    } cases[] = {
        {6000, 4000, 150, 8}, {6000, 4000, 300, 8}, {6000, 4000, 600, 4}, {4000, 6000, 150, 8},
        {1000, 800, 300, 2},  {1000, 800, 600, 1},  {1000, 800, 150, 4},  {1200, 1200, 150, 4},
        {1201, 1201, 150, 8}, {600, 600, 300, 1},   {601, 601, 300, 2},   {0, 800, 150, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(thumbnailSubsampleFactor(c.w, c.h, c.px), c.factor) << c.w << "x" << c.h << "@" << c.px;
}

TEST(ThumbnailDecoding, JpegLongestSideForEveryTier)
{
    // With a 3:2 source the shorter side is two thirds of the tier, for example 150 x 100. All
    // results must come out exact, whatever reduced size the decoder starts from.
    const std::string jpeg = test::encodeJpeg(test::twoHalves(3000, 2000, kRed, kBlue), 85);
    for (ThumbnailTier tier : kThumbnailTiersLargestFirst) {
        const auto image = decodeJpegThumbnail(jpeg, pixelSize(tier));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, pixelSize(tier));
        EXPECT_EQ(image->height, pixelSize(tier) * 2 / 3);
    }
    // Never enlarged.
    const auto small = decodeJpegThumbnail(test::encodeJpeg(test::twoHalves(100, 50, kRed, kBlue)), 600);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 100);
}

TEST(ThumbnailDecoding, JpegOrientationSixIsTurnedClockwise)
{
    // Stored as 1200 x 600, shown as 600 x 1200. Fitted to 150 this gives 75 x 150, so the limit
    // applies to the longest side of the picture as displayed.
    const std::string jpeg = test::withSegment(test::encodeJpeg(test::twoHalves(1200, 600, kRed, kBlue)), 0xE1,
                                               test::exifWithOrientation(6));
    const auto info = readJpegInfo(jpeg);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->orientation, 6);
    const auto image = decodeJpegThumbnail(jpeg, 150);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 75);
    EXPECT_EQ(image->height, 150);
    // The stored left half (red) is on top once turned.
    EXPECT_TRUE(test::near(test::pixelAt(*image, 37, 20), kRed));
    EXPECT_TRUE(test::near(test::pixelAt(*image, 37, 130), kBlue));
}

TEST(ThumbnailDecoding, LargestEighthWithinALongSide)
{
    struct Case {
        int longest, longSide, eighths;
    } cases[] = {
        {6240, 2048, 2},  // 1560; three eighths would be 2340
        {2048, 2048, 8},  // already within: full size
        {2049, 2048, 7},  // one pixel over: the next eighth down
        {4096, 2048, 4},  // exactly half
        {16384, 2048, 1}, // exactly an eighth
        {20000, 2048, 1}, // even an eighth is over (area-resized afterwards)
        {100, 2048, 8},   // never enlarged
    };
    // The expected values agree with longSide * 8 / longest, rounded down and held between 1 and
    // 8. For 6240 that is 2.6, so 2; for 2049 it is just below 8, so 7.
    for (const auto& c : cases)
        EXPECT_EQ(jpegEighthsWithin(c.longest, c.longSide), c.eighths) << c.longest << "@" << c.longSide;
}

TEST(ThumbnailDecoding, JpegWithinALongSideIsScaledByEighthsAndOriented)
{
    const std::string jpeg = test::encodeJpeg(test::twoHalves(3000, 2000, kRed, kBlue), 85);
    struct Case {
        int longSide, width, height;
    } cases[] = {
        {2048, 1875, 1250}, // five eighths, no resampling pass
        {3000, 3000, 2000}, // within: as stored
        {300, 300, 200},    // an eighth (375) is still over: area-resized to the side
    };
    for (const auto& c : cases) {
        // For 2048 the eighths are 2048 * 8 / 3000 = 5.46, so 5, which gives 1875 x 1250. The
        // result may thus be smaller than the limit. For 300 the smallest step gives 375 x 250,
        // and a second pass brings it to 300 x 200.
        const auto image = decodeJpegWithinLongSide(jpeg, c.longSide);
        ASSERT_TRUE(image) << c.longSide;
        EXPECT_EQ(image->width, c.width) << c.longSide;
        EXPECT_EQ(image->height, c.height) << c.longSide;
        // A quarter of the width lies well inside the red half, away from the seam where
        // compression and scaling blend the two colours.
        EXPECT_TRUE(test::near(test::pixelAt(*image, image->width / 4, image->height / 2), kRed)) << c.longSide;
    }
    // Orientation 6: turned clockwise, the stored left half on top.
    const auto turned = decodeJpegWithinLongSide(test::withSegment(jpeg, 0xE1, test::exifWithOrientation(6)), 2048);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 1250);
    EXPECT_EQ(turned->height, 1875);
    EXPECT_TRUE(test::near(test::pixelAt(*turned, 625, 200), kRed));
    EXPECT_TRUE(test::near(test::pixelAt(*turned, 625, 1700), kBlue));

    // Text without a JPEG header, a limit of zero and a file cut off after 200 bytes must each
    // give an empty result and no partial picture.
    EXPECT_FALSE(decodeJpegWithinLongSide("not a jpeg", 2048));
    EXPECT_FALSE(decodeJpegWithinLongSide(jpeg, 0));
    EXPECT_FALSE(decodeJpegWithinLongSide(jpeg.substr(0, 200), 2048)); // cut short
}

TEST(ThumbnailDecoding, EveryOrientationMapsTheCorners)
{
    // Stored: red left half, blue right half. Where the red half ends up:
    // 0 left, 1 right, 2 top, 3 bottom.
    const int redSide[9] = {0, 0, 1, 1, 0, 2, 2, 3, 3};
    // The table above is indexed by the orientation itself. Its entry 0 is a filler, as valid
    // orientations run from 1 to 8.
    ThumbnailImage stored = test::twoHalves(40, 20, kRed, kBlue);
    for (int o = 1; o <= 8; ++o) {
        const ThumbnailImage turned = applyExifOrientation(stored, o);
        // Orientations 5 to 8 involve a quarter turn, so width and height change places.
        const bool swapped = o >= 5;
        EXPECT_EQ(turned.width, swapped ? 20 : 40) << o;
        // The sample point starts in the centre, and one coordinate is then moved to the third
        // pixel from the expected edge. For a 20 x 40 result with red on top that is (10, 2).
        int x = turned.width / 2, y = turned.height / 2;
        switch (redSide[o]) {
        case 0: x = 2; break;
        case 1: x = turned.width - 3; break;
        case 2: y = 2; break;
        case 3: y = turned.height - 3; break;
        }
        // The colours must be equal without tolerance, because turning only moves pixels and no
        // lossy step is involved.
        EXPECT_EQ(test::pixelAt(turned, x, y), test::pixelAt(stored, 2, 2)) << "orientation " << o;
    }
}

TEST(ThumbnailDecoding, EmbeddedProfileIsConvertedToSrgb)
{
    // Mid grey in a linear-light profile is much lighter in sRGB.
    const std::string plain = test::encodeJpeg(test::twoHalves(64, 64, 0x808080, 0x808080), 95);
    // The compressed pixels are the same in both files and only the profile segment is added, so a
    // difference between the decoded results must come from colour conversion.
    const std::string tagged = test::withSegment(plain, 0xE2, test::iccSegmentBody(test::linearRgbProfile()));
    const auto info = readJpegInfo(tagged);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->iccProfile.empty());
    const auto untouched = decodeJpegThumbnail(plain, 150);
    const auto converted = decodeJpegThumbnail(tagged, 150);
    ASSERT_TRUE(untouched && converted);
    EXPECT_TRUE(test::near(test::pixelAt(*untouched, 32, 32), 0x808080, 4));
    // 0x80 is about 0.502 of full scale. Read as linear light, the sRGB curve takes it to about
    // 0.737, which is 188 or 0xBC. The tolerance covers JPEG loss and rounding.
    EXPECT_TRUE(test::near(test::pixelAt(*converted, 32, 32), 0xBCBCBC, 6)) << std::hex << test::pixelAt(*converted, 32, 32);
}

// Real camera files (progressive, 4:4:4, many ICC segments, CMYK, EXIF
// orientations): each gives a thumbnail of the tier's size in the photo's
// displayed shape.
TEST(ThumbnailDecoding, RealSamplesKeepTheirDisplayedShape)
{
    const fs::path samples = test::samplesDir();
    ZARID_REQUIRE_SAMPLE(samples / "other");
    int decoded = 0;
    for (const char* folder : {"other", "fujifilm"}) {
        for (const auto& entry : fs::directory_iterator(samples / folder)) {
            const fs::path file = entry.path();
            std::string ext = file.extension().string();
            // The cast to unsigned char is needed because std::tolower has undefined behaviour for
            // negative values, which a plain char may hold for non-ASCII bytes.
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext != ".jpg") continue;
            const auto header = JpegHeader::read(file);
            ASSERT_TRUE(header) << file;
            // Only these four orientations exchange the sides. The header gives the stored size,
            // so it has to be swapped before it is compared with the thumbnail.
            const bool turned = header->orientation >= 5 && header->orientation <= 8;
            const std::int64_t shownW = turned ? header->height : header->width;
            const std::int64_t shownH = turned ? header->width : header->height;
            const auto bytes = readWholeFile(file);
            ASSERT_TRUE(bytes);
            const auto image = decodeJpegThumbnail(*bytes, 150);
            ASSERT_TRUE(image) << file;
            // The inner minimum covers photos smaller than the tier, which keep their own size.
            EXPECT_EQ(std::max(image->width, image->height), static_cast<int>(std::min<std::int64_t>(150, std::max(shownW, shownH)))) << file;
            // A square photo has no longer side, so there is no shape to compare.
            if (shownW != shownH) {
                EXPECT_EQ(image->width > image->height, shownW > shownH) << file;
            }
            ++decoded;
        }
    }
    // Fails if the folders held too few photos for the loop to mean anything.
    EXPECT_GT(decoded, 10);
}

TEST(ThumbnailDecoding, NotAJpegGivesNothing)
{
    EXPECT_FALSE(decodeJpegThumbnail("", 150));
    // Begins with valid start and segment markers and breaks off after them, so a check of the
    // first bytes alone does not reject it.
    EXPECT_FALSE(decodeJpegThumbnail("\xFF\xD8\xFF\xE0 broken", 150));
    EXPECT_FALSE(readJpegInfo("PNG not jpeg"));
}

// Both whole-file readers answer regular files only, and never wait: a FIFO
// named like a photo would block a decode thread until a writer came.
TEST(ThumbnailDecoding, WholeFileReadersTakeOnlyRegularFiles)
{
    test::TempDir dir;
    const fs::path photo = dir.path() / "photo.jpg";
    const std::string bytes = test::encodeJpeg(test::twoHalves(64, 48, kRed, kBlue));
    test::writeFile(photo, bytes);
    test::writeFile(dir.path() / "empty.jpg", "");
    fs::create_directory(dir.path() / "folder.jpg");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.jpg").c_str(), 0600), 0);

    // An empty file is a successful read of zero bytes and differs from nullopt, which stands for
    // a path that gives no content at all.
    const struct {
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {"photo.jpg", bytes},
        {"empty.jpg", std::string()},
        {"missing.jpg", std::nullopt},
        {"folder.jpg", std::nullopt},
        {"pipe.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        const fs::path file = dir.path() / c.name;
        EXPECT_EQ(readWholeFile(file), c.expected) << c.name;
        const auto scratch = readWholeFileToScratch(file);
        // Both readers must agree on which paths they accept. This stops the test before the
        // expected value is dereferenced for a path that should have none.
        ASSERT_EQ(scratch.has_value(), c.expected.has_value()) << c.name;
        if (scratch) {
            EXPECT_EQ(std::string(scratch->bytes()), *c.expected) << c.name;
        }
    }
    // Decoded from scratch memory as from its own copy.
    const auto scratch = readWholeFileToScratch(photo);
    ASSERT_TRUE(scratch);
    // 64 x 48 fitted to 32 gives 32 x 24. Row 12 is the middle, and columns 2 and 29 lie near the
    // outer edges, far from the seam at 16.
    const auto image = decodeJpegThumbnail(scratch->bytes(), 32);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_TRUE(test::near(test::pixelAt(*image, 2, 12), kRed));
    EXPECT_TRUE(test::near(test::pixelAt(*image, 29, 12), kBlue));
}

TEST(ThumbnailDecoding, HeicThroughLibheifWithItsRotation)
{
    test::TempDir dir;
    const fs::path file = dir / "rotated.heic";
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // libheif may be built without an HEVC encoder. The context is freed first because the skip
    // returns from the test at once.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        GTEST_SKIP() << "libheif has no HEVC encoder here: a HEIC file cannot be generated";
    }
    heif_image* image = nullptr;
    ASSERT_EQ(heif_image_create(256, 128, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code, heif_error_Ok);
    heif_image_add_plane(image, heif_channel_interleaved, 256, 128, 8);
    // The row length in bytes is chosen by libheif and may be more than 256 * 3 = 768, so rows are
    // addressed through the stride.
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            const std::uint32_t c = x < 128 ? kRed : kBlue;
            plane[y * stride + x * 3] = static_cast<std::uint8_t>(c >> 16);
            plane[y * stride + x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
            plane[y * stride + x * 3 + 2] = static_cast<std::uint8_t>(c);
        }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The rotation is recorded in the file while the plane stays 256 x 128. The decoder has to
    // apply it for the expected shape to come out.
    options->image_orientation = heif_orientation_rotate_90_cw;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, options, nullptr).code, heif_error_Ok);
    heif_encoding_options_free(options);
    ASSERT_EQ(heif_context_write_to_file(context, file.c_str()).code, heif_error_Ok);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);

    const auto thumb = decodeHeifThumbnail(file, 150);
    ASSERT_TRUE(thumb);
    // Turned, the picture is 128 x 256, and fitting it to 150 gives 128 * 150 / 256 = 75 across.
    EXPECT_EQ(thumb->width, 75);
    EXPECT_EQ(thumb->height, 150);
    // The wide tolerance allows for lossy HEVC coding and the conversion to YUV and back.
    EXPECT_TRUE(test::near(test::pixelAt(*thumb, 37, 20), kRed, 40));
    EXPECT_TRUE(test::near(test::pixelAt(*thumb, 37, 130), kBlue, 40));
}

// A linear (demosaiced) DNG of 96 x 48 with orientation 6, written by hand.
std::string tinyDng()
{
    // The file is laid out as header, directory, values too long for their entry, and pixels.
    // Entries are collected first, because the offsets depend on how many there are and how long
    // their values get.
    const int w = 96, h = 48;
    std::string out("II*\0", 4);
    auto u16 = [&](std::string& s, unsigned v) { s += char(v & 0xFF); s += char(v >> 8); };
    auto u32 = [&](std::string& s, std::uint32_t v) { for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF); };
    // data holds the value already encoded as little-endian bytes, and count is the number of
    // elements, not bytes. The helpers below differ in the type code they store and in how they
    // encode a value.
    struct Entry { unsigned tag, type; std::uint32_t count; std::string data; };
    std::vector<Entry> entries;
    auto shorts = [&](unsigned tag, std::vector<unsigned> v) { std::string d; for (unsigned x : v) u16(d, x); entries.push_back({tag, 3, (std::uint32_t)v.size(), d}); };
    auto longs = [&](unsigned tag, std::vector<std::uint32_t> v) { std::string d; for (auto x : v) u32(d, x); entries.push_back({tag, 4, (std::uint32_t)v.size(), d}); };
    auto rationals = [&](unsigned tag, unsigned type, std::vector<std::pair<std::int32_t, std::int32_t>> v) { std::string d; for (auto [n, dd] : v) { u32(d, (std::uint32_t)n); u32(d, (std::uint32_t)dd); } entries.push_back({tag, type, (std::uint32_t)v.size(), d}); };
    // The terminating null belongs to the text and is included in the count, as TIFF requires.
    auto ascii = [&](unsigned tag, std::string text) { text += '\0'; entries.push_back({tag, 2, (std::uint32_t)text.size(), text}); };
    std::string pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool left = x < w / 2;
            // Each pixel is three 16-bit samples in the order red, green, blue, so the strip takes
            // 96 * 48 * 6 = 27648 bytes.
            u16(pixels, left ? 52000 : 3000);
            u16(pixels, 3000);
            u16(pixels, left ? 3000 : 52000);
        }
    // TIFF wants directory entries in ascending tag order. They are written in the order of these
    // calls, so a new tag has to go in at its sorted place.
    longs(254, {0});
    longs(256, {(std::uint32_t)w});
    longs(257, {(std::uint32_t)h});
    shorts(258, {16, 16, 16});
    shorts(259, {1});
    shorts(262, {34892});
    ascii(271, "Zarid");
    ascii(272, "Test");
    longs(273, {0}); // patched below
    shorts(274, {6});
    shorts(277, {3});
    longs(278, {(std::uint32_t)h});
    longs(279, {(std::uint32_t)pixels.size()});
    shorts(284, {1});
    entries.push_back({50706, 1, 4, std::string("\x01\x04\x00\x00", 4)});
    ascii(50708, "Zarid Test");
    longs(50717, {65535, 65535, 65535});
    // An identity matrix, with each element a numerator and denominator pair. Type 10 is the
    // signed form of a rational.
    rationals(50721, 10, {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
    rationals(50728, 5, {{1, 1}, {1, 1}, {1, 1}});
    shorts(50778, {21});
    const std::uint32_t ifdOffset = 8;
    // Two bytes for the count, twelve per entry and four for the next directory's offset. With 20
    // entries that is 246 bytes, so the long values start at 8 + 246 = 254.
    const std::uint32_t ifdSize = 2 + entries.size() * 12 + 4;
    std::uint32_t dataOffset = ifdOffset + ifdSize;
    std::string ifd, extra;
    u32(out, ifdOffset);
    u16(ifd, entries.size());
    const std::uint32_t pixelOffsetPlaceholder = 0xFFFFFFFF;
    for (auto& e : entries) {
        u16(ifd, e.tag);
        u16(ifd, e.type);
        u32(ifd, e.count);
        // The pixels come after the long values, whose total size is not known yet. A recognisable
        // placeholder is written here and replaced after the loop.
        if (e.tag == 273) { u32(ifd, pixelOffsetPlaceholder); continue; }
        // Values of up to four bytes sit in the entry itself, padded at the end: the orientation
        // takes two bytes and two zeros. Three SHORTs need six bytes, so the entry holds their
        // file offset instead.
        if (e.data.size() <= 4) {
            std::string d = e.data;
            d.resize(4, '\0');
            ifd += d;
        } else {
            u32(ifd, dataOffset + extra.size());
            extra += e.data;
            // TIFF value offsets must be even, so an odd-length value such as a text gets a
            // padding byte.
            if (extra.size() % 2) extra += '\0';
        }
    }
    u32(ifd, 0);
    const std::uint32_t pixelOffset = dataOffset + extra.size();
    // The search covers the directory only, where no other entry contains four 0xFF bytes in a
    // row. The 65535 values are stored in extra, out of its reach.
    const std::size_t at = ifd.find(std::string(4, '\xFF'));
    for (int i = 0; i < 4; ++i) ifd[at + i] = char((pixelOffset >> (8 * i)) & 0xFF);
    // The order must match the offsets computed above, as each part is located by the sizes of
    // those before it.
    return out + ifd + extra + pixels;
}

TEST(ThumbnailDecoding, DngHalfSizeDecodeWithItsOrientation)
{
    test::TempDir dir;
    const fs::path file = dir / "tiny.dng";
    test::writeFile(file, tinyDng());
    const auto thumb = decodeRawThumbnail(file, 150);
    if (!thumb) GTEST_SKIP() << "libraw does not read the generated linear DNG";
    // Linear DNGs have no mosaic to halve; never enlarged either way.
    EXPECT_LE(std::max(thumb->width, thumb->height), 96);
    EXPECT_LT(thumb->width, thumb->height); // orientation 6 applied
    // The samples lie in the fourth row from the top and from the bottom, halfway across, so each
    // falls well inside one colour once the picture is turned.
    const std::uint32_t top = test::pixelAt(*thumb, thumb->width / 2, 3);
    const std::uint32_t bottom = test::pixelAt(*thumb, thumb->width / 2, thumb->height - 4);
    // Raw development changes the exact values, so the check is only which of red and blue is
    // stronger.
    EXPECT_GT(top >> 16, top & 0xFF) << std::hex << top;          // red above
    EXPECT_GT(bottom & 0xFF, bottom >> 16) << std::hex << bottom; // blue below
}

// A 0.4 s MPEG-4 video of 128 x 64 (red left, blue right) whose track is
// shown turned a quarter clockwise.
bool writeRotatedMp4(const fs::path& file, std::string* why)
{
    // The colour planes have half the size each way, so the seam lies at column 64 in the
    // brightness plane and at 32 in the other two. Rows are addressed through linesize, which may
    // be larger than the visible width.
    return test::scan::writeVideo(file, 128, 64, 90, 10, why, [](AVFrame* frame, int) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) frame->data[0][y * frame->linesize[0] + x] = x < 64 ? 76 : 41; // luma of red / blue
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = x < 32 ? 85 : 240;  // Cb
                frame->data[2][y * frame->linesize[2] + x] = x < 32 ? 255 : 110; // Cr
            }
    });
}

TEST(ThumbnailDecoding, RotatedVideoPosterFitsTheTier)
{
    test::TempDir dir;
    const fs::path file = dir / "clip.mp4";
    std::string why;
    // Skips with the writer's reason when FFmpeg lacks the encoder or the muxer, since the decoder
    // then has no input to work on.
    if (!writeRotatedMp4(file, &why)) GTEST_SKIP() << "cannot generate an MP4 here: " << why;
    const auto poster = decodeVideoPoster(file, 150);
    ASSERT_TRUE(poster);
    // The 128 x 64 frame becomes 64 x 128 when turned. That is already within 150, so it keeps its
    // size.
    EXPECT_EQ(poster->width, 64);
    EXPECT_EQ(poster->height, 128);
    // The painted red is on top after the turn. The tolerance is wide because the clip goes
    // through lossy coding and a YUV to RGB conversion.
    EXPECT_TRUE(test::near(test::pixelAt(*poster, 32, 10), 0xFE0000, 60)) << std::hex << test::pixelAt(*poster, 32, 10);
    EXPECT_TRUE(test::near(test::pixelAt(*poster, 32, 118), 0x0000FE, 60)) << std::hex << test::pixelAt(*poster, 32, 118);
    // A limit below the frame size forces scaling, from a longest side of 128 down to 32.
    const auto tiny = decodeVideoPoster(file, 32);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(std::max(tiny->width, tiny->height), 32);
    EXPECT_FALSE(decodeVideoPoster(dir / "missing.mp4", 150));
}

TEST(ThumbnailDecoding, DownsizePosterKeepsSmallFramesAndScalesLargeOnes)
{
    const ThumbnailImage frame = test::twoHalves(1920, 1080, kRed, kBlue);
    const ThumbnailImage scaled = downsizePoster(frame, 150);
    EXPECT_EQ(scaled.width, 150);
    EXPECT_EQ(scaled.height, 84); // truncated: 1080 * 150 / 1920 = 84.375
    // 100 is already within the limit, so the picture comes back at its own size.
    const ThumbnailImage same = downsizePoster(test::twoHalves(100, 50, kRed, kBlue), 150);
    EXPECT_EQ(same.width, 100);
}

} // namespace
} // namespace zarid
