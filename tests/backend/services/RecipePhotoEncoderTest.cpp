// The upload encoder on real and generated photos: size, quality, upright
// pixels, no metadata.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include "backend/services/RecipePhotoEncoder.hpp"
#include "library/ThumbnailDecoding.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;

namespace {

// The JPEG markers in order up to the start of scan.
std::vector<int> markers(const QByteArray& jpeg) {
    std::vector<int> out;
    int i = 2;
    while (i + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[i]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[i + 1]);
        out.push_back(marker);
        if (marker == 0xDA) break;
        i += 2 + (static_cast<unsigned char>(jpeg[i + 2]) << 8 | static_cast<unsigned char>(jpeg[i + 3]));
    }
    return out;
}

// The first entries of the first quantisation table, in zig-zag order.
std::vector<int> firstQuantisation(const QByteArray& jpeg) {
    const int at = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    std::vector<int> out;
    for (int k = 0; k < 3 && at >= 0; ++k) out.push_back(static_cast<unsigned char>(jpeg[at + 5 + k]));
    return out;
}
// What the baseline luminance table (16, 11, 12, ...) becomes at a quality.
std::vector<int> quantisationAt(int quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<int> out;
    for (int base : {16, 11, 12}) out.push_back(std::max(1, (base * scale + 50) / 100));
    return out;
}

QImage decoded(const QByteArray& jpeg) { return QImage::fromData(jpeg, "JPEG"); }

// A generated JPEG of this size: a horizontal ramp, white in the top left block.
std::string generatedJpeg(int width, int height) {
    ThumbnailImage image = ThumbnailImage::allocate(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + 4 * x;
            const bool corner = x < width / 10 && y < height / 10;
            p[0] = corner ? 255 : static_cast<std::uint8_t>(x * 200 / width);
            p[1] = corner ? 255 : 60;
            p[2] = corner ? 255 : 90;
            p[3] = 255;
        }
    return encodeThumbnailJpeg(image, 90);
}

} // namespace

TEST(RecipePhotoEncoder, SizeAndQualityFollowTheLongSide) {
    struct Case {
        int width, height;
        int outWidth, outHeight;
        int quality;
    };
    for (const Case c : {Case{6000, 4000, 2000, 1333, 85}, Case{4000, 6000, 1333, 2000, 85}, Case{1920, 1080, 1920, 1080, 92},
                         Case{2000, 1500, 2000, 1500, 92}, Case{2400, 100, 2000, 83, 85}, Case{2001, 1000, 2000, 1000, 85}}) {
        const QByteArray jpeg = RecipePhotoEncoder::encode(generatedJpeg(c.width, c.height));
        const QImage image = decoded(jpeg);
        // The short side in proportion, give or take the rounding of the
        // reduced DCT scale.
        EXPECT_NEAR(image.width(), c.outWidth, c.outWidth == 2000 ? 0 : 1) << c.width << "x" << c.height;
        EXPECT_NEAR(image.height(), c.outHeight, c.outHeight == 2000 ? 0 : 1) << c.width << "x" << c.height;
        EXPECT_EQ(firstQuantisation(jpeg), quantisationAt(c.quality)) << c.width << "x" << c.height;
        // The white corner stays in the top left.
        EXPECT_GT(qGreen(image.pixel(2, 2)), 240);
        EXPECT_LT(qGreen(image.pixel(image.width() - 3, image.height() - 3)), 80);
    }
}

TEST(RecipePhotoEncoder, RealPhotosComeUprightWithoutMetadata) {
    ZARID_REQUIRE_SAMPLE(test::samplesDir() / "other");
    for (const char* name : {"other/mei_Canon_PowerShot_A85.jpg", "other/mei_Canon_PowerShot_G11.jpg",
                             "fujifilm/X-T50-FS-REALA_ACE.JPG", "other/exiv2-ReaganLargeJpg_ICC25seg.jpg",
                             "other/mei_Multiple_ICC_segments_CMYK.jpg", "other/mei_Issue_116_Canon350D_progressive444.jpg"}) {
        const auto file = test::samplesDir() / name;
        const QByteArray jpeg = RecipePhotoEncoder::encodeFile(file);
        // Only the JFIF header, tables and frame: no APP1 (EXIF, XMP), no
        // APP2 (ICC), no maker-note segments.
        for (int marker : markers(jpeg)) {
            EXPECT_TRUE(marker == 0xE0 || marker == 0xDB || marker == 0xC4 || marker == 0xC0 || marker == 0xDA || marker == 0xDD)
                << name << " marker " << std::hex << marker;
        }
        // Upright: the reader's own oriented decode, at the same size, looks
        // the same.
        QImageReader reader(QString::fromStdString(file.string()));
        reader.setAutoTransform(true);
        const QImage reference = reader.read().convertToFormat(QImage::Format_RGB32);
        const QImage ours = decoded(jpeg).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ours.isNull()) << name;
        ASSERT_EQ(ours.width() > ours.height(), reference.width() > reference.height()) << name;
        const QImage scaled = reference.scaled(ours.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double diff = 0;
        int n = 0;
        for (int y = 0; y < ours.height(); y += 7)
            for (int x = 0; x < ours.width(); x += 7, ++n) diff += std::abs(qGray(ours.pixel(x, y)) - qGray(scaled.pixel(x, y)));
        EXPECT_LT(diff / n, 12.0) << name;
    }
}

TEST(RecipePhotoEncoder, UnreadableSources) {
    EXPECT_THROW(RecipePhotoEncoder::encode("not a photo"), RecipePhotoEncoder::Error);
    EXPECT_THROW(RecipePhotoEncoder::encodeFile("/nonexistent/photo.jpg"), RecipePhotoEncoder::Error);
    try {
        RecipePhotoEncoder::encode(std::string("\xFF\xD8\xFF\xE0", 4));
        FAIL();
    } catch (const RecipePhotoEncoder::Error& e) {
        EXPECT_EQ(e.kind, RecipePhotoEncoder::Error::Case::unreadableSource);
        EXPECT_STREQ(e.what(), "Couldn't read the image file \u2014 it may be corrupted or in an unsupported format.");
    }
}
