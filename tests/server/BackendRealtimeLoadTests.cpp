// The realtime feed under loads one client makes for everyone, over real
// sockets: a large change sent to many sockets that do not read, a flood
// of pings whose pongs are never read, and one account's stream of changes
// while another account waits for its own.
#include "BackendTestData.hpp"
#include "LoopbackClient.hpp"
#include "RealtimeTestClient.hpp"
#include "WebSocketFrames.hpp"
#include "support/BackendTestFixture.hpp"
#include "support/BackendTestServer.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using zarid::test::backendPort;
using zarid::test::clientFrame;
using zarid::test::closeCodeOf;
using zarid::test::CountedReadCheck;
using zarid::test::HeldLock;
using zarid::test::inOneTransaction;
using zarid::test::kPatienceMs;
using zarid::test::kRealtimeUpgrade;
using zarid::test::LoopbackClient;
using zarid::test::newId;
using zarid::test::RealtimeTestClient;
using zarid::test::server;
using zarid::test::serverFrames;
using zarid::test::setLimits;
using zarid::test::Session;
using zarid::test::upper;

namespace {

constexpr int kPolicyViolation = 1008;
constexpr long long kOutputCap = 4 * 1024 * 1024; // a socket's unread output

long long serverMemoryKiB(const char* field) {
    std::ifstream status("/proc/" + std::to_string(server().pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
    return 0;
}

// Starts the server's peak resident memory (VmHWM) again from what it holds now.
void resetServerPeakMemory() {
    std::ofstream clear("/proc/" + std::to_string(server().pid()) + "/clear_refs");
    clear << "5";
}

std::string recipeOf(const Session& author, const std::string& visibility) {
    std::string id = newId();
    server().sql("insert into recipes (id, name, visibility, camera_brand, user_id, description) values ('" + id + "', 'Load " +
                 id.substr(0, 8) + "', '" + visibility + "', 'fujifilm', '" + author.userId + "', 'short')");
    return id;
}

// A statement made as `userId` would make it (the change is that account's),
// run by the superuser, which no policy holds up.
std::vector<std::string> asAccount(const std::string& userId, const std::string& statement) {
    return {"select set_config('request.jwt.claim.sub', '" + userId + "', true)", statement};
}

std::string joinFrame(const std::string& topic, const json& changes, const std::string& token = {}) {
    json frame = json::array({topic, topic, topic, "phx_join", {{"config", {{"postgres_changes", changes}}}, {"access_token", token}}});
    return clientFrame(0x1, frame.dump());
}

std::size_t repliesIn(const LoopbackClient& client) {
    std::size_t replies = 0;
    for (const auto& frame : serverFrames(client.received()))
        if (frame.opcode == 0x1 && frame.payload.find("\"phx_reply\"") != std::string::npos) ++replies;
    return replies;
}

// Reads every client at once until each has closed or the time is up.
void readAllUntilClosed(std::vector<std::unique_ptr<LoopbackClient>>& clients, int ms) {
    QElapsedTimer clock;
    clock.start();
    bool open = true;
    while (open && clock.elapsed() < ms) {
        open = false;
        for (auto& client : clients) {
            if (client->closedWithin(0)) continue;
            open = true;
            client->receiveMore(1);
        }
    }
}

} // namespace

TEST(BackendRealtimeLoad, ALargeChangeForSocketsThatDoNotReadIsSharedAndClosesThem) {
    Session author = server().signUp("Long Writer");
    std::string recipe = recipeOf(author, "published");
    RealtimeTestClient reader(server().baseUrl());
    ASSERT_TRUE(reader.open());
    std::string topic = "realtime:reading";
    ASSERT_EQ((*reader.join(topic, "recipes", "id=eq." + recipe, ""))[4]["status"], "ok");

    // 40 sockets from four addresses, ten channels each on every recipe
    // change; once joined they stop reading (a small receive buffer keeps
    // what they do not read with the server).
    json recipes = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "recipes"}}});
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int i = 0; i < 40; ++i) {
        auto client = std::make_unique<LoopbackClient>(backendPort(), "127.0.0." + std::to_string(41 + i / 10), 4096);
        std::string joins = kRealtimeUpgrade;
        for (int c = 0; c < 10; ++c) joins += joinFrame("realtime:idle" + std::to_string(c), recipes);
        ASSERT_TRUE(client->send(joins)) << i;
        QElapsedTimer clock;
        clock.start();
        while (repliesIn(*client) < 10 && clock.elapsed() < kPatienceMs) client->receiveMore(100);
        ASSERT_EQ(repliesIn(*client), 10u) << i;
        idle.push_back(std::move(client));
    }

    resetServerPeakMemory();
    long long before = serverMemoryKiB("VmRSS:");
    // 400 channels get a change of about 900 KB: copied for each, that would be 360 MB.
    server().sql("update recipes set description = repeat('d', 900000) where id = '" + recipe + "'");
    readAllUntilClosed(idle, 4 * kPatienceMs);
    auto change = reader.waitForChange(topic);
    ASSERT_TRUE(change);
    EXPECT_EQ((*change)[4]["data"]["record"]["description"].get<std::string>().size(), 900000u);

    // Each socket had ten times that queued, beyond its cap: it gets the
    // frame under way, then a close, not the rest.
    for (std::size_t i = 0; i < idle.size(); ++i) {
        auto frames = serverFrames(idle[i]->received());
        EXPECT_EQ(closeCodeOf(frames), std::optional<int>(kPolicyViolation)) << i;
        std::size_t changes = 0;
        for (const auto& frame : frames) {
            json message = json::parse(frame.payload, nullptr, false);
            changes += frame.opcode == 0x1 && message.is_array() && message.size() == 5 && message[3] == "postgres_changes";
        }
        EXPECT_LE(changes, 1u) << i;
    }
    long long grown = serverMemoryKiB("VmHWM:") - before;
    EXPECT_LT(grown, 150 * 1024) << "the server's peak grew by " << grown / 1024 << " MB";
    EXPECT_EQ(server().get("/health").status, 200);
}

TEST(BackendRealtimeLoad, PongsCountAgainstTheOutputCap) {
    LoopbackClient client(backendPort(), "127.0.0.45", 4096);
    ASSERT_TRUE(client.send(kRealtimeUpgrade));
    client.read(100, kPatienceMs);
    ASSERT_EQ(client.status(), 101);

    // 400,000 pings (50 MB of pongs), none of whose answers are read while
    // they are sent: more than the kernel's buffers hold, so the server must
    // take most of them while the client does not read.
    const std::size_t pings = 400000, perSend = 2000;
    std::string burst;
    for (std::size_t i = 0; i < perSend; ++i) burst += clientFrame(0x9, std::string(125, 'p'));
    for (std::size_t sent = 0; sent < pings && client.send(burst); sent += perSend) {
    }
    client.read(kPatienceMs, 4 * kPatienceMs);
    ASSERT_TRUE(client.closedWithin(0)) << client.received().size() << " bytes, " << serverFrames(client.received()).size() << " frames";
    auto frames = serverFrames(client.received());
    long long pongBytes = 0;
    for (const auto& frame : frames)
        if (frame.opcode == 0xA) pongBytes += static_cast<long long>(frame.payload.size());
    EXPECT_EQ(closeCodeOf(frames), std::optional<int>(kPolicyViolation));
    EXPECT_LT(pongBytes, kOutputCap);
    EXPECT_EQ(server().get("/health").status, 200);
}

TEST(BackendRealtimeLoad, OneAccountsChangesWaitInTheirOwnLane) {
    Session busy = server().signUp("Busy Writer");
    Session other = server().signUp("Other Writer");
    std::vector<std::string> recipes;
    for (int i = 0; i < 8; ++i) recipes.push_back(recipeOf(busy, "personal"));
    // Reads of the busy account's recipes as an account are counted and
    // wait while the test holds a lock.
    CountedReadCheck gate("recipes", "authenticated", 7302, "user_id", busy.userId);

    // The busy account follows its recipes from three sessions, each on a socket of its own.
    std::string topic = "realtime:recipes:" + upper(busy.userId);
    std::vector<std::unique_ptr<RealtimeTestClient>> sessions;
    auto follow = [&](const std::string& token) {
        sessions.push_back(std::make_unique<RealtimeTestClient>(server().baseUrl()));
        ASSERT_TRUE(sessions.back()->open());
        ASSERT_EQ((*sessions.back()->join(topic, "recipes", "user_id=eq." + upper(busy.userId), token))[4]["status"], "ok");
    };
    auto change = [&](int i, const std::string& description) {
        inOneTransaction(asAccount(busy.userId, "update recipes set description = '" + description + "' where id = '" +
                                                    recipes[static_cast<std::size_t>(i)] + "'"));
    };
    auto allReceive = [&](const std::string& description) {
        for (auto& s : sessions) {
            auto got = s->waitFor([&](const json& f) {
                return f[3] == "postgres_changes" && f[4]["data"]["record"]["description"] == description;
            });
            EXPECT_TRUE(got) << description;
        }
    };
    follow(busy.accessToken);
    long long start = gate.calls();
    change(0, "one session");
    allReceive("one session");
    long long perCheck = gate.calls() - start;
    ASSERT_GE(perCheck, 1);
    for (int i = 0; i < 2; ++i) {
        auto signedIn = server().postJson("/auth/v1/token?grant_type=password", {{"email", busy.email}, {"password", "secret-pass"}});
        follow(signedIn.json()["access_token"]);
    }
    start = gate.calls();
    change(0, "three sessions");
    allReceive("three sessions");
    // One account reads a row alike from each of its sessions: one check for all three.
    EXPECT_EQ(gate.calls() - start, perCheck);

    RealtimeTestClient bystander(server().baseUrl());
    ASSERT_TRUE(bystander.open());
    std::string otherTopic = "realtime:profile:" + upper(other.userId);
    ASSERT_EQ((*bystander.join(otherTopic, "profiles", "id=eq." + upper(other.userId), other.accessToken))[4]["status"], "ok");
    setLimits({{"statement_timeout_ms", 4 * kPatienceMs}}); // the checks wait on the test's lock meanwhile
    {
        // The busy account's checks wait for the lock; its changes queue up behind them.
        HeldLock held(gate.lockStatement());
        for (int i = 0; i < 8; ++i) change(i, "queued " + std::to_string(i));
        auto patched = server().request("PATCH", "/rest/v1/profiles?id=eq." + other.userId, QByteArray(R"({"bio":"not behind"})"),
                                        {}, other.accessToken);
        ASSERT_EQ(patched.status, 204) << patched.body.toStdString();
        auto own = bystander.waitForChange(otherTopic);
        ASSERT_TRUE(own) << "another account's change waited behind the busy one's";
        EXPECT_EQ((*own)[4]["data"]["record"]["bio"], "not behind");
    }
    // Nothing of the queue is lost.
    for (int i = 0; i < 8; ++i) allReceive("queued " + std::to_string(i));

    // A change whose check fails is not dropped unsaid: the channels it was
    // for err, and their clients join again and read anew.
    setLimits({{"statement_timeout_ms", 500}});
    {
        HeldLock held(gate.lockStatement());
        change(0, "never checked");
        for (auto& s : sessions) EXPECT_TRUE(s->waitFor([&](const json& f) { return f[2] == topic && f[3] == "phx_error"; }));
    }
    setLimits({{"statement_timeout_ms", 5000}});
    EXPECT_EQ((*sessions.front()->join(topic, "recipes", "user_id=eq." + upper(busy.userId), busy.accessToken))[4]["status"], "ok");
    change(1, "checked again");
    EXPECT_TRUE(sessions.front()->waitFor(
        [&](const json& f) { return f[3] == "postgres_changes" && f[4]["data"]["record"]["description"] == "checked again"; }));
}
