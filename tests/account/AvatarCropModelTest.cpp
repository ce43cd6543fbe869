// The avatar crop's arithmetic, gestures and decode: the cut under the circle
// for known pictures, zooms and positions, the bounds a drag or a zoom stops
// at, the two layers of gesture state, and the bounded, upright decode of a
// picked file with its two failure messages.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QSignalSpy>

#include "account/AvatarCropModel.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;

namespace {

QRect cut(QSize image, QPointF offset, qreal scale) {
    return AvatarCropModel::integralCut(AvatarCropModel::circleSquare(image, offset, scale), image);
}

// Writes a JPEG whose pixels are stored sideways and whose EXIF orientation
// turns them upright: the left half of the upright picture is red.
void writeRotatedJpeg(const QString& path) {
    // Upright 300 × 200, red on the left; stored as 200 × 300 turned a quarter clockwise.
    QImage upright(300, 200, QImage::Format_RGB32);
    upright.fill(Qt::blue);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 150; ++x) upright.setPixel(x, y, qRgb(255, 0, 0));
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    QImageWriter writer(path, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored)) << writer.errorString().toStdString();
}

} // namespace

TEST(AvatarCropModel, CutsTheSquareUnderTheCircle) {
    struct Case {
        QSize image;
        QPointF offset;
        qreal scale;
        QRect expected;
    } cases[] = {
        {{2048, 1536}, {0, 0}, 1, {256, 0, 1536, 1536}},
        {{2048, 1536}, {60, 0}, 1, {0, 0, 1536, 1536}},
        {{2048, 1536}, {-60, 0}, 1, {512, 0, 1536, 1536}},
        {{2048, 1536}, {0, 0}, 2, {640, 384, 768, 768}},
        {{2048, 1536}, {300, 180}, 2, {0, 0, 768, 768}},
        {{2048, 1536}, {0, 0}, 4, {832, 576, 384, 384}},
        // One pixel taller than wide: 341.5 rounds down, 1706.5 up.
        {{1365, 2048}, {0, 0}, 1, {0, 341, 1365, 1366}},
        {{200, 100}, {0, 0}, 1, {50, 0, 100, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut(c.image, c.offset, c.scale), c.expected)
            << c.image.width() << "x" << c.image.height() << " at " << c.scale << " offset " << c.offset.x() << ","
            << c.offset.y();
    EXPECT_DOUBLE_EQ(AvatarCropModel::fitFactor({2048, 1536}), 0.234375);
    EXPECT_DOUBLE_EQ(AvatarCropModel::fitFactor({200, 100}), 3.6);
    EXPECT_EQ(AvatarCropModel::offsetBound({2048, 1536}, 1), QSizeF(60, 0));
    EXPECT_EQ(AvatarCropModel::offsetBound({2048, 1536}, 2), QSizeF(300, 180));
    // A degenerate picture gives no division by zero.
    EXPECT_EQ(AvatarCropModel::fitFactor({0, 0}), 360);
}

TEST(AvatarCropModel, GesturesStopAtTheirBoundsAndCommitOnlyWhenTheyEnd) {
    AvatarCropModel model;
    model.setImageForTest(QImage(2048, 1536, QImage::Format_RGB32));
    ASSERT_EQ(model.status(), AvatarCropModel::Ready);
    EXPECT_EQ(model.displayedSize(), QSizeF(480, 360));

    // A drag past the edge stops at the bound; vertically there is no room at zoom 1.
    model.dragChanged({500, 90});
    EXPECT_EQ(model.offset(), QPointF(60, 0));
    EXPECT_EQ(model.lastCommittedOffset(), QPointF(0, 0));
    model.dragEnded();
    EXPECT_EQ(model.lastCommittedOffset(), QPointF(60, 0));
    // The next drag starts from the committed position.
    model.dragChanged({-20, 0});
    EXPECT_EQ(model.offset(), QPointF(40, 0));
    model.dragEnded();

    // Zoom stays within 1…4, about the picture's centre, committed at the end.
    model.magnifyChanged(10);
    EXPECT_EQ(model.scale(), 4);
    EXPECT_EQ(model.lastCommittedScale(), 1);
    EXPECT_EQ(model.offset(), QPointF(40, 0));
    model.magnifyChanged(0.2);
    EXPECT_EQ(model.scale(), 1);
    model.magnifyChanged(2);
    model.magnifyEnded();
    EXPECT_EQ(model.lastCommittedScale(), 2);
    model.dragChanged({400, 400});
    EXPECT_EQ(model.offset(), QPointF(300, 180));
    model.dragEnded();

    // Zooming out pulls the offset inside the smaller bound at once; the
    // committed offset follows only when the gesture ends.
    model.magnifyChanged(0.5);
    EXPECT_EQ(model.scale(), 1);
    EXPECT_EQ(model.offset(), QPointF(60, 0));
    EXPECT_EQ(model.lastCommittedOffset(), QPointF(300, 180));
    model.magnifyEnded();
    EXPECT_EQ(model.lastCommittedOffset(), QPointF(60, 0));

    // Reset: centred at zoom 1, committed values too.
    model.magnifyChanged(3);
    model.magnifyEnded();
    model.resetCrop();
    EXPECT_EQ(model.scale(), 1);
    EXPECT_EQ(model.offset(), QPointF(0, 0));
    EXPECT_EQ(model.lastCommittedScale(), 1);
    EXPECT_EQ(model.lastCommittedOffset(), QPointF(0, 0));
    model.dragChanged({-10, 0});
    EXPECT_EQ(model.offset(), QPointF(-10, 0));
}

TEST(AvatarCropModel, ConfirmHandsOverTheCutOnlyWhileAPictureIsShown) {
    AvatarCropModel model;
    QSignalSpy cropped(&model, &AvatarCropModel::cropped);
    model.confirmCrop(); // still loading
    EXPECT_EQ(cropped.count(), 0);

    QImage picture(2048, 1536, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int y = 0; y < 1536; ++y) picture.setPixel(256, y, qRgb(255, 255, 255)); // the cut's first column
    model.setImageForTest(picture);
    model.confirmCrop();
    ASSERT_EQ(cropped.count(), 1);
    const QImage out = cropped.at(0).at(0).value<QImage>();
    EXPECT_EQ(out.size(), QSize(1536, 1536));
    EXPECT_EQ(out.pixel(0, 700), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(1, 700), qRgb(0, 0, 0));
    // A successful cut leaves the state as it was.
    EXPECT_EQ(model.status(), AvatarCropModel::Ready);
}

TEST(AvatarCropModel, DecodesUprightAndBoundedAndNamesEachFailure) {
    test::TempDir dir;
    const QString rotated = QString::fromStdString((dir.path() / "rotated.jpg").string());
    writeRotatedJpeg(rotated);
    const auto upright = AvatarCropModel::decodeFile(rotated);
    ASSERT_TRUE(std::holds_alternative<QImage>(upright));
    const QImage u = std::get<QImage>(upright);
    EXPECT_EQ(u.size(), QSize(300, 200));
    EXPECT_GT(qRed(u.pixel(20, 100)), 200);
    EXPECT_GT(qBlue(u.pixel(280, 100)), 200);

    const QString wide = QString::fromStdString((dir.path() / "wide.png").string());
    QImage big(5000, 1000, QImage::Format_RGB32);
    big.fill(Qt::gray);
    ASSERT_TRUE(big.save(wide));
    const auto scaled = AvatarCropModel::decodeFile(wide);
    ASSERT_TRUE(std::holds_alternative<QImage>(scaled));
    EXPECT_EQ(std::get<QImage>(scaled).width(), 2048);
    EXPECT_NEAR(std::get<QImage>(scaled).height(), 410, 1);

    const QString broken = QString::fromStdString((dir.path() / "broken.jpg").string());
    test::writeFile(dir.path() / "broken.jpg", "\xff\xd8\xff\xe0 not really a picture");
    struct Case {
        QString path;
        QString message;
    } failures[] = {
        {QString::fromStdString((dir.path() / "gone.jpg").string()), AvatarCropModel::kUnreadableMessage},
        {broken, AvatarCropModel::kDecodeFailedMessage},
    };
    for (const Case& c : failures) {
        const auto result = AvatarCropModel::decodeFile(c.path);
        ASSERT_TRUE(std::holds_alternative<QString>(result)) << c.path.toStdString();
        EXPECT_EQ(std::get<QString>(result), c.message);
    }
    EXPECT_EQ(AvatarCropModel::kUnreadableMessage,
              QString::fromUtf8("Can't read this image — it may be corrupted or in an unsupported format."));
}

TEST(AvatarCropModel, LoadsInTheBackgroundAndShowsTheFailure) {
    test::ensureGuiApplication();
    test::TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "p.png").string());
    ASSERT_TRUE(QImage(640, 480, QImage::Format_RGB32).save(file));

    AvatarCropModel model;
    model.setSourceURL(QUrl::fromLocalFile(file));
    EXPECT_EQ(model.status(), AvatarCropModel::Loading);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return model.status() != AvatarCropModel::Loading; }, 5000));
    EXPECT_EQ(model.status(), AvatarCropModel::Ready);
    EXPECT_EQ(model.imageSize(), QSize(640, 480));

    model.setSourceURL(QUrl::fromLocalFile(file + ".missing"));
    EXPECT_EQ(model.status(), AvatarCropModel::Loading);
    EXPECT_TRUE(model.image().isNull());
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return model.status() != AvatarCropModel::Loading; }, 5000));
    EXPECT_EQ(model.status(), AvatarCropModel::Failed);
    EXPECT_EQ(model.loadError(), AvatarCropModel::kUnreadableMessage);
}
