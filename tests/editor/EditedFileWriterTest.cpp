// Writing edited files: the lossless cut (MCU grid, orientations, pixels),
// the full render (geometry, metadata carried over), the refusals, the
// atomic install, and the metadata both paths keep.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <turbojpeg.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "core/Log.hpp"
#include "editor/EditedFileWriter.hpp"
#include "editor/ImageEffectsEngine.hpp"
#include "editor/ImageLevelsEngine.hpp"
#include "editor/JpegStripDecoder.hpp"
#include "editor/LosslessJPEGCrop.hpp"
#include "editor/PhotoDecoder.hpp"
#include "editor/RenderContext.hpp"
#include "editor/StripJpegEncoder.hpp"
#include "metadata/FujifilmMakerNoteParser.hpp"
#include "metadata/ImageMetadata.hpp"
#include "metadata/JpegSegments.hpp"
#include "support/TestSupport.hpp"
#include "support/WideGamutProfile.hpp"

using namespace zarid;
using namespace zarid::test;
namespace W = zarid::EditedFileWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A picture whose every pixel tells where it is.
W::RgbImage pattern(int w, int h) {
    W::RgbImage img{w, h, Bytes(std::size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.pixels.data() + (std::size_t(y) * w + x) * 3;
            p[0] = std::uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1, h - 1));
            p[2] = std::uint8_t(((x / 8) + (y / 8)) % 2 ? 200 : 40);
        }
    return img;
}

// "Exif" 00 00 and a little-endian TIFF block with IFD0 holding the
// orientation, and an Exif IFD with the pixel size.
Bytes exifPayload(int orientation, int w, int h) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](unsigned v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    u16(2);
    u16(0x0112); u16(3); u32(1); u16(unsigned(orientation)); u16(0);
    u16(0x8769); u16(4); u32(1); u32(8 + 2 + 24 + 4);
    u32(0);
    u16(2);
    u16(0xA002); u16(4); u32(1); u32(unsigned(w));
    u16(0xA003); u16(4); u32(1); u32(unsigned(h));
    u32(0);
    return b;
}

Bytes jpegFile(const W::RgbImage& img, int subsampling, std::optional<int> orientation) {
    Bytes jpeg = *W::encodeJPEG(img, subsampling);
    if (orientation) jpeg = *JpegSegments::replaceExifSegment(jpeg, exifPayload(*orientation, img.width, img.height));
    return jpeg;
}

// `jpeg` with an ICC profile of much wider primaries than sRGB (`icc`).
Bytes withWideGamutProfile(Bytes jpeg, Bytes& icc) {
    icc = test::rgbProfile({{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, 2.2);
    const std::size_t len = 2 + 14 + icc.size();
    Bytes app2(4 + 14);
    app2[0] = 0xFF;
    app2[1] = 0xE2;
    app2[2] = std::uint8_t(len >> 8);
    app2[3] = std::uint8_t(len & 0xFF);
    std::memcpy(app2.data() + 4, "ICC_PROFILE", 12);
    app2[16] = 1;
    app2[17] = 1;
    app2.insert(app2.end(), icc.begin(), icc.end());
    jpeg.insert(jpeg.begin() + 2, app2.begin(), app2.end());
    return jpeg;
}

void writeBytes(const fs::path& p, const Bytes& b) { writeFile(p, std::string(b.begin(), b.end())); }
Bytes readBytes(const fs::path& p) {
    const std::string s = readFile(p);
    return Bytes(s.begin(), s.end());
}

PendingEdit cropEdit(double W0, double H0, Rect crop) {
    PendingEdit e;
    e.crop = CropState::forPhoto(W0, H0);
    e.crop.aspect = AspectRatio::makeFree();
    e.crop.cropPixels = crop;
    return e;
}

// Largest channel difference between `a`'s region at (x, y) and `b`, over
// b's pixels at least `margin` from its edges.
int regionDifference(const Rgba8Image& a, int x0, int y0, const Rgba8Image& b, int margin) {
    int m = 0;
    for (int y = margin; y < b.height() - margin; ++y)
        for (int x = margin; x < b.width() - margin; ++x)
            for (int c = 0; c < 3; ++c)
                m = std::max(m, std::abs(int(a.pixel(x0 + x, y0 + y)[c]) - int(b.pixel(x, y)[c])));
    return m;
}

} // namespace

TEST(LosslessCrop, McuTableAndAlignment) {
    using LosslessJPEGCrop::McuSize;
    const std::vector<std::pair<int, McuSize>> table = {{0, {8, 8}}, {1, {16, 8}}, {2, {16, 16}}, {3, {8, 8}},
                                                         {4, {8, 16}}, {5, {32, 8}}, {6, {16, 8}}, {-1, {16, 8}}};
    for (const auto& [s, m] : table) EXPECT_EQ(LosslessJPEGCrop::mcuSize(s), m) << s;

    // A crop at (101, 37) keeps its far edges: cut at (96, 32), 5 wider and taller.
    using R = LosslessJPEGCrop::PixelRect;
    EXPECT_EQ(LosslessJPEGCrop::alignedRect({101, 37, 200, 100}, 1000, 800, 2), (R{96, 32, 205, 105}));
    EXPECT_EQ(LosslessJPEGCrop::alignedRect({101, 37, 200, 100}, 1000, 800, 1), (R{96, 32, 205, 105}));
    EXPECT_EQ(LosslessJPEGCrop::alignedRect({101, 37, 200, 100}, 1000, 800, 0), (R{96, 32, 205, 105}));
    EXPECT_EQ(LosslessJPEGCrop::alignedRect({101, 37, 200, 100}, 1000, 800, 5), (R{96, 32, 205, 105}));
    // Clipped to the image; nothing left gives nothing.
    EXPECT_EQ(LosslessJPEGCrop::alignedRect({900, 700, 500, 500}, 1000, 800, 2), (R{896, 688, 104, 112}));
    EXPECT_FALSE(LosslessJPEGCrop::alignedRect({1010, 0, 10, 10}, 1000, 800, 2));
    EXPECT_FALSE(LosslessJPEGCrop::alignedRect({-40, 0, 10, 10}, 1000, 800, 2));
}

TEST(LosslessCrop, TierOneTest) {
    const PendingEdit base = cropEdit(400, 300, {{16, 16}, {200, 150}});
    EXPECT_TRUE(W::qualifiesForLosslessCrop(base));
    struct Case {
        const char* what;
        void (*change)(PendingEdit&);
    };
    const Case cases[] = {
        {"pan 0.6", [](PendingEdit& e) { e.crop.imagePanOffset = {0.6, 0}; }},
        {"angle 0.0002", [](PendingEdit& e) { e.crop.angle = 0.0002; }},
        {"effect 0.002", [](PendingEdit& e) { e.effects.grainAmount = 0.002; }},
        {"quarter turn", [](PendingEdit& e) { e.crop.rotation90 = 1; }},
        {"flip", [](PendingEdit& e) { e.crop.flipV = true; }},
        {"exposure", [](PendingEdit& e) { e.levels.exposure = 0.5; }},
        {"heal", [](PendingEdit& e) { e.heal.spots.push_back(HealSpot{{5, 5}, 3, {20, 20}, 1, Uuid::random()}); }},
    };
    for (const Case& c : cases) {
        PendingEdit e = base;
        c.change(e);
        EXPECT_FALSE(W::qualifiesForLosslessCrop(e)) << c.what;
    }
    PendingEdit small = base;
    small.effects.grainAmount = 0.001;
    small.crop.imagePanOffset = {0.49, -0.49};
    small.effects.grainRoughness = 80; // not an amount
    EXPECT_TRUE(W::qualifiesForLosslessCrop(small));
}

TEST(LosslessCrop, HeaderEditsGiveTheFileOfWholeFileEdits) {
    // The cut's EXIF and XMP pixel sizes are patched on its headers alone;
    // the file equals the one patched as a whole.
    Bytes source = jpegFile(pattern(640, 480), 2, 1);
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\""
        " tiff:ImageWidth=\"640\" tiff:ImageLength=\"480\"/></rdf:RDF></x:xmpmeta>";
    Bytes xmp = {0xFF, 0xE1, 0, 0};
    xmp.insert(xmp.end(), JpegSegments::xmpSignature().begin(), JpegSegments::xmpSignature().end());
    xmp.insert(xmp.end(), packet.begin(), packet.end());
    xmp[2] = std::uint8_t((xmp.size() - 2) >> 8);
    xmp[3] = std::uint8_t((xmp.size() - 2) & 0xFF);
    const auto exif = JpegSegments::findExifSegment(source);
    ASSERT_TRUE(exif);
    source.insert(source.begin() + std::ptrdiff_t(exif->segmentOffset + exif->segmentLength), xmp.begin(), xmp.end());

    const auto actual = W::attemptLosslessCrop(source, {640, 480}, 1, Rect{{0, 240}, {320, 240}}, "x.jpg");
    ASSERT_TRUE(actual);
    auto expected = LosslessJPEGCrop::crop(source, {0, 0, 320, 240});
    ASSERT_TRUE(expected);
    Bytes payload(source.begin() + std::ptrdiff_t(exif->payloadOffset),
                  source.begin() + std::ptrdiff_t(exif->segmentOffset + exif->segmentLength));
    ASSERT_TRUE(JpegSegments::patchExifPayload(payload, 320, 240, std::nullopt));
    expected = JpegSegments::replaceExifSegment(*expected, payload);
    ASSERT_TRUE(expected);
    EXPECT_EQ(JpegSegments::rewriteXmpFacts(*expected, {320, 240, std::nullopt}), XmpPacket::Outcome::rewritten);
    EXPECT_TRUE(*actual == *expected);
    EXPECT_NE(std::search(actual->begin(), actual->end(), std::begin("ImageWidth=\"320\""),
                          std::end("ImageWidth=\"320\"") - 1),
              actual->end());
}

TEST(LosslessCrop, EveryOrientationAndSubsamplingCutsTheChosenPixels) {
    TempDir dir;
    // Stored 96 x 64 (multiples of every MCU), so that the chosen upright
    // rectangle maps onto the block grid in every orientation.
    const W::RgbImage stored = pattern(96, 64);
    for (int sub : {0, 1, 2}) {
        for (int o = 1; o <= 8; ++o) {
            SCOPED_TRACE("subsampling " + std::to_string(sub) + " orientation " + std::to_string(o));
            const fs::path src = dir / ("o" + std::to_string(o) + ".jpg");
            writeBytes(src, jpegFile(stored, sub, o));
            const auto upright = PhotoDecoder::load(src);
            ASSERT_TRUE(upright);
            const bool swapped = o >= 5;
            ASSERT_EQ(upright->image->width(), swapped ? 64 : 96);
            const Rect chosen{{16, 16}, {32, 32}}; // top-down, upright
            const PendingEdit edit = cropEdit(upright->image->width(), upright->image->height(), chosen);
            const fs::path out = dir / ("out" + std::to_string(o) + ".jpg");
            ASSERT_TRUE(W::renderToOutput(src, out, edit));
            const auto cut = PhotoDecoder::load(out);
            ASSERT_TRUE(cut);
            EXPECT_EQ(cut->properties.orientation, o); // kept by the lossless cut
            ASSERT_EQ(cut->image->width(), 32);
            ASSERT_EQ(cut->image->height(), 32);
            // Same pixels as the full decode's region (chroma upsampling may
            // differ next to the cut's edges when chroma is subsampled).
            EXPECT_LE(regionDifference(*upright->image, 16, 16, *cut->image, sub == 0 ? 0 : 2), sub == 0 ? 0 : 2);
        }
    }
}

TEST(RenderedFile, QuarterTurnsFlipsAndNeverSetCrop) {
    TempDir dir;
    const fs::path src = dir / "src.jpg";
    writeBytes(src, jpegFile(pattern(64, 48), 0, std::nullopt));
    const auto source = PhotoDecoder::load(src);
    ASSERT_TRUE(source);
    const Rgba8Image& s = *source->image;

    // A pasted edit: crop never set, exposure only -> the whole frame.
    PendingEdit pasted;
    pasted.levels.contrast = 0.0; // untouched light
    pasted.effects.grainAmount = 0; // nothing set
    pasted.crop.flipH = true;
    ASSERT_EQ(pasted.crop.sourceWidth, 0);
    ASSERT_TRUE(W::renderToOutput(src, dir / "pasted.jpg", pasted));
    const auto p = PhotoDecoder::load(dir / "pasted.jpg");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->image->width(), 64);
    EXPECT_EQ(p->image->height(), 48);
    EXPECT_LE(std::abs(int(p->image->pixel(0, 10)[0]) - int(s.pixel(63, 10)[0])), 3);

    // rotation90 = -1 turns like 3: one quarter turn counter-clockwise; the
    // turned frame is 48 x 64.
    PendingEdit turned;
    turned.crop = CropState::forPhoto(64, 48);
    turned.crop.rotation90 = -1;
    turned.crop.cropPixels = {{0, 0}, {48, 64}};
    ASSERT_TRUE(W::renderToOutput(src, dir / "turned.jpg", turned));
    const auto t = PhotoDecoder::load(dir / "turned.jpg");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->image->width(), 48);
    ASSERT_EQ(t->image->height(), 64);
    // Counter-clockwise: the source's top-right corner comes to the top-left.
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(std::abs(int(t->image->pixel(2, 2)[c]) - int(s.pixel(61, 2)[c])), 6);
        EXPECT_LE(std::abs(int(t->image->pixel(45, 61)[c]) - int(s.pixel(2, 45)[c])), 6);
    }
    EXPECT_EQ(t->properties.orientation, 1);
}

TEST(RenderedFile, CarriesEveryExifTagTheMakerNoteAndTheProfile) {
    const fs::path fuji = samplesDir() / "fujifilm" / "X-T50-FS-REALA_ACE.JPG";
    ZARID_REQUIRE_SAMPLE(fuji);
    TempDir dir;
    PendingEdit edit = cropEdit(0, 0, {});
    edit.crop = {}; // never set: whole frame
    edit.levels.exposure = 0.3;
    const fs::path out = dir / "out.jpg";
    ASSERT_TRUE(W::renderToOutput(fuji, out, edit));
    const Bytes source = readBytes(fuji), written = readBytes(out);
    const auto info = LosslessJPEGCrop::readInfo(written);
    const auto srcInfo = LosslessJPEGCrop::readInfo(source);
    ASSERT_TRUE(info && srcInfo);
    EXPECT_EQ(info->subsampling, srcInfo->subsampling);
    // Every tag: the output's Exif payload is the source's, patched.
    const auto se = JpegSegments::findExifSegment(source);
    const auto oe = JpegSegments::findExifSegment(written);
    ASSERT_TRUE(se && oe);
    Bytes expected(source.begin() + se->payloadOffset, source.begin() + se->segmentOffset + se->segmentLength);
    ASSERT_TRUE(JpegSegments::patchExifPayload(expected, info->width, info->height, std::uint16_t(1)));
    EXPECT_EQ(Bytes(written.begin() + oe->payloadOffset, written.begin() + oe->segmentOffset + oe->segmentLength),
              expected);
    EXPECT_EQ(PhotoDecoder::exifOrientation(written), 1);
    const auto a = FujifilmMakerNoteParser::parseBytes(source);
    const auto b = FujifilmMakerNoteParser::parseBytes(written);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(PhotoDecoder::iccProfile(written), PhotoDecoder::iccProfile(source));
}

TEST(RenderedFile, MultiSegmentProfileAndOrientationSix) {
    const fs::path reagan = samplesDir() / "other" / "exiv2-ReaganLargeJpg_ICC25seg.jpg";
    ZARID_REQUIRE_SAMPLE(reagan);
    TempDir dir;
    PendingEdit edit;
    edit.effects.vignetteAmount = 30;
    ASSERT_TRUE(W::renderToOutput(reagan, dir / "r.jpg", edit));
    const Bytes written = readBytes(dir / "r.jpg");
    EXPECT_FALSE(PhotoDecoder::iccProfile(written).empty());
    EXPECT_EQ(PhotoDecoder::iccProfile(written), PhotoDecoder::iccProfile(readBytes(reagan)));

    // Orientation 6: the render is upright, orientation 1, sides swapped.
    const fs::path six = dir / "six.jpg";
    writeBytes(six, jpegFile(pattern(64, 48), 2, 6));
    PendingEdit light;
    light.levels.exposure = 0.2;
    ASSERT_TRUE(W::renderToOutput(six, dir / "six-out.jpg", light));
    const auto r = PhotoDecoder::load(dir / "six-out.jpg");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->image->width(), 48);
    EXPECT_EQ(r->image->height(), 64);
    EXPECT_EQ(r->properties.orientation, 1);
}

TEST(RenderedFile, RefusesToDropMetadataAndKeepsTheOriginal) {
    TempDir dir;
    // An Exif segment whose TIFF block is damaged: it cannot be patched.
    Bytes jpeg = *W::encodeJPEG(pattern(32, 32), 2);
    Bytes bad = {'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 1, 2, 3, 4, 5, 6};
    jpeg = *JpegSegments::replaceExifSegment(jpeg, bad);
    const fs::path src = dir / "bad.jpg";
    writeBytes(src, jpeg);
    PendingEdit edit;
    edit.levels.exposure = 1;
    EXPECT_FALSE(W::renderToOutput(src, src, edit)); // overwrite mode
    EXPECT_EQ(readBytes(src), jpeg);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // No metadata at all: written, without Exif or ICC segments.
    const fs::path plain = dir / "plain.jpg";
    writeBytes(plain, *W::encodeJPEG(pattern(32, 32), 2));
    ASSERT_TRUE(W::renderToOutput(plain, dir / "plain-out.jpg", edit));
    const Bytes out = readBytes(dir / "plain-out.jpg");
    EXPECT_FALSE(JpegSegments::findExifSegment(out));
    EXPECT_TRUE(JpegSegments::iccProfileSegmentRanges(out).empty());

    // Not a JPEG: false, nothing written.
    writeFile(dir / "text.jpg", "hello");
    EXPECT_FALSE(W::renderToOutput(dir / "text.jpg", dir / "text-out.jpg", edit));
    EXPECT_FALSE(fs::exists(dir / "text-out.jpg"));
}

TEST(RenderedFile, HealInAWideGamutSpaceStaysInThatSpace) {
    W::RgbImage img{64, 64, Bytes(64 * 64 * 3)};
    for (std::size_t i = 0; i < img.pixels.size(); i += 3) {
        img.pixels[i] = 100;
        img.pixels[i + 1] = 120;
        img.pixels[i + 2] = 100;
    }
    Bytes icc;
    const Bytes jpeg = withWideGamutProfile(*W::encodeJPEG(img, 0), icc);
    TempDir dir;
    writeBytes(dir / "wide.jpg", jpeg);
    const auto decoded = PhotoDecoder::load(dir / "wide.jpg");
    ASSERT_TRUE(decoded->colorSpace);
    // The same colour in sRGB codes differs plainly from its codes here.
    const std::uint8_t* in = decoded->image->pixel(32, 32);
    float lin[4];
    decoded->colorSpace->toLinear(in, lin, 1);
    const int srgbGreen = int(std::lround(std::pow(std::clamp(lin[1], 0.0f, 1.0f), 1 / 2.4) * 255));
    ASSERT_GT(std::abs(srgbGreen - int(in[1])), 10);

    // A heal whose source is its own centre changes nothing visible.
    PendingEdit edit;
    edit.heal.spots.push_back(HealSpot{{32, 32}, 10, {32, 32}, 1, Uuid::random()});
    ASSERT_TRUE(W::renderToOutput(dir / "wide.jpg", dir / "out.jpg", edit));
    const auto out = PhotoDecoder::load(dir / "out.jpg");
    ASSERT_TRUE(out);
    EXPECT_EQ(PhotoDecoder::iccProfile(readBytes(dir / "out.jpg")), icc);
    const std::uint8_t* px = out->image->pixel(32, 32);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], in[c], 3) << c;
}

TEST(RenderedFile, OverwriteIsAtomicWhenTheWriterIsKilled) {
    TempDir dir;
    const fs::path src = dir / "big.jpg";
    const Bytes original = jpegFile(pattern(3000, 2000), 2, 1);
    writeBytes(src, original);
    ::chmod(src.c_str(), 0640);
    PendingEdit edit;
    edit.levels.exposure = 0.4;
    edit.effects.sharpnessAmount = 40;
    for (int delayMs : {5, 40, 120, 300}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            W::renderToOutput(src, src, edit);
            ::_exit(0);
        }
        ::usleep(useconds_t(delayMs) * 1000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const Bytes now = readBytes(src);
        // Either untouched or fully replaced, never a part.
        if (now != original) {
            EXPECT_TRUE(PhotoDecoder::load(src)) << delayMs;
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"big.jpg"}) << delayMs;
    }
    // Run to the end: replaced, mode kept.
    writeBytes(src, original);
    ::chmod(src.c_str(), 0640);
    ASSERT_TRUE(W::renderToOutput(src, src, edit));
    EXPECT_NE(readBytes(src), original);
    struct stat st {};
    ::stat(src.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(RenderedFile, StripEncodingReadsEveryPixelLayoutToTheSameFile) {
    // The same colours as packed RGB, as RGBX and BGRX with padded rows, and
    // through a source that fills the encoder's scratch row, give one file.
    using StripJpegEncoder::PixelFormat;
    using StripJpegEncoder::RowSource;
    const W::RgbImage img = pattern(301, 517);
    const std::ptrdiff_t stride = 301 * 4 + 12;
    Bytes rgbx(std::size_t(stride) * 517, 0x11), bgrx(rgbx);
    for (int y = 0; y < 517; ++y)
        for (int x = 0; x < 301; ++x) {
            const std::uint8_t* p = img.pixels.data() + (std::size_t(y) * 301 + x) * 3;
            std::uint8_t* a = rgbx.data() + y * stride + x * 4;
            std::uint8_t* b = bgrx.data() + y * stride + x * 4;
            a[0] = p[0], a[1] = p[1], a[2] = p[2], a[3] = std::uint8_t(x); // the fourth byte is ignored
            b[0] = p[2], b[1] = p[1], b[2] = p[0], b[3] = std::uint8_t(y);
        }
    RowSource copied = RowSource::pixels(img.pixels.data(), 301, 517, 301 * 3, PixelFormat::rgb);
    copied.row = [&](int y, std::uint8_t* scratch) {
        std::memcpy(scratch, img.pixels.data() + std::size_t(y) * 301 * 3, 301 * 3);
        return static_cast<const std::uint8_t*>(scratch);
    };
    for (int sub : {0, 1, 2, 3}) {
        SCOPED_TRACE(sub);
        const auto reference = StripJpegEncoder::encode(img.pixels.data(), 301, 517, 95, sub, 3);
        ASSERT_TRUE(reference);
        for (const RowSource& source : {RowSource::pixels(rgbx.data(), 301, 517, stride, PixelFormat::rgbx),
                                        RowSource::pixels(bgrx.data(), 301, 517, stride, PixelFormat::bgrx), copied}) {
            const auto pieces = StripJpegEncoder::encodePieces(source, 95, sub, 3);
            ASSERT_TRUE(pieces);
            EXPECT_EQ(pieces->strips.size(), 3u);
            EXPECT_EQ(pieces->size(), reference->size());
            EXPECT_TRUE(pieces->join() == *reference);
        }
        // Made in order on the calling thread, a band at a time, from a
        // source that can only give its rows in order.
        StripJpegEncoder::StripSource inOrder;
        inOrder.width = 301;
        inOrder.height = 517;
        inOrder.format = PixelFormat::rgbx;
        int next = 0;
        inOrder.make = [&](int y0, int rows, const StripJpegEncoder::StripSource::Encode& encode) {
            EXPECT_EQ(y0, next);
            next = y0 + rows;
            return encode(rgbx.data() + y0 * stride, stride);
        };
        const auto pieces = StripJpegEncoder::encodeInOrder(inOrder, 95, sub);
        ASSERT_TRUE(pieces);
        EXPECT_EQ(next, 517);
        EXPECT_TRUE(pieces->join() == *reference);
        // A band that cannot be made fails the whole.
        inOrder.make = [&](int y0, int, const StripJpegEncoder::StripSource::Encode&) { return y0 == 0; };
        EXPECT_FALSE(StripJpegEncoder::encodeInOrder(inOrder, 95, sub));
    }
}

TEST(RenderedFile, StripEncodingGivesTheSinglePassPicture) {
    // 1000 x 2000 is past the size where strips are used; compare with one
    // TurboJPEG pass at the same settings, for every subsampling.
    const W::RgbImage img = pattern(1000, 2013);
    for (int sub : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(sub);
        const auto strips = StripJpegEncoder::encode(img.pixels.data(), img.width, img.height, 98, sub, 5);
        ASSERT_TRUE(strips);
        const auto single = StripJpegEncoder::encode(img.pixels.data(), img.width, img.height, 98, sub, 1);
        ASSERT_TRUE(single);
        const auto a = PhotoDecoder::decode(*strips, "strips");
        const auto b = PhotoDecoder::decode(*single, "single");
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->image->width(), 1000);
        ASSERT_EQ(a->image->height(), 2013);
        EXPECT_TRUE(*a->image == *b->image);
        const auto info = LosslessJPEGCrop::readInfo(*strips);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->subsampling, sub);
    }
    // The writer's encoder agrees with a plain TurboJPEG encode, pixel for pixel.
    const auto viaWriter = W::encodeJPEG(img, 2);
    ASSERT_TRUE(viaWriter);
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(tj, img.pixels.data(), img.width, img.width * 3, img.height, TJPF_RGB, &buf, &size,
                          TJSAMP_420, 98, TJFLAG_ACCURATEDCT), 0);
    const Bytes plain(buf, buf + size);
    tjFree(buf);
    tjDestroy(tj);
    const auto a = PhotoDecoder::decode(*viaWriter, "writer");
    const auto b = PhotoDecoder::decode(plain, "plain");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(*a->image == *b->image);
    EXPECT_NE(*viaWriter, plain); // it did go through the strips
}

TEST(RenderedFile, ACropRendersOnlyWhatItShowsWithTheWholeRendersPixels) {
    // The light values, sharpening, scaled grain and the vignette under a
    // straightened crop: the render of only the pixels the crop reads gives
    // the file's picture of a whole render followed by the crop, whether the
    // render goes into the photo itself or into a picture of its own.
    auto photo = std::make_shared<Rgba8Image>(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* p = photo->pixel(x, y);
            p[0] = std::uint8_t(x * 255 / 319);
            p[1] = std::uint8_t(y * 255 / 239);
            p[2] = std::uint8_t(((x / 7) + (y / 5)) % 2 ? 210 : 30);
            p[3] = 255;
        }
    PendingEdit edit;
    edit.crop = CropState::forPhoto(320, 240);
    edit.crop.aspect = AspectRatio::makeFree();
    edit.crop.cropPixels = {{61, 37}, {150, 110}};
    edit.crop.angle = 0.07;
    edit.levels.exposure = 0.3;
    edit.levels.contrast = 20;
    edit.levels.vibrance = 15;
    edit.effects.sharpnessAmount = 60;
    edit.effects.grainAmount = 30;
    edit.effects.grainSize = 40;
    edit.effects.vignetteAmount = 40;
    const auto shared = W::renderFinal(W::renderParams(photo, nullptr, edit));
    ASSERT_TRUE(shared);
    auto own = W::renderParams(std::make_shared<Rgba8Image>(*photo), nullptr, edit);
    own.mayHealInPlace = true;
    const auto inPlace = W::renderFinal(own);
    ASSERT_TRUE(inPlace);
    // The reference: the whole photo rendered, then only cut and turned.
    const auto whole = RenderContext().render(
        ImageEffectsEngine::apply(ImageLevelsEngine::apply(RenderImage::fromRgba8(photo), edit.levels), edit.effects));
    ASSERT_TRUE(whole);
    PendingEdit geometryOnly = edit;
    geometryOnly.levels = LevelsState{};
    geometryOnly.effects = EffectsState{};
    const auto reference =
        W::renderFinal(W::renderParams(std::make_shared<Rgba8Image>(std::move(*whole)), nullptr, geometryOnly));
    ASSERT_TRUE(reference);
    EXPECT_EQ(shared->width, 150);
    EXPECT_TRUE(shared->pixels == reference->pixels);
    EXPECT_TRUE(inPlace->pixels == reference->pixels);
}

TEST(RenderedFile, StraightenTurnsClockwiseAboutTheCentreAndHealsApply) {
    TempDir dir;
    // Green grows downwards; a dark blot sits left of the centre.
    W::RgbImage img = pattern(200, 160);
    for (int y = 70; y < 80; ++y)
        for (int x = 40; x < 50; ++x) std::memset(img.pixels.data() + (std::size_t(y) * 200 + x) * 3, 0, 3);
    const fs::path src = dir / "src.jpg";
    writeBytes(src, jpegFile(img, 0, std::nullopt));

    PendingEdit edit;
    edit.crop = CropState::forPhoto(200, 160);
    edit.crop.setAngle(0.1); // clockwise on screen
    edit.heal.spots.push_back(HealSpot{{45, 75}, 9, {45, 110}, 1, Uuid::random()});
    ASSERT_TRUE(W::renderToOutput(src, dir / "out.jpg", edit));
    const auto out = PhotoDecoder::load(dir / "out.jpg");
    ASSERT_TRUE(out);
    const Rect& c = edit.crop.cropPixels;
    EXPECT_EQ(out->image->width(), int(std::round(c.size.width)));
    EXPECT_EQ(out->image->height(), int(std::round(c.size.height)));
    const int cx = out->image->width() / 2, cy = out->image->height() / 2;
    // The centre stays; a point right of it shows what lay above-right.
    EXPECT_NEAR(out->image->pixel(cx, cy)[1], 127, 8);
    EXPECT_LT(out->image->pixel(cx + 50, cy)[1] + 4, out->image->pixel(cx, cy)[1]);
    EXPECT_GT(out->image->pixel(cx - 50, cy)[1], out->image->pixel(cx, cy)[1] + 4);

    // Without the heal the blot shows in the written file; with it, it is gone.
    PendingEdit unhealed = edit;
    unhealed.heal.spots.clear();
    ASSERT_TRUE(W::renderToOutput(src, dir / "unhealed.jpg", unhealed));
    const auto u = PhotoDecoder::load(dir / "unhealed.jpg");
    ASSERT_TRUE(u);
    // Black pixels (all channels low) are the blot's: the pattern has none.
    const auto blackPixels = [](const Rgba8Image& im) {
        int n = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                const std::uint8_t* p = im.pixel(x, y);
                n += std::max({p[0], p[1], p[2]}) < 25;
            }
        return n;
    };
    EXPECT_GT(blackPixels(*u->image), 40);
    EXPECT_EQ(blackPixels(*out->image), 0);
}

TEST(RenderedFile, LargeFullWriteIsTheWholeRenderEncodedWithItsMetadata) {
    // Past two megapixels the writer encodes rows straight from the render
    // and puts the metadata into the headers; the file is the one the
    // separate steps give (render, encode, carry).
    TempDir dir;
    const W::RgbImage img = pattern(1810, 1210);
    const fs::path src = dir / "big.jpg";
    writeBytes(src, jpegFile(img, 1, 1));
    PendingEdit edit;
    edit.crop = CropState::forPhoto(1810, 1210);
    edit.crop.setAngle(-0.03);
    edit.crop.clampCropRect(true);
    edit.levels.exposure = 0.3;
    ASSERT_TRUE(W::renderToOutput(src, dir / "out.jpg", edit));

    const Bytes source = readBytes(src);
    const auto photo = PhotoDecoder::decode(source, "big.jpg");
    ASSERT_TRUE(photo);
    const auto rendered = W::renderFinal(W::renderParams(photo->image, photo->colorSpace, edit));
    ASSERT_TRUE(rendered);
    ASSERT_GE(std::int64_t(rendered->width) * rendered->height, 2'000'000);
    const auto jpeg = W::encodeJPEG(*rendered, 1);
    ASSERT_TRUE(jpeg);
    const auto expected = W::carryMetadata(*jpeg, source, rendered->width, rendered->height);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(readBytes(dir / "out.jpg") == *expected);
}

namespace {

// `img` as a JPEG without restart markers (TurboJPEG, as cameras write).
Bytes withoutRestartMarkers(const W::RgbImage& img, int subsampling) {
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, img.pixels.data(), img.width, img.width * 3, img.height, TJPF_RGB, &buf, &size,
                               subsampling, 95, TJFLAG_ACCURATEDCT);
    Bytes out = rc == 0 ? Bytes(buf, buf + size) : Bytes();
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

// The writer's notes of how it wrote each file, while it lives.
struct WritePaths {
    std::vector<std::string> notes;
    WritePaths() {
        log::setSink([this](log::Level, std::string_view, std::string_view message) {
            if (message.rfind("save: written ", 0) == 0) notes.emplace_back(message);
        });
    }
    ~WritePaths() { log::setSink(nullptr); }
    std::string last() const { return notes.empty() ? std::string() : notes.back(); }
};

// The file the separate steps over the whole picture give for `edit` of `source`.
Bytes wholePictureFile(const Bytes& source, const PendingEdit& edit) {
    const auto photo = PhotoDecoder::decode(source, "in.jpg");
    if (!photo) return {};
    const auto rendered = W::renderFinal(W::renderParams(photo->image, photo->colorSpace, edit));
    if (!rendered || std::int64_t(rendered->width) * rendered->height < 2'000'000) return {};
    const auto jpeg = W::encodeJPEG(*rendered, photo->properties.subsampling);
    if (!jpeg) return {};
    return W::carryMetadata(*jpeg, source, rendered->width, rendered->height).value_or(Bytes());
}

} // namespace

TEST(RenderedFile, PerPixelEditsWrittenInStripsAreTheWholeRenderEncoded) {
    // Edits of per-pixel steps alone with a crop that only cuts are decoded,
    // rendered and encoded a strip at a time (with restart markers) or a band
    // at a time in order (without); the file is the one the separate steps
    // over the whole picture give.
    struct Case {
        const char* name;
        int subsampling;
        bool wideGamut;
        std::function<void(PendingEdit&)> edit;
    };
    const Case cases[] = {
        {"light values, whole frame", 2, false, [](PendingEdit& e) { e.levels.exposure = 1; }},
        {"light values and per-pixel effects, cropped", 1, false,
         [](PendingEdit& e) {
             e.crop.cropPixels = {{37, 51}, {1800, 1200}};
             e.levels.exposure = -0.4;
             e.levels.contrast = 25;
             e.levels.saturation = -20;
             e.effects.fadeAmount = 30;
             e.effects.grainAmount = 40;
             e.effects.grainSize = 60;
             e.effects.vignetteAmount = 50;
         }},
        {"a wide-gamut photo, 4:4:4", 0, true, [](PendingEdit& e) { e.levels.temperature = 20; }},
    };
    const W::RgbImage img = pattern(1900, 1300);
    for (const Case& c : cases) {
        for (const bool restartMarkers : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (restartMarkers ? ", restart markers" : ", no restart markers"));
            TempDir dir;
            Bytes icc;
            Bytes source = restartMarkers ? jpegFile(img, c.subsampling, 1)
                                          : *JpegSegments::replaceExifSegment(withoutRestartMarkers(img, c.subsampling),
                                                                              exifPayload(1, 1900, 1300));
            if (c.wideGamut) source = withWideGamutProfile(source, icc);
            writeBytes(dir / "in.jpg", source);
            PendingEdit edit;
            edit.crop = CropState::forPhoto(1900, 1300);
            c.edit(edit);
            ASSERT_TRUE(W::writesInBands(edit));
            WritePaths paths;
            ASSERT_TRUE(W::renderToOutput(dir / "in.jpg", dir / "out.jpg", edit));
            EXPECT_EQ(paths.last(), "save: written in order");
            EXPECT_EQ(bool(PhotoDecoder::decode(source, "in.jpg")->colorSpace), c.wideGamut);
            const Bytes expected = wholePictureFile(source, edit);
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(readBytes(dir / "out.jpg") == expected);
        }
    }
}

TEST(RenderedFile, GlowEditsWrittenAsThePictureStreamsAreTheWholeRenderEncoded) {
    // A glow made from a reduced copy between per-pixel steps, with a crop
    // that only cuts: the picture is decoded from the top and rendered and
    // encoded a band at a time as the glow gets what each band needs, with
    // and without restart markers, in sRGB and in a wide-gamut space; the
    // file is the one the separate steps over the whole picture give.
    const W::RgbImage img = pattern(1900, 1300);
    PendingEdit edit;
    edit.crop = CropState::forPhoto(1900, 1300);
    edit.crop.cropPixels = {{37, 51}, {1800, 1200}};
    edit.levels.exposure = 0.4;
    edit.levels.contrast = 20;
    edit.levels.highlights = -30;
    edit.effects.halationAmount = 100;
    edit.effects.grainAmount = 30;
    edit.effects.vignetteAmount = 30;
    PendingEdit whole = edit;
    whole.crop = CropState::forPhoto(1900, 1300);
    ASSERT_TRUE(W::writesInBands(edit));
    for (const bool restartMarkers : {true, false})
        for (const bool wideGamut : {false, true})
            for (const PendingEdit* e : {&edit, &whole}) {
                SCOPED_TRACE(std::string(restartMarkers ? "restart markers" : "no restart markers") +
                             (wideGamut ? ", wide gamut" : "") + (e == &whole ? ", whole frame" : ", cropped"));
                TempDir dir;
                Bytes icc;
                Bytes source = restartMarkers ? jpegFile(img, 2, 1)
                                              : *JpegSegments::replaceExifSegment(withoutRestartMarkers(img, 2),
                                                                                  exifPayload(1, 1900, 1300));
                if (wideGamut) source = withWideGamutProfile(source, icc);
                writeBytes(dir / "in.jpg", source);
                WritePaths paths;
                ASSERT_TRUE(W::renderToOutput(dir / "in.jpg", dir / "out.jpg", *e));
                EXPECT_EQ(paths.last(), "save: written in order");
                const Bytes expected = wholePictureFile(source, *e);
                ASSERT_FALSE(expected.empty());
                EXPECT_TRUE(readBytes(dir / "out.jpg") == expected);
            }
}

TEST(RenderedFile, CameraPhotosWrittenABandAtATimeAreTheWholeRenderEncoded) {
    // Real camera files, with their metadata, without restart markers (a
    // Canon G11) and with one per MCU row (a Ricoh GR III): +1 EV over the
    // whole frame, a cropped edit of every kind of per-pixel step and the
    // same with a glow give the file of the whole picture's path; a glow is
    // rendered as the picture streams by, and a turn takes that path.
    PendingEdit light;
    light.levels.exposure = 1;
    PendingEdit cropped;
    cropped.levels.contrast = 20;
    cropped.levels.highlights = -30;
    cropped.levels.shadows = 25;
    cropped.levels.saturation = 10;
    cropped.effects.fadeAmount = 20;
    cropped.effects.grainAmount = 30;
    cropped.effects.vignetteAmount = 30;
    PendingEdit glow = light;
    glow.effects.halationAmount = 30;
    PendingEdit croppedGlow = cropped;
    croppedGlow.effects.halationAmount = 30;
    PendingEdit turned = light;
    turned.crop.rotation90 = 1;
    struct Photo {
        const char* file;
        const char* path; // the way the writer takes for band-wise edits
    };
    const Photo photos[] = {{"other/mei_Canon_PowerShot_G11.jpg", "save: written in order"},
                            {"ricoh-pentax/GRIII_R0002265_nomakernote.JPG", "save: written in order"}};
    for (const Photo& p : photos) {
        ZARID_REQUIRE_SAMPLE(samplesDir() / p.file);
        const Bytes source = readBytes(samplesDir() / p.file);
        const auto header = JpegStripDecoder::readHeader(source);
        ASSERT_TRUE(header.supported) << p.file;
        cropped.crop = CropState::forPhoto(header.width, header.height);
        cropped.crop.cropPixels = {{101, 37}, {header.width * 0.64, header.height * 0.72}};
        croppedGlow.crop = cropped.crop;
        for (const auto& [name, edit] :
             {std::pair{"+1 EV", light}, std::pair{"cropped", cropped}, std::pair{"halation", glow},
              std::pair{"cropped, halation", croppedGlow}, std::pair{"turned", turned}}) {
            // The whole picture's path once is enough.
            if (&p != &photos[0] && !W::writesInBands(edit)) continue;
            SCOPED_TRACE(std::string(p.file) + ", " + name);
            TempDir dir;
            writeBytes(dir / "in.jpg", source);
            WritePaths paths;
            ASSERT_TRUE(W::renderToOutput(dir / "in.jpg", dir / "out.jpg", edit));
            const bool streamed = edit.effects.halationAmount > 0;
            EXPECT_EQ(paths.last(), !W::writesInBands(edit) ? "save: written whole"
                                    : streamed              ? "save: written in order"
                                                            : p.path);
            const Bytes expected = wholePictureFile(source, edit);
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(readBytes(dir / "out.jpg") == expected);
        }
    }
}

// ---- Metadata carried on both paths ----

namespace {

using MetaList = std::vector<std::pair<std::string, std::string>>;

// What exiv2 reads from a file: IPTC datasets in order, XMP properties by
// key, and the raw XMP packet.
struct ReadBack {
    MetaList iptc;
    std::map<std::string, std::string> xmp;
    std::string xmpPacket;
};
ReadBack readBack(const fs::path& file) {
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    ReadBack r;
    for (const auto& d : image->iptcData()) r.iptc.emplace_back(d.key(), d.toString());
    for (const auto& d : image->xmpData()) r.xmp[d.key()] = d.toString();
    r.xmpPacket = image->xmpPacket();
    return r;
}

Bytes segmentBytes(const Bytes& jpeg, const std::vector<SegmentRange>& ranges) {
    Bytes all;
    for (const auto& r : ranges)
        all.insert(all.end(), jpeg.begin() + std::ptrdiff_t(r.segmentOffset),
                   jpeg.begin() + std::ptrdiff_t(r.segmentOffset + r.segmentLength));
    return all;
}

Bytes exifPayloadOf(const Bytes& jpeg) {
    const auto e = JpegSegments::findExifSegment(jpeg);
    if (!e) return {};
    return Bytes(jpeg.begin() + std::ptrdiff_t(e->payloadOffset),
                 jpeg.begin() + std::ptrdiff_t(e->segmentOffset + e->segmentLength));
}

// A copy of a sample with its EXIF and XMP orientation set by exiv2.
fs::path withOrientation(const fs::path& sample, const fs::path& copy, int orientation) {
    fs::copy_file(sample, copy, fs::copy_options::overwrite_existing);
    auto image = Exiv2::ImageFactory::open(copy.string());
    image->readMetadata();
    image->exifData()["Exif.Image.Orientation"] = std::uint16_t(orientation);
    image->xmpData()["Xmp.tiff.Orientation"] = std::to_string(orientation);
    image->writeMetadata();
    return copy;
}

// The kinds of a JPEG's segments up to the picture's own, runs of one kind
// counted once.
std::vector<std::string> segmentKinds(const Bytes& jpeg) {
    std::vector<std::string> kinds;
    for (std::size_t m = 2; m + 8 <= jpeg.size() && jpeg[m] == 0xFF;
         m += 2 + ((std::size_t(jpeg[m + 2]) << 8) | jpeg[m + 3])) {
        const std::string head(jpeg.begin() + std::ptrdiff_t(m + 4), jpeg.begin() + std::ptrdiff_t(m + 8));
        std::string kind = "picture";
        switch (jpeg[m + 1]) {
        case 0xE0: kind = "APP0"; break;
        case 0xE1: kind = head == std::string("Exif", 4) ? "Exif" : head == "http" ? "XMP" : "APP1"; break;
        case 0xE2: kind = head == "ICC_" ? "ICC" : "APP2"; break;
        case 0xED: kind = "APP13"; break;
        }
        if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
        if (kind == "picture") break;
    }
    return kinds;
}

const char* const kRewrittenXmp[] = {"Xmp.tiff.Orientation", "Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength",
                                     "Xmp.exif.PixelXDimension", "Xmp.exif.PixelYDimension"};

} // namespace

TEST(WrittenMetadata, RealPhotosKeepIptcXmpExifProfileAndDensityOnBothPaths) {
    const fs::path fuji = samplesDir() / "fujifilm" / "X-T50-DR-400.JPG";
    const fs::path reagan = samplesDir() / "other" / "exiv2-ReaganLargeJpg_ICC25seg.jpg";
    ZARID_REQUIRE_SAMPLE(fuji);
    ZARID_REQUIRE_SAMPLE(reagan);
    TempDir dir;
    const std::vector<fs::path> sources = {fuji, reagan, withOrientation(fuji, dir / "six.jpg", 6),
                                           withOrientation(fuji, dir / "eight.jpg", 8)};
    for (const fs::path& src : sources) {
        const Bytes source = readBytes(src);
        const auto srcInfo = LosslessJPEGCrop::readInfo(source);
        ASSERT_TRUE(srcInfo);
        const int orientation = PhotoDecoder::exifOrientation(source).value_or(1);
        const double W0 = orientation >= 5 ? srcInfo->height : srcInfo->width;
        const double H0 = orientation >= 5 ? srcInfo->width : srcInfo->height;
        const ReadBack before = readBack(src);
        const auto metadataBefore = ImageMetadata::read(src);
        ASSERT_TRUE(metadataBefore);

        for (const bool lossless : {false, true}) {
            SCOPED_TRACE(src.filename().string() + (lossless ? " lossless" : " full render"));
            const Rect crop{{5, 3}, {std::floor(W0 * 0.6), std::floor(H0 * 0.7)}};
            PendingEdit edit = cropEdit(W0, H0, crop);
            if (!lossless) {
                edit.levels.exposure = 0.3;
                edit.levels.saturation = 20;
            }
            const fs::path out = dir / (src.stem().string() + (lossless ? "-cut.jpg" : "-full.jpg"));
            ASSERT_TRUE(W::renderToOutput(src, out, edit));
            const Bytes written = readBytes(out);
            const auto info = LosslessJPEGCrop::readInfo(written);
            ASSERT_TRUE(info);
            // The path taken: the cut starts on the block grid, so it is wider.
            EXPECT_EQ(info->width > int(orientation >= 5 ? crop.size.height : crop.size.width), lossless);

            // EXIF as ever: the source's payload, patched; the maker note.
            Bytes expectedExif = exifPayloadOf(source);
            ASSERT_TRUE(JpegSegments::patchExifPayload(expectedExif, info->width, info->height,
                                                       lossless ? std::nullopt : std::optional<std::uint16_t>(1)));
            EXPECT_EQ(exifPayloadOf(written), expectedExif);
            if (const auto notes = FujifilmMakerNoteParser::parseBytes(source)) {
                const auto carried = FujifilmMakerNoteParser::parseBytes(written);
                ASSERT_TRUE(carried);
                EXPECT_TRUE(*carried == *notes);
            }
            // The profile byte for byte, the density, every IPTC dataset.
            EXPECT_EQ(segmentBytes(written, JpegSegments::iccProfileSegmentRanges(written)),
                      segmentBytes(source, JpegSegments::iccProfileSegmentRanges(source)));
            EXPECT_EQ(JpegSegments::jfifDensity(written), JpegSegments::jfifDensity(source));
            const ReadBack after = readBack(out);
            EXPECT_EQ(after.iptc, before.iptc);

            // Every XMP property, the changed facts with their new values.
            if (before.xmp.empty()) {
                EXPECT_EQ(after.xmpPacket, before.xmpPacket); // not parsable: carried as it was
            } else {
                auto was = before.xmp, is = after.xmp;
                const std::map<std::string, std::string> facts = {
                    {"Xmp.tiff.Orientation", lossless ? was["Xmp.tiff.Orientation"] : "1"},
                    {"Xmp.tiff.ImageWidth", std::to_string(info->width)},
                    {"Xmp.tiff.ImageLength", std::to_string(info->height)},
                    {"Xmp.exif.PixelXDimension", std::to_string(info->width)},
                    {"Xmp.exif.PixelYDimension", std::to_string(info->height)}};
                for (const char* key : kRewrittenXmp) {
                    if (!was.count(key)) continue;
                    EXPECT_EQ(is[key], facts.at(key)) << key;
                    was.erase(key);
                    is.erase(key);
                }
                EXPECT_EQ(is, was);
            }
            // A full render's order: SOI, APP0, Exif, XMP, ICC, APP13, picture.
            if (!lossless) {
                std::vector<std::string> order = {"APP0", "Exif"};
                if (!JpegSegments::xmpSegmentRanges(source).empty()) order.push_back("XMP");
                if (!JpegSegments::iccProfileSegmentRanges(source).empty()) order.push_back("ICC");
                if (!JpegSegments::app13SegmentRanges(source).empty()) order.push_back("APP13");
                order.push_back("picture");
                EXPECT_EQ(segmentKinds(written), order);
            }
            // The Info panel still finds the author and the rights.
            const auto metadataAfter = ImageMetadata::read(out);
            ASSERT_TRUE(metadataAfter);
            EXPECT_EQ(metadataAfter->artist, metadataBefore->artist);
            EXPECT_EQ(metadataAfter->copyright, metadataBefore->copyright);
        }
    }
    // The samples hold what this test is about.
    const ReadBack f = readBack(fuji);
    EXPECT_GE(f.iptc.size(), 5u);
    EXPECT_TRUE(f.xmp.count("Xmp.tiff.ImageWidth") && f.xmp.count("Xmp.dc.creator"));
    EXPECT_EQ(JpegSegments::iccProfileSegmentRanges(readBytes(reagan)).size(), 25u);
    EXPECT_EQ(JpegSegments::jfifDensity(readBytes(reagan)), (JfifDensity{1, 300, 300}));
    EXPECT_TRUE(ImageMetadata::read(fuji)->artist);
    EXPECT_FALSE(JpegSegments::iccProfileSegmentRanges(readBytes(fuji)).empty());
}

TEST(WrittenMetadata, OddXmpAndApp13SegmentsAreCarriedAsFound) {
    const std::string xmpHead =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\""
        " xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " tiff:ImageWidth=\"64\" tiff:ImageLength=\"48\"";
    const std::string xmpTail = "/></rdf:RDF></x:xmpmeta>";
    const auto main = [](const std::string& packet) {
        Bytes p(JpegSegments::xmpSignature().begin(), JpegSegments::xmpSignature().end());
        p.insert(p.end(), packet.begin(), packet.end());
        return p;
    };
    const auto extended = [](std::string_view guid, std::uint32_t offset, std::string_view data) {
        Bytes p(JpegSegments::extendedXmpSignature().begin(), JpegSegments::extendedXmpSignature().end());
        p.insert(p.end(), guid.begin(), guid.end());
        for (std::uint32_t v : {std::uint32_t(200), offset})
            for (int s = 24; s >= 0; s -= 8) p.push_back(std::uint8_t(v >> s));
        p.insert(p.end(), data.begin(), data.end());
        return p;
    };
    const std::string guidA = "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1", guidB = "B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2";
    const std::string hasA = " xmpNote:HasExtendedXMP=\"" + guidA + "\"";
    std::string huge = xmpHead + " dc:format=\"";
    huge += std::string(JpegSegments::kMaxXmpPacket - huge.size() - 2 - xmpTail.size(), 'x') + "\"" + xmpTail;

    struct Case {
        const char* name;
        std::vector<std::pair<int, Bytes>> segments; // marker and payload, after the Exif segment
        bool mainRewritten;
    };
    const std::vector<Case> cases = {
        {"extended XMP of the main packet",
         {{0xE1, main(xmpHead + hasA + xmpTail)}, {0xE1, extended(guidA, 0, "<part one>")},
          {0xE1, extended(guidA, 10, "<part two>")}},
         true},
        {"extended XMP whose GUID is another",
         {{0xE1, main(xmpHead + hasA + xmpTail)}, {0xE1, extended(guidB, 0, "<part one>")},
          {0xE1, extended(guidB, 10, "<part two>")}},
         true},
        {"extended XMP without a main packet", {{0xE1, extended(guidA, 0, "<only part>")}}, false},
        {"a broken XMP packet", {{0xE1, main(xmpHead + " tiff:ImageWidth=\"64\"" + xmpTail)}}, false},
        {"an XMP packet that would outgrow its segment", {{0xE1, main(huge)}}, false},
        {"a foreign APP13 beside Photoshop's",
         {{0xED, Bytes{'A', 'd', 'o', 'b', 'e', '_', 'C', 'M', 0, 1, 2}},
          {0xED, [] {
               std::string s("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\x09\x1C\x02\x50\0\x05" "Maker", 35);
               return Bytes(s.begin(), s.end());
           }()}},
         false},
    };

    TempDir dir;
    for (const Case& c : cases) {
        Bytes source = jpegFile(pattern(64, 48), 2, 1);
        const auto exif = JpegSegments::findExifSegment(source);
        Bytes inserted;
        for (const auto& [marker, payload] : c.segments) {
            const std::size_t length = payload.size() + 2;
            inserted.insert(inserted.end(), {0xFF, std::uint8_t(marker), std::uint8_t(length >> 8), std::uint8_t(length)});
            inserted.insert(inserted.end(), payload.begin(), payload.end());
        }
        source.insert(source.begin() + std::ptrdiff_t(exif->segmentOffset + exif->segmentLength), inserted.begin(),
                      inserted.end());
        const fs::path src = dir / "odd.jpg";
        writeBytes(src, source);
        const auto sourceXmp = JpegSegments::xmpSegmentRanges(source);

        for (const bool lossless : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (lossless ? ", lossless" : ", full render"));
            PendingEdit edit = cropEdit(64, 48, {{0, 0}, {32, 32}});
            if (!lossless) edit.levels.exposure = 0.2;
            const fs::path out = dir / "odd-out.jpg";
            ASSERT_TRUE(W::renderToOutput(src, out, edit));
            const Bytes written = readBytes(out);
            EXPECT_EQ(segmentBytes(written, JpegSegments::app13SegmentRanges(written)),
                      segmentBytes(source, JpegSegments::app13SegmentRanges(source)));
            const auto writtenXmp = JpegSegments::xmpSegmentRanges(written);
            ASSERT_EQ(writtenXmp.size(), sourceXmp.size());
            for (std::size_t i = 0; i < sourceXmp.size(); ++i) {
                const Bytes was = segmentBytes(source, {sourceXmp[i]}), is = segmentBytes(written, {writtenXmp[i]});
                if (i == 0 && c.mainRewritten) {
                    EXPECT_NE(is, was);
                    const ReadBack r = readBack(out);
                    EXPECT_EQ(r.xmp.at("Xmp.tiff.ImageWidth"), "32");
                    EXPECT_EQ(r.xmp.at("Xmp.xmpNote.HasExtendedXMP"), guidA);
                } else {
                    EXPECT_EQ(is, was) << "XMP segment " << i;
                }
                // The extended parts follow the main packet directly.
                if (i > 0) {
                    EXPECT_EQ(writtenXmp[i].segmentOffset,
                              writtenXmp[i - 1].segmentOffset + writtenXmp[i - 1].segmentLength);
                }
            }
        }
    }
}
