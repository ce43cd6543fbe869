// The account session and the profile service against the real backend.
#include <gtest/gtest.h>

#include "backend/services/AuthService.hpp"
#include "backend/services/ProfileService.hpp"
#include "ServiceTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// A stored session of a real account whose expiry is moved to `secondsLeft`.
std::shared_ptr<InMemorySessionStore> storedSession(double secondsLeft, bool validRefresh = true, double now = 0) {
    // Signing up for real gives a refresh token the backend accepts; with validRefresh false a
    // made-up one takes its place. Times are in seconds, and a `now` of 0 means the wall clock:
    // now = 1000 with secondsLeft = 30 stores an expiry of 1030.
    const Session account = BackendTestServer::instance().signUp("Stored");
    AuthSession s;
    s.accessToken = QString::fromStdString(account.accessToken);
    s.refreshToken = validRefresh ? QString::fromStdString(account.refreshToken) : QString("not-a-refresh-token");
    s.expiresAt = (now > 0 ? now : QDateTime::currentMSecsSinceEpoch() / 1000.0) + secondsLeft;
    s.userJson = {{"id", account.userId}, {"email", account.email}};
    s.user.id = *Uuid::parse(account.userId);
    auto store = std::make_shared<InMemorySessionStore>();
    // Written under the client's own key, which is how a client built on this store finds the
    // session when it starts.
    store->write(AuthClient::kSessionKey, s.toStored());
    return store;
}

} // namespace

TEST(AccountSession, StoredSessionAtLaunch) {
    struct Case {
        double secondsLeft;
        bool validRefresh;
        bool signedIn;
        bool refreshed;
    };
    // The limit lies between 30 and 29 seconds: with 30 left the stored session is used as it is,
    // with 29 it is refreshed first. The last case needs a refresh but has an unusable token, so
    // it ends signed out.
    for (const Case c : {Case{3600, true, true, false}, Case{30, true, true, false}, Case{29, true, true, true},
                         Case{29, false, false, true}}) {
        // The client's clock stands still at the moment the session was
        // stored, so 30 s means exactly 30 s at launch.
        const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        auto store = storedSession(c.secondsLeft, c.validRefresh, now);
        // Read before the client starts, because a refresh replaces the stored session. Reading it
        // back from the stored form also gives it the same conversion as the client's copy, which
        // matters for the exact comparison below.
        const double storedExpiry = AuthSession::fromStored(*store->peek(AuthClient::kSessionKey))->expiresAt;
        clearRequests();
        // The client is started by hand further down, once the frozen clock, the service and the
        // listener are in place; otherwise the initial event could pass unseen.
        TestClient t(store, false);
        t.frozenAt = now;
        AuthService auth(*t.client);
        // The session the initial event carries tells whether it was
        // refreshed first; a session this close to expiry is refreshed again
        // soon after by the refresh timer, so the request log alone cannot.
        std::optional<double> initialExpiry;
        // Kept apart from initialExpiry because the initial event may carry no session, as in the
        // signed-out case. It also makes later events leave the recorded expiry alone.
        bool judged = false;
        QObject context;
        t.client->auth().addListener(&context, [&](AuthChangeEvent e, const std::optional<AuthSession>& s) {
            if (e != AuthChangeEvent::initialSession || judged) return;
            judged = true;
            if (s) initialExpiry = s->expiresAt;
        });
        t.client->auth().start();
        // Waits for both the service and the listener, since either may be told first.
        spinUntil([&] { return !auth.isLoading() && judged; });
        EXPECT_EQ(auth.isAuthenticated(), c.signedIn) << c.secondsLeft << " " << c.validRefresh;
        if (c.signedIn) {
            ASSERT_TRUE(initialExpiry.has_value()) << c.secondsLeft;
            EXPECT_EQ(*initialExpiry != storedExpiry, c.refreshed) << c.secondsLeft;
        } else {
            // With no session there is no expiry to compare, so a token request in the log is the
            // evidence that a refresh was tried.
            EXPECT_EQ(countRequests("/auth/v1/token") > 0, c.refreshed) << c.secondsLeft;
        }
        // A refused refresh must also remove the stored session, or the next launch would try the
        // same dead token again.
        EXPECT_EQ(store->peek(AuthClient::kSessionKey).has_value(), c.signedIn);
    }
}

TEST(AccountSession, TwoCallersShareOneRefresh) {
    auto store = storedSession(3600);
    TestClient t(store);
    spinUntil([&] { return t.client->auth().currentSession().has_value(); });
    // Moves the client's clock and leaves the session alone: 3600 - 3590 = 10 seconds, under the
    // limit at which a session is refreshed.
    t.offset = 3600 - 10; // now the session has 10 s left
    clearRequests();
    // Both calls are made before either is awaited. Awaiting the first one here would let its
    // refresh finish, and the second would simply find a fresh session with nothing shared.
    auto a = t.client->auth().session();
    auto b = t.client->auth().session();
    const AuthSession first = await(a);
    const AuthSession second = await(b);
    // One shared refresh: both callers get the same new token (refresh
    // tokens rotate, so two refreshes could not give the same one).
    EXPECT_EQ(first.accessToken, second.accessToken);
    // Equal tokens alone would also be seen if no refresh had happened at all; this shows that one
    // did.
    EXPECT_GE(countRequests("/auth/v1/token"), 1);
}

TEST(AccountSession, ForgedLinksAreRefusedWithoutARequest) {
    TestClient t;
    AuthService auth(*t.client);
    spinUntil([&] { return !auth.isLoading(); });
    clearRequests();
    // In order: a code and a token pair at the right address though this client began no sign-in,
    // a wrong host, a wrong scheme, and a recovery link though no reset was requested.
    for (const char* link : {"dev.pruvo.zarid://auth/callback?code=x", "dev.pruvo.zarid://auth/callback#access_token=a&refresh_token=b",
                             "dev.pruvo.zarid://evil/callback?code=x", "other://auth/callback?code=x",
                             "dev.pruvo.zarid://auth/reset-password?code=y&type=recovery"}) {
        // Cleared before each link, so the message left by the previous one cannot satisfy the
        // wait below.
        auth.setErrorMessage({});
        auth.handleIncomingURL(QUrl(link));
        spinUntil([&] { return !auth.errorMessage().isEmpty(); });
        EXPECT_FALSE(auth.errorMessage().isEmpty()) << link;
        EXPECT_FALSE(auth.isAuthenticated());
    }
    // A refresh an earlier test's client sent just before it went away can
    // still be logged after the log was emptied; this client holds no session,
    // so only a link's own requests (a code exchange, a verification) count.
    int sent = 0;
    for (const auto& r : BackendTestServer::instance().get("/__test/requests").json())
        if (r["query"].get<std::string>().find("grant_type=refresh_token") == std::string::npos) ++sent;
    EXPECT_EQ(sent, 0);
}

TEST(AccountSession, WebSignInCancelAndLateCallback) {
    TestClient t;
    AuthService auth(*t.client);
    spinUntil([&] { return !auth.isLoading(); });
    auth.signInWithGoogle();
    EXPECT_TRUE(auth.isSubmitting());
    ASSERT_TRUE(t.opened.isValid());
    // The stand-in provider answers the browser with the callback.
    const std::string pathAndQuery = t.opened.toString(QUrl::FullyEncoded).toStdString().substr(
        BackendTestServer::instance().baseUrl().size());
    // The answer is a redirect whose Location is the app's callback link. It is fetched before the
    // cancel, so that the link can be delivered late, after the user has given up.
    const auto answer = BackendTestServer::instance().get(pathAndQuery);
    ASSERT_EQ(answer.status, 302);
    auth.cancelWebSignIn();
    spinUntil([&] { return !auth.isSubmitting(); });
    EXPECT_TRUE(auth.errorMessage().isEmpty());
    // Cancelling ends the submitting state without an error, but the callback of that same sign-in
    // must still be accepted when it arrives afterwards.
    auth.handleIncomingURL(QUrl(QString::fromUtf8(answer.header("Location"))));
    spinUntil([&] { return auth.isAuthenticated(); });
    EXPECT_TRUE(auth.isAuthenticated());
    // The code is used once.
    auth.handleIncomingURL(QUrl(QString::fromUtf8(answer.header("Location"))));
    spinUntil([&] { return !auth.errorMessage().isEmpty(); });
    EXPECT_FALSE(auth.errorMessage().isEmpty());
}

TEST(AccountSession, PasswordResetByMailAlsoAfterARestart) {
    const Session account = BackendTestServer::instance().signUp("Forgetful");
    // Declared outside the inner block so that it outlives the first client. What the second
    // client knows of the requested reset can come only from this store.
    auto store = std::make_shared<InMemorySessionStore>();
    {
        TestClient t(store);
        AuthService auth(*t.client);
        auth.sendPasswordReset(QString::fromStdString(account.email));
        // Waits for either message, so a failed request ends the wait at once and shows up in the
        // comparison below.
        spinUntil([&] { return !auth.successMessage().isEmpty() || !auth.errorMessage().isEmpty(); });
        EXPECT_EQ(auth.successMessage(), "Check your email for the reset link");
    }
    const auto outbox = BackendTestServer::instance().get("/__test/outbox").json();
    ASSERT_FALSE(outbox.empty());
    const std::string link = outbox.back()["link"].get<std::string>();
    // Opens the mailed link as a browser would, with the base URL cut off because get() takes a
    // path. The 303 answer names the link that is handed to the app.
    const auto verify = BackendTestServer::instance().get(link.substr(BackendTestServer::instance().baseUrl().size()));
    ASSERT_EQ(verify.status, 303);
    TestClient restarted(store); // a new run with the same keyring
    AuthService auth(*restarted.client);
    spinUntil([&] { return !auth.isLoading(); });
    auth.handleIncomingURL(QUrl(QString::fromUtf8(verify.header("Location"))));
    // The recovery link both signs the user in and asks for a new password; updatePassword below
    // relies on that session.
    spinUntil([&] { return auth.needsPasswordReset(); });
    EXPECT_TRUE(auth.needsPasswordReset());
    EXPECT_TRUE(auth.isAuthenticated());
    auth.updatePassword("new-secret-pass");
    spinUntil([&] { return !auth.successMessage().isEmpty(); });
    EXPECT_EQ(auth.successMessage(), "Password updated successfully");
}

TEST(AccountSession, DeleteAccountFailingAndSucceeding) {
    const Session account = BackendTestServer::instance().signUp("Leaving");
    TestClient t;
    AuthService auth(*t.client);
    await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
    spinUntil([&] { return auth.isAuthenticated(); });
    // The fault applies to one request only: the first deletion gets the 500, the second reaches
    // the backend. A failed deletion must leave the user signed in with an error message, so that
    // it can be retried.
    BackendTestServer::instance().postJson("/__test/faults", {{"path", "/functions/v1/delete-account"}, {"status", 500}, {"times", 1}});
    EXPECT_FALSE(await(auth.deleteAccount()));
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_FALSE(auth.errorMessage().isEmpty());
    EXPECT_TRUE(await(auth.deleteAccount()));
    spinUntil([&] { return !auth.isAuthenticated(); });
    EXPECT_FALSE(auth.isAuthenticated());
    // Checks the whole store, not just the session key, so nothing of the deleted account may stay
    // behind.
    EXPECT_TRUE(t.store->isEmpty());
}

TEST(ProfileServiceTest, LoadsEditsFollowsOtherClientsAndForgetsAtSignOut) {
    const Session account = BackendTestServer::instance().signUp("Profile Owner");
    TestClient t;
    ProfileService profiles(*t.client, true);
    await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
    spinUntil([&] { return profiles.hasProfile(); });
    ASSERT_TRUE(profiles.hasProfile());
    EXPECT_EQ(profiles.displayName(), "Profile Owner");
    spinUntil([&] { return profiles.hasRealtimeChannel(); });

    // A color is passed for fujifilm-x-e1, which is not among the cameras, while ricoh-gr-iii gets
    // none. Only the color of fujifilm-x-t5 is kept, hence the size of 1 below.
    await(profiles.updateCameras({"fujifilm-x-t5", "ricoh-gr-iii"}, {{"fujifilm-x-t5", "silver"}, {"fujifilm-x-e1", "black"}}));
    EXPECT_EQ(profiles.cameras(), (QStringList{"fujifilm-x-t5", "ricoh-gr-iii"}));
    EXPECT_EQ(profiles.cameraColors().size(), 1);

    // Another client changes the row: the change arrives over realtime.
    spinFor(500);
    const std::string newBio = "Changed elsewhere";
    // Sent straight to the backend with the account's token, past the service, so the new bio can
    // reach the service only as a pushed change.
    BackendTestServer::instance().request("PATCH", "/rest/v1/profiles?id=eq." + account.userId,
                                          QByteArray::fromStdString(nlohmann::json{{"bio", newBio}}.dump()),
                                          {{"Content-Type", "application/json"}}, account.accessToken);
    spinUntil([&] { return profiles.bio() == QString::fromStdString(newBio); });
    EXPECT_EQ(profiles.bio(), QString::fromStdString(newBio));

    // A record of another id is ignored.
    profiles.applyRealtimeRecord({{"id", "11111111-2222-3333-4444-555555555555"}, {"bio", "someone else"}});
    EXPECT_EQ(profiles.bio(), QString::fromStdString(newBio));

    await(t.client->auth().signOut("global"));
    // The profile and the channel are waited for separately, as they need not go at the same
    // moment.
    spinUntil([&] { return !profiles.hasProfile(); });
    EXPECT_FALSE(profiles.hasProfile());
    spinUntil([&] { return !profiles.hasRealtimeChannel(); });
    EXPECT_FALSE(profiles.hasRealtimeChannel());
}

TEST(ProfileServiceTest, AvatarUploadSweepsOnlyTheUsersOlderFiles) {
    const Session account = BackendTestServer::instance().signUp("Avatar Owner");
    TestClient t;
    ProfileService profiles(*t.client, false);
    await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
    spinUntil([&] { return profiles.hasProfile(); });
    // Neither square nor opaque, so the 512 by 512 size checked at the end shows that the picture
    // was converted before the upload.
    QImage picture(800, 400, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 40, 128));
    await(profiles.uploadAvatar(picture));
    const QString first = profiles.avatarURL();
    EXPECT_TRUE(first.contains("/storage/v1/object/public/avatars/" + QString::fromStdString(Uuid::parse(account.userId)->toLowerString()) + "-"));
    await(profiles.uploadAvatar(picture));
    // Each upload gets a new file name, so the address changes even for the same picture.
    EXPECT_NE(profiles.avatarURL(), first);
    EXPECT_FALSE(profiles.isUploadingAvatar());
    // Searches by the lowercase user id that begins the file names. Two uploads were made, so a
    // single hit means the first file was removed.
    const auto listing = BackendTestServer::instance().postJson(
        "/storage/v1/object/list/avatars", {{"prefix", ""}, {"search", Uuid::parse(account.userId)->toLowerString()}},
        account.accessToken);
    EXPECT_EQ(listing.json().size(), 1u);
    const auto image = BackendTestServer::instance().get(profiles.avatarURL().toStdString().substr(BackendTestServer::instance().baseUrl().size()));
    EXPECT_EQ(QImage::fromData(image.body).size(), QSize(512, 512));
}
