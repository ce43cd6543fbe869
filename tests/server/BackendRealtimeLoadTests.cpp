// The realtime feed under loads one client makes for everyone, over real
// sockets: large changes sent to many sockets that do not read, a large
// change to a client that reads on ten channels, a flood of pings whose
// pongs are never read, messages that are not of the protocol, what all
// sockets hold together past its caps, one account's stream of changes
// while another account waits for its own, changes queued behind each
// other (each sent with its own value), a heartbeat while a flood's frames
// wait, and a subscriber that falls too far behind.
#include "BackendTestData.hpp"
#include "LoopbackClient.hpp"
#include "RealtimeChangeQueue.hpp"
#include "RealtimeTestClient.hpp"
#include "WebSocketFrames.hpp"
#include "support/BackendTestFixture.hpp"
#include "support/BackendTestServer.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;
using zarid::test::AtTheEnd;
using zarid::test::roomInTheChangeLog;
using zarid::test::backendPort;
using zarid::test::clientFrame;
using zarid::test::closeCodeOf;
using zarid::test::CountedReadCheck;
using zarid::test::HeldLock;
using zarid::test::inOneTransaction;
using zarid::test::kPatienceMs;
using zarid::test::kTestStatementTimeoutMs;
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

constexpr int kInvalidData = 1007;
constexpr int kPolicyViolation = 1008;
constexpr int kTryAgainLater = 1013;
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

AtTheEnd shortDescriptionsAtTheEnd(const std::vector<std::string>& recipes) {
    std::vector<std::string> statements;
    for (const auto& recipe : recipes) statements.push_back("update recipes set description = 'short' where id = '" + recipe + "'");
    return AtTheEnd(std::move(statements));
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

// Reads until `client` has `count` replies or the patience is over; answers
// how many it has.
std::size_t repliesWithin(LoopbackClient& client, std::size_t count) {
    QElapsedTimer clock;
    clock.start();
    while (repliesIn(client) < count && clock.elapsed() < kPatienceMs) client.receiveMore(100);
    return repliesIn(client);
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

std::string heartbeatFrame(const std::string& ref) { return clientFrame(0x1, R"([null,")" + ref + R"(","phoenix","heartbeat",{}])"); }

bool answered(const LoopbackClient& client, const std::string& ref) {
    for (const auto& frame : serverFrames(client.received())) {
        json message = json::parse(frame.payload, nullptr, false);
        if (frame.opcode == 0x1 && message.is_array() && message.size() == 5 && message[1] == ref && message[3] == "phx_reply") return true;
    }
    return false;
}

// A fresh socket's heartbeat is answered.
void heartbeatsAreAnswered(const std::string& source) {
    LoopbackClient client(backendPort(), source);
    ASSERT_TRUE(client.send(kRealtimeUpgrade + heartbeatFrame("probe")));
    QElapsedTimer clock;
    clock.start();
    while (!answered(client, "probe") && clock.elapsed() < kPatienceMs && !client.closedWithin(0))
        client.receiveMore(100);
    EXPECT_TRUE(answered(client, "probe"));
}

// The caps of what all realtime sockets hold together (the server's defaults when empty).
void setSocketCaps(const json& caps) { ASSERT_EQ(server().postJson("/__test/realtime/books", caps).status, 204); }

// What all realtime sockets hold together, and how many were ended for want of room.
json socketBooks() { return server().get("/__test/realtime/books").json(); }

// Waits until the books show `count` sockets ended for want of room for `what` ("input" or "output").
bool endedFor(const std::string& what, long long count) {
    QElapsedTimer clock;
    clock.start();
    while (socketBooks()["ended_for_" + what].get<long long>() < count && clock.elapsed() < 4 * kPatienceMs) QThread::msleep(20);
    return socketBooks()["ended_for_" + what].get<long long>() >= count;
}

} // namespace

TEST(BackendRealtimeLoad, ALargeChangeForSocketsThatDoNotReadIsSharedAndClosesThem) {
    roomInTheChangeLog();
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
        ASSERT_EQ(repliesWithin(*client, 10), 10u) << i;
        idle.push_back(std::move(client));
    }

    // Four more recipes the reader follows too.
    std::vector<std::string> others;
    for (int i = 0; i < 4; ++i) {
        others.push_back(recipeOf(author, "published"));
        ASSERT_EQ((*reader.join("realtime:reading" + std::to_string(i), "recipes", "id=eq." + others.back(), ""))[4]["status"], "ok");
    }

    std::vector<std::string> wide = others;
    wide.push_back(recipe);
    auto shortenedAfterwards = shortDescriptionsAtTheEnd(wide);
    resetServerPeakMemory();
    long long before = serverMemoryKiB("VmRSS:");
    // 400 channels get five changes of about 900 KB each: copied for each, that would be 1.8 GB.
    server().sql("update recipes set description = repeat('d', 900000) where id = '" + recipe + "'");
    for (int i = 0; i < 4; ++i)
        server().sql("update recipes set description = repeat('" + std::string(1, static_cast<char>('e' + i)) + "', 900000) where id = '" +
                     others[static_cast<std::size_t>(i)] + "'");
    // Each change goes to every socket at once, so once the reader has all
    // five, every idle socket has them queued (or was closed).
    auto change = reader.waitForChange(topic);
    ASSERT_TRUE(change);
    EXPECT_EQ((*change)[4]["data"]["record"]["description"].get<std::string>().size(), 900000u);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(reader.waitForChange("realtime:reading" + std::to_string(i))) << i;
    readAllUntilClosed(idle, 4 * kPatienceMs);

    // Each socket had five different changes queued, beyond its cap even
    // counting each change once for its ten channels: it gets the frame
    // under way, then a close, not the rest.
    for (std::size_t i = 0; i < idle.size(); ++i) {
        auto frames = serverFrames(idle[i]->received());
        EXPECT_EQ(closeCodeOf(frames), std::optional<int>(kPolicyViolation)) << i;
        std::size_t changes = 0;
        for (const auto& frame : frames) {
            json message = json::parse(frame.payload, nullptr, false);
            changes += frame.opcode == 0x1 && message.is_array() && message.size() == 5 && message[3] == "postgres_changes" &&
                       message[4]["data"]["record"]["description"].get<std::string>().size() == 900000u;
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

TEST(BackendRealtimeLoad, AReadingClientOnTenChannelsGetsEveryFrameOfALargeChange) {
    roomInTheChangeLog();
    Session author = server().signUp("Wide Writer");
    std::string recipe = recipeOf(author, "published");
    json follows = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "recipes"}, {"filter", "id=eq." + recipe}}});
    LoopbackClient client(backendPort(), "127.0.0.46");
    std::string joins = kRealtimeUpgrade;
    for (int c = 0; c < 10; ++c) joins += joinFrame("realtime:wide" + std::to_string(c), follows);
    ASSERT_TRUE(client.send(joins));
    ASSERT_EQ(repliesWithin(client, 10), 10u);
    QElapsedTimer clock;
    clock.start();

    // Ten frames of about 900 KB each (9 MB, beyond the 4 MiB a socket may
    // hold), one change's data held once: the client reads them all.
    auto shortenedAfterwards = shortDescriptionsAtTheEnd({recipe});
    server().sql("update recipes set description = repeat('w', 900000) where id = '" + recipe + "'");
    std::set<std::string> topics; // of the channels the change reached
    std::size_t at = zarid::test::framesStart(client.received());
    clock.restart();
    while (topics.size() < 10 && clock.elapsed() < 4 * kPatienceMs && !client.closedWithin(0)) {
        client.receiveMore(1000);
        while (auto frame = zarid::test::nextServerFrame(client.received(), at)) {
            json message = json::parse(frame->payload, nullptr, false);
            if (frame->opcode == 0x1 && message.is_array() && message.size() == 5 && message[3] == "postgres_changes" &&
                message[4]["data"]["record"]["description"].get<std::string>().size() == 900000u)
                topics.insert(message[2].get<std::string>());
        }
    }
    EXPECT_EQ(topics.size(), 10u);
    EXPECT_EQ(closeCodeOf(serverFrames(client.received())), std::nullopt);
    // Still open: its heartbeat is answered.
    ASSERT_TRUE(client.send(heartbeatFrame("after")));
    clock.restart();
    while (!answered(client, "after") && clock.elapsed() < kPatienceMs && !client.closedWithin(0))
        client.receiveMore(100);
    EXPECT_TRUE(answered(client, "after"));
}

TEST(BackendRealtimeLoad, AMessageThatIsNotOfTheProtocolEndsItsSocket) {
    struct Case {
        const char* name;
        std::string messages; // sent after the upgrade, each case on a socket of its own
        bool readHere;        // small enough to be read on the sockets' thread
    };
    std::string flood;
    for (int i = 0; i < 50000; ++i) flood += clientFrame(0x1, "[");
    const std::vector<Case> cases{
        {"a lone bracket", clientFrame(0x1, "["), true},
        {"a flood of them", flood, true},
        {"an object", clientFrame(0x1, "{}"), true},
        {"a short array", clientFrame(0x1, "[1,2]"), true},
        {"a topic that is not text", clientFrame(0x1, R"([null,"1",7,"phx_join",{}])"), true},
        {"a large one", clientFrame(0x1, "[" + std::string(100000, ' ')), false},
    };
    for (const auto& c : cases) {
        LoopbackClient client(backendPort(), "127.0.0.47");
        ASSERT_TRUE(client.send(kRealtimeUpgrade + c.messages + heartbeatFrame("later"))) << c.name;
        ASSERT_TRUE(client.closedWithin(kPatienceMs)) << c.name;
        auto frames = serverFrames(client.received());
        EXPECT_EQ(closeCodeOf(frames), std::optional<int>(kInvalidData)) << c.name;
        // Nothing after it is taken.
        if (c.readHere) {
            EXPECT_FALSE(answered(client, "later")) << c.name;
        }
    }
    heartbeatsAreAnswered("127.0.0.48");
    EXPECT_EQ(server().get("/health").status, 200);
}

TEST(BackendRealtimeLoad, ALargeMessageBeyondWhatAllSocketsMayHoldWaitsForRoom) {
    setSocketCaps({{"input_bytes", 4 * 1024 * 1024}});
    // Four sockets each send 1,000,000 bytes of a 1 MiB message and stop:
    // about all that all sockets may hold.
    std::string partial = clientFrame(0x1, std::string(1024 * 1024, ' ')).substr(0, 1000000);
    std::vector<std::unique_ptr<LoopbackClient>> stalled;
    for (int i = 0; i < 4; ++i) {
        stalled.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.49"));
        ASSERT_TRUE(stalled.back()->send(kRealtimeUpgrade + partial));
    }
    // A fifth sends a whole one: it is not read (nor held) while there is no room.
    long long waitedBefore = socketBooks()["waited_for_input"].get<long long>();
    std::string whole = json::array({nullptr, "big", "realtime:none", "flood", {{"data", std::string(1000000, 'x')}}}).dump();
    LoopbackClient client(backendPort(), "127.0.0.50");
    ASSERT_TRUE(client.send(kRealtimeUpgrade + clientFrame(0x1, whole)));
    QElapsedTimer clock;
    clock.start();
    while (socketBooks()["waited_for_input"].get<long long>() == waitedBefore && clock.elapsed() < kPatienceMs) QThread::msleep(20);
    EXPECT_GT(socketBooks()["waited_for_input"].get<long long>(), waitedBefore);
    EXPECT_LE(socketBooks()["input_bytes"].get<long long>(), 4 * 1024 * 1024);
    // Small messages are still read: a join and a heartbeat on other sockets.
    RealtimeTestClient victim(server().baseUrl());
    ASSERT_TRUE(victim.open());
    EXPECT_EQ((*victim.join("realtime:victim", "recipes", "", ""))[4]["status"], "ok");
    heartbeatsAreAnswered("127.0.0.51");
    client.receiveMore(100);
    EXPECT_FALSE(answered(client, "big"));

    // Once the others are gone, the waiting message is read and answered.
    stalled.clear();
    clock.restart();
    while (!answered(client, "big") && clock.elapsed() < kPatienceMs && !client.closedWithin(0)) client.receiveMore(100);
    EXPECT_TRUE(answered(client, "big")) << client.received().size();
    setSocketCaps(json::object());
}

TEST(BackendRealtimeLoad, OutputBeyondWhatAllSocketsMayHoldEndsTheSocketsHoldingTheMost) {
    setSocketCaps({{"output_bytes", 4 * 1024 * 1024}});
    // Two sockets that do not read each get about 3 MB of pongs, under a
    // socket's own cap, together past what all sockets may hold.
    std::string pings;
    for (int i = 0; i < 24000; ++i) pings += clientFrame(0x9, std::string(125, 'p'));
    long long endedBefore = socketBooks()["ended_for_output"].get<long long>();
    std::vector<std::unique_ptr<LoopbackClient>> holders;
    for (int i = 0; i < 2; ++i) {
        holders.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.51", 4096));
        holders.back()->send(kRealtimeUpgrade + pings);
    }
    // Read only once the server has ended one: until then the pongs stay with it.
    ASSERT_TRUE(endedFor("output", endedBefore + 1));
    EXPECT_LE(socketBooks()["output_bytes"].get<long long>(), 4 * 1024 * 1024);
    std::vector<std::optional<int>> codes;
    for (auto& client : holders) {
        client->read(1000, kPatienceMs);
        codes.push_back(closeCodeOf(serverFrames(client->received())));
    }
    EXPECT_TRUE(codes[0] == kTryAgainLater || codes[1] == kTryAgainLater) << codes[0].value_or(0) << " " << codes[1].value_or(0);
    heartbeatsAreAnswered("127.0.0.52");
    setSocketCaps(json::object());
}

TEST(BackendRealtimeLoad, OneAccountsChangesWaitInTheirOwnLane) {
    roomInTheChangeLog();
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
    setLimits({{"statement_timeout_ms", kTestStatementTimeoutMs}});
    EXPECT_EQ((*sessions.front()->join(topic, "recipes", "user_id=eq." + upper(busy.userId), busy.accessToken))[4]["status"], "ok");
    change(1, "checked again");
    EXPECT_TRUE(sessions.front()->waitFor(
        [&](const json& f) { return f[3] == "postgres_changes" && f[4]["data"]["record"]["description"] == "checked again"; }));
}

// Changes of several accounts queued while a check is held are taken
// several at a time, and each reaches whom it may, as its row then stands:
// an update seen by all, one of a personal recipe seen by its author only,
// a deletion, and another table's change.
TEST(BackendRealtimeLoad, ChangesQueuedBehindAHeldCheckReachEachWhomItMay) {
    roomInTheChangeLog();
    Session author = server().signUp("Batch Author");
    Session other = server().signUp("Batch Other");
    Session profileOwner = server().signUp("Batch Profile");
    std::string shared = recipeOf(author, "published");
    std::string own = recipeOf(author, "personal");
    std::string gone = recipeOf(other, "published");
    // Anonymous reads of recipes wait while the test holds a lock.
    CountedReadCheck gate("recipes", "anon", 7303);

    RealtimeTestClient anyone(server().baseUrl()), writer(server().baseUrl()), owner(server().baseUrl());
    ASSERT_TRUE(anyone.open() && writer.open() && owner.open());
    ASSERT_EQ((*anyone.join("realtime:all", "recipes", "", ""))[4]["status"], "ok");
    ASSERT_EQ((*writer.join("realtime:mine", "recipes", "user_id=eq." + upper(author.userId), author.accessToken))[4]["status"], "ok");
    ASSERT_EQ((*owner.join("realtime:me", "profiles", "id=eq." + upper(profileOwner.userId), profileOwner.accessToken))[4]["status"],
              "ok");
    auto describe = [&](const std::string& recipe, const std::string& text) {
        inOneTransaction(asAccount(author.userId, "update recipes set description = '" + text + "' where id = '" + recipe + "'"));
    };
    auto changeOf = [](const std::string& type, const std::string& field, const std::string& value) {
        return [=](const json& f) {
            return f[3] == "postgres_changes" && f[4]["data"]["type"] == type &&
                   f[4]["data"][type == "DELETE" ? "old_record" : "record"][field] == value;
        };
    };
    setLimits({{"statement_timeout_ms", 4 * kPatienceMs}}); // the checks wait on the test's lock meanwhile
    {
        HeldLock held(gate.lockStatement());
        describe(shared, "for everyone");
        describe(own, "for its author");
        inOneTransaction(asAccount(other.userId, "delete from recipes where id = '" + gone + "'"));
        inOneTransaction(asAccount(profileOwner.userId, "update profiles set bio = 'mine' where id = '" + profileOwner.userId + "'"));
    }
    setLimits({{"statement_timeout_ms", kTestStatementTimeoutMs}});
    describe(shared, "last");
    EXPECT_TRUE(anyone.waitFor(changeOf("UPDATE", "description", "for everyone")));
    EXPECT_TRUE(anyone.waitFor(changeOf("DELETE", "id", gone)));
    EXPECT_TRUE(anyone.waitFor(changeOf("UPDATE", "description", "last")));
    // The author's personal recipe changed before "last": never to anyone else.
    EXPECT_FALSE(anyone.waitFor(changeOf("UPDATE", "description", "for its author"), 0));
    EXPECT_TRUE(writer.waitFor(changeOf("UPDATE", "description", "for everyone")));
    EXPECT_TRUE(writer.waitFor(changeOf("UPDATE", "description", "for its author")));
    EXPECT_TRUE(owner.waitFor(changeOf("UPDATE", "bio", "mine")));
}

// A large text message is unmasked and checked as UTF-8 a word at a time:
// a byte that is not UTF-8 ends its socket wherever it falls, and a
// character split across words is taken.
TEST(BackendRealtimeLoad, LargeTextIsUnmaskedAndCheckedWhereverItsBytesFall) {
    for (std::size_t at : {20000u, 20001u, 20007u, 20008u, 20013u}) {
        // [null,"1","phoenix","heartbeat",{"pad":"…"}] with its pad's byte at `at` changed.
        std::string text = R"([null,"1","phoenix","heartbeat",{"pad":")" + std::string(30000, 'p') + R"("}])";
        for (const auto& [bytes, valid] : std::vector<std::pair<std::string, bool>>{{"\xFF", false}, {"\xE2\x82\xAC", true}}) {
            std::string message = text;
            message.replace(at, 1, bytes);
            LoopbackClient client(backendPort(), "127.0.0.47");
            ASSERT_TRUE(client.send(kRealtimeUpgrade + clientFrame(0x1, message) + heartbeatFrame("after")));
            if (valid) {
                QElapsedTimer clock;
                clock.start();
                while (!(answered(client, "1") && answered(client, "after")) && clock.elapsed() < kPatienceMs && !client.closedWithin(0))
                    client.receiveMore(100);
                EXPECT_TRUE(answered(client, "1")) << at;
                EXPECT_TRUE(answered(client, "after")) << at;
            } else {
                ASSERT_TRUE(client.closedWithin(kPatienceMs)) << at;
                auto frames = serverFrames(client.received());
                EXPECT_EQ(closeCodeOf(frames), std::optional<int>(kInvalidData)) << at;
                // Ended by the socket's own check, not later by the parser that reads it.
                std::string reason;
                for (const auto& frame : frames)
                    if (frame.opcode == 0x8 && frame.payload.size() > 2) reason = frame.payload.substr(2);
                EXPECT_EQ(reason, "text is not UTF-8") << at;
            }
        }
    }
}

// Changes of one row that queue behind each other while the first is being
// checked each reach the subscriber, with the value each left, in order: a
// later change never stands in for an earlier one.
TEST(BackendRealtimeLoad, ChangesQueuedBehindEachOtherEachReachTheSubscriberWithTheirOwnValues) {
    roomInTheChangeLog();
    Session owner = server().signUp("Queued Writer");
    RealtimeTestClient subscriber(server().baseUrl());
    ASSERT_TRUE(subscriber.open());
    std::string topic = "realtime:profile:" + upper(owner.userId);
    ASSERT_EQ((*subscriber.join(topic, "profiles", "id=eq." + upper(owner.userId), owner.accessToken))[4]["status"], "ok");
    // The checks of the owner's profile as an account wait while the test holds a lock.
    CountedReadCheck gate("profiles", "authenticated", 7304, "id", owner.userId);
    auto bio = [&](const std::string& text) {
        inOneTransaction(asAccount(owner.userId, "update profiles set bio = '" + text + "' where id = '" + owner.userId + "'"));
    };
    const std::vector<std::string> bios{"first", "second", "third", "fourth"};
    setLimits({{"statement_timeout_ms", 4 * kPatienceMs}}); // the check waits on the test's lock meanwhile
    {
        HeldLock held(gate.lockStatement());
        long long before = gate.calls();
        bio(bios[0]);
        // Its check is under way (and waits): the others queue up behind it.
        QElapsedTimer clock;
        clock.start();
        while (gate.calls() == before && clock.elapsed() < kPatienceMs) QThread::msleep(20);
        ASSERT_GT(gate.calls(), before);
        for (std::size_t i = 1; i < bios.size(); ++i) bio(bios[i]);
    }
    setLimits({{"statement_timeout_ms", kTestStatementTimeoutMs}});
    for (const auto& expected : bios) {
        auto change = subscriber.waitForChange(topic);
        ASSERT_TRUE(change) << expected;
        EXPECT_EQ((*change)[4]["data"]["type"], "UPDATE");
        EXPECT_EQ((*change)[4]["data"]["record"]["bio"], expected);
    }
    EXPECT_FALSE(subscriber.waitForChange(topic, 300));
}

// A heartbeat goes before the change frames a socket has queued and not yet
// begun: a client that is far behind on a flood still learns at once that
// its socket lives.
TEST(BackendRealtimeLoad, AHeartbeatIsAnsweredBeforeTheFramesOfAFloodThatWait) {
    roomInTheChangeLog();
    Session author = server().signUp("Flood Writer");
    std::string recipe = recipeOf(author, "published");
    json follows = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "recipes"}, {"filter", "id=eq." + recipe}}});
    // A client that takes nothing while the flood comes (a small receive
    // buffer keeps what it does not read with the server).
    LoopbackClient slow(backendPort(), "127.0.0.53", 4096);
    ASSERT_TRUE(slow.send(kRealtimeUpgrade + joinFrame("realtime:slow", follows)));
    ASSERT_EQ(repliesWithin(slow, 1), 1u);
    QElapsedTimer clock;
    clock.start();
    RealtimeTestClient reader(server().baseUrl());
    ASSERT_TRUE(reader.open());
    ASSERT_EQ((*reader.join("realtime:reader", "recipes", "id=eq." + recipe, ""))[4]["status"], "ok");

    // 80 changes of 40 KB each (3.2 MB, under what a socket may hold).
    auto shortenedAfterwards = shortDescriptionsAtTheEnd({recipe});
    const int changes = 80;
    for (int i = 1; i <= changes; ++i)
        server().sql("update recipes set description = repeat('f', 40000) || ' " + std::to_string(i) + "' where id = '" + recipe + "'");
    // Once the reader has the last, the slow socket has every change queued.
    std::string last = " " + std::to_string(changes);
    ASSERT_TRUE(reader.waitFor([&](const json& f) {
        if (f[3] != "postgres_changes") return false;
        std::string text = f[4]["data"]["record"]["description"];
        return text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0;
    }));
    long long answeredBefore = socketBooks()["heartbeats_answered"].get<long long>();
    ASSERT_TRUE(slow.send(heartbeatFrame("beat")));
    clock.restart();
    while (socketBooks()["heartbeats_answered"].get<long long>() == answeredBefore && clock.elapsed() < kPatienceMs) QThread::msleep(20);
    ASSERT_GT(socketBooks()["heartbeats_answered"].get<long long>(), answeredBefore);

    // Now read: the answer comes after what the kernel held already (and the
    // frame under way), not after the 80 changes.
    int changesBefore = -1, changesSeen = 0;
    std::size_t at = std::string::npos;
    clock.restart();
    while ((changesBefore < 0 || changesSeen < changes) && clock.elapsed() < 4 * kPatienceMs && !slow.closedWithin(0)) {
        slow.receiveMore(100);
        if (at == std::string::npos) at = zarid::test::framesStart(slow.received());
        while (auto frame = zarid::test::nextServerFrame(slow.received(), at)) {
            json message = json::parse(frame->payload, nullptr, false);
            if (!message.is_array() || message.size() != 5) continue;
            if (message[3] == "postgres_changes") ++changesSeen;
            if (message[3] == "phx_reply" && message[1] == "beat") changesBefore = changesSeen;
        }
    }
    EXPECT_GE(changesBefore, 0) << "the heartbeat was not answered";
    EXPECT_LT(changesBefore, changes / 2);
    EXPECT_EQ(changesSeen, changes); // and then every change, the socket open
    EXPECT_EQ(closeCodeOf(serverFrames(slow.received())), std::nullopt);
}

// A subscriber whose socket has fallen too far behind (its client reads
// nothing while a flood of changes comes) is told: its channel gets
// phx_error, after the changes it got, in order and without a gap, and no
// change after; a subscriber that reads gets them all. A burst as large as
// the checks hand over at once, which the client drains afterwards, is not
// falling behind.
TEST(BackendRealtimeLoad, ASubscriberThatFallsTooFarBehindIsToldNotSkipped) {
    roomInTheChangeLog();
    Session author = server().signUp("Behind Writer");
    json follows = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "profiles"}, {"filter", "id=eq." + author.userId}}});
    LoopbackClient slow(backendPort(), "127.0.0.54", 4096);
    ASSERT_TRUE(slow.send(kRealtimeUpgrade + joinFrame("realtime:behind", follows)));
    ASSERT_EQ(repliesWithin(slow, 1), 1u);
    QElapsedTimer clock;
    clock.start();
    RealtimeTestClient reader(server().baseUrl());
    ASSERT_TRUE(reader.open());
    ASSERT_EQ((*reader.join("realtime:reader", "profiles", "id=eq." + author.userId, ""))[4]["status"], "ok");

    auto numberOf = [](const json& message) {
        std::string text = message[4]["data"]["record"]["bio"];
        return std::atoi(text.c_str() + text.rfind(' ') + 1);
    };
    // Small changes of the profile, n of them, each seen by the reader.
    auto changeMany = [&](const std::string& prefix, int n) {
        server().sql("do $$ begin for i in 1.." + std::to_string(n) + " loop update profiles set bio = '" + prefix +
                     " ' || i where id = '" + author.userId + "'; end loop; end $$");
        for (int i = 1; i <= n; ++i) {
            auto change = reader.waitForChange("realtime:reader");
            ASSERT_TRUE(change) << prefix << " " << i;
            ASSERT_EQ(numberOf(*change), i) << prefix;
        }
    };

    // What the slow socket got on the channel: changes until told, then
    // (joined again) only what came after.
    std::vector<int> got;
    bool told = false, caughtUp = false;
    int afterTold = 0;
    std::size_t at = std::string::npos;
    auto readSlow = [&](const std::function<bool()>& until) {
        clock.restart();
        while (!until() && clock.elapsed() < 4 * kPatienceMs && !slow.closedWithin(0)) {
            slow.receiveMore(100);
            if (at == std::string::npos) at = zarid::test::framesStart(slow.received());
            while (auto frame = zarid::test::nextServerFrame(slow.received(), at)) {
                json message = json::parse(frame->payload, nullptr, false);
                if (!message.is_array() || message.size() != 5 || message[2] != "realtime:behind") continue;
                if (message[3] == "phx_error" && message[4]["reason"] == "Changes fell too far behind") told = true;
                if (message[3] != "postgres_changes") continue;
                if (message[4]["data"]["record"]["bio"] == "caught up") caughtUp = true;
                else if (told) ++afterTold;
                else got.push_back(numberOf(message));
            }
        }
    };

    // 1,000 changes, all queued before the slow client reads: four checks
    // of 128 changes each may land on a socket at once, so a client that
    // drains more than that is not behind.
    const int burst = 1000;
    changeMany("burst", burst);
    readSlow([&] { return got.size() >= static_cast<std::size_t>(burst) || told; });
    EXPECT_FALSE(told) << "told after " << got.size() << " of a burst it drains";
    ASSERT_EQ(got.size(), static_cast<std::size_t>(burst));
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int>(i) + 1) << "a change skipped";
    got.clear();

    // 6,000 more: more frames than the kernel and the socket's backlog
    // take, fewer bytes than a socket may hold.
    const int changes = 6000;
    changeMany("flood", changes);
    readSlow([&] { return told; });
    ASSERT_TRUE(told) << got.size() << " changes, no error";
    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.size(), static_cast<std::size_t>(changes));
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int>(i) + 1) << "a change skipped";
    // Told, it reads anew: joined again, it gets the next change, and
    // nothing of the flood after the error.
    ASSERT_TRUE(slow.send(joinFrame("realtime:behind", follows)));
    readSlow([&] { return repliesIn(slow) >= 2; });
    ASSERT_EQ(repliesIn(slow), 2u);
    server().sql("update profiles set bio = 'caught up' where id = '" + author.userId + "'");
    readSlow([&] { return caughtUp; });
    EXPECT_TRUE(caughtUp);
    EXPECT_EQ(afterTold, 0);
}

// The change log keeps no more of one account's changes than its share:
// beyond it they are logged without their values, and whoever follows them
// is told to read anew (nothing is skipped silently); other accounts'
// changes still come, and the account's are logged again once it has room.
TEST(BackendRealtimeLoad, AnAccountBeyondItsShareOfTheChangeLogIsToldNotLogged) {
    Session flooder = server().signUp("Log Flooder");
    Session bystander = server().signUp("Log Bystander");
    constexpr long long kShare = 2'000; // a few changes of a profile
    auto setShare = [](long long all, long long share) {
        return server().postJson("/__test/realtime/books", {{"change_log_bytes", all}, {"change_log_bytes_per_account", share}}).status;
    };
    ASSERT_EQ(setShare(1LL << 30, kShare), 204);
    auto logBytes = [] { return server().get("/__test/realtime/books").json()["change_log_bytes"].get<long long>(); };
    auto isMarked = [&] {
        return server().sql("select count(*) from realtime.full_accounts where account = '" + flooder.userId + "'") == "1";
    };
    RealtimeTestClient reader(server().baseUrl());
    ASSERT_TRUE(reader.open());
    ASSERT_EQ((*reader.join("realtime:flooder", "profiles", "id=eq." + flooder.userId, ""))[4]["status"], "ok");
    ASSERT_EQ((*reader.join("realtime:bystander", "profiles", "id=eq." + bystander.userId, ""))[4]["status"], "ok");
    // A profile change as its account makes it.
    auto write = [](const Session& as, int n) {
        server().sql("do $$ begin perform set_config('request.jwt.claim.sub', '" + as.userId +
                     "', true); update profiles set bio = 'bio " + std::to_string(n) + "' where id = '" + as.userId + "'; end $$");
    };
    auto bioOf = [](const json& change) { return change[4]["data"]["record"]["bio"].get<std::string>(); };
    // Changes until the share is full: each is logged and sent.
    long long before = logBytes();
    int n = 0;
    while (logBytes() - before < kShare && n < 50) {
        write(flooder, ++n);
        auto change = reader.waitForChange("realtime:flooder");
        ASSERT_TRUE(change) << n;
        EXPECT_EQ(bioOf(*change), "bio " + std::to_string(n));
    }
    ASSERT_GE(logBytes() - before, kShare);
    bool marked = false;
    for (int i = 0; i < kPatienceMs / 20 && !(marked = isMarked()); ++i) QThread::msleep(20);
    ASSERT_TRUE(marked) << "the account's share is full";
    long long held = logBytes();

    // The next writes nothing to the log; its follower is told.
    auto rowsOfFlooder = [&] { return server().sql("select count(*) from realtime.changes where account = '" + flooder.userId + "'"); };
    std::string rows = rowsOfFlooder();
    write(flooder, ++n);
    EXPECT_EQ(rowsOfFlooder(), rows);
    auto told = reader.waitFor([](const json& f) { return f[2] == "realtime:flooder" && f[3] == "phx_error"; });
    ASSERT_TRUE(told);
    EXPECT_EQ((*told)[4]["reason"], "Changes fell too far behind");
    EXPECT_EQ(logBytes(), held);

    // Another account's change is logged and sent; the flooder's was not.
    write(bystander, 1);
    auto other = reader.waitForChange("realtime:bystander");
    ASSERT_TRUE(other);
    EXPECT_EQ(bioOf(*other), "bio 1");
    EXPECT_FALSE(reader.waitForChange("realtime:flooder", 0));

    // With room again, the account's changes are logged and sent.
    ASSERT_EQ(setShare(4LL << 30, 1LL << 30), 204);
    for (int i = 0; i < kPatienceMs / 20 && (marked = isMarked()); ++i) QThread::msleep(20);
    ASSERT_FALSE(marked);
    ASSERT_EQ((*reader.join("realtime:flooder", "profiles", "id=eq." + flooder.userId, ""))[4]["status"], "ok");
    write(flooder, ++n);
    auto again = reader.waitForChange("realtime:flooder");
    ASSERT_TRUE(again);
    EXPECT_EQ(bioOf(*again), "bio " + std::to_string(n));
}

// When the whole change log reaches its bound, the accounts that hold much
// of it are full and write no more rows; an account that holds little is
// still logged and its changes still reach its followers, none of them told
// to read anew for someone else's flood.
TEST(BackendRealtimeLoad, TheWholeChangeLogAtItsBoundStillKeepsTheChangesOfAnAccountHoldingLittle) {
    Session flooder = server().signUp("Whole Log Flooder");
    Session bystander = server().signUp("Whole Log Bystander");
    AtTheEnd shortBio({"update profiles set bio = null where id = '" + flooder.userId + "'"});
    auto setCaps = [](long long all, long long share) {
        return server().postJson("/__test/realtime/books", {{"change_log_bytes", all}, {"change_log_bytes_per_account", share}}).status;
    };
    auto logBytes = [] { return server().get("/__test/realtime/books").json()["change_log_bytes"].get<long long>(); };
    auto isMarked = [](const std::string& key) {
        return server().sql("select count(*) from realtime.full_accounts where account = '" + key + "'") == "1";
    };
    auto rowsOf = [](const Session& as) { return server().sql("select count(*) from realtime.changes where account = '" + as.userId + "'"); };
    // The whole log's bound 2 MB above what it holds now (what earlier
    // changes left); no account's own share is reached. Everyone is full
    // only a quarter beyond the bound.
    const long long limit = logBytes() + (2LL << 20);
    ASSERT_EQ(setCaps(limit, 1LL << 30), 204);
    RealtimeTestClient reader(server().baseUrl());
    ASSERT_TRUE(reader.open());
    ASSERT_EQ((*reader.join("realtime:flooder", "profiles", "id=eq." + flooder.userId, ""))[4]["status"], "ok");
    ASSERT_EQ((*reader.join("realtime:bystander", "profiles", "id=eq." + bystander.userId, ""))[4]["status"], "ok");
    // A profile change as its account makes it: the flooder's with a bio of 20 KB (about 50 KB logged with the old row).
    auto write = [](const Session& as, int n, int bioBytes) {
        server().sql("do $$ begin perform set_config('request.jwt.claim.sub', '" + as.userId +
                     "', true); update profiles set bio = repeat('b', " + std::to_string(bioBytes) + ") || ' " + std::to_string(n) +
                     "' where id = '" + as.userId + "'; end $$");
    };
    // The flooder writes until the whole is at its bound and it holds a
    // sixty-fourth of it (long before everyone is full).
    int n = 0;
    auto anyMarked = [&] { return isMarked(flooder.userId) || isMarked("*"); };
    while (!anyMarked() && n < 2'000) write(flooder, ++n, 20'000);
    for (int i = 0; i < kPatienceMs / 20 && !anyMarked(); ++i) QThread::msleep(20); // the marks are set by the hub's thread
    EXPECT_FALSE(isMarked("*")) << "everyone's changes are kept without their values";
    ASSERT_TRUE(isMarked(flooder.userId)) << "the flooder holds much of a whole log at its bound";
    // Its next change writes nothing; its follower is told.
    std::string flooderRows = rowsOf(flooder);
    write(flooder, ++n, 20'000);
    EXPECT_EQ(rowsOf(flooder), flooderRows);
    ASSERT_TRUE(reader.waitFor([](const json& f) { return f[2] == "realtime:flooder" && f[3] == "phx_error"; }));

    // The bystander's change is logged and sent, and its channel was never told.
    write(bystander, 1, 10);
    EXPECT_EQ(rowsOf(bystander), "1");
    auto change = reader.waitForChange("realtime:bystander");
    ASSERT_TRUE(change) << "the bystander's change did not come";
    EXPECT_EQ((*change)[4]["data"]["record"]["bio"], std::string(10, 'b') + " 1");
    EXPECT_FALSE(reader.waitFor([](const json& f) { return f[2] == "realtime:bystander" && f[3] == "phx_error"; }, 0));
    roomInTheChangeLog();
}

// One account's flood beyond its share of the changes that may wait is
// told to the channels its changes may be for (by the filter's value each
// change's notice carries), never to the followers of other accounts' rows
// of the same table: their changes still come, none of them lost.
TEST(BackendRealtimeLoad, AFloodBeyondItsShareOfTheQueueIsToldOnlyToTheChannelsItConcerns) {
    roomInTheChangeLog();
    Session flooder = server().signUp("Queue Flooder");
    Session other = server().signUp("Queue Other");
    std::string flooded = recipeOf(flooder, "personal");
    std::string others = recipeOf(other, "personal");
    // The flooder's checks wait while the test holds a lock: its changes stay queued.
    CountedReadCheck gate("recipes", "authenticated", 7303, "user_id", flooder.userId);
    RealtimeTestClient flooding(server().baseUrl()), reader(server().baseUrl());
    ASSERT_TRUE(flooding.open());
    ASSERT_TRUE(reader.open());
    std::string floodTopic = "realtime:mine:" + upper(flooder.userId), otherTopic = "realtime:mine:" + upper(other.userId);
    ASSERT_EQ((*flooding.join(floodTopic, "recipes", "user_id=eq." + upper(flooder.userId), flooder.accessToken))[4]["status"], "ok");
    ASSERT_EQ((*reader.join(otherTopic, "recipes", "user_id=eq." + upper(other.userId), other.accessToken))[4]["status"], "ok");
    setLimits({{"statement_timeout_ms", 4 * kPatienceMs}}); // the checks wait on the test's lock meanwhile
    {
        HeldLock held(gate.lockStatement());
        // More changes than one account may have waiting, in one commit.
        const auto share = static_cast<long long>(zarid::RealtimeChangeQueue::kMaxWaitingPerAccount);
        inOneTransaction(asAccount(flooder.userId, "do $$ begin for i in 1.." + std::to_string(share + 200) +
                                                       " loop update recipes set description = 'flood ' || i where id = '" + flooded +
                                                       "'; end loop; end $$"));
        auto told = flooding.waitFor([&](const json& f) { return f[2] == floodTopic && f[3] == "phx_error"; });
        ASSERT_TRUE(told) << "the flooder's own follower is told it fell behind";
        EXPECT_EQ((*told)[4]["reason"], "Changes fell too far behind");
        inOneTransaction(asAccount(other.userId, "update recipes set description = 'not behind' where id = '" + others + "'"));
    }
    auto change = reader.waitForChange(otherTopic);
    ASSERT_TRUE(change) << "the other account's change did not come";
    EXPECT_EQ((*change)[4]["data"]["record"]["description"], "not behind");
    EXPECT_FALSE(reader.waitFor([&](const json& f) { return f[3] == "phx_error"; }, 0)) << "told for someone else's flood";
    setLimits({{"statement_timeout_ms", kTestStatementTimeoutMs}});
}
