// The routes in from outside: which links are account callbacks, how a
// launch argument is read, and when activation refreshes the catalogue.
#include <gtest/gtest.h>

#include <QDir>

#include "app/shell/ActivationRefresh.hpp"
#include "app/shell/IncomingLinks.hpp"
#include "support/TestSupport.hpp"

namespace zarid::app {
namespace {

// Two kinds of link pass. With the app's own scheme the host has to be "auth", whatever the path,
// query or fragment. An https link needs exactly the site's host and the path /auth or something
// below /auth/. That path is matched by whole segments and by case, so /authx/reset and
// /Auth/reset fail, though AUTH passes as a host.
TEST(IsAuthCallback, AcceptsOurSchemeOnTheAuthHostAndSecureSiteLinksUnderAuth) {
    struct Case {
        const char* url;
        bool callback;
    } cases[] = {
        {"dev.pruvo.zarid://auth/callback", true},
        {"dev.pruvo.zarid://auth/callback?code=abc123&state=x", true},
        {"dev.pruvo.zarid://auth/callback#access_token=t&refresh_token=r", true},
        {"dev.pruvo.zarid://auth", true},
        {"dev.pruvo.zarid://open/folder", false},
        {"dev.pruvo.zarid://AUTH/callback", true}, // hosts are case-insensitive: QUrl lowers them
        {"DEV.PRUVO.ZARID://auth/callback", true}, // and schemes too
        {"dev.pruvo.zarid:auth/callback", false},  // no host
        {"https://zarid.app/auth/reset-password", true},
        {"https://zarid.app/auth", true},
        {"https://zarid.app/auth/", true},
        {"https://zarid.app/", false},
        {"https://zarid.app", false},
        {"https://zarid.app/r/auth", false},
        {"https://zarid.app/authx/reset", false},
        {"https://zarid.app/Auth/reset", false},
        {"http://zarid.app/auth/reset-password", false},
        {"https://evil.example/auth/reset-password", false},
        {"https://zarid.app.evil.example/auth/x", false},
        {"/auth/callback", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isAuthCallback(QUrl(c.url), "zarid.app"), c.callback) << c.url;
    // The product's own site is the default.
    EXPECT_TRUE(isAuthCallback(QUrl("https://zarid.app/auth/reset-password")));
}

// `pathOrLink` is compared with the path or the link, depending on the kind, and is not looked at
// for `none`. A file link is a path only when it has no host or names localhost; one on another
// server gives `none`.
TEST(LaunchArgument, PathsBecomeAbsoluteFileLinksBecomePathsOtherLinksStayLinks) {
    // Relative arguments are resolved against this folder, which is passed in, so the test does
    // not depend on where it runs.
    const QString cwd = "/home/ada/Pictures";
    struct Case {
        const char* argument;
        LaunchArgument::Kind kind;
        const char* pathOrLink;
    } cases[] = {
        {"", LaunchArgument::Kind::none, ""},
        {"/photos/trip", LaunchArgument::Kind::path, "/photos/trip"},
        {"/photos/trip/../home/./DSCF0001.JPG", LaunchArgument::Kind::path, "/photos/home/DSCF0001.JPG"},
        {"Rome", LaunchArgument::Kind::path, "/home/ada/Pictures/Rome"},
        {"./Rome/IMG 1.jpg", LaunchArgument::Kind::path, "/home/ada/Pictures/Rome/IMG 1.jpg"},
        {"file:///photos/My%20Trip/DSCF0001.JPG", LaunchArgument::Kind::path, "/photos/My Trip/DSCF0001.JPG"},
        {"file://localhost/photos/a.jpg", LaunchArgument::Kind::path, "/photos/a.jpg"},
        {"file://server/share/a.jpg", LaunchArgument::Kind::none, ""},
        {"dev.pruvo.zarid://auth/callback?code=1", LaunchArgument::Kind::link, "dev.pruvo.zarid://auth/callback?code=1"},
        {"https://zarid.app/auth/reset-password", LaunchArgument::Kind::link, "https://zarid.app/auth/reset-password"},
        {"a:b.jpg", LaunchArgument::Kind::path, "/home/ada/Pictures/a:b.jpg"}, // one letter is no scheme
    };
    for (const Case& c : cases) {
        const LaunchArgument a = parseLaunchArgument(c.argument, cwd);
        EXPECT_EQ(a.kind, c.kind) << c.argument;
        if (c.kind == LaunchArgument::Kind::path) {
            EXPECT_EQ(a.path, c.pathOrLink) << c.argument;
        }
        if (c.kind == LaunchArgument::Kind::link) {
            // toString() may decode percent escapes, but the link rows have none and come back
            // unchanged. Escapes in a link are covered by the next test.
            EXPECT_EQ(a.link.toString(), c.pathOrLink) << c.argument;
        }
    }
}

// Paths are made absolute before they are sent, as the running instance may have another working
// directory. A file link is decoded into a path, "a%20b" to "a b", while an account link keeps its
// escapes so that it can be parsed as a link again.
TEST(LaunchArgument, TheMessageToTheRunningInstanceIsTheAbsolutePathOrTheLink) {
    EXPECT_EQ(instanceMessage(parseLaunchArgument("IMG.jpg", "/tmp/x")), "/tmp/x/IMG.jpg");
    EXPECT_EQ(instanceMessage(parseLaunchArgument("file:///tmp/a%20b", "/")), "/tmp/a b");
    EXPECT_EQ(instanceMessage(parseLaunchArgument("dev.pruvo.zarid://auth/callback?code=a%20b", "/")),
              "dev.pruvo.zarid://auth/callback?code=a%20b");
    EXPECT_EQ(instanceMessage(parseLaunchArgument("", "/")), "");
}

TEST(ActivationRefresh, RefreshesOnActivationWhileSignedInButNotOnTheFirstReport) {
    bool signedIn = true;
    std::vector<double> refreshes;
    // Both callbacks capture by reference: setting `signedIn` below changes the answer at the next
    // activation, and each refresh adds its age to `refreshes`.
    ActivationRefresh refresh([&] { return signedIn; }, [&](double age) { refreshes.push_back(age); });

    refresh.applicationStateChanged(Qt::ApplicationActive); // the window first opens
    EXPECT_TRUE(refreshes.empty());
    refresh.applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(refreshes.empty());
    refresh.applicationStateChanged(Qt::ApplicationActive);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_DOUBLE_EQ(refreshes[0], 5.0);

    // Coming back while signed out requests nothing, so the count stays at 1.
    signedIn = false;
    refresh.applicationStateChanged(Qt::ApplicationInactive);
    refresh.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(refreshes.size(), 1u);

    signedIn = true;
    // Returning from hidden counts like returning from inactive. One refresh is added, with none
    // made up for the activation that passed while signed out.
    refresh.applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(refreshes.size(), 1u);
    refresh.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(refreshes.size(), 2u);
}

} // namespace
} // namespace zarid::app
