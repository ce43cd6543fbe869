// The camera-body loader against the real backend: a picture the operator
// put into the "camera-bodies" storage comes back as it was written, a
// colour that is not there comes back as nothing.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "ServiceTestSupport.hpp"
#include "templates/views/CameraBodyImageLoader.hpp"

using namespace zarid;

namespace {

QImage fetch(CameraBodyImageLoader& loader, const QString& slug, const QString& color) {
    QObject context;
    bool answered = false;
    QImage result;
    loader.image(slug, color, &context, [&](const QImage& image) {
        answered = true;
        result = image;
    });
    test::spinUntil([&] { return answered; });
    EXPECT_TRUE(answered);
    return result;
}

// Writes `image` as <storage>/camera-bodies/<slug>/<colour>/lg.png.
void putBody(const std::string& slug, const std::string& color, const QImage& image) {
    const auto folder = std::filesystem::path(test::BackendTestServer::instance().storageDir()) / "camera-bodies" / slug / color;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(image.save(QString::fromStdString((folder / "lg.png").string()), "PNG"));
}

} // namespace

TEST(CameraBodyStorage, PicturesPutIntoTheBucketComeBack) {
    QImage body(64, 48, QImage::Format_ARGB32);
    body.fill(Qt::transparent);
    for (int y = 10; y < 30; ++y)
        for (int x = 8; x < 50; ++x) body.setPixelColor(x, y, QColor(40, 40, 40));
    body.setPixelColor(20, 20, QColor(200, 30, 30, 128));
    putBody("zarid-test-body", "silver", body);
    putBody("zarid test body", "black", body.mirrored(true, false));

    CameraBodyImageLoader loader(QUrl(QString::fromStdString(test::BackendTestServer::instance().baseUrl())));
    const QImage got = fetch(loader, "zarid-test-body", "silver");
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.size(), body.size());
    EXPECT_TRUE(got.hasAlphaChannel());
    const QImage argb = got.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(argb.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(argb.pixelColor(10, 12), QColor(40, 40, 40));
    EXPECT_EQ(argb.pixelColor(20, 20), QColor(200, 30, 30, 128));
    EXPECT_EQ(loader.cachedCount(), 1);

    // A slug with a space travels percent-encoded and is found.
    const QImage spaced = fetch(loader, "zarid test body", "black");
    ASSERT_FALSE(spaced.isNull());
    EXPECT_EQ(spaced.convertToFormat(QImage::Format_ARGB32).pixelColor(63 - 10, 12), QColor(40, 40, 40));
    // A colour the operator did not provide: nothing, and nothing cached.
    EXPECT_TRUE(fetch(loader, "zarid-test-body", "black").isNull());
    EXPECT_EQ(loader.cachedCount(), 2);
}
