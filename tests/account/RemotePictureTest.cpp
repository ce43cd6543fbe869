// The avatar's remote picture against a loopback server: which addresses are
// ever requested, the size cap on answers, redirects, the bounded decode, and
// answers for an earlier address; then AvatarView showing the picture or the
// initials.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QSignalSpy>

#include "AccountTestSupport.hpp"
#include "LoopbackStub.hpp"
#include "ui/RemotePicture.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid::test;
using zarid::RemotePicture;
using Status = zarid::RemotePicture::Status;

namespace {

// One loopback server and one picture per test. A test registers answers by path in the stub,
// drives the picture through load() or setUrl(), then checks the picture's state and the paths
// collected in stub.requests. The stub is declared first, so the picture is destroyed before the
// server it talks to.
class RemotePictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
    LoopbackStub stub;
    RemotePicture picture;

    // Sets the address and waits until the load has ended one way or another.
    Status load(const QUrl& url) {
        picture.setUrl(url);
        // The result of the wait is ignored on purpose: after five seconds without an end, the
        // returned status is still Loading and the caller's comparison fails with that value.
        QmlHarness::waitFor([&] { return picture.status() != Status::Loading; }, 5000);
        return picture.status();
    }
};

} // namespace

TEST(RemotePictureRules, OnlyHttpAndHttpsWithAHostAreFetchable) {
    struct Case {
        const char* url;
        bool fetchable;
    };
    // QUrl lower-cases scheme and host while parsing, so the upper-case row counts as https. The
    // row with three slashes has an allowed scheme but an empty host, and the relative path has no
    // scheme.
    const Case cases[] = {
        {"https://cdn.example.com/a.jpg", true},
        {"http://127.0.0.1:8080/a.png", true},
        {"HTTPS://EXAMPLE.COM/A.JPG", true},
        {"file:///etc/passwd", false},
        {"qrc:/icons/a.png", false},
        {"data:image/png;base64,iVBORw0KGgo=", false},
        {"ftp://example.com/a.png", false},
        {"javascript:alert(1)", false},
        {"/relative/a.png", false},
        {"https:///no-host.png", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(RemotePicture::isFetchable(QUrl(c.url)), c.fetchable) << c.url;
}

TEST(RemotePictureRules, DecodeIsBoundedAndUpright) {
    // A plain TEST has no fixture to start the application, so it is done here.
    ensureGuiApplication();
    // Scaled before use: the longer side ends at 1024 with the aspect kept.
    const auto wide = RemotePicture::decode(solidPng({3000, 1500}, Qt::red));
    ASSERT_TRUE(wide);
    // The factor is 1024 / 3000, which takes the height from 1500 to 512.
    EXPECT_EQ(wide->size(), QSize(1024, 512));
    const auto small = RemotePicture::decode(solidPng({40, 30}, Qt::red));
    // Pictures already within the bound keep their size and are not enlarged.
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(40, 30));

    // A header promising 400 megapixels is refused before any pixel is read.
    EXPECT_FALSE(RemotePicture::decode("P6\n20000 20000\n255\n" + QByteArray(16, '\0')));
    EXPECT_FALSE(RemotePicture::decode("<html>not a picture</html>"));
    EXPECT_FALSE(RemotePicture::decode({}));

    // A JPEG stored sideways with an orientation tag comes out upright.
    QImage landscape(200, 100, QImage::Format_RGB32);
    landscape.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImageWriter needs an open device; what it writes through the buffer lands in bytes.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // The pixels are stored as 200 × 100 and the rotation goes into the orientation tag only. A
    // decoder that ignored the tag would return 200 × 100 below instead of 100 × 200.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(landscape));
    const auto upright = RemotePicture::decode(bytes);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->size(), QSize(100, 200));
}

TEST(RemotePictureRules, FillRectCoversTheFrameCentred) {
    // The larger of 50 / 200 and 50 / 100 wins, so the scale is 0.5 and the picture becomes 100 ×
    // 50. The 50 units of extra width are split evenly, which puts x at -25.
    EXPECT_EQ(RemotePicture::fillRect({200, 100}, {50, 50}), QRectF(-25, 0, 100, 50));
    // Here the width decides: 60 / 100 gives 0.6 and a size of 60 × 180. Of the 120 units of extra
    // height, half lies above the frame.
    EXPECT_EQ(RemotePicture::fillRect({100, 300}, {60, 60}), QRectF(0, -60, 60, 180));
    // An empty picture has no aspect to scale by and gives an empty rectangle.
    EXPECT_EQ(RemotePicture::fillRect({0, 0}, {60, 60}), QRectF());
}

TEST_F(RemotePictureTest, LoadsAPictureAndFailsOnErrorsAndNonPictures) {
    stub.answers["/ok.png"] = answer(200, solidPng({64, 48}, Qt::green));
    stub.answers["/page.html"] = answer(200, "<html>hello</html>");
    stub.answers["/missing.png"] = answer(404, solidPng({8, 8}, Qt::green)); // a picture on an error page still fails

    EXPECT_EQ(load(stub.url("/ok.png")), Status::Loaded);
    EXPECT_EQ(picture.picture().size(), QSize(64, 48));
    EXPECT_EQ(load(stub.url("/page.html")), Status::Failed);
    // The first load left a picture behind, so this shows that a failed load clears it.
    EXPECT_TRUE(picture.picture().isNull());
    EXPECT_EQ(load(stub.url("/missing.png")), Status::Failed);
    // One entry per load, in order: neither failure was tried a second time.
    EXPECT_EQ(stub.requests, QStringList({"/ok.png", "/page.html", "/missing.png"}));

    // An empty address is not fetchable either, but it means that there is no picture, so the
    // status is None and not Failed.
    picture.setUrl(QUrl());
    EXPECT_EQ(picture.status(), Status::None);
}

TEST_F(RemotePictureTest, RefusedAddressesMakeNoRequest) {
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/a.png", "data:image/png;base64,AAAA"}) {
        picture.setUrl(QUrl(url));
        // Checked without waiting, because a refusal is decided inside setUrl().
        EXPECT_EQ(picture.status(), Status::Failed) << url;
    }
    // The condition never holds, so this just runs the event loop for 200 ms and gives a stray
    // request time to reach the stub.
    QmlHarness::waitFor([] { return false; }, 200);
    EXPECT_TRUE(stub.requests.isEmpty());
}

TEST_F(RemotePictureTest, AnswersOverTenMegabytesAreCut) {
    const QByteArray png = solidPng({16, 16}, Qt::green);
    // Announced too large: given up on the header.
    stub.answers["/announced.png"] = answer(200, png);
    // The body is still the small valid PNG, so only the announced length can make this load fail.
    stub.answers["/announced.png"].claimedLength = RemotePicture::kMaxBytes + 1;
    // No length given and one byte too many: given up while reading.
    stub.answers["/streamed.png"] = answer(200, png + QByteArray(RemotePicture::kMaxBytes + 1 - png.size(), '\0'));
    // Without a length the size is known only by counting the bytes as they arrive.
    stub.answers["/streamed.png"].sendsLength = false;
    // Exactly at the cap, without a length: still read (trailing bytes after a PNG are ignored).
    stub.answers["/at-cap.png"] = answer(200, png + QByteArray(RemotePicture::kMaxBytes - png.size(), '\0'));
    stub.answers["/at-cap.png"].sendsLength = false;

    EXPECT_EQ(load(stub.url("/announced.png")), Status::Failed);
    EXPECT_EQ(load(stub.url("/streamed.png")), Status::Failed);
    EXPECT_EQ(load(stub.url("/at-cap.png")), Status::Loaded);
}

TEST_F(RemotePictureTest, RedirectsOnlyToHttpAddresses) {
    stub.answers["/ok.png"] = answer(200, solidPng({10, 10}, Qt::green));
    stub.answers["/to-ok"] = answer(302, {});
    // Extra headers are raw header text, so each line needs its own CRLF.
    stub.answers["/to-ok"].extraHeaders = "Location: " + stub.url("/ok.png").toEncoded() + "\r\n";
    stub.answers["/to-file"] = answer(302, {});
    stub.answers["/to-file"].extraHeaders = "Location: file:///etc/hostname\r\n";

    EXPECT_EQ(load(stub.url("/to-ok")), Status::Loaded);
    EXPECT_EQ(load(stub.url("/to-file")), Status::Failed);
}

TEST_F(RemotePictureTest, AnAnswerForAnEarlierAddressIsDropped) {
    stub.answers["/old.png"] = answer(200, solidPng({20, 20}, Qt::red));
    stub.answers["/old.png"].held = true;
    stub.answers["/new.png"] = answer(200, solidPng({30, 30}, Qt::green));
    picture.setUrl(stub.url("/old.png"));
    // The old request must have reached the server before the address changes; otherwise there
    // might be no late answer to drop.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return stub.requests.contains("/old.png"); }));
    EXPECT_EQ(load(stub.url("/new.png")), Status::Loaded);
    // Released only after the new picture has loaded, so the old answer is the last to arrive. The
    // wait below gives it time to do damage.
    stub.release("/old.png");
    QmlHarness::waitFor([] { return false; }, 200);
    EXPECT_EQ(picture.status(), Status::Loaded);
    // The two pictures differ in size, so 20 × 20 here would mean that the late answer had won.
    EXPECT_EQ(picture.picture().size(), QSize(30, 30));
}

namespace {

class AvatarViewQml : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        zarid::ui::registerFonts();
    }
    AccountHarness harness;
    LoopbackStub stub;

    // Builds a 60 × 60 avatar. The extra text is pasted into the QML source as further property
    // lines, while address and name are passed as values and need no escaping.
    std::unique_ptr<QQuickItem> avatar(const QString& url, const QString& name, const QByteArray& extra = {}) {
        return harness.item("AvatarView { size: 60; background: \"#0000FF\"; " + extra + " }",
                            {{"url", QUrl(url)}, {"fallbackName", name}});
    }
};

} // namespace

TEST_F(AvatarViewQml, ShowsThePictureCutToACircle) {
    stub.answers["/me.png"] = answer(200, solidPng({120, 80}, QColor("#00FF00")));
    auto item = avatar(stub.url("/me.png").toString(), "Jane Doe");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item->property("showsPicture").toBool(); }, 5000));
    const QImage shot = harness.render(item.get(), QSize(60, 60));
    // The picture is wider than the frame; the centre pixel is covered by it in any case.
    EXPECT_EQ(QColor(shot.pixel(30, 30)), QColor("#00FF00"));
    // This pixel is about 41 units from the centre, and the circle's radius is 30.
    EXPECT_NE(QColor(shot.pixel(1, 1)), QColor("#00FF00")); // outside the circle
    EXPECT_FALSE(findItem(item.get(), "initials")->isVisible());
}

TEST_F(AvatarViewQml, FailedOrRefusedPicturesShowTheInitials) {
    struct Case {
        QString url;
        bool requested;
    };
    const Case cases[] = {
        {stub.url("/gone.png").toString(), true},
        {"file:///etc/hostname", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The stub is shared by all rows, so the request of the first row would otherwise count
        // against the rows that must make none.
        stub.requests.clear();
        auto item = avatar(c.url, "  jane doe ");
        ASSERT_NE(item, nullptr);
        QmlHarness::waitFor([&] { return item->findChild<RemotePicture*>()->status() != Status::Loading; }, 5000);
        QmlHarness::waitFor([] { return false; }, 100);
        auto* initials = findItem(item.get(), "initials");
        EXPECT_TRUE(initials->isVisible()) << c.url.toStdString();
        // Outer spaces are ignored and the first letters of both words are capitalised.
        EXPECT_EQ(initials->property("text").toString(), "JD");
        EXPECT_EQ(stub.requests.isEmpty(), !c.requested) << c.url.toStdString();
        const QImage shot = harness.render(item.get(), QSize(60, 60));
        // At 22 units above the centre this point is inside the circle of radius 30 but clear of
        // the letters, so it shows the plain background.
        EXPECT_EQ(QColor(shot.pixel(30, 8)), QColor("#0000FF")); // the circle behind the initials
    }
}

// The outer item copies the values into its own properties, because QML ids cannot be read from
// C++. The three avatars cover a label made from the trimmed name, an explicit empty label that
// overrides it, and a blank name, which falls back to "Avatar" and "?".
TEST_F(AvatarViewQml, AccessibilityLabels) {
    auto labelled = harness.item(R"(
Item {
    readonly property string defaultName: a.Accessible.name
    readonly property string emptyName: b.Accessible.name
    readonly property string spacesName: c.Accessible.name
    readonly property string spacesInitials: c.initialsText
    AvatarView { id: a; fallbackName: "  jane doe " }
    AvatarView { id: b; fallbackName: "jane doe"; accessibilityLabel: "" }
    AvatarView { id: c; fallbackName: "   "; property string initialsText: AvatarText.initials(fallbackName) }
})");
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(labelled->property("defaultName").toString(), "Avatar for jane doe");
    EXPECT_EQ(labelled->property("emptyName").toString(), "");
    EXPECT_EQ(labelled->property("spacesName").toString(), "Avatar");
    EXPECT_EQ(labelled->property("spacesInitials").toString(), "?");
}
