// The render of an edit for export, the frame compositor and the export
// JPEG's tags and profile, on small generated pictures of four coloured
// quadrants.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <exiv2/exiv2.hpp>

#include <set>

#include "edit/EditState.hpp"
#include "edit/PendingEdit.hpp"
#include "editor/EditedFileWriter.hpp"
#include "editor/PhotoDecoder.hpp"
#include "metadata/JpegSegments.hpp"
#include "support/WideGamutProfile.hpp"
#include "templates/BorderCompositor.hpp"
#include "templates/ExportJpeg.hpp"

namespace zarid {
namespace {

// Red top-left, green top-right, blue bottom-left, white bottom-right, with a
// faint gradient so that every pixel is different.
std::shared_ptr<const Rgba8Image> quadrants(int w, int h) {
    auto img = std::make_shared<Rgba8Image>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img->pixel(x, y);
            const bool right = x >= w / 2, bottom = y >= h / 2;
            // g stays within 0 to 31 and steps by one between neighbours (31 wraps to 0), so a
            // shift of one pixel along a row or column shows in the bytes. It is small enough that
            // the leading channel still names the quadrant, and 240 - g never drops below 209.
            const std::uint8_t g = std::uint8_t((x + y) % 32);
            if (!right && !bottom) { p[0] = 220; p[1] = g; p[2] = g; }
            else if (right && !bottom) { p[0] = g; p[1] = 200; p[2] = g; }
            else if (!right && bottom) { p[0] = g; p[1] = g; p[2] = 210; }
            else { p[0] = 240 - g; p[1] = 240 - g; p[2] = 240 - g; }
            p[3] = 255;
        }
    return img;
}

using test::wideGamutProfile;

// The size must be that of the picture to be rendered, because the edit state, and the crop window
// the tests then replace, are built for it.
PendingEdit untouched(int w, int h) { return PendingEdit::from(EditState::forPhoto(w, h), Date{}); }

// A non-void function cannot use ASSERT_*, so a failed render is recorded with EXPECT_TRUE and an
// empty image is returned. Tests that go on to index pixels therefore assert the size first where
// a wrong one would matter.
RgbImage render(const std::shared_ptr<const Rgba8Image>& src, const PendingEdit& edit,
                std::shared_ptr<const IccColorTransform> space = nullptr) {
    auto out = EditedFileWriter::renderFinal(EditedFileWriter::renderParams(src, std::move(space), edit));
    EXPECT_TRUE(out);
    return out ? *out : RgbImage{};
}

// Rows are packed without padding, three bytes a pixel: in a picture 64 wide, pixel (2, 1) starts
// at byte (64 + 2) * 3 = 198. Nothing checks the bounds, so x and y must lie inside the picture.
std::array<std::uint8_t, 3> at(const RgbImage& img, int x, int y) {
    const std::uint8_t* p = img.pixels.data() + (std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 3;
    return {p[0], p[1], p[2]};
}

// Drops the alpha byte, so that a source pixel compares directly with a rendered one.
std::array<std::uint8_t, 3> at(const Rgba8Image& img, int x, int y) {
    const std::uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2]};
}

TEST(ExportRender, UneditedKeepsPixelsAndColourSpace) {
    const auto src = quadrants(64, 48);
    const auto space = IccColorTransform::fromIccProfile(wideGamutProfile());
    // A null transform equals the default of render(), and the test would then pass without a
    // profile having taken part.
    ASSERT_TRUE(space);
    const RgbImage out = render(src, untouched(64, 48), space);
    ASSERT_EQ(out.width, 64);
    ASSERT_EQ(out.height, 48);
    // The bytes must come out as they went in although the source has a wide-gamut profile: the
    // render may not convert them to sRGB. ASSERT stops at the first differing pixel instead of
    // reporting up to 3072 of them.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(at(out, x, y), at(*src, x, y)) << x << "," << y;
}

TEST(ExportRender, StraightenThresholdQuarterTurnsAndPan) {
    const auto src = quadrants(64, 48);
    const RgbImage plain = render(src, untouched(64, 48));
    PendingEdit tiny = untouched(64, 48);
    // The two angles sit on either side of the straightening threshold: 0.0001 still counts as no
    // rotation and gives identical bytes, while 0.00011 already changes the picture.
    tiny.crop.angle = 0.0001;
    EXPECT_EQ(render(src, tiny).pixels, plain.pixels);
    tiny.crop.angle = 0.00011;
    EXPECT_NE(render(src, tiny).pixels, plain.pixels);

    // The crop is given in the turned picture, so the full window of a 64x48 source is 48x64. With
    // three clockwise turns, output (x, y) comes from source (63 - y, y's partner x), which takes
    // (2, 2) from (61, 2).
    PendingEdit minusOne = PendingEdit::from(EditState::forPhoto(64, 48), Date{});
    minusOne.crop.rotation90 = -1;
    minusOne.crop.cropPixels = {{0, 0}, {48, 64}};
    PendingEdit three = minusOne;
    // Quarter turns count modulo four, so -1 and 3 must give the same bytes.
    three.crop.rotation90 = 3;
    const RgbImage a = render(src, minusOne), b = render(src, three);
    EXPECT_EQ(a.width, 48);
    EXPECT_EQ(a.height, 64);
    EXPECT_EQ(a.pixels, b.pixels);
    // Three clockwise quarter turns: the top-right (green) corner comes to the top-left.
    EXPECT_EQ(at(a, 2, 2), at(*src, 61, 2));

    // A pan of (+100, +50) moves the window 100 pixels left and 50 up in the source.
    const auto big = quadrants(400, 300);
    PendingEdit pan = untouched(400, 300);
    // The window starts at (150, 100), and the pan is subtracted from it: 150 - 100 = 50 and 100 -
    // 50 = 50. The source area is then 50 to 149 on both axes, wholly inside the red quadrant, so
    // the gradient is what proves the position.
    pan.crop.cropPixels = {{150, 100}, {100, 100}};
    pan.crop.imagePanOffset = {100, 50};
    const RgbImage panned = render(big, pan);
    ASSERT_EQ(panned.width, 100);
    // Steps of 9 from 0 end exactly on 99, so the last row and column are sampled too.
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 100; x += 9) ASSERT_EQ(at(panned, x, y), at(*big, 50 + x, 50 + y)) << x << "," << y;
}

RgbImage solid(int w, int h, std::uint8_t v) {
    RgbImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(std::size_t(w) * std::size_t(h) * 3, v);
    return img;
}

TEST(BorderCompositorTest, SizesColoursAndNone) {
    using S = BorderState::Style;
    struct Case {
        S style;
        double percent;
        int w, h, outW, outH;
    };
    // The side inset is a percentage of the shorter side, and a polaroid's bottom is five times as
    // deep. 5 % of 400 is 20, giving 640x440 when even and 400 + 20 + 100 = 520 high as a
    // polaroid; 1 % of 200 is 2, giving 304x212.
    for (const Case& c : std::vector<Case>{{S::solidEven, 5, 600, 400, 640, 440},
                                          {S::polaroid, 5, 600, 400, 640, 520},
                                          {S::polaroid, 1, 300, 200, 304, 212}}) {
        const RgbImage out = composeBorder(solid(c.w, c.h, 7), {c.style, "000000", c.percent});
        EXPECT_EQ(out.width, c.outW);
        EXPECT_EQ(out.height, c.outH);
        // The left inset, taken from the expected width, is also the top one, so (side, side) is
        // the picture's first pixel. The value 7 tells picture from black frame at both corners.
        const int side = (c.outW - c.w) / 2;
        EXPECT_EQ(at(out, side, side), (std::array<std::uint8_t, 3>{7, 7, 7}));
        EXPECT_EQ(at(out, side + c.w - 1, side + c.h - 1), (std::array<std::uint8_t, 3>{7, 7, 7}));
        EXPECT_EQ(at(out, side, side + c.h), (std::array<std::uint8_t, 3>{0, 0, 0})); // the bottom edge
    }
    // A leading # in the colour is accepted. The inset is 10 pixels here, so (0, 0) lies in the
    // frame.
    const RgbImage red = composeBorder(solid(100, 100, 9), {S::solidEven, "#ff0000", 10});
    EXPECT_EQ(at(red, 0, 0), (std::array<std::uint8_t, 3>{255, 0, 0}));
    // Text that is not a hex colour falls back to white.
    const RgbImage white = composeBorder(solid(100, 100, 9), {S::solidEven, "GGGGGG", 10});
    EXPECT_EQ(at(white, 0, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
    RgbImage input = solid(10, 10, 3);
    // The address is taken before the move. Finding it again in the result shows that style none
    // hands the pixels through without a copy, whatever the width percentage says.
    const std::uint8_t* buffer = input.pixels.data();
    const RgbImage same = composeBorder(std::move(input), {S::none, "000000", 15});
    EXPECT_EQ(same.pixels.data(), buffer);
    // The frame colour follows the picture into its colour space.
    const auto space = IccColorTransform::fromIccProfile(wideGamutProfile());
    // Full sRGB red lies inside the wider gamut, so it needs less than full red there. The bounds
    // leave room for rounding in the colour conversion.
    const auto wide = borderColorBytes({S::solidEven, "FF0000", 5}, space.get());
    EXPECT_LT(wide[0], 255);
    EXPECT_GT(wide[0], 150);
}

TEST(BorderCompositorTest, FromRgbaEqualsFromRgb) {
    const auto src = quadrants(37, 23);
    // The pixels are appended in row order, which is the packed layout that the RGB overload
    // reads.
    RgbImage rgb{37, 23, {}};
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const auto p = at(*src, x, y);
            rgb.pixels.insert(rgb.pixels.end(), p.begin(), p.end());
        }
    for (auto style : kAllBorderStyles) {
        const BorderState state{style, "9FB0C2", 7.5};
        // The RGB overload can take over its argument's buffer, so each style gets a fresh copy
        // and rgb stays intact for the next one.
        const RgbImage a = composeBorder(RgbImage(rgb), state), b = composeBorder(src->view(), state);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.pixels, b.pixels) << rawValue(style);
    }
}

TEST(BorderCompositorTest, FramedRowsEncodeToTheComposedPicture) {
    // The export encodes the frame row by row; its file is the one of the
    // composed picture, in strips (past two megapixels) and in one pass.
    for (const auto& [w, h] : {std::pair{1500, 1380}, std::pair{37, 23}}) {
        const auto src = quadrants(w, h);
        // Style none adds no frame, so this is just the RGBA source repacked as RGB, the second
        // kind of input for framedRows.
        const RgbImage rgb = composeBorder(src->view(), {BorderState::Style::none, "000000", 0});
        for (auto style : {BorderState::Style::polaroid, BorderState::Style::solidEven, BorderState::Style::none}) {
            SCOPED_TRACE(std::to_string(w) + " " + std::string(rawValue(style)));
            const BorderState state{style, "9FB0C2", 6};
            const RgbImage composed = composeBorder(src->view(), state);
            ExportJpeg::Input packed;
            // The input holds a bare pointer, so composed has to outlive each encode that uses
            // packed or a copy of it.
            packed.rgb = composed.pixels.data();
            packed.width = composed.width;
            packed.height = composed.height;
            packed.subsampling = 1;
            // A fixed time gives both files the same tags, which the byte comparison below depends
            // on.
            packed.timestamp = "2026:01:02 03:04:05";
            packed.iccProfile = wideGamutProfile();
            const auto expected = ExportJpeg::encode(packed);
            ASSERT_TRUE(expected);
            for (const auto& rows : {framedRows(src->view(), state), framedRows(rgb, state)}) {
                ExportJpeg::Input in = packed;
                // With the pixel pointer cleared, the encoder has to take its picture from the
                // rows.
                in.rgb = nullptr;
                in.rows = rows;
                EXPECT_EQ(rows.width, composed.width);
                EXPECT_EQ(rows.height, composed.height);
                const auto actual = ExportJpeg::encode(in);
                ASSERT_TRUE(actual);
                EXPECT_TRUE(*actual == *expected);
            }
        }
    }
}

// Exiv2 fills exifData() only after readMetadata(), so the order of the two calls matters.
std::map<std::string, std::string> exifTags(const std::vector<std::uint8_t>& jpeg) {
    auto image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
    image->readMetadata();
    std::map<std::string, std::string> tags;
    for (const auto& d : image->exifData()) tags[d.key()] = d.toString();
    return tags;
}

TEST(ExportJpegTest, FourTagsOneTimestampAndTheProfile) {
    const RgbImage img = solid(32, 24, 128);
    ExportJpeg::Input in;
    in.rgb = img.pixels.data();
    in.width = 32;
    in.height = 24;
    in.timestamp = ExportJpeg::timestamp(1'700'000'000);
    // This has to be an ASSERT because characters 4 and 7 are read next. The form is "YYYY:MM:DD
    // HH:MM:SS", 19 characters with colons in the date.
    ASSERT_EQ(in.timestamp.size(), 19u);
    EXPECT_EQ(in.timestamp[4], ':');
    EXPECT_EQ(in.timestamp[7], ':');
    const auto plain = ExportJpeg::encode(in);
    ASSERT_TRUE(plain);
    auto tags = exifTags(*plain);
    tags.erase("Exif.Image.ExifTag"); // the pointer to the EXIF directory
    // The whole map is compared, so an additional tag fails the test just as a missing one does.
    EXPECT_EQ(tags, (std::map<std::string, std::string>{{"Exif.Image.Software", "zarid.app"},
                                                        {"Exif.Image.DateTime", in.timestamp},
                                                        {"Exif.Photo.DateTimeOriginal", in.timestamp},
                                                        {"Exif.Photo.DateTimeDigitized", in.timestamp}}));
    EXPECT_TRUE(PhotoDecoder::iccProfile(*plain).empty());

    in.iccProfile = wideGamutProfile();
    const auto profiled = ExportJpeg::encode(in);
    ASSERT_TRUE(profiled);
    EXPECT_EQ(PhotoDecoder::iccProfile(*profiled), in.iccProfile);
    // A large profile spans several segments and still reads back whole.
    in.iccProfile.resize(150'000, 0x5A);
    const auto chunked = ExportJpeg::encode(in);
    ASSERT_TRUE(chunked);
    // A JPEG segment carries at most 65519 profile bytes after its ICC header, so 150000 bytes
    // need three segments.
    EXPECT_EQ(JpegSegments::iccProfileSegmentRanges(*chunked).size(), 3u);
    EXPECT_EQ(PhotoDecoder::iccProfile(*chunked), in.iccProfile);
    // 4:4:4.
    tjhandle tj = tjInitDecompress();
    // The -1 start values cannot be mistaken for a real subsampling if the header is not read.
    int w = 0, h = 0, sub = -1, cs = -1;
    ASSERT_EQ(tjDecompressHeader3(tj, plain->data(), plain->size(), &w, &h, &sub, &cs), 0);
    tjDestroy(tj);
    EXPECT_EQ(sub, TJSAMP_444);
    EXPECT_EQ(w, 32);
    // An input without pixels and size gives no file rather than an empty one.
    ExportJpeg::Input empty;
    EXPECT_FALSE(ExportJpeg::encode(empty));
}

} // namespace
} // namespace zarid
