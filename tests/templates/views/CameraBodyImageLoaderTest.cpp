// The camera-body loader against a small HTTP server of the test that counts
// requests: shared downloads, the cache, failures that are logged and not
// cached, the address and its encoding, and the decoder's allocation limit.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <map>
#include <mutex>

#include "core/Log.hpp"
#include "support/QmlTestSupport.hpp"
#include "TinyHttpServer.hpp"
#include "templates/views/CameraBodyImageLoader.hpp"

namespace zarid {
namespace {

using test::png;
using test::TinyHttpServer;

// Collects the loader's error lines for the test to compare. A test creates its own server and
// loader, so counts and cache start empty.
class CameraBodyImageLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }
    void SetUp() override {
        // The sink serves the whole program. Filtering by level and category keeps lines from
        // other code out of the exact comparisons.
        log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
            // The lock covers lines logged from another thread while the test reads the list.
            std::lock_guard lock(logMutex);
            if (level == log::Level::Error && category == "CameraBodyImageLoader") lines.emplace_back(message);
        });
    }
    // The sink holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { log::setSink(nullptr); }

    // Asks for a picture and waits for the answer.
    QImage fetch(CameraBodyImageLoader& loader, const QString& slug, const QString& color) {
        bool answered = false;
        QImage result;
        loader.image(slug, color, &context, [&](const QImage& img) {
            answered = true;
            result = img;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        return result;
    }

    // Returns a copy, so the caller can compare it after the lock is released.
    std::vector<std::string> logLines() {
        std::lock_guard lock(logMutex);
        return lines;
    }

    // The requester passed with fetches. It lives as long as the fixture and so outlasts the
    // loaders, which are local to the tests.
    QObject context;
    std::mutex logMutex;
    std::vector<std::string> lines;
};

TEST_F(CameraBodyImageLoaderTest, RequestsTogetherShareOneDownloadThenTheCacheAnswers) {
    TinyHttpServer server;
    server.answers[TinyHttpServer::path("fujifilm-x-t5", "silver")] = {200, png(40, 30)};
    CameraBodyImageLoader loader(server.base());
    int answers = 0;
    QImage first, second;
    // Both requests are made before the event loop runs again, so the second finds the first still
    // under way and joins it.
    loader.image("fujifilm-x-t5", "silver", &context, [&](const QImage& i) { first = i, ++answers; });
    loader.image("fujifilm-x-t5", "silver", &context, [&](const QImage& i) { second = i, ++answers; });
    EXPECT_EQ(loader.inFlightCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 10000));
    // Two answers but one request on the wire.
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(first.size(), QSize(40, 30));
    EXPECT_EQ(first, second);
    EXPECT_EQ(loader.inFlightCount(), 0);
    EXPECT_EQ(loader.cachedCount(), 1);
    // A third request comes from the cache.
    EXPECT_EQ(fetch(loader, "fujifilm-x-t5", "silver").size(), QSize(40, 30));
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(loader.cachedImage("fujifilm-x-t5", "silver"));
    // Another colour of the same body is its own download.
    server.answers[TinyHttpServer::path("fujifilm-x-t5", "black")] = {200, png(20, 20)};
    EXPECT_EQ(fetch(loader, "fujifilm-x-t5", "black").size(), QSize(20, 20));
    // The full list in order: the request answered from the cache has left no entry between the
    // two colours.
    EXPECT_EQ(server.requests, (std::vector<QString>{TinyHttpServer::path("fujifilm-x-t5", "silver"),
                                                     TinyHttpServer::path("fujifilm-x-t5", "black")}));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(CameraBodyImageLoaderTest, FailuresAreLoggedOnceAndNotCached) {
    // Only the Ricoh body gets an answer here. The other path is unknown to the server, which
    // replies with 404.
    TinyHttpServer server;
    server.answers[TinyHttpServer::path("ricoh-gr-iii", "black")] = {200, "this is no picture"};
    CameraBodyImageLoader loader(server.base());
    // 404: the HTTP line; the next request downloads again.
    EXPECT_TRUE(fetch(loader, "fujifilm-x-e4", "black").isNull());
    EXPECT_EQ(loader.cachedCount(), 0);
    EXPECT_EQ(loader.inFlightCount(), 0);
    EXPECT_TRUE(fetch(loader, "fujifilm-x-e4", "black").isNull());
    EXPECT_EQ(server.requests.size(), 2u);
    // A 200 that is no picture: the decode line.
    EXPECT_TRUE(fetch(loader, "ricoh-gr-iii", "black").isNull());
    // An empty slug: no request at all.
    EXPECT_TRUE(fetch(loader, "", "black").isNull());
    // Two for the 404s and one for the broken picture. The empty slug added none.
    EXPECT_EQ(server.requests.size(), 3u);
    // One line per failed call, in the order of the calls. The empty slug shows as nothing before
    // the slash.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Camera-body fetch fujifilm-x-e4/black HTTP 404",
                                                    "Camera-body fetch fujifilm-x-e4/black HTTP 404",
                                                    "Camera-body decode failed for ricoh-gr-iii/black",
                                                    "No camera-body URL for /black"}));
    EXPECT_EQ(loader.cachedCount(), 0);
}

TEST_F(CameraBodyImageLoaderTest, TransportFailureIsLogged) {
    QUrl closed;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of the block, so
        // nothing listens there when the loader connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    }
    CameraBodyImageLoader loader(closed);
    EXPECT_TRUE(fetch(loader, "fujifilm-x-t5", "black").isNull());
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    // Compares the start of the line only, because the rest is the network error's own text.
    EXPECT_EQ(lines[0].rfind("Camera-body fetch fujifilm-x-t5/black failed: ", 0), 0u) << lines[0];
}

TEST_F(CameraBodyImageLoaderTest, AddressEncodesSlugAndColourButNotTheSlashes) {
    const QUrl base("http://127.0.0.1:54321");
    EXPECT_EQ(CameraBodyImageLoader::imageUrl(base, "fujifilm-x-t30", "charcoal-silver")->toString(),
              "http://127.0.0.1:54321/storage/v1/object/public/camera-bodies/fujifilm-x-t30/charcoal-silver/lg.png");
    // An unencoded ? would start a query and a # a fragment, and the path would end early. They
    // become %3F and %23, while the slashes between the parts stay.
    EXPECT_EQ(CameraBodyImageLoader::imageUrl(base, "my body", "sil?ver#1")->toEncoded(),
              "http://127.0.0.1:54321/storage/v1/object/public/camera-bodies/my%20body/sil%3Fver%231/lg.png");
    // Without a slug or a base there is no address to build, and the result is empty.
    EXPECT_FALSE(CameraBodyImageLoader::imageUrl(base, "", "black"));
    EXPECT_FALSE(CameraBodyImageLoader::imageUrl(QUrl(), "x", "black"));
    EXPECT_EQ(CameraBodyImageLoader::defaultBaseUrl(), QUrl("http://127.0.0.1:54321"));

    // The server sees the encoded path.
    TinyHttpServer server;
    // The key is the path as sent. If the loader encoded it twice, the % itself would turn into
    // %25, the key would not match and the picture would be null.
    server.answers["/storage/v1/object/public/camera-bodies/my%20body/silver/lg.png"] = {200, png(8, 8)};
    CameraBodyImageLoader loader(server.base());
    EXPECT_FALSE(fetch(loader, "my body", "silver").isNull());
}

TEST_F(CameraBodyImageLoaderTest, PictureBeyondTheAllocationLimitIsUndecodable) {
    TinyHttpServer server;
    server.answers[TinyHttpServer::path("big", "black")] = {200, png(1200, 1000)}; // 4.8 MB decoded
    CameraBodyImageLoader loader(server.base());
    // The limit counts megabytes and holds for the whole process, so the old value is kept and put
    // back.
    const int limit = QImageReader::allocationLimit();
    // 2 MB is well under the picture's 1200 × 1000 × 4 bytes, so the decoder refuses it although
    // the file itself is valid.
    QImageReader::setAllocationLimit(2);
    const QImage refused = fetch(loader, "big", "black");
    QImageReader::setAllocationLimit(limit);
    EXPECT_TRUE(refused.isNull());
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Camera-body decode failed for big/black"}));
    EXPECT_EQ(loader.cachedCount(), 0);
    // The refusal was not cached. With the limit back, the same request downloads again and
    // succeeds, which makes two requests in all.
    EXPECT_EQ(fetch(loader, "big", "black").size(), QSize(1200, 1000));
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST_F(CameraBodyImageLoaderTest, GoneRequesterIsSkippedAndTheDownloadStillCached) {
    TinyHttpServer server;
    server.answers[TinyHttpServer::path("fujifilm-x100v", "black")] = {200, png(16, 16)};
    CameraBodyImageLoader loader(server.base());
    bool called = false;
    {
        // The requester is destroyed at the end of this block, before the event loop has run and
        // an answer could arrive.
        QObject gone;
        loader.image("fujifilm-x100v", "black", &gone, [&](const QImage&) { called = true; });
    }
    // There is no callback to wait for, so the cache count shows when the download has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.cachedCount() == 1; }, 10000));
    // A little more time for a late call, so that the check below does not pass merely by being
    // early.
    QTest::qWait(20);
    EXPECT_FALSE(called);
    EXPECT_EQ(&CameraBodyImageLoader::shared(), &CameraBodyImageLoader::shared());
}

} // namespace
} // namespace zarid
