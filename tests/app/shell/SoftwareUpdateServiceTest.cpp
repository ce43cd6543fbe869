// The update check against a local feed: a newer version, the same one, a
// malformed or oversized answer, a feed that is not allowed, and the page
// it may open.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "account/LoopbackStub.hpp"
#include "app/shell/SoftwareUpdateService.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid::app {
namespace {

using test::answer;

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        stubServer.emplace(); // its socket needs the application's event loop
    }
    std::unique_ptr<SoftwareUpdateService> service(const QUrl& feed, const QString& current = "1.2.0") {
        SoftwareUpdateService::Options options;
        options.feed = feed;
        options.currentVersion = current;
        options.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        options.timeoutMs = 5000;
        return std::make_unique<SoftwareUpdateService>(options);
    }
    // Runs one check to its end.
    void check(SoftwareUpdateService& s) {
        ASSERT_TRUE(s.canCheckForUpdates());
        s.checkForUpdates();
        EXPECT_FALSE(s.canCheckForUpdates()); // while it runs
        ASSERT_TRUE(test::QmlHarness::waitFor([&] { return s.outcome() != SoftwareUpdateService::None; }, 8000));
        EXPECT_TRUE(s.canCheckForUpdates());
    }
    std::optional<test::LoopbackStub> stubServer;
    test::LoopbackStub& stub() { return *stubServer; }
    QList<QUrl> opened;
};

TEST_F(UpdateCheck, ANewerVersionOffersItsDownloadPage) {
    stub().answers["/feed.json"] =
        answer(200, R"({"version": "1.10.0", "url": "https://zarid.app/download/1.10.0", "notes": "Faster thumbnails."})");
    auto s = service(stub().url("/feed.json"));
    check(*s);
    EXPECT_EQ(s->outcome(), SoftwareUpdateService::NewerVersion);
    EXPECT_EQ(s->alertMessage(), "zarid 1.10.0 is available; you have 1.2.0.\n\nFaster thumbnails.");
    EXPECT_TRUE(s->openDownloadPage());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("https://zarid.app/download/1.10.0"));
    s->dismissResult();
    EXPECT_EQ(s->outcome(), SoftwareUpdateService::None);
    EXPECT_FALSE(s->openDownloadPage());
}

TEST_F(UpdateCheck, TheSameOrAnOlderVersionIsUpToDateAndOpensNothing) {
    for (const char* version : {"1.2.0", "1.2", "1.1.9"}) {
        stub().answers["/feed.json"] =
            answer(200, QByteArray(R"({"version": ")") + version + R"(", "url": "https://zarid.app/d", "notes": ""})");
        auto s = service(stub().url("/feed.json"));
        check(*s);
        EXPECT_EQ(s->outcome(), SoftwareUpdateService::UpToDate) << version;
        EXPECT_EQ(s->alertMessage(), "zarid 1.2.0 is the newest version.");
        EXPECT_FALSE(s->openDownloadPage());
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheck, FailuresAreSaidInTheAlert) {
    struct Case {
        const char* name;
        test::StubAnswer answer;
        const char* message;
    };
    test::StubAnswer large = answer(200, "{\"version\": \"9.0\", \"url\": \"https://zarid.app/d\", \"notes\": \"" +
                                             QByteArray(SoftwareUpdateService::kMaxFeedBytes, 'x') + "\"}");
    test::StubAnswer largeUnannounced = large;
    largeUnannounced.sendsLength = false;
    const Case cases[] = {
        {"not JSON", answer(200, "<html>maintenance</html>"), "the update information is not readable."},
        {"a list", answer(200, "[1, 2]"), "the update information is not readable."},
        {"a number for the version", answer(200, R"({"version": 2, "url": "https://zarid.app/d", "notes": ""})"),
         "the update information is incomplete."},
        {"no notes", answer(200, R"({"version": "2.0", "url": "https://zarid.app/d"})"),
         "the update information is incomplete."},
        {"a version with words", answer(200, R"({"version": "2.0-beta", "url": "https://zarid.app/d", "notes": ""})"),
         "the update information names no valid version."},
        {"a plain HTTP page", answer(200, R"({"version": "2.0", "url": "http://zarid.app/d", "notes": ""})"),
         "the download page is not a secure address."},
        {"a script page", answer(200, R"j({"version": "2.0", "url": "javascript:alert(1)", "notes": ""})j"),
         "the download page is not a secure address."},
        {"too large", large, "the update information is too large."},
        {"too large, unannounced", largeUnannounced, "the update information is too large."},
        {"a server error", answer(503, "busy"), "the update server answered 503."},
    };
    for (const Case& c : cases) {
        stub().answers["/feed.json"] = c.answer;
        auto s = service(stub().url("/feed.json"));
        check(*s);
        EXPECT_EQ(s->outcome(), SoftwareUpdateService::Failed) << c.name;
        EXPECT_EQ(s->alertMessage(), QString("Couldn't check for updates: ") + c.message) << c.name;
        EXPECT_FALSE(s->openDownloadPage()) << c.name;
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheck, OnlyHttpsFeedsOrPlainHttpToThisComputerCanBeChecked) {
    struct Case {
        const char* feed;
        bool allowed;
    } cases[] = {
        {"https://zarid.app/updates/linux.json", true},
        {"http://127.0.0.1:8080/feed.json", true},
        {"http://localhost/feed.json", true},
        {"http://[::1]:80/feed.json", true},
        {"http://zarid.app/updates/linux.json", false},
        {"http://192.168.1.10/feed.json", false},
        {"http://127.0.0.1.example.com/feed.json", false},
        {"ftp://zarid.app/feed.json", false},
        {"file:///tmp/feed.json", false},
        {"https://user:secret@zarid.app/feed.json", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoftwareUpdateService::isAllowedFeed(QUrl(c.feed)), c.allowed) << c.feed;
        auto s = service(QUrl(c.feed));
        EXPECT_EQ(s->canCheckForUpdates(), c.allowed) << c.feed;
    }
    // Asking anyway does nothing.
    auto s = service(QUrl("http://zarid.app/feed.json"));
    s->checkForUpdates();
    EXPECT_EQ(s->outcome(), SoftwareUpdateService::None);
}

TEST_F(UpdateCheck, AnUnreachableFeedFails) {
    auto s = service(QUrl("http://127.0.0.1:9/feed.json"));
    check(*s);
    EXPECT_EQ(s->outcome(), SoftwareUpdateService::Failed);
    EXPECT_TRUE(s->alertMessage().startsWith("Couldn't check for updates: ")) << s->alertMessage().toStdString();
}

TEST(UpdateVersions, CompareNumericallyPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.10.0", "1.9.9", 1}, {"1.2", "1.2.0", 0}, {"1.2.0.1", "1.2", 1},
        {"0.1.0", "0.1.0", 0},  {"2", "10", -1},     {"1.02", "1.2", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoftwareUpdateService::compareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
        EXPECT_EQ(SoftwareUpdateService::compareVersions(c.b, c.a), -c.order) << c.b << " " << c.a;
    }
}

} // namespace
} // namespace zarid::app
