/*
 * Tests the decoding of picture files to a thumbnail tier, and the conversion of raw thumbnail
 * pixels to a QImage. Most tests write a small picture to a temporary folder, decode it with a
 * cancel flag of their own and look at size, format and a few pixels. A null image is the one
 * answer for cancelled, unreadable, missing and cloud-only files, so each such case is checked for
 * null rather than for an error.
 */
#include "library/services/ThumbnailDecoder.hpp"

#include "library/CloudFileStatus.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImageWriter>

#include <cstring>

namespace zarid {
namespace {

namespace fs = std::filesystem;

// A plain green picture saved in `format` (by the file's extension when null).
void writeGreen(const fs::path& file, int w, int h, const char* format = nullptr)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), format));
}

TEST(ThumbnailDecoder, PngWithAlphaKeepsItsAlpha)
{
    test::TempDir dir;
    const fs::path file = dir / "alpha.png";
    QImage image(800, 400, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 255));
    // The right half is blue but fully transparent, so alpha lost on the way would show at the
    // second sample point.
    for (int y = 0; y < 400; ++y)
        for (int x = 400; x < 800; ++x) image.setPixelColor(x, y, QColor(0, 0, 255, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    std::atomic<bool> cancelled{false};
    const QImage thumb = decodeTier(file, ThumbnailTier::Small, cancelled);
    ASSERT_FALSE(thumb.isNull());
    // The longer side is brought to 150: 800 x 400 becomes 150 x 75.
    EXPECT_EQ(thumb.width(), 150);
    EXPECT_EQ(thumb.height(), 75);
    EXPECT_TRUE(thumb.hasAlphaChannel());
    // x = 20 and x = 130 lie well to either side of the edge at 75, where scaling blends the
    // halves.
    EXPECT_EQ(thumb.pixelColor(20, 37).alpha(), 255);
    EXPECT_EQ(thumb.pixelColor(130, 37).alpha(), 0);
}

TEST(ThumbnailDecoder, SixteenBitTiffWithItsOrientation)
{
    test::TempDir dir;
    const fs::path file = dir / "deep.tif";
    QImage image(400, 200, QImage::Format_RGBX64);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) image.setPixelColor(x, y, x < 200 ? QColor(230, 20, 20) : QColor(20, 20, 230));
    QImageWriter writer(QString::fromStdString(file.string()), "tiff");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    std::atomic<bool> cancelled{false};
    const QImage thumb = decodeTier(file, ThumbnailTier::Small, cancelled);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.depth(), 32); // 8 bits per channel
    // Turned by 90 degrees, 400 x 200 stands 200 x 400 and scales to 75 x 150.
    EXPECT_EQ(thumb.width(), 75);
    EXPECT_EQ(thumb.height(), 150);
    // 180 rather than the stored 230 leaves room for scaling and colour conversion.
    EXPECT_GT(thumb.pixelColor(37, 20).red(), 180); // stored left half on top
    EXPECT_GT(thumb.pixelColor(37, 130).blue(), 180);
}

TEST(ThumbnailDecoder, JpegBytesUnderAnotherExtensionStillDecode)
{
    test::TempDir dir;
    const fs::path file = dir / "mislabelled.png";
    // The format is named here because save() would otherwise choose PNG from the extension.
    writeGreen(file, 300, 300, "JPEG");
    std::atomic<bool> cancelled{false};
    EXPECT_EQ(decodeTier(file, ThumbnailTier::Small, cancelled).width(), 150);
}

TEST(ThumbnailDecoder, CancelledOrUnreadableGivesNothing)
{
    test::TempDir dir;
    const fs::path file = dir / "a.png";
    writeGreen(file, 10, 10);
    // Set before the call, so a readable picture must still give nothing.
    std::atomic<bool> cancelled{true};
    EXPECT_TRUE(decodeTier(file, ThumbnailTier::Small, cancelled).isNull());
    cancelled = false;
    test::writeFile(dir / "junk.jpg", "not an image at all");
    EXPECT_TRUE(decodeTier(dir / "junk.jpg", ThumbnailTier::Small, cancelled).isNull());
    EXPECT_TRUE(decodeTier(dir / "missing.heic", ThumbnailTier::Small, cancelled).isNull());
    EXPECT_TRUE(decodeTier(dir / "missing.mov", ThumbnailTier::Small, cancelled).isNull());
}

// Reports each path as stored remotely, including files that are really on disk.
class CloudOnly final : public CloudFileStatus {
public:
    bool isAvailableLocally(const std::filesystem::path&) const override { return false; }
    bool needsDownload(const std::filesystem::path&) const override { return true; }
};

TEST(ThumbnailDecoder, ACloudOnlyImageIsNotDecoded)
{
    test::TempDir dir;
    const fs::path file = dir / "a.png";
    writeGreen(file, 300, 200);
    std::atomic<bool> cancelled{false};
    setCloudFileStatus(std::make_shared<CloudOnly>());
    const QImage cloud = decodeTier(file, ThumbnailTier::Small, cancelled);
    // The status is shared by the whole process, so it is put back before the checks. The same
    // file then decodes, which shows that the status, not the picture, gave the null image.
    setCloudFileStatus(nullptr);
    EXPECT_TRUE(cloud.isNull());
    EXPECT_EQ(decodeTier(file, ThumbnailTier::Small, cancelled).width(), 150);
}

// Small pictures stay on the heap, larger ones get pages of their own: both
// keep every pixel, the row stride, the alpha and their data after the
// source is gone and after copies are dropped in any order.
TEST(ThumbnailDecoder, ConvertedPicturesKeepTheirPixels)
{
    struct Case {
        int w, h;
        bool alpha;
    };
    // The pixel data takes 280, 60,000 and 239,596 bytes, to cover both small and larger pictures.
    for (const Case c : {Case{10, 7, false}, Case{150, 100, false}, Case{301, 199, true}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ThumbnailImage source = ThumbnailImage::allocate(c.w, c.h, c.alpha);
        // i * 7 alone repeats every 256 bytes; adding i / 4096 shifts the pattern from one
        // 4096-byte block to the next, so a block in the wrong place would be noticed.
        for (std::size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
        // Copied now because the source is moved from below.
        const std::vector<std::uint8_t> expected = source.pixels;
        QImage copy;
        {
            const QImage image = toQImage(std::move(source));
            ASSERT_EQ(image.size(), QSize(c.w, c.h));
            EXPECT_EQ(image.format(), c.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
            EXPECT_EQ(image.bytesPerLine(), c.w * 4);
            // Shares the pixels with image, which ends with this block, so they must live on
            // through the copy.
            copy = image;
        }
        for (int y = 0; y < c.h; ++y)
            ASSERT_EQ(0, std::memcmp(copy.constScanLine(y), expected.data() + static_cast<std::size_t>(y) * c.w * 4, c.w * 4))
                << "row " << y;
        // A deep copy. Clearing the other one then drops the last reference to the converted
        // pixels, and the detached ones must be unaffected.
        QImage detached = copy.copy();
        copy = QImage();
        EXPECT_EQ(0, std::memcmp(detached.constBits(), expected.data(), expected.size()));
    }
}

} // namespace
} // namespace zarid
