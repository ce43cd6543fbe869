// The avatar JPEG: always 512 × 512, the picture stretched onto the whole
// square, no alpha, no metadata.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "backend/services/AvatarEncoder.hpp"

using namespace zarid;

namespace {

bool near(QRgb pixel, QColor expected, int tolerance = 24) {
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

::testing::AssertionResult colourAt(const QImage& image, int x, int y, QColor expected) {
    const QRgb pixel = image.pixel(x, y);
    if (near(pixel, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << qRed(pixel) << "," << qGreen(pixel) << ","
                                         << qBlue(pixel) << ", expected " << expected.red() << "," << expected.green() << ","
                                         << expected.blue();
}

} // namespace

TEST(AvatarEncoder, SquarePictureScalesTo512) {
    QImage picture(1000, 1000, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 90));
    const QByteArray jpeg = AvatarEncoder::encode(picture);
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_FALSE(jpeg.contains("\xFF\xE1")); // no EXIF or XMP segment
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    ASSERT_EQ(decoded.size(), QSize(512, 512));
    EXPECT_TRUE(colourAt(decoded, 256, 256, QColor(40, 160, 90)));
}

// 800 × 400: a red band on the left quarter, a green band on the top quarter
// of the rest, blue elsewhere. Stretched, each band keeps its share of the
// square; letterboxing or cropping would move or lose one.
TEST(AvatarEncoder, WidePictureIsStretchedOntoTheSquare) {
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(QColor(20, 40, 220));
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, 200, 400, QColor(220, 30, 30));
        painter.fillRect(200, 0, 600, 100, QColor(30, 200, 40));
    }
    const QImage decoded = QImage::fromData(AvatarEncoder::encode(picture), "JPEG");
    ASSERT_EQ(decoded.size(), QSize(512, 512));
    EXPECT_TRUE(colourAt(decoded, 60, 10, QColor(220, 30, 30)));
    EXPECT_TRUE(colourAt(decoded, 60, 500, QColor(220, 30, 30)));
    EXPECT_TRUE(colourAt(decoded, 300, 60, QColor(30, 200, 40)));  // source row 47: top band
    EXPECT_TRUE(colourAt(decoded, 300, 200, QColor(20, 40, 220))); // source row 156: below it
    EXPECT_TRUE(colourAt(decoded, 500, 500, QColor(20, 40, 220)));
}

TEST(AvatarEncoder, TransparencyIsDroppedOntoBlack) {
    QImage picture(400, 400, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, 200, 400, QColor(240, 200, 30)); // opaque left half
    }
    const QImage decoded = QImage::fromData(AvatarEncoder::encode(picture), "JPEG");
    ASSERT_EQ(decoded.size(), QSize(512, 512));
    EXPECT_FALSE(decoded.hasAlphaChannel());
    EXPECT_TRUE(colourAt(decoded, 100, 256, QColor(240, 200, 30)));
    EXPECT_TRUE(colourAt(decoded, 400, 256, QColor(0, 0, 0)));
}

TEST(AvatarEncoder, NoPictureIsAContextFailure) {
    try {
        AvatarEncoder::encode(QImage());
        FAIL() << "encoded an empty picture";
    } catch (const AvatarEncoder::Error& e) {
        EXPECT_EQ(e.kind, AvatarEncoder::Error::Case::contextFailed);
        EXPECT_STREQ(e.what(), "Couldn't prepare the avatar image (system resources).");
    }
}
