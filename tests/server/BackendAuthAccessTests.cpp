// Sign-in, password changes and recovery of zarid-backend against guessing,
// enumeration and floods, over real sockets: a password change asks for the
// current password and ends the other sessions, the answers and the work
// behind them are the same for known and unknown addresses, locks survive
// floods of other keys, mails and stand-in accounts are limited, redirects
// stay under their allowed path.
#include "BackendTestData.hpp"
#include "LoopbackClient.hpp"
#include "support/BackendTestFixture.hpp"
#include "support/BackendTestServer.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include "Jwt.hpp"
#include "PgConnection.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;
using zarid::test::BackendTestServer;
using zarid::test::backendPort;
using zarid::test::LoopbackClient;
using zarid::test::upper;
using zarid::test::server;
using zarid::test::setLimits;
using zarid::test::encode;
using zarid::test::HttpReply;
using zarid::test::newId;
using zarid::test::Session;
using zarid::test::kPatienceMs;

namespace {

// The whole reply comes back, refusals included, so callers can check the 400 of a wrong password
// and the 429 of a lock as well as read tokens from a 200. Failed calls count against the account,
// which is why the tests that make many of them reset the counters.
HttpReply signIn(const std::string& email, const std::string& password) {
    return server().postJson("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
}

// A 200 brings a new refresh token, so a test that goes on with the session has to take the next
// token from this reply. A token whose session has ended gets 400.
HttpReply refresh(const std::string& token) {
    return server().postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}});
}

// The access token decides more than who the user is: the session it belongs to is the one that
// outlives a password change, and whether it came from a recovery mail decides if the current
// password is asked for.
HttpReply putUser(const std::string& token, const json& body) {
    return server().request("PUT", "/auth/v1/user", QByteArray::fromStdString(body.dump()), {}, token);
}

// The status of one request sent from another loopback address, for the
// limits kept per client address.
int statusFrom(const QString& source, const std::string& method, const std::string& target, const std::string& body = {}) {
    // The socket is bound to the wanted source before it connects, because the system would
    // otherwise pick the local address itself and the server would count these requests with those
    // of the other tests.
    QTcpSocket socket;
    socket.bind(QHostAddress(source));
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(QUrl(QString::fromStdString(server().baseUrl())).port()));
    // No HTTP status is 0, so a failed connection, like an answer that isn't HTTP/1.1 below, fails
    // the caller's comparison instead of passing for a reply.
    if (!socket.waitForConnected(5000)) return 0;
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\nConnection: close\r\n";
    // The length is counted in bytes, which is what Content-Length means, so a body with UTF-8
    // letters is framed rightly too. A GET without a body sends neither header.
    if (!body.empty()) text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    socket.write(QByteArray::fromStdString(text + "\r\n" + body));
    QByteArray answer;
    while (!answer.contains("\r\n") && socket.waitForReadyRead(10000)) answer += socket.readAll();
    // "HTTP/1.1 " is nine characters long, so the three from index 9 are the status: "HTTP/1.1 429
    // ..." gives 429. The loop above stops at the first line end, as nothing after the status line
    // is needed.
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

std::string locationOf(const HttpReply& reply) { return reply.header("Location").toStdString(); }

// Reads the part after "?" and gives an empty string when the key isn't there. Values behind "#"
// are not found this way; the recovery test parses the fragment itself for them.
std::string queryOf(const std::string& location, const std::string& key) {
    return QUrlQuery(QUrl(QString::fromStdString(location))).queryItemValue(QString::fromStdString(key)).toStdString();
}

// A session opened from a recovery mail, with the proof key as the client does it.
json recoverySession(const Session& s) {
    // The verifier stays with the caller until the last step. The recovery request carries its
    // SHA-256 hash alone, and the token request then shows the verifier itself, which ties the
    // mailed link to whoever asked for it.
    std::string verifier = zarid::jwt::randomToken(40);
    EXPECT_EQ(server().postJson("/auth/v1/recover?redirect_to=" + encode("zarid-test://auth/reset-password"),
                                {{"email", s.email}, {"code_challenge", zarid::jwt::sha256Base64Url(verifier)},
                                 {"code_challenge_method", "s256"}})
                  .status,
              200);
    std::string link;
    // There is no break on purpose: the outbox lists its newest mail last, so with several mails
    // to one address the last match is the link just asked for.
    for (const auto& mail : server().get("/__test/outbox").json())
        if (mail["to"] == s.email) link = mail["link"];
    // The mailed link is absolute while get() takes a path, so the base URL is cut off. The
    // redirect itself is not followed: the code is read out of its Location header.
    auto followed = server().get(link.substr(server().baseUrl().size()));
    auto session = server().postJson("/auth/v1/token?grant_type=pkce",
                                     {{"auth_code", queryOf(locationOf(followed), "code")}, {"code_verifier", verifier}});
    EXPECT_EQ(session.status, 200) << session.body.toStdString();
    return session.json();
}

// Counts the password hashes PostgreSQL computes: pgcrypto's crypt() is
// put behind a function of the same name that counts its calls.
struct CryptCounter {
    // The order matters. The real function has to give up its name before a wrapper with the same
    // arguments can take it, and SQL that calls crypt() then reaches the wrapper unchanged. A
    // sequence does the counting because its steps are kept even when the calling transaction
    // rolls back.
    CryptCounter() {
        server().sql("create sequence if not exists public.crypt_calls");
        server().sql("alter function public.crypt(text, text) rename to crypt_counted");
        server().sql("create function public.crypt(text, text) returns text language plpgsql as $$ "
                     "begin perform nextval('public.crypt_calls'); return public.crypt_counted($1, $2); end $$");
    }
    // Undone in reverse, since the old name is free only once the wrapper is gone. As a destructor
    // it also runs when an ASSERT leaves the test early, so the tests after it find the plain
    // function again.
    ~CryptCounter() {
        server().sql("drop function public.crypt(text, text)");
        server().sql("alter function public.crypt_counted(text, text) rename to crypt");
        server().sql("drop sequence public.crypt_calls");
    }
    // A fresh sequence already shows last_value 1, the same as after its first nextval. is_called
    // tells the two apart, so no calls read as 0 and one call reads as 1.
    long long calls() { return std::stoll(server().sql("select case when is_called then last_value else 0 end from public.crypt_calls")); }
};

} // namespace

TEST(BackendAuthAccess, PasswordChangeAsksForTheCurrentOneAndEndsTheOtherSessions) {
    setLimits({{"reset_counters", true}});
    // Three sessions of one account: the one from the sign-up, a second, and a third that makes
    // the change. Two bystanders are needed to show that the change ends the others and not just
    // the oldest or the newest.
    Session a = server().signUp("Changer");
    json second = signIn(a.email, "secret-pass").json();
    json third = signIn(a.email, "secret-pass").json();
    std::string changer = third["access_token"];

    // Without the current password, or with a wrong one: nothing changes.
    auto required = putUser(changer, {{"password", "another-pass"}});
    EXPECT_EQ(required.status, 422);
    EXPECT_EQ(required.json()["error_code"], "current_password_required");
    auto mismatch = putUser(changer, {{"password", "another-pass"}, {"current_password", "wrong-pass"}});
    EXPECT_EQ(mismatch.status, 422);
    EXPECT_EQ(mismatch.json()["error_code"], "current_password_mismatch");
    // The current password is right here, so what is left to refuse is the length: 73 bytes, one
    // more than bcrypt reads.
    EXPECT_EQ(putUser(changer, {{"password", std::string(73, 'p')}, {"current_password", "secret-pass"}}).status, 422);
    // Setting the current password again proves it and changes nothing.
    EXPECT_EQ(putUser(changer, {{"password", "secret-pass"}}).status, 200);
    // The bystander's access token still works after the accepted request, so setting the same
    // password again did not end the other sessions as a real change does.
    EXPECT_EQ(server().get("/auth/v1/user", a.accessToken).status, 200);
    EXPECT_EQ(signIn(a.email, "secret-pass").status, 200);

    // With it: the new password holds, every other session ends, the changing one stays.
    auto changed = putUser(changer, {{"password", "another-pass"}, {"current_password", "secret-pass"}});
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    // Access and refresh tokens are both checked for each ended session: the first must stop
    // working at once rather than at its expiry, and the second must not be able to bring the
    // session back.
    EXPECT_EQ(server().get("/auth/v1/user", a.accessToken).status, 401);
    EXPECT_EQ(server().get("/auth/v1/user", second["access_token"]).status, 401);
    EXPECT_EQ(refresh(a.refreshToken).status, 400);
    EXPECT_EQ(refresh(second["refresh_token"]).status, 400);
    EXPECT_EQ(server().get("/auth/v1/user", changer).status, 200);
    EXPECT_EQ(refresh(third["refresh_token"]).status, 200);
    EXPECT_EQ(signIn(a.email, "secret-pass").status, 400);
    EXPECT_EQ(signIn(a.email, "another-pass").status, 200);

    // Wrong proofs count as failed sign-ins of the account.
    Session guessed = server().signUp("Guessed Through A Session");
    // Leaving out current_password makes the server compare the new password with the current one,
    // so each such request is a guess at it. Ten wrong ones, guess-0 to guess-9, are answered 422
    // and use up the account's failures.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(putUser(guessed.accessToken, {{"password", "guess-" + std::to_string(i)}}).status, 422) << i;
    // The eleventh request holds the right password and is refused all the same, so the lock is
    // checked before the proof. The sign-in on the next line is locked too, because both ways
    // share one count.
    EXPECT_EQ(putUser(guessed.accessToken, {{"password", "secret-pass"}}).status, 429);
    EXPECT_EQ(signIn(guessed.email, "secret-pass").status, 429);
    setLimits({{"reset_counters", true}});
}

TEST(BackendAuthAccess, ARecoverySessionSetsThePasswordOnceWithoutTheCurrentOne) {
    Session a = server().signUp("Recovering");
    // This session is opened before the recovery, so it shows that a reset through the mail ends
    // sessions elsewhere just as an ordinary change does.
    json elsewhere = signIn(a.email, "secret-pass").json();
    json recovery = recoverySession(a);
    // No current_password is sent: a session from a recovery mail may leave it out, because
    // whoever follows the link has shown that they read the mailbox.
    auto reset = putUser(recovery["access_token"], {{"password", "fresh-pass"}});
    ASSERT_EQ(reset.status, 200) << reset.body.toStdString();
    EXPECT_EQ(server().get("/auth/v1/user", elsewhere["access_token"]).status, 401);
    EXPECT_EQ(refresh(elsewhere["refresh_token"]).status, 400);
    EXPECT_EQ(server().get("/auth/v1/user", a.accessToken).status, 401);
    EXPECT_EQ(signIn(a.email, "fresh-pass").status, 200);
    // Used once: from now on it is an ordinary session.
    EXPECT_EQ(putUser(recovery["access_token"], {{"password", "fresher-pass"}}).status, 422);
    EXPECT_EQ(putUser(recovery["access_token"], {{"password", "fresher-pass"}, {"current_password", "fresh-pass"}}).status, 200);

    // The link without a proof key (the session in the fragment) opens a recovery session too.
    Session b = server().signUp("Recovering Plainly");
    ASSERT_EQ(server().postJson("/auth/v1/recover?redirect_to=" + encode("zarid-test://auth/reset-password"), {{"email", b.email}}).status,
              200);
    std::string link;
    for (const auto& mail : server().get("/__test/outbox").json())
        if (mail["to"] == b.email) link = mail["link"];
    std::string location = locationOf(server().get(link.substr(server().baseUrl().size())));
    // The tokens stand behind "#" in the redirect, written like a query, so the fragment is cut
    // out first and then parsed as one.
    QUrlQuery fragment(QUrl(QString::fromStdString(location)).fragment());
    std::string token = fragment.queryItemValue("access_token").toStdString();
    ASSERT_FALSE(token.empty()) << location;
    EXPECT_EQ(putUser(token, {{"password", "plain-new-pass"}}).status, 200);
    EXPECT_EQ(server().get("/auth/v1/user", b.accessToken).status, 401);

    // A stand-in provider's account has no password: a first one comes through the mail.
    std::string verifier = zarid::jwt::randomToken(40);
    auto provider = server().get("/auth/v1/authorize?provider=google&redirect_to=" + encode("zarid-test://auth/callback") +
                                 "&code_challenge=" + zarid::jwt::sha256Base64Url(verifier) + "&code_challenge_method=s256" +
                                 "&login_hint=" + encode("provider-" + newId() + "@example.test"));
    auto providerSession = server().postJson("/auth/v1/token?grant_type=pkce",
                                             {{"auth_code", queryOf(locationOf(provider), "code")}, {"code_verifier", verifier}});
    ASSERT_EQ(providerSession.status, 200);
    auto first = putUser(providerSession.json()["access_token"], {{"password", "first-pass"}});
    // The status is the same as for a missing current password but the error code differs: this
    // account has no password to ask for, so the client has to send the user through the mail
    // instead.
    EXPECT_EQ(first.status, 422);
    EXPECT_EQ(first.json()["error_code"], "reauthentication_needed");
}

TEST(BackendAuthAccess, PasswordsBeyondWhatTheHashReadsAreRefused) {
    std::string email = "long-" + newId() + "@example.test";
    // bcrypt reads 72 bytes, so 72 letters and "b" hash like 72 letters and "c". Had the sign-up
    // been accepted, the sign-in below with the other ending would have got in; its 400 shows that
    // no such account was made.
    auto tooLong = server().postJson("/auth/v1/signup", {{"email", email}, {"password", std::string(72, 'a') + "b"}});
    EXPECT_EQ(tooLong.status, 422);
    EXPECT_EQ(signIn(email, std::string(72, 'a') + "c").status, 400);
    // Exactly 72 bytes is the longest password accepted, and the refused sign-up has left the
    // address free for it.
    EXPECT_EQ(server().postJson("/auth/v1/signup", {{"email", email}, {"password", std::string(72, 'a')}}).status, 200);
    EXPECT_EQ(signIn(email, std::string(72, 'a')).status, 200);
}

TEST(BackendAuthAccess, SignInHashesAPasswordForEveryAddress) {
    setLimits({{"reset_counters", true}});
    Session known = server().signUp("Hashed");
    std::string verifier = zarid::jwt::randomToken(40);
    std::string providerEmail = "hash-provider-" + newId() + "@example.test";
    auto provider = server().get("/auth/v1/authorize?provider=apple&redirect_to=" + encode("zarid-test://auth/callback") +
                                 "&code_challenge=" + zarid::jwt::sha256Base64Url(verifier) + "&login_hint=" + encode(providerEmail));
    // The redirect shows that the provider account now exists. It is needed below as an address
    // that is known but has no password to compare with.
    ASSERT_EQ(provider.status, 302);
    CryptCounter counter;
    struct Case {
        const char* what;
        std::string email, password;
        int status;
    };
    const std::vector<Case> cases{
        {"the right password", known.email, "secret-pass", 200},
        {"a wrong password", known.email, "wrong-pass", 400},
        {"an unknown address", "nobody-" + newId() + "@example.test", "secret-pass", 400},
        {"an account without a password", providerEmail, "secret-pass", 400},
    };
    // Each case must cost one hash. If an unknown address or an account without a password skipped
    // it, the quicker answer would tell them apart from a wrong password, though the error code is
    // the same.
    for (const Case& c : cases) {
        long long before = counter.calls();
        auto reply = signIn(c.email, c.password);
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (c.status == 400) {
            EXPECT_EQ(reply.json()["error_code"], "invalid_credentials") << c.what;
        }
        EXPECT_EQ(counter.calls() - before, 1) << c.what;
    }
    setLimits({{"reset_counters", true}});
}

TEST(BackendAuthAccess, RecoveryAnswersAlikeBeforeLookingAnythingUp) {
    Session known = server().signUp("Forgetful Again");
    std::string unknown = "nobody-" + newId() + "@example.test";
    {
        // With the accounts table locked, a lookup would wait: the answers do not.
        zarid::PgConnection lock(server().databaseConnection());
        ASSERT_TRUE(lock.exec("BEGIN").ok);
        // ACCESS EXCLUSIVE conflicts even with a plain SELECT, so a handler that read auth.users
        // before answering would hang here until the rollback. The lock lives in its own
        // connection's transaction and goes with it.
        ASSERT_TRUE(lock.exec("LOCK TABLE auth.users IN ACCESS EXCLUSIVE MODE").ok);
        EXPECT_EQ(server().postJson("/auth/v1/recover", {{"email", known.email}}).status, 200);
        EXPECT_EQ(server().postJson("/auth/v1/recover", {{"email", unknown}}).status, 200);
        lock.exec("ROLLBACK");
    }
    auto mailsTo = [](const std::string& email) {
        int count = 0;
        for (const auto& mail : server().get("/__test/outbox").json()) count += mail["to"] == email;
        return count;
    };
    // This mail belongs to the request answered while the table was locked: the answer did not
    // wait for the lookup, yet the work behind it was still done after the rollback.
    EXPECT_EQ(mailsTo(known.email), 1);
    EXPECT_EQ(mailsTo(unknown), 0);

    // A few mails per account and hour; further requests are answered alike and send nothing.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(server().postJson("/auth/v1/recover", {{"email", known.email}}).status, 200);
    EXPECT_EQ(mailsTo(known.email), 5);

    // Requests per client address.
    setLimits({{"recover_limit", 3}});
    std::vector<int> statuses;
    // Known and unknown addresses are mixed to show that the count belongs to the client and not
    // to the account asked about: the fourth request is refused whatever the three before it
    // named.
    for (const std::string& email : {known.email, unknown, unknown, known.email})
        statuses.push_back(statusFrom("127.0.0.21", "POST", "/auth/v1/recover", json{{"email", email}}.dump()));
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429}));
    EXPECT_EQ(statusFrom("127.0.0.22", "POST", "/auth/v1/recover", json{{"email", unknown}}.dump()), 200);

    // The outbox keeps the newest thousand.
    setLimits({{"recover_limit", 0}});
    std::string stem = "outbox-" + newId().substr(0, 8) + "-";
    // 201 accounts at five mails each, the most one account gets, make 1005 mails, just over the
    // thousand the outbox keeps. Writing the rows directly spares 201 sign-ups and their password
    // hashes.
    server().sql("insert into auth.users (email) select '" + stem + "' || g || '@example.test' from generate_series(1, 201) g");
    for (int round = 0; round < 5; ++round)
        for (int i = 1; i <= 201; ++i)
            ASSERT_EQ(server().postJson("/auth/v1/recover", {{"email", stem + std::to_string(i) + "@example.test"}}).status, 200);
    auto outbox = server().get("/__test/outbox").json();
    EXPECT_EQ(outbox.size(), 1000u);
    // The size alone would also fit an outbox that stops taking mail when full. The last entry
    // being the last request's shows that the oldest mails are the ones dropped.
    EXPECT_EQ(outbox.back()["to"], stem + "201@example.test");
    setLimits({{"recover_limit", 30}, {"reset_counters", true}});
}

TEST(BackendAuthAccess, AccountLocksOutliveFloodsOfOtherKeys) {
    // The table is made small enough to overflow quickly. The limit per client address is raised
    // because the 130 failures below come from one address and would otherwise be refused for that
    // reason, hiding what happens to the account's lock.
    setLimits({{"reset_counters", true}, {"attempt_table_keys", 50}, {"address_failure_limit", 100000}});
    Session victim = server().signUp("Locked Out");
    // Ten failures are the account's limit, so the right password on the next line already gets
    // 429.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(signIn(victim.email, "wrong-" + std::to_string(i)).status, 400);
    EXPECT_EQ(signIn(victim.email, "secret-pass").status, 429);
    // Many more accounts than the table holds fail once each: the lock stays.
    for (int i = 0; i < 120; ++i) ASSERT_EQ(signIn("flood" + std::to_string(i) + "-" + newId() + "@example.test", "x").status, 400);
    EXPECT_EQ(signIn(victim.email, "secret-pass").status, 429);
    // Many client addresses fail once each: their table fills up too, the lock stays.
    for (int i = 0; i < 60; ++i) {
        std::string body = json{{"email", "spread-" + newId() + "@example.test"}, {"password", "x"}}.dump();
        ASSERT_EQ(statusFrom("127.0.1." + QString::number(i + 1), "POST", "/auth/v1/token?grant_type=password", body), 400) << i;
    }
    EXPECT_EQ(signIn(victim.email, "secret-pass").status, 429);
    setLimits({{"reset_counters", true}, {"attempt_table_keys", 100000}, {"address_failure_limit", 30}});
    // The same password works once the counters are cleared, so the refusals above came from the
    // lock and not from a changed account.
    EXPECT_EQ(signIn(victim.email, "secret-pass").status, 200);
}

TEST(BackendAuthAccess, StandInProviderAccountsCountAsSignUps) {
    setLimits({{"reset_counters", true}, {"signup_limit", 2}});
    auto authorizeFrom = [](const QString& source, const std::string& email) {
        // The code in the redirect is never exchanged here, so a fixed verifier does and only the
        // status is read: 302 for a sign-in, 429 when a new account would exceed the limit.
        return statusFrom(source, "GET", "/auth/v1/authorize?provider=google&redirect_to=" + encode("zarid-test://auth/callback") +
                                             "&code_challenge=" + zarid::jwt::sha256Base64Url("v") + "&login_hint=" + encode(email));
    };
    std::string first = "standin-" + newId() + "@example.test";
    std::vector<int> statuses;
    for (const std::string& email : {first, "standin-" + newId() + "@example.test", "standin-" + newId() + "@example.test"})
        statuses.push_back(authorizeFrom("127.0.0.41", email));
    EXPECT_EQ(statuses, (std::vector<int>{302, 302, 429}));
    // An existing account still signs in from there; other addresses still make accounts.
    EXPECT_EQ(authorizeFrom("127.0.0.41", first), 302);
    EXPECT_EQ(authorizeFrom("127.0.0.42", "standin-" + newId() + "@example.test"), 302);
    setLimits({{"reset_counters", true}, {"signup_limit", 0}});
}

TEST(BackendAuthAccess, RedirectsStayUnderTheirAllowedPath) {
    struct Case {
        std::string redirect;
        bool allowed;
    };
    // The dot segments come plain, percent-encoded, with an encoded slash, and deeper in the path,
    // since a browser may resolve them and land outside /auth/. "authority" begins with the same
    // letters as the allowed folder, so a prefix compared without its slash would let it through.
    const std::vector<Case> cases{
        {"https://zarid.example/auth/reset-password", true},
        {"https://zarid.example/auth/reset-password?next=1", true},
        {"https://zarid.example/auth/../admin", false},
        {"https://zarid.example/auth/%2e%2e/admin", false},
        {"https://zarid.example/auth/..%2Fadmin", false},
        {"https://zarid.example/auth/x/../../admin", false},
        {"https://zarid.example/auth/./reset-password", false},
        {"https://zarid.example/authority", false},
    };
    for (const Case& c : cases) {
        auto reply = server().get("/auth/v1/authorize?provider=google&code_challenge=" + zarid::jwt::sha256Base64Url("v") +
                                  "&redirect_to=" + encode(c.redirect));
        std::string location = locationOf(reply);
        // rfind with position 0 tests whether the location starts with the text. A refused
        // redirect is no error: the sign-in goes on and its code is sent to the app's own callback
        // instead.
        if (c.allowed)
            EXPECT_EQ(location.rfind(c.redirect, 0), 0u) << c.redirect << " -> " << location;
        else
            EXPECT_EQ(location.rfind("dev.pruvo.zarid://auth/callback?code=", 0), 0u) << c.redirect << " -> " << location;
    }
    // The recovery link keeps only an allowed redirect as well.
    Session s = server().signUp("Redirected Home");
    ASSERT_EQ(server().postJson("/auth/v1/recover?redirect_to=" + encode("https://zarid.example/auth/../steal"), {{"email", s.email}}).status, 200);
    std::string link;
    for (const auto& mail : server().get("/__test/outbox").json())
        if (mail["to"] == s.email) link = mail["link"];
    // The request with the refused redirect is still answered 200 and mailed, so the link itself
    // has to be searched for the refused path.
    EXPECT_EQ(link.find("steal"), std::string::npos) << link;
}

TEST(BackendAuthAccess, RacingRefreshesOfOneTokenGoOnAsOneChain) {
    Session s = server().signUp("Racing Refresher");
    std::string body = json{{"refresh_token", s.refreshToken}}.dump();
    std::string request = "POST /auth/v1/token?grant_type=refresh_token HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\n"
                          "Connection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    std::vector<std::unique_ptr<LoopbackClient>> racing;
    // The twenty clients are all made before the first one sends, so the requests reach the server
    // close together and overlap. Sending each as it is made would let the early ones finish
    // first.
    for (int i = 0; i < 20; ++i) racing.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.30"));
    for (auto& client : racing) client->send(request);
    std::set<std::string> successors;
    for (auto& client : racing) {
        const std::string& answer = client->read(1500, zarid::test::kPatienceMs);
        ASSERT_EQ(client->status(), 200) << answer.substr(0, 300);
        // The body starts four characters after the start of the blank line's "\r\n\r\n".
        // Collecting the tokens in a set leaves one entry if the twenty answers agree.
        successors.insert(json::parse(answer.substr(answer.find("\r\n\r\n") + 4))["refresh_token"].get<std::string>());
    }
    // Every one of them got the same successor: one chain goes on.
    EXPECT_EQ(successors.size(), 1u);
    // The database is asked as well: equal answers could still hide spare tokens left valid. One
    // unrevoked token over all the user's sessions means that the race made no second branch.
    EXPECT_EQ(server().sql("select count(*) from auth.refresh_tokens t join auth.sessions s on s.id = t.session_id "
                           "where s.user_id = '" + s.userId + "' and not t.revoked"),
              "1");
    auto next = refresh(*successors.begin());
    // The shared successor has to be usable and not just equal. It is refreshed, gives a different
    // token, and that one is refreshed in turn.
    ASSERT_EQ(next.status, 200) << next.body.toStdString();
    EXPECT_NE(next.json()["refresh_token"], *successors.begin());
    EXPECT_EQ(refresh(next.json()["refresh_token"].get<std::string>()).status, 200);
}

TEST(BackendAuthAccess, OneMailboxIsOneAccountHoweverItsAddressIsWritten) {
    setLimits({{"reset_counters", true}});
    // A fresh tag keeps the addresses apart from those of earlier runs and lets the count below
    // find every row this test might have made by mistake.
    std::string tag = newId().substr(0, 8);
    // "zoë.müller+tag@bücher.example", written in other ways.
    std::string email = "zo\u00EB.m\u00FCller+" + tag + "@b\u00FCcher.example";
    auto made = server().postJson("/auth/v1/signup", {{"email", email}, {"password", "secret-pass"}});
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    std::string id = made.json()["user"]["id"];
    struct Form {
        const char* name;
        std::string email;
    };
    const std::vector<Form> sameMailbox{
        {"upper case", "ZO\u00CB.M\u00DCLLER+" + upper(tag) + "@B\u00DCCHER.EXAMPLE"},
        {"decomposed letters", "zoe\u0308.mu\u0308ller+" + tag + "@bu\u0308cher.example"},
        {"full-width letters", "\uFF5A\uFF4F\u00EB.m\u00FCller+" + tag + "@\uFF42\u00FC\uFF43\uFF48\uFF45\uFF52.example"},
        {"the domain in ASCII", "zo\u00EB.m\u00FCller+" + tag + "@xn--bcher-kva.example"},
    };
    // Both directions are checked for each spelling: it can't open a second account, and it signs
    // in to the first one under the same id. The "other-pass" of the refused sign-up must not
    // replace the password either, or the sign-in would fail.
    for (const Form& form : sameMailbox) {
        SCOPED_TRACE(form.name);
        auto again = server().postJson("/auth/v1/signup", {{"email", form.email}, {"password", "other-pass"}});
        EXPECT_EQ(again.status, 422) << again.body.toStdString();
        EXPECT_EQ(again.json().value("error_code", ""), "user_already_exists");
        auto in = signIn(form.email, "secret-pass");
        ASSERT_EQ(in.status, 200) << in.body.toStdString();
        EXPECT_EQ(in.json()["user"]["id"], id);
    }
    // Invisible characters make no address.
    const std::vector<Form> invisible{
        {"zero-width space", "zo\u200B\u00EB.m\u00FCller+" + tag + "@b\u00FCcher.example"},
        {"zero-width joiner", "zo\u00EB.m\u00FC\u200Dller+" + tag + "@b\u00FCcher.example"},
        {"soft hyphen", "zo\u00EB.m\u00FCl\u00ADler+" + tag + "@b\u00FCcher.example"},
        {"byte order mark", "\uFEFFzo\u00EB.m\u00FCller+" + tag + "@b\u00FCcher.example"},
        {"word joiner in the domain", "zo\u00EB.m\u00FCller+" + tag + "@b\u00FCc\u2060her.example"},
        {"variation selector", "zo\u00EB\uFE0F.m\u00FCller+" + tag + "@b\u00FCcher.example"},
    };
    for (const Form& form : invisible) {
        SCOPED_TRACE(form.name);
        auto refused = server().postJson("/auth/v1/signup", {{"email", form.email}, {"password", "other-pass"}});
        EXPECT_EQ(refused.status, 400) << refused.body.toStdString();
    }
    EXPECT_EQ(server().sql("select count(*) from auth.users where email like '%" + tag + "%'"), "1");
    // A recovery asked in another form mails the address the account keeps.
    ASSERT_EQ(server().postJson("/auth/v1/recover", {{"email", sameMailbox[0].email}}).status, 200);
    bool mailed = false;
    // The expected address is the one the server gave back at sign-up, not the spelling asked
    // with, so mail goes where the account was opened and not to what the requester typed.
    for (const auto& mail : server().get("/__test/outbox").json()) mailed = mailed || mail["to"] == made.json()["user"]["email"];
    EXPECT_TRUE(mailed);

    // Addresses stored before they were compared this way still sign in as
    // they were stored, and then as one account in every form.
    std::string legacy = "Legacy.\u00D1and\u00FA+" + tag + "@example.org";
    std::string unkeyable = "legacy\u200Bwidth+" + tag + "@example.org";
    // The rows are written without a comparison key, as older accounts have them. lowerAscii
    // leaves the capital "Ñ" as it is, so the stored text differs from a fully lowered one. The
    // second address holds a zero-width space, which a sign-up now refuses. Cost 4 is bcrypt's
    // lowest and keeps the hashing short.
    for (const std::string& stored : {legacy, unkeyable})
        server().sql("insert into auth.users (email, encrypted_password, email_confirmed_at) values ('" + zarid::lowerAscii(stored) +
                     "', crypt('secret-pass', gen_salt('bf', 4)), now())");
    EXPECT_EQ(signIn(legacy, "secret-pass").status, 200);
    EXPECT_EQ(signIn(unkeyable, "secret-pass").status, 200);
    // This spelling has a small "ñ" where the stored text has a capital one, so comparing texts
    // would miss it. It comes after the legacy account's first sign-in, from which point the
    // account is to be found in its other forms.
    auto twin = server().postJson("/auth/v1/signup", {{"email", "legacy.\u00F1and\u00FA+" + tag + "@EXAMPLE.org"}, {"password", "other-pass"}});
    EXPECT_EQ(twin.status, 422) << twin.body.toStdString();
    auto legacyIn = signIn("LEGACY.\u00D1AND\u00DA+" + upper(tag) + "@example.org", "secret-pass");
    EXPECT_EQ(legacyIn.status, 200) << legacyIn.body.toStdString();
    EXPECT_EQ(signIn(unkeyable, "secret-pass").status, 200);
    setLimits({{"reset_counters", true}});
}

TEST(BackendAuthAccess, FullyFoldedSpellingsAndTheRootDotAreOneMailbox) {
    setLimits({{"reset_counters", true}});
    std::string tag = newId().substr(0, 8);
    auto made = server().postJson("/auth/v1/signup", {{"email", "stra\u00DFe+" + tag + "@example.org"}, {"password", "secret-pass"}});
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    std::string id = made.json()["user"]["id"];
    // Lowering letters one by one would not join these: "STRASSE" becomes "strasse", while
    // "straße" stays as it is. Full case folding turns the sharp s into "ss", so both give one
    // key. A dot at the domain's end names the DNS root and changes nothing about the host.
    const std::vector<std::pair<const char*, std::string>> sameMailbox{
        {"upper case, folded in full", "STRASSE+" + upper(tag) + "@EXAMPLE.ORG"},
        {"ss for the sharp s", "strasse+" + tag + "@example.org"},
        {"the domain with its root's dot", "stra\u00DFe+" + tag + "@example.org."},
    };
    for (const auto& [name, email] : sameMailbox) {
        SCOPED_TRACE(name);
        auto again = server().postJson("/auth/v1/signup", {{"email", email}, {"password", "other-pass"}});
        EXPECT_EQ(again.status, 422) << again.body.toStdString();
        auto in = signIn(email, "secret-pass");
        ASSERT_EQ(in.status, 200) << in.body.toStdString();
        EXPECT_EQ(in.json()["user"]["id"], id);
    }
    EXPECT_EQ(server().sql("select count(*) from auth.users where email like '%" + tag + "%'"), "1");

    // Two accounts keyed in the earlier form, when "straße" and "STRASSE"
    // were two mailboxes: each still signs in as it was written, and no
    // third spelling makes another. The older one keeps the shared key, so
    // a spelling that is neither stored text finds it.
    std::string older = newId().substr(0, 8);
    std::vector<std::string> ids;
    for (const auto& [stored, age] : std::vector<std::pair<std::string, std::string>>{
             {"stra\u00DFe+" + older + "@example.org", "2 days"}, {"strasse+" + older + "@example.org", "1 day"}})
        ids.push_back(server().sql("insert into auth.users (email, email_key, email_key_form, encrypted_password, email_confirmed_at, "
                                   "created_at) values ('" + stored + "', '" + stored + "', null, crypt('secret-pass', gen_salt('bf', 4)), "
                                   "now(), now() - interval '" + age + "') returning id"));
    // Lowered in ASCII this is the newer account's stored text, and folded in full it matches both
    // accounts, so the sign-up has to find one of them and be refused.
    auto third = server().postJson("/auth/v1/signup", {{"email", "Strasse+" + older + "@example.org"}, {"password", "other-pass"}});
    EXPECT_EQ(third.status, 422) << third.body.toStdString();
    auto sharp = signIn("stra\u00DFe+" + older + "@example.org", "secret-pass");
    ASSERT_EQ(sharp.status, 200) << sharp.body.toStdString();
    EXPECT_EQ(sharp.json()["user"]["id"], ids[0]);
    // ASCII lowering turns this into "strasse+...", the newer account's stored text. That exact
    // match has to win over the folded key, which would lead to the older account.
    auto plain = signIn("STRASSE+" + upper(older) + "@example.org", "secret-pass");
    ASSERT_EQ(plain.status, 200) << plain.body.toStdString();
    EXPECT_EQ(plain.json()["user"]["id"], ids[1]);
    // The capital sharp s is not an ASCII letter, so lowering leaves it and the text equals
    // neither stored one. Folded it becomes "ss", and that shared key leads to ids[0], the account
    // made two days ago.
    auto capital = signIn("STRA\u1E9EE+" + upper(older) + "@example.org", "secret-pass");
    ASSERT_EQ(capital.status, 200) << capital.body.toStdString();
    EXPECT_EQ(capital.json()["user"]["id"], ids[0]) << "the newer account kept the key they share";
    setLimits({{"reset_counters", true}});
}

TEST(BackendAuthAccess, ACorrectSignInIsNotQueuedBehindFailuresForAnotherAccount) {
    // Password hashing takes turns by account: a flood of wrong passwords
    // for one account, from many addresses, leaves a sign-in for another
    // account the next free worker, however many of the flood came first.
    setLimits({{"reset_counters", true}, {"account_failure_limit", 1000}, {"address_failure_limit", 1000}});
    Session flooded = server().signUp("Flooded By Guesses");
    Session other = server().signUp("Signing In Meanwhile");
    // The request is built as text because a client here has to send and go on without waiting for
    // its answer: none comes while the table is locked.
    auto signInText = [](const std::string& email, const std::string& password) {
        std::string body = json{{"email", email}, {"password", password}}.dump();
        return "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\nConnection: close\r\n"
               "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // The request log is emptied so that the token requests counted at the end are the flood and
    // the one sign-in, without the sign-ups or earlier tests.
    server().request("DELETE", "/__test/requests");
    // The accounts table locked: every hash waits, on its worker or in the queue.
    zarid::PgConnection lock(server().databaseConnection());
    ASSERT_TRUE(lock.exec("BEGIN").ok);
    ASSERT_TRUE(lock.exec("LOCK TABLE auth.users IN ACCESS EXCLUSIVE MODE").ok);
    // A second connection does the watching because PostgreSQL can keep one view of
    // pg_stat_activity for a whole transaction, and the connection holding the lock stays in one.
    zarid::PgConnection watch(server().databaseConnection());
    // A held sign-in is in one of two places: on a worker whose query waits for the table, or
    // still in the hashing queue. With four workers hashing, the flood of 32 reads as 4 waiting
    // and 28 queued.
    auto held = [&] {
        zarid::PgResult waiting = watch.exec("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'");
        long long queued = server().get("/__test/workers").json()["hashing"].get<long long>();
        return (waiting.ok ? std::stoll(waiting.text()) : 0) + queued;
    };
    // Polls every 20 ms for as long as the tests' patience lasts and wants the exact number. False
    // means that some requests did not arrive or were answered without waiting for the table.
    auto heldReaches = [&](long long count) {
        for (int i = 0; i < kPatienceMs / 20; ++i) {
            if (held() == count) return true;
            QThread::msleep(20);
        }
        return false;
    };
    constexpr int kFlood = 32;
    std::vector<std::unique_ptr<LoopbackClient>> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0." + std::to_string(140 + i)));
        flood.back()->send(signInText(flooded.email, "wrong-" + std::to_string(i)));
    }
    // The whole flood has to be waiting before the correct sign-in is sent. Otherwise that one
    // could get ahead by arriving early, and its place in the order would prove nothing.
    ASSERT_TRUE(heldReaches(kFlood)) << "the flood's hashes wait";
    LoopbackClient correct(backendPort(), "127.0.0.139");
    correct.send(signInText(other.email, "secret-pass"));
    // The lock is released only once the sign-in is waiting too, so the server then has the choice
    // between it and the queued guesses.
    ASSERT_TRUE(heldReaches(kFlood + 1)) << "the sign-in waits with them";
    lock.exec("ROLLBACK");

    correct.read(300, kPatienceMs);
    EXPECT_EQ(correct.status(), 200) << correct.received().substr(0, 300);
    // Every guess is read to its answer, which shows that the flood was hashed and refused as
    // wrong, not limited, and lets all of it finish before the request log is read.
    for (auto& client : flood) {
        client->read(300, kPatienceMs);
        EXPECT_EQ(client->status(), 400);
    }
    // The order workers took the hashes up in: the correct one among the first few.
    std::vector<std::pair<std::uint64_t, int>> started; // when, status
    for (const auto& entry : server().get("/__test/requests").json())
        if (entry["path"] == "/auth/v1/token") started.emplace_back(entry["started"].get<std::uint64_t>(), entry["status"].get<int>());
    // Pairs sort by their first part, so the list is in the order the requests were started,
    // whatever order the log has them in.
    std::sort(started.begin(), started.end());
    ASSERT_EQ(started.size(), static_cast<std::size_t>(kFlood + 1));
    // The distance from the beginning is the number of failures started before the one 200. If
    // there were no 200 it would be 33, which fails the check below as well.
    auto correctAt = std::find_if(started.begin(), started.end(), [](const auto& s) { return s.second == 200; }) - started.begin();
    // The workers that were hashing when the lock went, then the next turn (at most half of the eight workers hash).
    EXPECT_LT(correctAt, 8) << "the sign-in waited behind " << correctAt << " failures for another account";
    // The limits belong to the server all the tests share, so the usual ten and thirty are put
    // back for those that follow.
    setLimits({{"reset_counters", true}, {"account_failure_limit", 10}, {"address_failure_limit", 30}});
}
