// The realtime feed of zarid-backend, as the recipe store and the profile
// service follow it: Phoenix v2 frames over a WebSocket.
#include "BackendTestData.hpp"
#include "RealtimeTestClient.hpp"
#include "support/BackendTestFixture.hpp"
#include "support/BackendTestServer.hpp"

#include <gtest/gtest.h>

#include <QByteArray>

using nlohmann::json;
using zarid::test::BackendTestServer;
using zarid::test::server;
using zarid::test::RealtimeTestClient;
using zarid::test::Session;
using zarid::test::upper;

namespace {

// Each test signs up its own users over HTTP, opens a WebSocket client on the same server and
// joins a topic that ends in the user's id, then changes a row through REST and waits for the
// frame that reports it. Frames are JSON arrays read by position: join reference, message
// reference, topic, event, payload. So f[1] ties a reply to its request and f[4] holds the
// content. A topic must be joined before the row is written, as the tests wait for changes made
// after the join.
std::string publishedRecipe(int offset) {
    return server().sql("select id from recipes where visibility = 'published' order by name offset " + std::to_string(offset) + " limit 1");
}

} // namespace

TEST(BackendRealtime, FavouritesReachOnlyTheirOwner) {
    Session a = server().signUp("Listener");
    Session b = server().signUp("Neighbour");
    std::string topic = "realtime:favorites:" + upper(a.userId);
    // The filter has the id in upper case, while the rows below are written with the id as the
    // sign-up returned it, so the feed has to match the two whatever their letter case.
    std::string filter = "user_id=eq." + upper(a.userId);

    RealtimeTestClient owner(server().baseUrl());
    ASSERT_TRUE(owner.open());
    auto joined = owner.join(topic, "favorites", filter, a.accessToken);
    ASSERT_TRUE(joined);
    EXPECT_EQ((*joined)[4]["status"], "ok");
    EXPECT_EQ((*joined)[4]["response"]["postgres_changes"][0]["table"], "favorites");
    // Besides the join reply, a system frame tells that the database subscription stands. The
    // writes start only after it, so no change can come too early to be reported.
    auto system = owner.waitFor([&](const json& f) { return f[3] == "system"; });
    ASSERT_TRUE(system);
    EXPECT_EQ((*system)[4]["message"], "Subscribed to PostgreSQL");

    // B listens with A's filter: row-level security keeps A's rows from B.
    RealtimeTestClient snoop(server().baseUrl());
    ASSERT_TRUE(snoop.open());
    ASSERT_EQ((*snoop.join(topic, "favorites", filter, b.accessToken))[4]["status"], "ok");

    std::string recipe = publishedRecipe(0);
    // B's favourite is a different recipe and is written first. If it leaked to A, it would be the
    // first change A sees, and the check of recipe_id below would fail.
    std::string other = publishedRecipe(1);
    ASSERT_EQ(server().postJson("/rest/v1/favorites", {{"user_id", b.userId}, {"recipe_id", other}}, b.accessToken).status, 201);
    ASSERT_EQ(server().postJson("/rest/v1/favorites", {{"user_id", a.userId}, {"recipe_id", recipe}}, a.accessToken).status, 201);
    auto inserted = owner.waitForChange(topic);
    ASSERT_TRUE(inserted);
    const json& data = (*inserted)[4]["data"];
    EXPECT_EQ(data["type"], "INSERT");
    EXPECT_EQ(data["table"], "favorites");
    EXPECT_EQ(data["record"]["recipe_id"], recipe);
    // The change names its subscription by the id that the join reply gave out.
    EXPECT_EQ((*inserted)[4]["ids"], json::array({(*joined)[4]["response"]["postgres_changes"][0]["id"]}));

    ASSERT_EQ(server().request("DELETE", "/rest/v1/favorites?user_id=eq." + a.userId + "&recipe_id=eq." + recipe, {}, {}, a.accessToken).status, 204);
    // The next change is the delete: B's insert never reached A.
    auto deleted = owner.waitForChange(topic);
    ASSERT_TRUE(deleted);
    EXPECT_EQ((*deleted)[4]["data"]["type"], "DELETE");
    EXPECT_EQ((*deleted)[4]["data"]["old_record"]["recipe_id"], recipe);
    // B's client is asked last, when both of A's changes have already reached A, so its silence
    // covers the insert as well as the delete.
    EXPECT_FALSE(snoop.waitForChange(topic, 300));
}

TEST(BackendRealtime, ProfileChannelHeartbeatsAndTokens) {
    Session a = server().signUp("Profiled");
    std::string topic = "realtime:profile:" + upper(a.userId);
    RealtimeTestClient client(server().baseUrl());
    ASSERT_TRUE(client.open());
    // Two joins are refused, one for its token and one for its table. The third uses the same
    // socket and must succeed, so a refusal may not close the connection.
    EXPECT_EQ((*client.join("realtime:profile:bad", "profiles", "id=eq." + a.userId, "not-a-token"))[4]["status"], "error");
    EXPECT_EQ((*client.join("realtime:secrets", "rate_events", "", a.accessToken))[4]["status"], "error");
    ASSERT_EQ((*client.join(topic, "profiles", "id=eq." + upper(a.userId), a.accessToken))[4]["status"], "ok");

    server().request("PATCH", "/rest/v1/profiles?id=eq." + a.userId, QByteArray(R"({"display_name":"Renamed"})"), {}, a.accessToken);
    auto updated = client.waitForChange(topic);
    ASSERT_TRUE(updated);
    EXPECT_EQ((*updated)[4]["data"]["type"], "UPDATE");
    EXPECT_EQ((*updated)[4]["data"]["record"]["display_name"], "Renamed");

    std::string ref = client.nextRef();
    // A heartbeat belongs to no channel, so its join reference is null and its reply is found by
    // the message reference alone.
    client.send(json::array({nullptr, ref, "phoenix", "heartbeat", json::object()}));
    auto beat = client.waitFor([&](const json& f) { return f[1] == ref; });
    ASSERT_TRUE(beat);
    EXPECT_EQ((*beat)[2], "phoenix");
    EXPECT_EQ((*beat)[4]["status"], "ok");

    // A refreshed token keeps the channel.
    auto refreshed = server().postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", a.refreshToken}}).json();
    ref = client.nextRef();
    client.send(json::array({"1", ref, topic, "access_token", {{"access_token", refreshed["access_token"]}}}));
    EXPECT_EQ((*client.waitFor([&](const json& f) { return f[1] == ref; }))[4]["status"], "ok");
    // This write still carries the sign-up's token; only the channel was given the new one.
    server().request("PATCH", "/rest/v1/profiles?id=eq." + a.userId, QByteArray(R"({"bio":"still here"})"), {}, a.accessToken);
    auto again = client.waitForChange(topic);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)[4]["data"]["record"]["bio"], "still here");

    ref = client.nextRef();
    client.send(json::array({"1", ref, topic, "phx_leave", json::object()}));
    // The close is recognised by topic and event, not by the reference just sent.
    EXPECT_TRUE(client.waitFor([&](const json& f) { return f[2] == topic && f[3] == "phx_close"; }));
}

TEST(BackendRealtime, DroppedSocketRejoinsAndReceivesAgain) {
    Session a = server().signUp("Reconnecting");
    std::string topic = "realtime:recipes:" + upper(a.userId);
    std::string filter = "user_id=eq." + upper(a.userId);
    RealtimeTestClient client(server().baseUrl());
    ASSERT_TRUE(client.open());
    ASSERT_EQ((*client.join(topic, "recipes", filter, a.accessToken))[4]["status"], "ok");

    server().postJson("/__test/realtime/heartbeats", {{"answer", false}});
    std::string ref = client.nextRef();
    client.send(json::array({nullptr, ref, "phoenix", "heartbeat", json::object()}));
    EXPECT_FALSE(client.waitFor([&](const json& f) { return f[1] == ref; }, 300));
    // Answers are switched on again, or later heartbeats would stay without a reply.
    server().postJson("/__test/realtime/heartbeats", {{"answer", true}});

    server().postJson("/__test/realtime/drop", json::object());
    ASSERT_TRUE(client.waitForDisconnect());
    ASSERT_TRUE(client.open());
    // A new connection starts without channels, so the same join has to be sent again before the
    // insert.
    ASSERT_EQ((*client.join(topic, "recipes", filter, a.accessToken))[4]["status"], "ok");
    // The id is chosen before the insert, so the frame can be matched to this very row.
    std::string id = server().sql("select gen_random_uuid()");
    ASSERT_EQ(server().postJson("/rest/v1/recipes", {{"id", id}, {"name", ""}, {"visibility", "draft"}, {"camera_brand", "fujifilm"},
                                                     {"user_id", a.userId}},
                                a.accessToken).status,
              201);
    auto inserted = client.waitForChange(topic);
    ASSERT_TRUE(inserted);
    EXPECT_EQ((*inserted)[4]["data"]["record"]["id"], id);
}
