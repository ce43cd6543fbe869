// HTTP tests of zarid-backend over a real PostgreSQL: the auth flows, the
// REST subset with row-level security, the procedures, storage and the
// server functions, each as the client uses them.
#include "BackendTestData.hpp"
#include "support/BackendTestFixture.hpp"
#include "support/BackendTestServer.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QHostAddress>
#include <QTcpSocket>
#include <QImage>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include "BackendContext.hpp"
#include "Jwt.hpp"

#include <climits>
#include <set>

using nlohmann::json;
using zarid::test::BackendTestServer;
using zarid::test::server;
using zarid::test::encode;
using zarid::test::fujifilmParams;
using zarid::test::HttpReply;
using zarid::test::jpeg;
using zarid::test::newId;
using zarid::test::Session;

namespace {

// The tests send requests to a running server and check status, headers and body, then often look
// behind the answer with SQL run directly on the database. The usual path is a sign-up that yields
// a user id and tokens, requests that carry the access token, and a comparison with a second user
// or with no token at all. Server and database are shared between tests, so recipe names are made
// unique, the favourite count is compared with a value read beforehand, and limits or lifetimes
// changed for one test are set again before it ends.
const char* kRecipeSelect = "*, profiles!recipes_user_id_profiles_fkey(*), fujifilm_settings(*), ricoh_settings(*)";
// With this Accept header the answer is one JSON object instead of an array. A query that matches
// no row then becomes an error, 406, where a list would simply be empty.
const QList<QPair<QByteArray, QByteArray>> kObject{{"Accept", "application/vnd.pgrst.object+json"}};
// Asks a write to answer with the rows it touched. A DELETE with this header gives 200 and the
// removed rows; without it, 204 and no body.
const QList<QPair<QByteArray, QByteArray>> kRepresentation{{"Prefer", "return=representation"}};

// The session decides who is calling, while the parameters carry a user id of their own. A test
// can therefore make the two differ, as the forged recipe in the row-level security test does. A
// successful save answers 204.
HttpReply saveRecipe(const Session& s, const json& params) {
    return server().postJson("/rest/v1/rpc/upsert_custom_recipe", params, s.accessToken);
}

// Eight characters of a new id follow the stem, because a published name already in use is refused
// with name_taken. The stem stays in front so that a test can still recognise the name by its
// beginning.
std::string uniqueName(const std::string& stem) { return stem + " " + newId().substr(0, 8); }

// Reads one query value from the redirect address, percent-decoded. A key that is absent gives an
// empty string, so a missing code shows up as a failed exchange later on.
std::string locationQuery(const HttpReply& reply, const std::string& key) {
    QUrl url(QString::fromUtf8(reply.header("Location")));
    return QUrlQuery(url).queryItemValue(QString::fromStdString(key), QUrl::FullyDecoded).toStdString();
}

} // namespace

// Follows one account through the life of its tokens, and the order matters. The first refresh
// replaces the sign-in's token, a quick second use still works, a late one ends that session, and
// only then do new sign-ins supply the tokens for the global logout.
TEST(BackendAuth, SignUpSignInRefreshAndLogout) {
    Session s = server().signUp("Ada Lumen");
    ASSERT_FALSE(s.accessToken.empty());
    // The sign-up metadata named the profile.
    auto profile = server().get("/rest/v1/profiles?select=display_name&id=eq." + s.userId, {}, kObject);
    EXPECT_EQ(profile.json()["display_name"], "Ada Lumen");

    EXPECT_EQ(server().postJson("/auth/v1/token?grant_type=password", {{"email", s.email}, {"password", "wrong-pass"}}).status, 400);
    auto signIn = server().postJson("/auth/v1/token?grant_type=password", {{"email", s.email}, {"password", "secret-pass"}});
    ASSERT_EQ(signIn.status, 200);
    auto session = signIn.json();
    EXPECT_EQ(session["user"]["id"], s.userId);
    EXPECT_EQ(session["token_type"], "bearer");
    EXPECT_GT(session["expires_at"].get<long long>(), 0);

    auto refreshed = server().postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session["refresh_token"]}});
    ASSERT_EQ(refreshed.status, 200);
    std::string newRefresh = refreshed.json()["refresh_token"];
    std::string newAccess = refreshed.json()["access_token"];
    EXPECT_NE(newRefresh, session["refresh_token"].get<std::string>());
    // Two refreshes racing each other both succeed, in the same session.
    auto raced = server().postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session["refresh_token"]}});
    ASSERT_EQ(raced.status, 200);
    EXPECT_EQ(raced.json()["user"]["id"], s.userId);
    // A used refresh token presented again later is refused and ends its session.
    server().sql("update auth.refresh_tokens set revoked_at = now() - interval '1 minute' where revoked");
    EXPECT_EQ(server().postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session["refresh_token"]}}).status, 400);
    // The token from the raced refresh was never used itself, yet it must fail too, as must the
    // access token of the first refresh below: both belong to the session that the late reuse
    // ended.
    EXPECT_EQ(server().postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", raced.json()["refresh_token"]}}).status, 400);
    EXPECT_EQ(server().get("/auth/v1/user", newAccess).status, 401);
    // The session above is gone, so two new sign-ins follow, and newAccess and newRefresh come
    // from two different sessions. The sign-up's own session is a third one, untouched by the
    // reuse, and it is the one that asks for the global logout. Each failure after that is thus a
    // session other than the caller's.
    newAccess = server().postJson("/auth/v1/token?grant_type=password", {{"email", s.email}, {"password", "secret-pass"}}).json()["access_token"];
    newRefresh = server().postJson("/auth/v1/token?grant_type=password", {{"email", s.email}, {"password", "secret-pass"}}).json()["refresh_token"];

    EXPECT_EQ(server().get("/auth/v1/user", s.accessToken).status, 200);
    EXPECT_EQ(server().request("POST", "/auth/v1/logout?scope=global", {}, {}, s.accessToken).status, 204);
    // Global logout ends every session: tokens and refresh tokens fail.
    EXPECT_EQ(server().get("/auth/v1/user", newAccess).status, 401);
    EXPECT_EQ(server().get("/rest/v1/favorites?select=recipe_id", newAccess).status, 401);
    EXPECT_EQ(server().postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", newRefresh}}).status, 400);
}

// What a sign-in writes, with the answer that tells of it: a new session of
// the user (the access token's session), the digest of the refresh token it
// answers with, and the time of the sign-in, which its user object shows. A
// refused sign-in (wrong password, unknown address) writes none of it; a
// refresh adds a token to the same session.
TEST(BackendAuth, ASignInWritesItsSessionTokenAndTime) {
    Session s = server().signUp("Row Keeper");
    const std::string user = "'" + s.userId + "'";
    // Takes a snapshot as one string: the number of sessions, the number of refresh tokens in
    // them, and the time of the last sign-in. Comparing two snapshots therefore also shows whether
    // a refused attempt moved the time. In SQL, joining text with null gives null, so a missing
    // time would spoil the whole value and not pass unseen.
    auto rows = [&] {
        return server().sql("select (select count(*) from auth.sessions where user_id = " + user + ") || ' ' || "
                            "(select count(*) from auth.refresh_tokens t join auth.sessions x on x.id = t.session_id "
                            "where x.user_id = " + user + ") || ' ' || (select last_sign_in_at from auth.users where id = " +
                            user + ")");
    };
    // Reads the session id out of the access token. A signed token has three parts divided by
    // dots, and the middle one is JSON in base64url. The signature is not verified, as only the
    // claim is wanted. A token of another shape, or one without the claim, gives an empty string,
    // which the test asserts against.
    auto sessionOf = [](const json& answer) {
        std::string token = answer["access_token"];
        auto parts = QByteArray::fromStdString(token).split('.');
        if (parts.size() != 3) return std::string();
        json claims = json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
        return claims.value("session_id", std::string());
    };
    // Counts the unrevoked refresh tokens of this user and session that match the one in the
    // answer. The table holds a SHA-256 digest in hex, not the token, so the token is hashed
    // before the comparison. The expected result is the text 1.
    auto holds = [&](const std::string& session, const json& answer) {
        std::string digest = zarid::jwt::sha256Hex(answer["refresh_token"].get<std::string>());
        return server().sql("select count(*) from auth.refresh_tokens t join auth.sessions x on x.id = t.session_id "
                            "where x.id = '" + session + "' and x.user_id = " + user + " and t.token_hash = '" + digest +
                            "' and not t.revoked");
    };
    const std::string before = rows();
    // Searching backwards from position 0 can only match at the very start, so the result 0 means
    // that the snapshot begins with these characters. The space at the end keeps a count such as
    // 10 from passing as 1. The check also fixes where the time starts, at index 4, which
    // substr(4) relies on further down.
    ASSERT_EQ(before.rfind("1 1 ", 0), 0u) << before; // the sign-up's session
    // Both refusals must carry the same status and code, so the answer does not tell an unknown
    // address from a wrong password. The unknown address contains a new id, so no other test can
    // have registered it.
    const std::pair<std::string, std::string> refused[] = {{s.email, "wrong-pass"}, {"nobody-" + newId() + "@example.test", "secret-pass"}};
    for (const auto& [email, password] : refused) {
        auto reply = server().postJson("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
        EXPECT_EQ(reply.status, 400) << email;
        EXPECT_EQ(reply.json()["error_code"], "invalid_credentials") << reply.body.toStdString();
        EXPECT_EQ(rows(), before) << email;
    }

    auto signIn = server().postJson("/auth/v1/token?grant_type=password", {{"email", s.email}, {"password", "secret-pass"}});
    ASSERT_EQ(signIn.status, 200) << signIn.body.toStdString();
    json answer = signIn.json();
    std::string session = sessionOf(answer);
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(server().sql("select user_id::text || ' ' || recovery from auth.sessions where id = '" + session + "'"),
              s.userId + " false");
    EXPECT_EQ(holds(session, answer), "1");
    // Two sessions and two tokens: one of each from the sign-up and one of each from this sign-in.
    // The refused attempts added nothing.
    EXPECT_EQ(rows().rfind("2 2 ", 0), 0u) << rows();
    std::string shown = answer["user"]["last_sign_in_at"];
    // The database compares the times as timestamptz values, because the JSON answer and the SQL
    // output may write the same moment differently. Cutting four characters from the earlier
    // snapshot removes its two counts and leaves the time. The cast to text yields the word true,
    // where a plain boolean would be printed as t.
    EXPECT_EQ(server().sql("select (last_sign_in_at = '" + shown + "'::timestamptz and last_sign_in_at > '" + before.substr(4) +
                           "'::timestamptz)::text from auth.users where id = " + user),
              "true")
        << shown << " after " << before;
    EXPECT_EQ(answer["user"]["id"], s.userId);
    EXPECT_EQ(answer["user"]["email"], s.email);
    EXPECT_EQ(answer["user"]["user_metadata"]["display_name"], "Row Keeper");

    auto refreshed = server().postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", answer["refresh_token"]}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body.toStdString();
    EXPECT_EQ(sessionOf(refreshed.json()), session);
    EXPECT_EQ(holds(session, refreshed.json()), "1");
    // A refresh adds a token but no session, so the sessions stay at 2 and the tokens go from 2 to
    // 3. The used token keeps its row and is still counted here, while holds() leaves revoked ones
    // out.
    EXPECT_EQ(rows().rfind("2 3 ", 0), 0u) << rows();
}

// The user has two sessions, one from the sign-up and one from the password sign-in. The local
// scope ends the session whose token makes the request, so the second token must go on working.
TEST(BackendAuth, LocalLogoutEndsOnlyThatSession) {
    Session s = server().signUp("Two Devices");
    auto other = server().postJson("/auth/v1/token?grant_type=password", {{"email", s.email}, {"password", "secret-pass"}}).json();
    EXPECT_EQ(server().request("POST", "/auth/v1/logout?scope=local", {}, {}, s.accessToken).status, 204);
    EXPECT_EQ(server().get("/auth/v1/user", s.accessToken).status, 401);
    EXPECT_EQ(server().get("/auth/v1/user", other["access_token"]).status, 200);
}

TEST(BackendAuth, ProviderSignInWithProofKey) {
    // The proof key works in two halves: the verifier stays with the client, and only its SHA-256
    // digest in base64url goes out with the authorisation. Whoever exchanges the code must present
    // the verifier that gives this digest.
    std::string verifier = zarid::jwt::randomToken(40);
    std::string challenge = zarid::jwt::sha256Base64Url(verifier);
    // The test server answers the authorisation at once with a redirect that carries a code, so no
    // provider's page has to be filled in. The redirect address is encoded because it is itself a
    // URL inside a query.
    auto authorize = server().get("/auth/v1/authorize?provider=apple&redirect_to=" + encode("zarid-test://auth/callback") +
                                  "&code_challenge=" + challenge + "&code_challenge_method=s256&login_hint=" +
                                  encode("apple-person@example.test"));
    ASSERT_EQ(authorize.status, 302);
    EXPECT_TRUE(authorize.header("Location").startsWith("zarid-test://auth/callback?code="));
    std::string code = locationQuery(authorize, "code");
    EXPECT_EQ(server().postJson("/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", "wrong"}}).status, 403);

    // A second authorisation supplies the code for the good exchange, so the test does not depend
    // on whether the failed attempt above used up the first code. The same challenge may serve
    // both, as the verifier has not changed.
    auto again = server().get("/auth/v1/authorize?provider=google&redirect_to=" + encode("zarid-test://auth/callback") +
                              "&code_challenge=" + challenge + "&code_challenge_method=s256");
    std::string code2 = locationQuery(again, "code");
    auto exchanged = server().postJson("/auth/v1/token?grant_type=pkce", {{"auth_code", code2}, {"code_verifier", verifier}});
    ASSERT_EQ(exchanged.status, 200);
    EXPECT_EQ(exchanged.json()["user"]["app_metadata"]["provider"], "google");
    // A code is good for one exchange.
    EXPECT_EQ(server().postJson("/auth/v1/token?grant_type=pkce", {{"auth_code", code2}, {"code_verifier", verifier}}).status, 404);
    // A redirect outside the allow list falls back to the site address.
    auto foreign = server().get("/auth/v1/authorize?provider=google&redirect_to=" + encode("https://evil.example/steal") +
                                "&code_challenge=" + challenge);
    EXPECT_TRUE(foreign.header("Location").startsWith("dev.pruvo.zarid://auth/callback?code="));
}

TEST(BackendAuth, RecoveryMailLinkLeadsToANewPassword) {
    Session s = server().signUp("Forgetful");
    std::string verifier = zarid::jwt::randomToken(40);
    // The challenge is handed over with the request for the mail, long before the code exists. The
    // verifier is needed again only when the code from the followed link is exchanged.
    auto recover = server().postJson("/auth/v1/recover?redirect_to=" + encode("zarid-test://auth/reset-password"),
                                     {{"email", s.email}, {"code_challenge", zarid::jwt::sha256Base64Url(verifier)},
                                      {"code_challenge_method", "s256"}});
    ASSERT_EQ(recover.status, 200);
    // An unknown address gets the same answer and no mail.
    EXPECT_EQ(server().postJson("/auth/v1/recover", {{"email", "nobody@example.test"}}).status, 200);
    // The outbox may also hold mail from other tests, so the link is looked up by its recipient.
    // If there were several mails to the same address, the last one would win.
    auto outbox = server().get("/__test/outbox").json();
    std::string link;
    for (const auto& mail : outbox)
        if (mail["to"] == s.email) link = mail["link"];
    ASSERT_FALSE(link.empty());
    for (const auto& mail : outbox) EXPECT_NE(mail["to"], "nobody@example.test");

    // The link in the mail is a full address while get() takes a path, so the server's base
    // address is cut off its front.
    auto followed = server().get(link.substr(server().baseUrl().size()));
    ASSERT_EQ(followed.status, 303);
    EXPECT_TRUE(followed.header("Location").startsWith("zarid-test://auth/reset-password?code="));
    EXPECT_EQ(locationQuery(followed, "type"), "recovery");
    auto session = server().postJson("/auth/v1/token?grant_type=pkce",
                                     {{"auth_code", locationQuery(followed, "code")}, {"code_verifier", verifier}});
    ASSERT_EQ(session.status, 200);
    // The link works once.
    EXPECT_TRUE(server().get(link.substr(server().baseUrl().size())).header("Location").contains("error=access_denied"));

    // The session gained through the link is enough to set a new password; the old one is not
    // asked for. The sign-in that follows shows that the change was stored.
    auto update = server().request("PUT", "/auth/v1/user", QByteArray::fromStdString(json{{"password", "brand-new-pass"}}.dump()),
                                   {}, session.json()["access_token"]);
    EXPECT_EQ(update.status, 200);
    EXPECT_EQ(server().postJson("/auth/v1/token?grant_type=password", {{"email", s.email}, {"password", "brand-new-pass"}}).status, 200);
}

TEST(BackendRest, SelectFormsOfTheRecipeRepository) {
    Session a = server().signUp("Selma Shape");
    // One recipe for each visibility, and each read below must pick its own share: the catalogue
    // finds the published one, the list of own recipes finds two, and the draft is fetched by its
    // id with the owner's token.
    std::string published = newId(), personal = newId(), draft = newId();
    ASSERT_EQ(saveRecipe(a, fujifilmParams(a, published, uniqueName("Shapes Published"), "published", "Eterna")).status, 204);
    ASSERT_EQ(saveRecipe(a, fujifilmParams(a, personal, uniqueName("Shapes Personal"), "personal", "Velvia")).status, 204);
    // The draft goes straight into the table and not through the procedure, so it has an empty
    // name and no settings row.
    ASSERT_EQ(server().postJson("/rest/v1/recipes", {{"id", draft}, {"name", ""}, {"visibility", "draft"}, {"camera_brand", "ricoh"},
                                                     {"user_id", a.userId}, {"min_compat_level", 1}},
                                a.accessToken).status,
              201);
    // The display order runs against the order of insertion: p0.jpg gets 1 and p1.jpg gets 0.
    // Photos sorted by display_order must therefore begin with p1.jpg, which insertion order alone
    // would not give.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(server().postJson("/rest/v1/recipe_photos", {{"recipe_id", personal}, {"file_name", "p" + std::to_string(i) + ".jpg"},
                                                               {"display_order", 1 - i}, {"camera_make", "FUJIFILM"}},
                                    a.accessToken).status,
                  201);

    // The community catalogue: settings and author embedded as objects.
    auto catalogue = server().get(std::string("/rest/v1/recipes?select=") + encode(kRecipeSelect) +
                                  "&visibility=eq.published&order=favorite_count.desc.nullslast");
    ASSERT_EQ(catalogue.status, 200);
    auto rows = catalogue.json();
    // This is a lower bound, not an exact count, because other tests may have published recipes in
    // the same database.
    ASSERT_GE(rows.size(), 31u);
    // Published recipes other tests wrote straight into the table, without settings.
    std::set<std::string> bare;
    // The ids arrive as one line separated by commas. Skipping empty parts keeps an empty result
    // from putting an empty id into the set.
    for (const auto& line : QString::fromStdString(server().sql(
                                "select string_agg(id::text, ',') from recipes r where visibility = 'published' and not exists "
                                "(select 1 from fujifilm_settings f where f.recipe_id = r.id) and not exists "
                                "(select 1 from ricoh_settings s where s.recipe_id = r.id)"))
                                .split(',', Qt::SkipEmptyParts))
        bare.insert(line.toStdString());
    // Starting from the largest possible value lets the first row pass whatever its count. After
    // that no row may exceed the one before it: 5, 3, 3, 0 is accepted, while 3, 5 is not.
    long long previous = LLONG_MAX;
    bool found = false;
    for (const auto& row : rows) {
        EXPECT_EQ(row["visibility"], "published");
        EXPECT_LE(row["favorite_count"].get<long long>(), previous);
        previous = row["favorite_count"];
        EXPECT_TRUE(row["tags"].is_array());
        EXPECT_TRUE(row["profiles"].is_object());
        // Recipes without settings show null for both brands. For the others the inequality of the
        // two truth values demands that one brand, and not both, is embedded as an object.
        if (bare.count(row["id"].get<std::string>()))
            EXPECT_TRUE(row["fujifilm_settings"].is_null() && row["ricoh_settings"].is_null());
        else
            EXPECT_TRUE(row["fujifilm_settings"].is_object() != row["ricoh_settings"].is_object());
        if (row["id"] == published) {
            found = true;
            EXPECT_EQ(row["profiles"]["display_name"], "Selma Shape");
            EXPECT_EQ(row["fujifilm_settings"]["film_simulation"], "Eterna");
            EXPECT_EQ(row["fujifilm_settings"]["highlight"], 1.5);
            EXPECT_EQ(row["fujifilm_settings"]["wb_shift_blue"], -3);
            EXPECT_TRUE(row["ricoh_settings"].is_null());
        }
    }
    EXPECT_TRUE(found);

    // One recipe by id, drafts included for their owner.
    auto one = server().get(std::string("/rest/v1/recipes?select=") + encode(kRecipeSelect) + "&id=eq." + draft + "&limit=1", a.accessToken);
    ASSERT_EQ(one.json().size(), 1u);
    EXPECT_EQ(one.json()[0]["visibility"], "draft");

    // Own recipes with their photo counts; drafts left out by the filter.
    auto mine = server().get(std::string("/rest/v1/recipes?select=") + encode(std::string(kRecipeSelect) + ", recipe_photos(count)") +
                             "&user_id=eq." + a.userId + "&visibility=in.(personal,published)&order=updated_at.desc.nullslast",
                             a.accessToken);
    ASSERT_EQ(mine.status, 200);
    ASSERT_EQ(mine.json().size(), 2u);
    for (const auto& row : mine.json()) {
        // An embedded count comes as an array with a single object, also for a recipe that has no
        // photos: a count of 2 for the personal recipe and of 0 for the published one, not an
        // empty array.
        long long expected = row["id"] == personal ? 2 : 0;
        EXPECT_EQ(row["recipe_photos"], json::array({{{"count", expected}}}));
    }

    // Photo rows with the multi-line column list, in display order.
    std::string photoSelect = "file_name, display_order, created_at,\ncamera_make, camera_model, lens_model,\nfocal_length, aperture, shutter_speed, iso";
    auto photos = server().get("/rest/v1/recipe_photos?select=" + encode(photoSelect) + "&recipe_id=eq." + personal +
                               "&order=display_order.asc.nullslast", a.accessToken);
    ASSERT_EQ(photos.json().size(), 2u);
    EXPECT_EQ(photos.json()[0]["file_name"], "p1.jpg");
    EXPECT_EQ(photos.json()[0].size(), 10u);
    EXPECT_TRUE(photos.json()[0]["lens_model"].is_null());

    // A single object, as the profile service reads it.
    auto profile = server().get("/rest/v1/profiles?select=*&id=eq." + a.userId, a.accessToken, kObject);
    EXPECT_EQ(profile.status, 200);
    EXPECT_EQ(profile.json()["id"], a.userId);
    // No profile has this new id. Read as a list the answer would be an empty array, but a single
    // object was asked for and there is none to give.
    EXPECT_EQ(server().get("/rest/v1/profiles?select=*&id=eq." + newId(), a.accessToken, kObject).status, 406);
}

TEST(BackendRest, FavouritesUpsertCountAndDelete) {
    Session a = server().signUp("Fan");
    std::string recipe = server().sql("select id from recipes where name = 'Frost'");
    // The test does not create this recipe, and others may have marked it too, so the count is
    // read first and only the difference is checked.
    long long before = std::stoll(server().sql("select favorite_count from recipes where name = 'Frost'"));
    json favorite{{"user_id", a.userId}, {"recipe_id", recipe}};
    // Merging duplicates turns the insert into an upsert. The second round meets the row written
    // by the first and must answer 201 again, with the row in the body, instead of reporting a
    // conflict.
    QList<QPair<QByteArray, QByteArray>> upsert{{"Prefer", "resolution=merge-duplicates,return=representation"}};
    for (int i = 0; i < 2; ++i) {
        auto reply = server().postJson("/rest/v1/favorites", favorite, a.accessToken, upsert);
        ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
        EXPECT_EQ(reply.json()[0]["recipe_id"], recipe);
    }
    // Two upserts of the same pair raise the count by one, so the count follows the stored rows
    // and not the number of requests.
    EXPECT_EQ(std::stoll(server().sql("select favorite_count from recipes where name = 'Frost'")), before + 1);
    auto ids = server().get("/rest/v1/favorites?select=recipe_id&user_id=eq." + a.userId, a.accessToken).json();
    EXPECT_EQ(ids, json::array({{{"recipe_id", recipe}}}));

    auto removed = server().request("DELETE", "/rest/v1/favorites?user_id=eq." + a.userId + "&recipe_id=eq." + recipe, {},
                                    kRepresentation, a.accessToken);
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.json().size(), 1u);
    EXPECT_EQ(std::stoll(server().sql("select favorite_count from recipes where name = 'Frost'")), before);
    // Removing what is not there succeeds.
    EXPECT_EQ(server().request("DELETE", "/rest/v1/favorites?user_id=eq." + a.userId + "&recipe_id=eq." + recipe, {}, {},
                               a.accessToken).status,
              204);
}

TEST(BackendRest, RowLevelSecurityKeepsOtherUsersOut) {
    Session a = server().signUp("Owner");
    Session b = server().signUp("Intruder");
    std::string personal = newId(), draft = newId(), published = newId();
    ASSERT_EQ(saveRecipe(a, fujifilmParams(a, personal, uniqueName("Mine Only"), "personal", "Astia")).status, 204);
    ASSERT_EQ(saveRecipe(a, fujifilmParams(a, draft, "", "draft", "Provia")).status, 204);
    ASSERT_EQ(saveRecipe(a, fujifilmParams(a, published, uniqueName("Shared"), "published", "Acros")).status, 204);
    server().postJson("/rest/v1/recipe_photos", {{"recipe_id", personal}, {"file_name", "x.jpg"}}, a.accessToken);

    // Rows a caller may not see are left out instead of refused, so a hidden recipe looks the same
    // as one that does not exist. The settings are also asked for directly, since that table has
    // to hide its rows even when the recipe is not part of the query.
    for (const auto& id : {personal, draft}) {
        EXPECT_EQ(server().get("/rest/v1/recipes?select=id&id=eq." + id, b.accessToken).json(), json::array());
        EXPECT_EQ(server().get("/rest/v1/fujifilm_settings?select=recipe_id&recipe_id=eq." + id, b.accessToken).json(), json::array());
        EXPECT_EQ(server().get("/rest/v1/recipes?select=id&id=eq." + id).json(), json::array()); // anon
    }
    EXPECT_EQ(server().get("/rest/v1/recipe_photos?select=file_name&recipe_id=eq." + personal, b.accessToken).json(), json::array());
    EXPECT_EQ(server().get("/rest/v1/recipes?select=id&id=eq." + published, b.accessToken).json().size(), 1u);

    // B cannot delete or change A's recipe, nor write in A's name.
    server().request("DELETE", "/rest/v1/recipes?id=eq." + published, {}, {}, b.accessToken);
    server().request("PATCH", "/rest/v1/recipes?id=eq." + published, QByteArray(R"({"name":"Taken Over"})"), {}, b.accessToken);
    EXPECT_EQ(server().sql("select name from recipes where id = '" + published + "'").rfind("Shared", 0), 0u);
    // The same forged favourite is sent twice. With B's token the caller is known but not
    // entitled, which gives 403; without a token there is no user at all, which gives 401.
    EXPECT_EQ(server().postJson("/rest/v1/favorites", {{"user_id", a.userId}, {"recipe_id", published}}, b.accessToken).status, 403);
    EXPECT_EQ(server().postJson("/rest/v1/favorites", {{"user_id", a.userId}, {"recipe_id", published}}).status, 401);
    // Two ways to write into someone else's data: first A's recipe id together with B's own user
    // id, then a new recipe id together with A's user id. Both must be refused, so the procedure
    // has to look at the existing owner as well as at the named one.
    EXPECT_EQ(saveRecipe(b, fujifilmParams(b, personal, uniqueName("Hijack"), "published")).status, 403);
    EXPECT_EQ(saveRecipe(b, fujifilmParams(a, newId(), uniqueName("Forged"), "published", "Sepia")).status, 403);

    // B cannot change A's profile; A can.
    auto patch = server().request("PATCH", "/rest/v1/profiles?id=eq." + a.userId, QByteArray(R"({"bio":"hacked"})"),
                                  kRepresentation, b.accessToken);
    EXPECT_EQ(patch.json(), json::array());
    EXPECT_EQ(server().sql("select coalesce(bio, '') from profiles where id = '" + a.userId + "'"), "");
    auto own = server().request("PATCH", "/rest/v1/profiles?id=eq." + a.userId, QByteArray(R"({"bio":"hello"})"), {}, a.accessToken);
    EXPECT_EQ(own.status, 204);
    EXPECT_EQ(server().sql("select bio from profiles where id = '" + a.userId + "'"), "hello");

    // B cannot upload into A's photo folder.
    auto upload = server().request("POST", "/storage/v1/object/recipe-photos/" + personal + "/evil.jpg", jpeg(8, 8),
                                   {{"Content-Type", "image/jpeg"}}, b.accessToken);
    EXPECT_EQ(upload.status, 403);
    // Nor remove A's photo.
    ASSERT_EQ(server().request("POST", "/storage/v1/object/recipe-photos/" + personal + "/x.jpg", jpeg(8, 8),
                               {{"Content-Type", "image/jpeg"}}, a.accessToken).status,
              200);
    // A removal answers with the list of objects it removed. For B the list is empty and no error
    // is given, so the download that follows is what shows the picture is still there.
    auto removal = server().request("DELETE", "/storage/v1/object/recipe-photos",
                                    QByteArray::fromStdString(json{{"prefixes", {personal + "/x.jpg"}}}.dump()), {}, b.accessToken);
    EXPECT_EQ(removal.json(), json::array());
    EXPECT_EQ(server().get("/storage/v1/object/public/recipe-photos/" + personal + "/x.jpg").status, 200);
}

TEST(BackendProcedures, RefusalsAndOptionalParameters) {
    Session a = server().signUp("Namer");
    Session b = server().signUp("Copier");
    std::string name = uniqueName("Unique Light");
    // Optional parameters left out.
    json params = fujifilmParams(a, newId(), name, "published", "Classic Neg.", 3);
    // The keys are erased, not set to null, so the procedure has to run without being given these
    // values. The remaining set is reused below as the copy with duplicate settings.
    for (const char* key : {"p_description", "p_grain_size", "p_highlight", "p_shadow", "p_color", "p_tags"}) params.erase(key);
    ASSERT_EQ(saveRecipe(a, params).status, 204);

    // The film simulation differs from the first recipe's, so the name is what clashes here. P0001
    // is PostgreSQL's code for an error raised by a procedure itself; the reason and the author's
    // name are in the message.
    auto taken = saveRecipe(b, fujifilmParams(b, newId(), name, "published", "Sepia"));
    EXPECT_EQ(taken.status, 400);
    EXPECT_EQ(taken.json()["code"], "P0001");
    EXPECT_EQ(taken.json()["message"], "name_taken: Namer");

    // The reverse case: id, user and name are new while the settings stay as they were, so the
    // refusal must come from the settings.
    json copy = params;
    copy["p_id"] = newId();
    copy["p_user_id"] = b.userId;
    copy["p_name"] = uniqueName("Other Name");
    auto duplicate = saveRecipe(b, copy);
    EXPECT_EQ(duplicate.json()["code"], "P0001");
    EXPECT_EQ(duplicate.json()["message"], "duplicate_settings: Namer");

    auto available = server().postJson("/rest/v1/rpc/check_recipe_name_available", {{"p_name", name}}).json();
    EXPECT_EQ(available[0]["available"], false);
    EXPECT_EQ(available[0]["conflict_author"], "Namer");
    // With the recipe's own id excluded the name counts as free, so an author can save a recipe
    // under its present name. The two conflict fields are still there, but null.
    auto free = server().postJson("/rest/v1/rpc/check_recipe_name_available", {{"p_name", name}, {"p_exclude_id", params["p_id"]}}).json();
    EXPECT_EQ(free, json::array({{{"available", true}, {"conflict_author", nullptr}, {"conflict_recipe_id", nullptr}}}));

    server().request("PATCH", "/rest/v1/profiles?id=eq." + a.userId, QByteArray(R"({"username":"namer_one"})"), {}, a.accessToken);
    // The stored name is in lower case and the question is not, yet it counts as taken: letter
    // case makes no difference to a username. Excluding the user's own id makes it available
    // again, as with recipe names.
    EXPECT_EQ(server().postJson("/rest/v1/rpc/check_username_available", {{"p_username", "Namer_One"}}).json()[0]["available"], false);
    EXPECT_EQ(server().postJson("/rest/v1/rpc/check_username_available",
                                {{"p_username", "namer_one"}, {"p_exclude_id", a.userId}}).json()[0]["available"], true);

    // The Ricoh procedure with only its required parameters.
    json ricoh{{"p_id", newId()}, {"p_name", uniqueName("Ricoh Plain")}, {"p_visibility", "personal"}, {"p_user_id", a.userId},
               {"p_min_compat_level", 1}, {"p_image_control", "Standard"}, {"p_contrast", 0}, {"p_contrast_highlight", 0},
               {"p_contrast_shadow", 0}, {"p_sharpness", 0}, {"p_shading", 0}, {"p_clarity", 0}, {"p_key", 0},
               {"p_white_balance", "Auto"}, {"p_wb_compensation_ab", 0}, {"p_wb_compensation_gm", 0}};
    EXPECT_EQ(server().postJson("/rest/v1/rpc/upsert_custom_recipe_ricoh", ricoh, a.accessToken).status, 204);
    auto row = server().get("/rest/v1/recipes?select=camera_brand,ricoh_settings(image_control,toning)&id=eq." +
                            ricoh["p_id"].get<std::string>(), a.accessToken, kObject).json();
    EXPECT_EQ(row["camera_brand"], "ricoh");
    // The toning was not among the parameters sent, so it must come back as null and not as a
    // made-up value, beside the image control that was sent.
    EXPECT_EQ(row["ricoh_settings"], json({{"image_control", "Standard"}, {"toning", nullptr}}));

    // Photo order: the named files first, in the given order.
    std::string recipe = params["p_id"];
    // The photos are added in alphabetical order and then arranged as c, a, b, so neither the
    // order of insertion nor a sort by name could pass the check by chance.
    for (const char* file : {"a.jpg", "b.jpg", "c.jpg"})
        server().postJson("/rest/v1/recipe_photos", {{"recipe_id", recipe}, {"file_name", file}}, a.accessToken);
    EXPECT_EQ(server().postJson("/rest/v1/rpc/set_recipe_photo_order",
                                {{"p_recipe_id", recipe}, {"p_ordered_filenames", {"c.jpg", "a.jpg", "b.jpg"}}}, a.accessToken).status,
              204);
    // The order is read back without a token, which works because this recipe is published.
    auto ordered = server().get("/rest/v1/recipe_photos?select=file_name&recipe_id=eq." + recipe + "&order=display_order.asc").json();
    EXPECT_EQ(ordered, json::parse(R"([{"file_name":"c.jpg"},{"file_name":"a.jpg"},{"file_name":"b.jpg"}])"));
    // B's list is empty and names no photo to move, yet the call is refused: the right to the
    // recipe is checked whatever the list holds.
    EXPECT_EQ(server().postJson("/rest/v1/rpc/set_recipe_photo_order", {{"p_recipe_id", recipe}, {"p_ordered_filenames", json::array()}},
                                b.accessToken).status,
              403);

    // Rate limits refuse with the prefix the client maps.
    server().sql("update app_private.rate_limits set max_count = 2 where action = 'recipe_photos'");
    int refused = 0;
    for (int i = 0; i < 4; ++i) {
        auto reply = server().postJson("/rest/v1/recipe_photos", {{"recipe_id", recipe}, {"file_name", "r" + std::to_string(i) + ".jpg"}},
                                       a.accessToken);
        // A reply counts only if the status, the code, the prefix and the name of the action all
        // fit, so some other error is not mistaken for the rate limit.
        if (reply.status == 400 && reply.json()["code"] == "P0001" &&
            reply.json()["message"].get<std::string>().rfind("rate_limit_exceeded:", 0) == 0 &&
            reply.json()["message"].get<std::string>().find(" for recipe_photos") != std::string::npos)
            ++refused;
    }
    // The low limit must not outlast this test, or photos added by later ones would be refused.
    server().sql("update app_private.rate_limits set max_count = 200 where action = 'recipe_photos'");
    EXPECT_GE(refused, 1);

    // Unknown procedures and parameters are refused the PostgREST way.
    EXPECT_EQ(server().postJson("/rest/v1/rpc/pg_sleep", {{"seconds", 1}}).json()["code"], "PGRST202");
    EXPECT_EQ(server().postJson("/rest/v1/rpc/check_username_available", {{"p_other", "x"}}).status, 404);
}

TEST(BackendRest, FilterValuesAreMatchedLiterally) {
    // The display name is made of characters that mean something in a filter, in JSON or in SQL:
    // quotes, a comma, brackets, an ampersand, semicolons and the dashes of an SQL comment.
    // Finding the profile by the exact name shows that all of it travels as a plain value.
    Session a = server().signUp("Quote\"s, (Parens) & 'Ticks'; drop table recipes; --");
    std::string name = "Quote\"s, (Parens) & 'Ticks'; drop table recipes; --";
    auto eq = server().get("/rest/v1/profiles?select=id&display_name=eq." + encode(name));
    EXPECT_EQ(eq.json(), json::array({{{"id", a.userId}}}));
    // Within in.(...) a comma separates values and a bracket closes the list. The value is
    // therefore wrapped in double quotes, and the quote inside it is escaped with a backslash. The
    // word other after it is a second value, written without quotes.
    std::string quoted = "\"" + std::string("Quote\\\"s, (Parens) & 'Ticks'; drop table recipes; --") + "\"";
    auto in = server().get("/rest/v1/profiles?select=id&display_name=in.(" + encode(quoted) + ",other)");
    EXPECT_EQ(in.json(), json::array({{{"id", a.userId}}}));
    // This is only the beginning of the name. The filter compares whole values, so nothing may be
    // found.
    EXPECT_EQ(server().get("/rest/v1/profiles?select=id&display_name=eq." + encode("Quote\"s")).json(), json::array());
    // A name before the colon renames the column in the answer: who holds the display name and
    // author holds the id.
    auto aliased = server().get("/rest/v1/profiles?select=" + encode("who:display_name,author:id") + "&id=eq." + a.userId);
    EXPECT_EQ(aliased.json(), json::array({{{"who", name}, {"author", a.userId}}}));
    EXPECT_NE(server().sql("select count(*) from recipes"), "0");
    // Identifiers are never taken from the request.
    EXPECT_EQ(server().get("/rest/v1/recipes?select=" + encode("id,name;drop table recipes")).status, 400);
    EXPECT_EQ(server().get("/rest/v1/recipes?" + encode("id\"=1;--") + "=eq.1").status, 400);
    EXPECT_EQ(server().get("/rest/v1/recipes?order=" + encode("name;drop")).status, 400);
    EXPECT_EQ(server().get("/rest/v1/pg_authid?select=*").status, 404);
    // Here the column is valid and the value is not. 22P02 is PostgreSQL's code for text that
    // cannot be read as the wanted type.
    EXPECT_EQ(server().get("/rest/v1/recipes?select=id&id=eq.not-a-uuid").json()["code"], "22P02");
}

TEST(BackendStorage, UploadListRemoveAndServe) {
    Session a = server().signUp("Photographer");
    std::string recipe = newId();
    ASSERT_EQ(saveRecipe(a, fujifilmParams(a, recipe, uniqueName("With Photos"), "personal", "Pro Neg. Hi")).status, 204);
    std::string path = "/storage/v1/object/recipe-photos/" + recipe + "/" + "photo one.jpg";
    // The picture is twice as wide as it is high, so that cover and contain give different sizes
    // in the resize cases below.
    QByteArray bytes = jpeg(400, 200);
    // With x-upsert set to false a second upload to the same path is a conflict, 409, and does not
    // replace the first. The Cache-Control value is kept with the object and has to come back
    // unchanged when the picture is served.
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=31536000, immutable"},
                                                 {"x-upsert", "false"}};
    // The space in the file name travels as %20, and the key in the answer shows it decoded again.
    std::string encodedPath = "/storage/v1/object/recipe-photos/" + recipe + "/photo%20one.jpg";
    auto up = server().request("POST", encodedPath, bytes, headers, a.accessToken);
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    EXPECT_EQ(up.json()["Key"], "recipe-photos/" + recipe + "/photo one.jpg");
    EXPECT_EQ(server().request("POST", encodedPath, jpeg(10, 10), headers, a.accessToken).status, 409);
    EXPECT_EQ(server().request("POST", "/storage/v1/object/recipe-photos/" + recipe + "/second.jpg", bytes, headers, a.accessToken).status, 200);
    // The sequence %2F is an encoded slash, so the decoded name contains two steps up and would
    // leave the recipe's folder. The raw path looks like a single file name, so the check has to
    // consider the decoded form.
    EXPECT_EQ(server().request("POST", "/storage/v1/object/recipe-photos/" + recipe + "/..%2F..%2Fescape.jpg", bytes, headers,
                               a.accessToken).status,
              400);
    // The name of an avatar has to begin with the id of the user who uploads it, in lower case.
    // The next upload has no such beginning and is refused with 403.
    EXPECT_EQ(server().request("POST", "/storage/v1/object/avatars/" + zarid::lowerAscii(a.userId) + "-1.jpg", bytes, headers,
                               a.accessToken).status,
              200);
    EXPECT_EQ(server().request("POST", "/storage/v1/object/avatars/someone-else.jpg", bytes, headers, a.accessToken).status, 403);

    // Two objects are expected: the conflicting upload and the refused path left nothing behind,
    // and the avatar lies in another bucket. Sorting by name puts the photo with the space first.
    auto listed = server().postJson("/storage/v1/object/list/recipe-photos",
                                    {{"prefix", recipe}, {"limit", 100}, {"offset", 0}, {"sortBy", {{"column", "name"}, {"order", "asc"}}}},
                                    a.accessToken);
    ASSERT_EQ(listed.status, 200);
    ASSERT_EQ(listed.json().size(), 2u);
    EXPECT_EQ(listed.json()[0]["name"], "photo one.jpg");
    EXPECT_EQ(listed.json()[1]["name"], "second.jpg");

    auto pub = server().get("/storage/v1/object/public/recipe-photos/" + recipe + "/photo%20one.jpg");
    ASSERT_EQ(pub.status, 200);
    EXPECT_EQ(pub.body, bytes);
    EXPECT_EQ(pub.header("Cache-Control"), "max-age=31536000, immutable");
    EXPECT_EQ(pub.header("Content-Type"), "image/jpeg");

    struct Case { const char* query; int width, height; };
    // The source measures 400 by 200. Cover fills the whole box of 100 by 100 and cuts off what
    // sticks out. Contain keeps the whole picture, scaled by 100 / 400 = 0.25 to 100 by 50. In the
    // box of 800 by 800 it stays at 400 by 200, because a picture is not enlarged.
    for (const Case& c : {Case{"width=100&height=100&quality=72&resize=cover", 100, 100},
                          Case{"width=100&height=100&quality=72&resize=contain", 100, 50},
                          Case{"width=800&height=800&quality=72&resize=contain", 400, 200}}) {
        auto resized = server().get("/storage/v1/render/image/public/recipe-photos/" + recipe + "/photo%20one.jpg?" + c.query);
        ASSERT_EQ(resized.status, 200) << c.query;
        QImage image = QImage::fromData(resized.body, "JPEG");
        EXPECT_EQ(image.width(), c.width) << c.query;
        EXPECT_EQ(image.height(), c.height) << c.query;
    }
    EXPECT_EQ(server().get("/storage/v1/render/image/public/recipe-photos/" + recipe + "/second.jpg?width=0").status, 400);

    auto removed = server().request("DELETE", "/storage/v1/object/recipe-photos",
                                    QByteArray::fromStdString(json{{"prefixes", {recipe + "/photo one.jpg"}}}.dump()), {}, a.accessToken);
    ASSERT_EQ(removed.status, 200);
    EXPECT_EQ(removed.json().size(), 1u);
    EXPECT_EQ(server().get("/storage/v1/object/public/recipe-photos/" + recipe + "/photo%20one.jpg").status, 404);
}

TEST(BackendStorage, AnUploadWhoseStatementFailsIsToldToTryAgainNotRefused) {
    // The owner's check of the recipe, then the quota's sum: each cancelled
    // once as the database runs it. A statement that failed decided nothing:
    // 503, to be tried again, never the policy's refusal; and it is no 500.
    Session owner = server().signUp("Interrupted Uploader");
    Session stranger = server().signUp("Stranger Uploader");
    std::string recipe = newId();
    ASSERT_EQ(saveRecipe(owner, fujifilmParams(owner, recipe, uniqueName("Interrupted"), "personal", "Pro Neg. Hi")).status, 204);
    const std::string folder = "/storage/v1/object/recipe-photos/" + recipe + "/";
    const QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "image/jpeg"}};
    const QByteArray bytes = jpeg(16, 16);
    // These texts name the statements to cancel. If one of them no longer fitted a statement that
    // the upload runs, the upload would not be interrupted and the check for 503 would fail, so
    // the test cannot pass unnoticed.
    const std::vector<std::string> statements{
        "SELECT 1 FROM public.recipes WHERE id = $1::uuid AND user_id = auth.uid()",
        "SELECT coalesce(sum(size), 0) FROM storage.objects WHERE owner = $1::uuid AND NOT (bucket_id = $2 AND name = $3 AND $4)",
    };
    for (std::size_t i = 0; i < statements.size(); ++i) {
        SCOPED_TRACE(statements[i]);
        // Each round has a path of its own, since the object stored by the first round would
        // otherwise stand in the way of the second.
        const std::string path = folder + "photo-" + std::to_string(i) + ".jpg";
        // The fault is good for one time only, so the identical upload sent again must succeed.
        // That also shows that the failed attempt left nothing behind to block the second one.
        ASSERT_EQ(server().postJson("/__test/faults", {{"path", path}, {"cancel_statement", statements[i]}, {"times", 1}}).status, 204);
        HttpReply failed = server().request("POST", path, bytes, headers, owner.accessToken);
        EXPECT_EQ(failed.status, 503) << failed.body.toStdString();
        EXPECT_EQ(failed.header("Retry-After"), "1");
        EXPECT_EQ(failed.body.toStdString().find("row-level security"), std::string::npos) << failed.body.toStdString();
        HttpReply again = server().request("POST", path, bytes, headers, owner.accessToken);
        EXPECT_EQ(again.status, 200) << again.body.toStdString();
    }
    // A refusal of the policy stays one.
    HttpReply refused = server().request("POST", folder + "stranger.jpg", bytes, headers, stranger.accessToken);
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    EXPECT_NE(refused.body.toStdString().find("row-level security"), std::string::npos) << refused.body.toStdString();
    // Clears the faults, so that none is left for later tests.
    EXPECT_EQ(server().request("DELETE", "/__test/faults").status, 204);
}

TEST(BackendStorage, CameraBodyPicturesCopiedByTheStartScriptAreServedPublicly) {
    // The start script's copy step fills the storage from the build's rendered pictures.
    QProcess copy;
    // The script takes the folder with the rendered pictures first and the server's storage folder
    // second. The macros have to be string literals, since they are joined to the rest of the path
    // at compile time.
    copy.start(QStringLiteral(ZARID_SOURCE_DIR "/scripts/copy-camera-bodies.sh"),
               {QStringLiteral(ZARID_CAMERA_BODIES_DIR), QString::fromStdString(server().storageDir())});
    // The wait also fails when the script could not be started at all, so the exit code is read
    // only after it has succeeded.
    ASSERT_TRUE(copy.waitForFinished(30000));
    ASSERT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();

    // No sign-in: the bucket is public.
    auto small = server().get("/storage/v1/object/public/camera-bodies/fujifilm-x-t5/silver/sm.png");
    ASSERT_EQ(small.status, 200) << small.body.toStdString();
    EXPECT_EQ(small.header("Content-Type"), "image/png");
    QFile rendered(QStringLiteral(ZARID_CAMERA_BODIES_DIR "/fujifilm-x-t5/silver/sm.png"));
    ASSERT_TRUE(rendered.open(QIODevice::ReadOnly));
    EXPECT_EQ(small.body, rendered.readAll());

    // The conversion guarantees an alpha value for each pixel, whatever format the PNG was decoded
    // into.
    const QImage picture = QImage::fromData(small.body, "PNG").convertToFormat(QImage::Format_ARGB32);
    // The size is asserted before any pixel is read, because the positions below hold for this
    // size alone: the last column is 239 and the last row is 179.
    ASSERT_EQ(picture.size(), QSize(240, 180));
    // Transparent margins around the body, the body itself opaque and drawn
    // in the silver swatch (light at the top plate).
    for (const QPoint corner : {QPoint(0, 0), QPoint(239, 0), QPoint(0, 179), QPoint(239, 179)})
        EXPECT_EQ(qAlpha(picture.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // The point was chosen to lie on the top plate in this rendering. A grey value above 200 out
    // of 255 counts as light. If the body were drawn elsewhere in the picture, the point would
    // have to move with it.
    const QRgb topPlate = picture.pixel(190, 70);
    EXPECT_EQ(qAlpha(topPlate), 255);
    EXPECT_GT(qGray(topPlate), 200);

    // The large picture has four times the width and height of the small one: 960 by 720 against
    // 240 by 180.
    auto large = server().get("/storage/v1/object/public/camera-bodies/ricoh-gr-iii/black/lg.png");
    ASSERT_EQ(large.status, 200);
    EXPECT_EQ(QImage::fromData(large.body, "PNG").size(), QSize(960, 720));
    EXPECT_EQ(server().get("/storage/v1/object/public/camera-bodies/ricoh-gr-iii/silver/sm.png").status, 404);
}

TEST(BackendFunctions, RecipeCleanupAndAccountDeletion) {
    Session a = server().signUp("Leaver");
    Session b = server().signUp("Bystander");
    std::string recipe = newId();
    // The recipe gets something in each place that the cleanup has to empty: a settings row, a
    // photo row, a stored file and a favourite that belongs to another user.
    ASSERT_EQ(saveRecipe(a, fujifilmParams(a, recipe, uniqueName("Short Lived"), "published", "Sepia", 2)).status, 204);
    server().postJson("/rest/v1/recipe_photos", {{"recipe_id", recipe}, {"file_name", "f.jpg"}}, a.accessToken);
    server().request("POST", "/storage/v1/object/recipe-photos/" + recipe + "/f.jpg", jpeg(8, 8), {{"Content-Type", "image/jpeg"}}, a.accessToken);
    server().postJson("/rest/v1/favorites", {{"user_id", b.userId}, {"recipe_id", recipe}}, b.accessToken);

    json cleanup{{"action", "delete-recipe"}, {"recipe_id", recipe}};
    // The refused calls come first, while the recipe still exists, so each status speaks for its
    // own reason: 403 for another user, 401 for no user, 409 for the wrong visibility. Only the
    // last call deletes.
    EXPECT_EQ(server().postJson("/functions/v1/recipe-cleanup", cleanup, b.accessToken).status, 403);
    EXPECT_EQ(server().postJson("/functions/v1/recipe-cleanup", cleanup).status, 401);
    json draftOnly = cleanup;
    // This makes the deletion conditional. The recipe is published, so a request that expects a
    // draft is a conflict even when the owner sends it.
    draftOnly["required_visibility"] = "draft";
    EXPECT_EQ(server().postJson("/functions/v1/recipe-cleanup", draftOnly, a.accessToken).status, 409);
    EXPECT_EQ(server().postJson("/functions/v1/recipe-cleanup", cleanup, a.accessToken).status, 200);
    // Each entry is a table together with the column that holds the recipe's id, and is pasted
    // between from and the equals sign. The recipe's own table uses id, the others recipe_id.
    for (const char* table : {"recipes where id", "fujifilm_settings where recipe_id", "recipe_photos where recipe_id",
                              "favorites where recipe_id"})
        EXPECT_EQ(server().sql(std::string("select count(*) from ") + table + " = '" + recipe + "'"), "0") << table;
    EXPECT_EQ(server().get("/storage/v1/object/public/recipe-photos/" + recipe + "/f.jpg").status, 404);

    // The first recipe is already gone, so a second one and an avatar are created to give the
    // account deletion something to remove from both the tables and the storage.
    std::string kept = newId();
    ASSERT_EQ(saveRecipe(a, fujifilmParams(a, kept, uniqueName("Left Behind"), "personal", "Velvia", -2)).status, 204);
    std::string avatar = "/storage/v1/object/avatars/" + zarid::lowerAscii(a.userId) + "-x.jpg";
    ASSERT_EQ(server().request("POST", avatar, jpeg(8, 8), {{"Content-Type", "image/jpeg"}}, a.accessToken).status, 200);
    EXPECT_EQ(server().postJson("/functions/v1/delete-account", json::object(), a.accessToken).status, 200);
    EXPECT_EQ(server().sql("select count(*) from recipes where user_id = '" + a.userId + "'"), "0");
    EXPECT_EQ(server().sql("select count(*) from profiles where id = '" + a.userId + "'"), "0");
    EXPECT_EQ(server().get("/storage/v1/object/public/avatars/" + zarid::lowerAscii(a.userId) + "-x.jpg").status, 404);
    // The same token was accepted for the upload and the deletion just before, so it is the
    // missing account that makes it fail now.
    EXPECT_EQ(server().get("/auth/v1/user", a.accessToken).status, 401);
    EXPECT_EQ(server().postJson("/auth/v1/token?grant_type=password", {{"email", a.email}, {"password", "secret-pass"}}).status, 400);
    // B had marked one of the deleted recipes, and B's own account must not be affected.
    EXPECT_EQ(server().get("/auth/v1/user", b.accessToken).status, 200);
}

TEST(BackendTestHooks, ForcedErrorsDelaysRequestLogAndTokenLifetime) {
    // The log is emptied first because it also records what other tests requested. The call that
    // sets the fault follows this line and still does not appear among the two entries counted
    // below, so calls to the test hooks are not logged.
    server().request("DELETE", "/__test/requests");
    // The fault applies to one request only: the first read is answered with 503 and the next one
    // is served normally.
    ASSERT_EQ(server().postJson("/__test/faults", {{"path", "/rest/v1/recipes"}, {"status", 503}, {"times", 1}}).status, 204);
    EXPECT_EQ(server().get("/rest/v1/recipes?select=id&limit=1").status, 503);
    EXPECT_EQ(server().get("/rest/v1/recipes?select=id&limit=1").status, 200);
    auto log = server().get("/__test/requests").json();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], "/rest/v1/recipes");
    EXPECT_EQ(log[0]["status"], 503);
    EXPECT_EQ(log[1]["query"], "select=id&limit=1");

    ASSERT_EQ(server().postJson("/__test/faults", {{"path", "/rest/v1/profiles"}, {"delay_ms", 300}, {"times", 1}}).status, 204);
    EXPECT_EQ(server().get("/rest/v1/profiles?select=id&limit=1").status, 200);

    // The lifetime applies to tokens issued while it is set, so the sign-up has to stand between
    // the two calls. Setting 3600 seconds straight afterwards gives later sign-ins tokens that
    // last.
    server().postJson("/__test/token-lifetime", {{"seconds", 1}});
    Session s = server().signUp("Short Token");
    server().postJson("/__test/token-lifetime", {{"seconds", 3600}});
    // The token lives for one second. The wait is longer than two, so that it has expired even if
    // times are rounded to whole seconds.
    QThread::msleep(2100);
    EXPECT_EQ(server().get("/rest/v1/favorites?select=recipe_id", s.accessToken).json()["code"], "PGRST301");
}

// The test mode's log of answered requests keeps the newest ones within its
// bounds: a flood of refused requests with long query strings (a 34 KB
// containment filter, sent tens of thousands of times) held every one of
// them, gigabytes, for the life of the process.
TEST(BackendTestHooks, TheRequestLogKeepsTheNewestRequestsWithinItsBound) {
    server().request("DELETE", "/__test/requests");
    // Each value is 49,152 characters long, so 200 of them come to 9,830,400, more than the bound
    // of 8,388,608 checked below. About 170 such queries fit, and the rest must have been dropped.
    const std::string longValue(48 * 1024, 'x');
    const int sent = 200; // about 9.6 MB of query strings
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(server().get("/rest/v1/recipes?select=id&limit=1&name=eq." + std::to_string(i) + longValue).status, 400) << i;
    auto log = server().get("/__test/requests").json();
    ASSERT_FALSE(log.empty());
    std::size_t bytes = 0;
    for (const auto& entry : log) bytes += entry["query"].get<std::string>().size();
    EXPECT_LE(bytes, 8u * 1024 * 1024);
    EXPECT_LT(log.size(), static_cast<std::size_t>(sent));
    // The number is followed by an x, so the text for 199 fits the last request and no other.
    // Finding it at the end of the log shows that the newest entries are kept and stand in the
    // order of their arrival.
    EXPECT_NE(log.back()["query"].get<std::string>().find("name=eq." + std::to_string(sent - 1) + "x"), std::string::npos);
    // After the flood the log is emptied once more, and a single request must give a single entry,
    // so it goes on recording after it has overflowed.
    server().request("DELETE", "/__test/requests");
    EXPECT_EQ(server().get("/rest/v1/recipes?select=id&limit=1").status, 200);
    EXPECT_EQ(server().get("/__test/requests").json().size(), 1u);
}

TEST(BackendHttp, KeepAliveAndMalformedRequests) {
    // Writes raw bytes to a socket, as an ordinary HTTP client would not send requests as broken
    // as these. Reading goes on until the server closes the connection or sends nothing for a
    // second, so an answer on a connection that stays open costs that second. An empty result
    // means that there was no connection or no answer.
    auto exchange = [](const QByteArray& bytes) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(QUrl(QString::fromStdString(server().baseUrl())).port()));
        if (!socket.waitForConnected(5000)) return QByteArray();
        socket.write(bytes);
        QByteArray answer;
        while (socket.waitForReadyRead(1000)) answer += socket.readAll();
        return answer;
    };
    // Both requests are sent in one write. The first leaves the connection open and the second
    // asks for it to be closed, so two status lines show that the server answered both on the same
    // connection.
    QByteArray two = exchange("GET /health HTTP/1.1\r\nHost: x\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(two.count("HTTP/1.1 200 OK"), 2);
    EXPECT_TRUE(exchange("NONSENSE\r\n\r\n").startsWith("HTTP/1.1 400"));
    // The two headers are rival ways of telling where a body ends, and a request with both is
    // refused. Here they even agree, since the closing chunk is exactly five bytes long, but that
    // does not matter.
    EXPECT_TRUE(exchange("POST /health HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n").startsWith("HTTP/1.1 400"));
    // Only the header is sent and no body follows, so the server has to refuse on the announced
    // length alone, without waiting for the data.
    EXPECT_TRUE(exchange("POST /rest/v1/favorites HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n").startsWith("HTTP/1.1 413"));
    EXPECT_TRUE(exchange("GET /x HTTP/1.1\r\nX: " + QByteArray(70000, 'a') + "\r\n\r\n").startsWith("HTTP/1.1 431"));
    // After all the malformed input the server must still answer an ordinary request.
    EXPECT_EQ(server().get("/health").status, 200);
    // The publishable key is required, and stands for the anonymous role as a bearer token.
    EXPECT_EQ(server().get("/rest/v1/recipes?select=id&limit=1", {}, {{"apikey", "wrong"}}).status, 401);
    EXPECT_EQ(server().get("/rest/v1/recipes?select=id&limit=1", "local-test-key").json().size(), 1u);
}

// The helper receives the command line, and what it returns becomes the exit code of the program.
int main(int argc, char** argv) { return zarid::test::runTestsAgainstBackend(argc, argv); }
