// The realtime feed under hostile or careless subscribers, over real sockets:
// a subscriber receives only versions of rows it may read (each checked as
// the change left it), a channel ends
// with its session, subscriptions are bounded per socket, the row checks of
// a change are batched and never hold up the event loop, and the WebSocket
// itself takes large messages, refuses broken frames and drops a client
// that does not read.
#include "BackendTestData.hpp"
#include "RealtimeTestClient.hpp"
#include "support/BackendTestFixture.hpp"
#include "support/BackendTestServer.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include "PgConnection.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <functional>
#include <vector>

using nlohmann::json;
using zarid::test::BackendTestServer;
using zarid::test::backendPort;
using zarid::test::server;
using zarid::test::CountedReadCheck;
using zarid::test::HeldLock;
using zarid::test::inOneTransaction;
using zarid::test::kPatienceMs;
using zarid::test::newId;
using zarid::test::RealtimeTestClient;
using zarid::test::Session;
using zarid::test::upper;

namespace {

// A recipe row of `s` without settings, enough for the feed.
std::string insertRecipe(const Session& s, const std::string& visibility, const std::string& description) {
    std::string id = newId();
    auto reply = server().postJson("/rest/v1/recipes",
                                   {{"id", id}, {"name", "Feed " + id.substr(0, 8)}, {"visibility", visibility},
                                    {"camera_brand", "fujifilm"}, {"user_id", s.userId}, {"description", description}},
                                   s.accessToken);
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    return id;
}

std::vector<json> changesWithin(RealtimeTestClient& client, const std::string& topic, int firstMs, int quietMs) {
    std::vector<json> changes;
    while (auto change = client.waitForChange(topic, changes.empty() ? firstMs : quietMs)) changes.push_back(*change);
    return changes;
}

json joinPayload(const json& changes, const std::string& token = {}) {
    return {{"config", {{"postgres_changes", changes}}}, {"access_token", token}};
}

std::optional<json> joinWith(RealtimeTestClient& client, const std::string& topic, const json& payload) {
    std::string ref = client.nextRef();
    client.send(json::array({ref, ref, topic, "phx_join", payload}));
    return client.waitFor([&](const json& f) { return f[1] == ref && f[3] == "phx_reply"; });
}

// A WebSocket client written out by hand, for what a library client never
// sends: unmasked frames, broken lengths, a reader that stops reading.
class RawWebSocket {
public:
    RawWebSocket() {
        socket_.connectToHost(QHostAddress::LocalHost, backendPort());
        socket_.waitForConnected(5000);
    }

    // The handshake; true when the server switched protocols with the right accept value.
    bool open() {
        socket_.write("GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\n"
                      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n");
        QElapsedTimer clock;
        clock.start();
        while (!buffer_.contains("\r\n\r\n") && clock.elapsed() < kPatienceMs)
            if (socket_.waitForReadyRead(100)) buffer_ += socket_.readAll();
        int end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) return false;
        QByteArray head = buffer_.left(end);
        buffer_.remove(0, end + 4);
        return head.startsWith("HTTP/1.1 101") && head.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    }

    QTcpSocket& socket() { return socket_; }

    void sendFrame(quint8 opcode, const QByteArray& payload, bool fin = true, bool masked = true) {
        QByteArray frame;
        frame.append(static_cast<char>((fin ? 0x80 : 0) | opcode));
        auto size = static_cast<quint64>(payload.size());
        char maskBit = masked ? static_cast<char>(0x80) : 0;
        if (size < 126) {
            frame.append(static_cast<char>(maskBit | static_cast<char>(size)));
        } else if (size <= 0xFFFF) {
            frame.append(static_cast<char>(maskBit | 126));
            frame.append(static_cast<char>(size >> 8));
            frame.append(static_cast<char>(size & 0xFF));
        } else {
            frame.append(static_cast<char>(maskBit | 127));
            for (int shift = 56; shift >= 0; shift -= 8) frame.append(static_cast<char>((size >> shift) & 0xFF));
        }
        QByteArray body = payload;
        if (masked) {
            const char key[4] = {0x11, 0x22, 0x33, 0x44};
            frame.append(key, 4);
            for (qsizetype i = 0; i < body.size(); ++i) body[i] = static_cast<char>(body[i] ^ key[i % 4]);
        }
        frame.append(body);
        socket_.write(frame);
        socket_.waitForBytesWritten(5000);
    }

    struct Frame {
        quint8 opcode = 0;
        QByteArray payload;
    };
    // The next whole frame from the server, or nothing within `ms`.
    std::optional<Frame> readFrame(int ms = kPatienceMs) {
        QElapsedTimer clock;
        clock.start();
        while (true) {
            if (auto frame = takeFrame()) return frame;
            if (clock.elapsed() >= ms || socket_.state() != QAbstractSocket::ConnectedState) {
                buffer_ += socket_.readAll();
                return takeFrame();
            }
            if (socket_.waitForReadyRead(50)) buffer_ += socket_.readAll();
        }
    }
    // The next text frame whose JSON matches, skipping others.
    std::optional<json> readMessage(const std::function<bool(const json&)>& match, int ms = kPatienceMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            auto frame = readFrame(static_cast<int>(ms - clock.elapsed()));
            if (!frame) return std::nullopt;
            if (frame->opcode != 0x1) continue;
            json message = json::parse(frame->payload.toStdString(), nullptr, false);
            if (match(message)) return message;
        }
        return std::nullopt;
    }
    // The status code of the server's close frame, read until it comes.
    std::optional<int> closeCode(int ms = kPatienceMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            auto frame = readFrame(static_cast<int>(ms - clock.elapsed()));
            if (!frame) return std::nullopt;
            if (frame->opcode == 0x8)
                return frame->payload.size() >= 2 ? (static_cast<unsigned char>(frame->payload[0]) << 8) |
                                                        static_cast<unsigned char>(frame->payload[1])
                                                  : 1005;
        }
        return std::nullopt;
    }
    bool closedWithin(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && socket_.state() == QAbstractSocket::ConnectedState)
            if (socket_.waitForReadyRead(50)) buffer_ += socket_.readAll();
        return socket_.state() != QAbstractSocket::ConnectedState;
    }

private:
    std::optional<Frame> takeFrame() {
        if (buffer_.size() < 2) return std::nullopt;
        auto byte = [&](int i) { return static_cast<unsigned char>(buffer_[i]); };
        quint64 length = byte(1) & 0x7F;
        int at = 2;
        if (length == 126) {
            if (buffer_.size() < 4) return std::nullopt;
            length = (quint64(byte(2)) << 8) | byte(3);
            at = 4;
        } else if (length == 127) {
            if (buffer_.size() < 10) return std::nullopt;
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | byte(2 + i);
            at = 10;
        }
        if (static_cast<quint64>(buffer_.size()) < at + length) return std::nullopt;
        Frame frame{static_cast<quint8>(byte(0) & 0x0F), buffer_.mid(at, static_cast<qsizetype>(length))};
        buffer_.remove(0, at + static_cast<qsizetype>(length));
        return frame;
    }

    QTcpSocket socket_;
    QByteArray buffer_;
};

QByteArray heartbeat(const std::string& ref, std::size_t padding = 0) {
    json frame = json::array({nullptr, ref, "phoenix", "heartbeat", {{"padding", std::string(padding, 'p')}}});
    return QByteArray::fromStdString(frame.dump());
}

} // namespace

TEST(BackendRealtimeAccess, AnotherSubscriberNeverReceivesAVersionItCouldNotRead) {
    Session author = server().signUp("Private Author");
    Session onlooker = server().signUp("Onlooker");
    std::string recipe = insertRecipe(author, "personal", "draft notes");
    std::string topic = "realtime:recipes:" + upper(onlooker.userId);
    RealtimeTestClient client(server().baseUrl());
    ASSERT_TRUE(client.open());
    ASSERT_EQ((*client.join(topic, "recipes", "", onlooker.accessToken))[4]["status"], "ok");

    // A private text and, in the same commit, the publication with another
    // text: the first change must not carry the private text to the onlooker.
    std::string where = " where id = '" + recipe + "'";
    inOneTransaction({"update recipes set description = 'PRIVATE diary'" + where,
                      "update recipes set description = 'For everyone', visibility = 'published'" + where});
    auto changes = changesWithin(client, topic, 5000, 500);
    ASSERT_FALSE(changes.empty());
    for (const json& change : changes) {
        const json& record = change[4]["data"]["record"];
        EXPECT_EQ(record["id"], recipe);
        EXPECT_EQ(record["description"], "For everyone") << change.dump();
        EXPECT_EQ(record["visibility"], "published");
    }

    // Taken back with a private text: nothing of it reaches the onlooker.
    inOneTransaction({"update recipes set description = 'SECRET again', visibility = 'personal'" + where,
                      "update recipes set name = name || ' (mine)'" + where});
    for (const json& change : changesWithin(client, topic, 1000, 300))
        EXPECT_EQ(change.dump().find("SECRET"), std::string::npos) << change.dump();

    // The author's own channel still gets the private version.
    RealtimeTestClient own(server().baseUrl());
    ASSERT_TRUE(own.open());
    std::string ownTopic = "realtime:recipes:" + upper(author.userId);
    ASSERT_EQ((*own.join(ownTopic, "recipes", "user_id=eq." + upper(author.userId), author.accessToken))[4]["status"], "ok");
    server().sql("update recipes set description = 'PRIVATE to the author'" + where);
    auto mine = own.waitForChange(ownTopic);
    ASSERT_TRUE(mine);
    EXPECT_EQ((*mine)[4]["data"]["record"]["description"], "PRIVATE to the author");
}

// Each change is checked as the version it left: a published version that
// another commit took back at once still reaches who could read it, and
// the version taken back does not.
TEST(BackendRealtimeAccess, AVersionAnotherCommitReplacedStillReachesWhoCouldReadIt) {
    Session author = server().signUp("Brief Author");
    std::string recipe = insertRecipe(author, "published", "first words");
    RealtimeTestClient onlooker(server().baseUrl()), own(server().baseUrl());
    ASSERT_TRUE(onlooker.open() && own.open());
    std::string topic = "realtime:brief", ownTopic = "realtime:brief:own";
    ASSERT_EQ((*onlooker.join(topic, "recipes", "id=eq." + recipe, ""))[4]["status"], "ok");
    ASSERT_EQ((*own.join(ownTopic, "recipes", "id=eq." + recipe, author.accessToken))[4]["status"], "ok");

    std::string where = " where id = '" + recipe + "'";
    inOneTransaction({"update recipes set description = 'For everyone, briefly'" + where,
                      "update recipes set description = 'Mine again', visibility = 'personal'" + where});
    auto changes = changesWithin(onlooker, topic, 5000, 500);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0][4]["data"]["record"]["description"], "For everyone, briefly");
    EXPECT_EQ(changes[0][4]["data"]["record"]["visibility"], "published");
    // The author reads both, in order.
    auto mine = changesWithin(own, ownTopic, 5000, 500);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0][4]["data"]["record"]["description"], "For everyone, briefly");
    EXPECT_EQ(mine[1][4]["data"]["record"]["description"], "Mine again");
}

TEST(BackendRealtimeAccess, ChannelsEndWithTheirSession) {
    struct Case {
        const char* what;
        // Ends the session the channel joined with; `first` joined, `second` is another session of the same user.
        std::function<void(const Session& first, const json& second)> end;
    };
    auto signInAgain = [](const Session& s) {
        return server().postJson("/auth/v1/token?grant_type=password", {{"email", s.email}, {"password", "secret-pass"}}).json();
    };
    const std::vector<Case> cases{
        {"global logout from another device",
         [](const Session&, const json& second) {
             EXPECT_EQ(server().request("POST", "/auth/v1/logout?scope=global", {}, {}, second["access_token"]).status, 204);
         }},
        {"logout of the other sessions",
         [](const Session&, const json& second) {
             EXPECT_EQ(server().request("POST", "/auth/v1/logout?scope=others", {}, {}, second["access_token"]).status, 204);
         }},
        {"local logout", [](const Session& first, const json&) {
             EXPECT_EQ(server().request("POST", "/auth/v1/logout?scope=local", {}, {}, first.accessToken).status, 204);
         }},
        {"password change on another device",
         [](const Session&, const json& second) {
             auto changed = server().request("PUT", "/auth/v1/user",
                                             QByteArray(R"({"password":"changed-pass","current_password":"secret-pass"})"), {},
                                             second["access_token"]);
             EXPECT_EQ(changed.status, 200) << changed.body.toStdString();
         }},
        {"account deletion",
         [](const Session&, const json& second) {
             EXPECT_EQ(server().request("POST", "/functions/v1/delete-account", {}, {}, second["access_token"]).status, 200);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session a = server().signUp("Leaving Listener");
        json second = signInAgain(a);
        std::string recipe = insertRecipe(a, "personal", "kept to myself");
        std::string topic = "realtime:recipes:" + upper(a.userId);
        RealtimeTestClient client(server().baseUrl());
        ASSERT_TRUE(client.open());
        ASSERT_EQ((*client.join(topic, "recipes", "user_id=eq." + upper(a.userId), a.accessToken))[4]["status"], "ok");
        server().sql("update recipes set description = 'still mine' where id = '" + recipe + "'");
        ASSERT_TRUE(client.waitForChange(topic));

        c.end(a, second);
        auto ended = client.waitFor([&](const json& f) { return f[2] == topic && f[3] == "system" && f[4]["status"] == "error"; });
        ASSERT_TRUE(ended);
        EXPECT_EQ((*ended)[4]["message"], "Session ended");
        EXPECT_TRUE(client.waitFor([&](const json& f) { return f[2] == topic && f[3] == "phx_close"; }));
        server().sql("update recipes set description = 'PRIVATE after the end' where id = '" + recipe + "'");
        EXPECT_FALSE(client.waitForChange(topic, 300));
        // The socket itself stays for other channels.
        std::string ref = client.nextRef();
        client.send(json::array({nullptr, ref, "phoenix", "heartbeat", json::object()}));
        EXPECT_TRUE(client.waitFor([&](const json& f) { return f[1] == ref; }));
    }
}

TEST(BackendRealtimeAccess, SubscriptionsAreBoundedPerSocket) {
    RealtimeTestClient client(server().baseUrl());
    ASSERT_TRUE(client.open());
    json entry{{"event", "*"}, {"schema", "public"}, {"table", "profiles"}};
    // Entries of one join.
    EXPECT_EQ((*joinWith(client, "realtime:wide", joinPayload(json::array({entry, entry, entry}))))[4]["status"], "ok");
    json many = json::array();
    for (int i = 0; i < 17; ++i) many.push_back(entry);
    EXPECT_EQ((*joinWith(client, "realtime:wider", joinPayload(many)))[4]["status"], "error");
    json huge = json::array();
    for (int i = 0; i < 5000; ++i) huge.push_back(entry);
    EXPECT_EQ((*joinWith(client, "realtime:widest", joinPayload(huge)))[4]["status"], "error");

    // Channels following one table: ten (the one above and nine more).
    json recipes = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "recipes"}}});
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ((*joinWith(client, "realtime:r" + std::to_string(i), joinPayload(recipes)))[4]["status"], "ok") << i;
    auto eleventh = joinWith(client, "realtime:r10", joinPayload(recipes));
    EXPECT_EQ((*eleventh)[4]["status"], "error");
    // Joining a topic again replaces its channel rather than adding one.
    EXPECT_EQ((*joinWith(client, "realtime:r9", joinPayload(recipes)))[4]["status"], "ok");
    EXPECT_EQ((*joinWith(client, "realtime:favs", joinPayload(json::array({{{"table", "favorites"}}}))))[4]["status"], "ok");

    // Bytes held for one socket: long filters fill them before the channel cap does.
    RealtimeTestClient filters(server().baseUrl());
    ASSERT_TRUE(filters.open());
    std::vector<std::string> statuses;
    for (int i = 0; i < 4; ++i) {
        json filtered = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "recipes"},
                                      {"filter", "name=eq." + std::string(50 * 1024, 'n')}}});
        statuses.push_back((*joinWith(filters, "realtime:long" + std::to_string(i), joinPayload(filtered)))[4]["status"]);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "ok", "error", "error"}));
    // Channels per socket, also without any binding.
    RealtimeTestClient channels(server().baseUrl());
    ASSERT_TRUE(channels.open());
    int accepted = 0;
    for (int i = 0; i < 101; ++i)
        if ((*joinWith(channels, "realtime:c" + std::to_string(i), joinPayload(json::array())))[4]["status"] == "ok") ++accepted;
    EXPECT_EQ(accepted, 100);
}

TEST(BackendRealtimeAccess, RowChecksAreBatchedPerChangeAndOffTheEventLoop) {
    // Every check of a profile row as an anonymous reader is counted and
    // waits for a lock the test can hold, so that checks on the event loop
    // would hold it up.
    CountedReadCheck counted("profiles", "anon", 7301);
    Session watched = server().signUp("Watched");
    std::string filter = "id=eq." + watched.userId;
    json profiles = json::array({{{"event", "UPDATE"}, {"schema", "public"}, {"table", "profiles"}, {"filter", filter}}});
    std::vector<std::unique_ptr<RealtimeTestClient>> clients;
    std::vector<std::string> topics;
    auto subscribe = [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (clients.empty() || topics.size() % 10 == 0) {
                clients.push_back(std::make_unique<RealtimeTestClient>(server().baseUrl()));
                ASSERT_TRUE(clients.back()->open());
            }
            topics.push_back("realtime:watch" + std::to_string(topics.size()));
            ASSERT_EQ((*joinWith(*clients.back(), topics.back(), joinPayload(profiles)))[4]["status"], "ok");
        }
    };
    auto received = [&](const std::string& bio) {
        int count = 0;
        for (std::size_t i = 0; i < topics.size(); ++i) {
            auto change = clients[i / 10]->waitForChange(topics[i]);
            if (change && (*change)[4]["data"]["record"]["bio"] == bio) ++count;
        }
        return count;
    };

    subscribe(1);
    long long before = counted.calls();
    server().sql("update profiles set bio = 'one listener' where id = '" + watched.userId + "'");
    ASSERT_EQ(received("one listener"), 1);
    long long perCheck = counted.calls() - before;
    ASSERT_GE(perCheck, 1);

    subscribe(19);
    before = counted.calls();
    {
        // The checks wait while the test holds the lock: a server checking
        // on its event loop could not answer /health until the test let go.
        HeldLock checks(counted.lockStatement());
        server().sql("update profiles set bio = 'twenty listeners' where id = '" + watched.userId + "'");
        QThread::msleep(100);
        EXPECT_EQ(server().get("/health").status, 200);
    }
    EXPECT_EQ(received("twenty listeners"), 20);
    // All twenty anonymous channels were served by one check.
    EXPECT_EQ(counted.calls() - before, perCheck);
}

TEST(BackendRealtimeAccess, WebSocketFramesAreReadStrictly) {
    // A message near the 1 MiB cap arrives whole, also in several frames.
    RealtimeTestClient client(server().baseUrl());
    ASSERT_TRUE(client.open());
    std::string ref = client.nextRef();
    client.send(json::parse(heartbeat(ref, 900 * 1024).toStdString()));
    auto answered = client.waitFor([&](const json& f) { return f[1] == ref; });
    ASSERT_TRUE(answered);
    EXPECT_EQ((*answered)[4]["status"], "ok");

    // Many large messages at once: the socket is read as the hub takes them, and every one is answered in turn.
    std::vector<std::string> refs;
    for (int i = 0; i < 12; ++i) {
        refs.push_back(client.nextRef());
        client.send(json::parse(heartbeat(refs.back(), 600 * 1024).toStdString()));
    }
    for (const auto& r : refs) {
        auto beat = client.waitFor([&](const json& f) { return f[2] == "phoenix"; });
        ASSERT_TRUE(beat) << r;
        EXPECT_EQ((*beat)[1], r);
    }

    RawWebSocket fragmented;
    ASSERT_TRUE(fragmented.open());
    QByteArray text = heartbeat("frag", 300 * 1024);
    fragmented.sendFrame(0x1, text.left(1000), false);
    fragmented.sendFrame(0x9, "are you there"); // a ping between the fragments
    fragmented.sendFrame(0x0, text.mid(1000, 200 * 1024), false);
    fragmented.sendFrame(0x0, text.mid(1000 + 200 * 1024));
    auto pong = fragmented.readFrame();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, 0xA);
    EXPECT_EQ(pong->payload, "are you there");
    EXPECT_TRUE(fragmented.readMessage([](const json& m) { return m.is_array() && m[1] == "frag"; }));

    struct Case {
        const char* what;
        std::function<void(RawWebSocket&)> send;
        int code;
    };
    const std::vector<Case> cases{
        {"unmasked frame", [](RawWebSocket& ws) { ws.sendFrame(0x1, heartbeat("u"), true, false); }, 1002},
        {"over 1 MiB", [](RawWebSocket& ws) { ws.sendFrame(0x1, heartbeat("big", 1024 * 1024)); }, 1009},
        {"over 1 MiB in pieces",
         [](RawWebSocket& ws) {
             ws.sendFrame(0x1, QByteArray(700 * 1024, ' '), false);
             ws.sendFrame(0x0, QByteArray(400 * 1024, ' '));
         },
         1009},
        {"reserved bit", [](RawWebSocket& ws) { ws.sendFrame(0x1 | 0x40, heartbeat("r")); }, 1002},
        {"unknown opcode", [](RawWebSocket& ws) { ws.sendFrame(0x3, "x"); }, 1002},
        {"continuation first", [](RawWebSocket& ws) { ws.sendFrame(0x0, heartbeat("c")); }, 1002},
        {"long ping", [](RawWebSocket& ws) { ws.sendFrame(0x9, QByteArray(200, 'x')); }, 1002},
        {"text that is not UTF-8", [](RawWebSocket& ws) { ws.sendFrame(0x1, "[null,\"1\",\"phoenix\",\"heartbeat\",\"\xff\"]"); }, 1007},
    };
    for (const Case& c : cases) {
        RawWebSocket ws;
        ASSERT_TRUE(ws.open()) << c.what;
        c.send(ws);
        EXPECT_EQ(ws.closeCode(), std::optional<int>(c.code)) << c.what;
        EXPECT_TRUE(ws.closedWithin(kPatienceMs)) << c.what;
    }

    // A close from the client is answered with the same code.
    RawWebSocket leaving;
    ASSERT_TRUE(leaving.open());
    leaving.sendFrame(0x8, QByteArray("\x03\xe8", 2));
    EXPECT_EQ(leaving.closeCode(), std::optional<int>(1000));
    EXPECT_TRUE(leaving.closedWithin(kPatienceMs));
    // Codes a client may send are echoed; any other is a protocol error.
    const std::vector<std::pair<int, int>> closeCodes{{1001, 1001}, {1011, 1011}, {3000, 3000}, {4999, 4999},
                                                      {999, 1002},  {1004, 1002}, {1005, 1002}, {1006, 1002},
                                                      {1015, 1002}, {2999, 1002}, {5000, 1002}, {0, 1002}};
    for (const auto& [sent, answered] : closeCodes) {
        RawWebSocket closing;
        ASSERT_TRUE(closing.open()) << sent;
        const char code[2] = {static_cast<char>(sent >> 8), static_cast<char>(sent & 0xFF)};
        closing.sendFrame(0x8, QByteArray(code, 2));
        EXPECT_EQ(closing.closeCode(), std::optional<int>(answered)) << sent;
        EXPECT_TRUE(closing.closedWithin(kPatienceMs)) << sent;
    }
    EXPECT_EQ(server().get("/health").status, 200);
}

TEST(BackendRealtimeAccess, AClientThatDoesNotReadIsDropped) {
    zarid::test::roomInTheChangeLog();
    Session watched = server().signUp("Chatty");
    RawWebSocket reader;
    int small = 4096;
    ::setsockopt(static_cast<int>(reader.socket().socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(reader.open());
    json profiles = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "profiles"}, {"filter", "id=eq." + watched.userId}}});
    for (int i = 0; i < 10; ++i) {
        std::string topic = "realtime:chatty" + std::to_string(i);
        reader.sendFrame(0x1, QByteArray::fromStdString(json::array({"j", std::to_string(i), topic, "phx_join", joinPayload(profiles)}).dump()));
        ASSERT_TRUE(reader.readMessage([&](const json& m) { return m.is_array() && m[2] == topic && m[3] == "phx_reply"; }));
    }
    // From here on nothing is read: each change is ten messages of 500 KB
    // (the updates of one commit may arrive as one change, the row as it stands).
    zarid::test::AtTheEnd shortBio({"update profiles set bio = null where id = '" + watched.userId + "'"});
    std::vector<std::string> updates;
    for (int i = 0; i < 40; ++i)
        updates.push_back("update profiles set bio = repeat(chr(97 + " + std::to_string(i % 26) + "), 500000) where id = '" +
                          watched.userId + "'");
    inOneTransaction(updates);
    int fd = static_cast<int>(reader.socket().socketDescriptor());
    pollfd watch{fd, POLLRDHUP, 0};
    bool dropped = false;
    QElapsedTimer waited;
    waited.start();
    // The row checks and frames come from a thread below the others' priority,
    // which on a loaded machine may take a long while.
    while (!dropped && waited.elapsed() < 4 * kPatienceMs) {
        watch.revents = 0;
        ::poll(&watch, 1, 100);
        dropped = (watch.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(server().get("/health").status, 200);
}
