// zarid-backend under hostile requests, over real sockets: malformed and
// wrongly typed input answers 400 and the server keeps serving; one user
// cannot reach another's rows or folders; uploads and redirects cannot
// write header lines; one client cannot stall or exhaust the others.
#include "BackendTestData.hpp"
#include "RealtimeTestClient.hpp"
#include "support/BackendTestFixture.hpp"
#include "support/BackendTestServer.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include "BackendContext.hpp"
#include "Jwt.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

using nlohmann::json;
using zarid::test::BackendTestServer;
using zarid::test::backendPort;
using zarid::test::server;
using zarid::test::setLimits;
using zarid::test::encode;
using zarid::test::fujifilmParams;
using zarid::test::HeldLock;
using zarid::test::HttpReply;
using zarid::test::jpeg;
using zarid::test::newId;
using zarid::test::RealtimeTestClient;
using zarid::test::Session;
using zarid::test::upper;

namespace {

// A client connection of its own, optionally from another loopback address
// (127.0.0.0/8 all reaches the server), read without an event loop.
class RawConnection {
public:
    // Binding has to come before connecting: it fixes the address the server sees, which the
    // per-address tests rely on. An empty `source` leaves the choice to the system. A failed
    // connection is not reported here; the caller finds out through `connected()` or from an empty
    // answer.
    explicit RawConnection(const QString& source = {}) {
        if (!source.isEmpty()) socket_.bind(QHostAddress(source));
        socket_.connectToHost(QHostAddress::LocalHost, backendPort());
        socket_.waitForConnected(5000);
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket& socket() { return socket_; }

    // Without an event loop nothing leaves the socket's buffer until a wait call runs. The wait
    // returns once some bytes have gone out, so the rest of a long burst is sent during the later
    // waits in `read` or `closedWithin`.
    void write(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.waitForBytesWritten(5000);
    }

    // What arrives until the server closes, nothing more arrives for
    // `quietMs` after the first bytes, or `totalMs` pass. However long the
    // server first works on its answer, the first bytes are awaited for
    // `totalMs`.
    QByteArray read(int quietMs = 1500, int totalMs = zarid::test::kPatienceMs) {
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < totalMs) {
            // The clock can move on between the loop's test and this subtraction, so the remainder
            // is held at 1 or more. A value of -1 would make Qt wait without any time-out.
            qint64 left = std::max<qint64>(1, totalMs - clock.elapsed());
            // The quiet period counts only once something has arrived. With `read(5000, 60000)`
            // the first bytes may take up to 60 seconds, after which a gap of 5 seconds ends the
            // reading, or less when the total runs out sooner.
            int wait = static_cast<int>(answer.isEmpty() ? left : std::min<qint64>(quietMs, left));
            // Bytes already buffered are taken without waiting, because `waitForReadyRead` waits
            // for new data and would sit through the period despite them. It returns false both on
            // a time-out and on a close, so either one ends the loop with what was gathered so
            // far.
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(wait)) break;
            answer += socket_.readAll();
        }
        return answer;
    }

    // Everything the server sends until it closes the connection (asked
    // for with "Connection: close"), however long it first works on the
    // answer, within `totalMs`.
    QByteArray readUntilClosed(int totalMs = zarid::test::kPatienceMs) { return read(totalMs, totalMs); }

    // True when the server closed the connection within `ms`.
    bool closedWithin(int ms) {
        // Waits in slices of 50 ms so that the socket's state is looked at again and again. What
        // arrives meanwhile is kept in `received_`, since a test that waits for the close usually
        // wants the status the server sent before it.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (socket_.state() != QAbstractSocket::ConnectedState) return true;
            if (socket_.waitForReadyRead(50)) received_ += socket_.readAll();
        }
        return socket_.state() != QAbstractSocket::ConnectedState;
    }
    const QByteArray& received() const { return received_; }

private:
    QTcpSocket socket_;
    QByteArray received_;
};

// One request, asking the server to close the connection after it unless `keepAlive`.
QByteArray requestText(const std::string& method, const std::string& target, const std::string& body = {},
                       const std::string& token = {}, const std::string& extraHeaders = {}, bool keepAlive = false) {
    // `extraHeaders` is copied in as it stands, so each line in it must end with its own CRLF.
    // Nothing is escaped or checked here, which lets a test send a target exactly as it wrote it.
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: test\r\napikey: local-test-key\r\n";
    if (!keepAlive) text += "Connection: close\r\n";
    if (!token.empty()) text += "Authorization: Bearer " + token + "\r\n";
    text += extraHeaders;
    // POST, PATCH and PUT announce a length even for an empty body, as `Content-Length: 0`. Other
    // methods get the two body headers only when there is a body to send.
    if (!body.empty() || method == "POST" || method == "PATCH" || method == "PUT")
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    return QByteArray::fromStdString(text);
}

// The prefix "HTTP/1.1 " is nine characters long, so the three digits of the status start at index
// 9. An empty or foreign answer gives 0, which equals no status a test expects and so fails the
// comparison.
int statusOf(const QByteArray& answer) {
    if (!answer.startsWith("HTTP/1.1 ")) return 0;
    return answer.mid(9, 3).toInt();
}

// The 2 added to the index keeps the CRLF of the last header line, so every line of the head ends
// alike. The answer must hold a complete head, ending in a blank line.
QByteArray headOf(const QByteArray& answer) { return answer.left(answer.indexOf("\r\n\r\n") + 2); }

// Opens a fresh connection per request and lets it go on return. Requests that do not ask for a
// close, and that the server keeps open, cost the default quiet period of 1.5 seconds after the
// answer before `read` returns.
QByteArray exchange(const QByteArray& request, const QString& source = {}) {
    RawConnection connection(source);
    connection.write(request);
    return connection.read();
}

// A small JPEG whose frame header claims `width` x `height` pixels.
QByteArray jpegClaiming(int width, int height) {
    // Only the header is altered; the compressed data still belongs to a picture of 16 x 16. The
    // scan starts at 2, behind the start-of-image marker, and its bound keeps the last write, at
    // `i + 8`, inside the array.
    QByteArray bytes = jpeg(16, 16);
    for (int i = 2; i + 8 < bytes.size(); ++i) {
        auto marker = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2) {
            // A frame header is the marker (2 bytes), a length (2), the precision (1), then height
            // and width as two bytes each, high byte first. Height therefore sits at offsets 5 and
            // 6, width at 7 and 8. A claim of 14136 is 0x3738 and is written as 0x37, 0x38.
            bytes[i + 5] = static_cast<char>(height >> 8);
            bytes[i + 6] = static_cast<char>(height & 0xFF);
            bytes[i + 7] = static_cast<char>(width >> 8);
            bytes[i + 8] = static_cast<char>(width & 0xFF);
            break;
        }
    }
    return bytes;
}

// A recipe with settings no other recipe of the tests has.
std::string savedRecipeId(const Session& s, const std::string& visibility) {
    // The counter turns into 2 x 9 = 18 different settings before they repeat: call 0 gives "Reala
    // Ace" with -4, call 1 "Nostalgic Neg." with -4, call 2 "Reala Ace" with -3, and call 17
    // "Nostalgic Neg." with 4. Adding many more saved recipes to these tests would use a pair
    // twice.
    static int saved = 0;
    int n = saved++;
    std::string id = newId();
    auto reply = server().postJson("/rest/v1/rpc/upsert_custom_recipe",
                                   fujifilmParams(s, id, "Hardening " + id.substr(0, 8), visibility,
                                                  n % 2 ? "Nostalgic Neg." : "Reala Ace", n / 2 % 9 - 4),
                                   s.accessToken);
    // A failure is recorded but does not stop the test, because gtest's ASSERT macros cannot be
    // used in a function that returns a value. The id is returned either way, so a failed save
    // also shows up in the steps that use it.
    EXPECT_EQ(reply.status, 204) << reply.body.toStdString();
    return id;
}

bool healthy() { return server().get("/health").status == 200; }

} // namespace

// Runs a table of requests that are well framed as HTTP but carry a value of the wrong JSON type
// or bytes that are not UTF-8, then sends similar faults over the realtime socket. After a fault
// the health check tells a refusal apart from a server that went down while answering.
TEST(BackendHardening, WrongTypesAndBadBytesAnswer400AndTheServerKeepsServing) {
    Session a = server().signUp("Typed");
    struct Case {
        const char* method;
        std::string target;
        std::string body;
        bool signedIn;
    };
    // Among the byte cases, %ff occurs nowhere in UTF-8, %c3%28 starts a two-byte character whose
    // second byte is no continuation byte, and %ed%a0%80 spells a surrogate, which UTF-8 does not
    // allow. The rows marked `true` need a session, or a missing sign-in could be answered in
    // place of the bad type.
    const std::vector<Case> cases{
        {"POST", "/auth/v1/signup", R"({"email":1,"password":"secret-pass"})", false},
        {"POST", "/auth/v1/signup", R"({"email":"typed@example.test","password":123456})", false},
        {"POST", "/auth/v1/signup", R"({"email":"typed@example.test","password":"secret-pass","data":[1]})", false},
        {"POST", "/auth/v1/token?grant_type=password", R"({"email":[],"password":"x"})", false},
        {"POST", "/auth/v1/token?grant_type=refresh_token", R"({"refresh_token":1})", false},
        {"POST", "/auth/v1/token?grant_type=pkce", R"({"auth_code":1,"code_verifier":"v"})", false},
        {"POST", "/auth/v1/recover", R"({"email":1})", false},
        {"POST", "/auth/v1/recover", R"({"email":"a@example.test","redirect_to":1})", false},
        {"POST", "/auth/v1/recover", R"({"email":"a@example.test","code_challenge":{}})", false},
        {"PUT", "/auth/v1/user", R"({"password":7})", true},
        {"POST", "/storage/v1/object/list/recipe-photos", R"({"prefix":1})", false},
        {"POST", "/storage/v1/object/list/recipe-photos", R"({"search":true})", false},
        {"POST", "/storage/v1/object/list/recipe-photos", R"({"sortBy":{"order":1}})", false},
        {"POST", "/storage/v1/object/list/avatars", R"({"limit":"ten"})", false},
        {"POST", "/functions/v1/recipe-cleanup", R"({"action":1})", true},
        {"POST", "/functions/v1/recipe-cleanup", R"({"action":"delete-recipe","recipe_id":[]})", true},
        {"GET", "/rest/v1/recipes?%ff=eq.1", "", false},
        {"GET", "/rest/v1/recipes?select=%ff", "", false},
        {"GET", "/rest/v1/recipes?order=%ff", "", false},
        {"GET", "/rest/v1/recipes?name=eq.%c3%28", "", false},
        {"GET", "/rest/v1/%ff", "", false},
        {"POST", "/rest/v1/rpc/%ff", "{}", false},
        {"GET", "/storage/v1/object/public/avatars/%ed%a0%80.jpg", "", false},
        {"POST", "/analytics/v1/batch", "{}", false},
        {"POST", "/analytics/v1/batch", R"({"batch":{"event":"a"}})", false},
        {"POST", "/analytics/v1/batch", R"({"batch":[1]})", false},
        {"POST", "/analytics/v1/batch", R"({"batch":[{"event":1}]})", false},
        {"POST", "/analytics/v1/batch", R"({"batch":[{"event":"ok"},{"distinct_id":"x"}]})", false},
        // Nesting deeper than any request needs would exhaust the stack when written out again.
        {"POST", "/rest/v1/rpc/check_username_available", "{\"p_username\":" + std::string(5000, '[') + std::string(5000, ']') + "}", false},
    };
    for (const Case& c : cases) {
        QByteArray answer = exchange(requestText(c.method, c.target, c.body, c.signedIn ? a.accessToken : std::string()));
        EXPECT_EQ(statusOf(answer), 400) << c.method << " " << c.target << " " << c.body.substr(0, 80) << "\n" << answer.toStdString();
        // Checked after each row and with ASSERT: once the server is gone the remaining rows would
        // all fail too, and the message would no longer point at the request that did it.
        ASSERT_TRUE(healthy()) << "the server died on " << c.target << " " << c.body.substr(0, 80);
    }

    // The realtime feed reads its messages the same way.
    RealtimeTestClient client(server().baseUrl());
    ASSERT_TRUE(client.open());
    // Each entry has one field of the wrong type: a number for the table, the event or the filter,
    // and a list for the schema. They are sent one per join, so that a refusal can be tied to its
    // entry.
    const std::vector<json> changes{{{"table", 1}}, {{"table", "recipes"}, {"event", 1}}, {{"table", "recipes"}, {"filter", 1}},
                                    {{"table", "recipes"}, {"schema", json::array()}}};
    for (const json& change : changes) {
        std::string ref = client.nextRef();
        json payload{{"config", {{"postgres_changes", json::array({change})}}}};
        // A frame is a list of join reference, message reference, topic, event and payload. The
        // reply carries the message reference at index 1 and the payload at index 4, which is how
        // the waits below pick out their own answer among other frames.
        client.send(json::array({ref, ref, "realtime:typed", "phx_join", payload}));
        auto reply = client.waitFor([&](const json& f) { return f[1] == ref; });
        ASSERT_TRUE(reply) << change.dump();
        EXPECT_EQ((*reply)[4]["status"], "error") << change.dump();
        ASSERT_TRUE(healthy());
    }
    // A null schema is the default schema.
    std::string ref = client.nextRef();
    client.send(json::array({ref, ref, "realtime:typed", "phx_join",
                             {{"config", {{"postgres_changes", {{{"table", "recipes"}, {"schema", nullptr}}}}}}}}));
    auto joined = client.waitFor([&](const json& f) { return f[1] == ref; });
    ASSERT_TRUE(joined);
    EXPECT_EQ((*joined)[4]["status"], "ok");
    std::string tokenRef = client.nextRef();
    // The first element is the reference of the join that succeeded, so this message belongs to an
    // open channel; the second is new, so its reply cannot be mistaken for the join's. The token
    // is an object where a string belongs.
    client.send(json::array({ref, tokenRef, "realtime:typed", "access_token", {{"access_token", json::object()}}}));
    auto refused = client.waitFor([&](const json& f) { return f[1] == tokenRef; });
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)[4]["status"], "error");
    std::string beat = client.nextRef();
    // A heartbeat belongs to no channel, hence the null join reference. An answer to it shows that
    // the same socket still works after all the refused messages.
    client.send(json::array({nullptr, beat, "phoenix", "heartbeat", json::object()}));
    EXPECT_TRUE(client.waitFor([&](const json& f) { return f[1] == beat; }));
}

// Works on the server's own record of received events, read back and cleared through the
// `/__test/analytics` address. The counts below hold only if the record starts empty and nothing
// else sends events meanwhile.
TEST(BackendHardening, AnalyticsBatchesAreCheckedCappedAndKeptWholeUnderConcurrentSenders) {
    ASSERT_EQ(server().request("DELETE", "/__test/analytics").status, 204);
    auto received = [] { return server().get("/__test/analytics").json(); };
    // Numbers the events from 0 behind the prefix, so a batch of 10050 with the prefix "n" runs
    // from n0 to n10049. The checks on order and on the cap read these numbers back.
    auto batchOf = [](const std::string& prefix, int count) {
        json batch = json::array();
        for (int i = 0; i < count; ++i) batch.push_back({{"event", prefix + std::to_string(i)}, {"distinct_id", "d"}});
        return json{{"batch", batch}}.dump();
    };

    // A refused batch keeps none of its events, not even the valid ones before the fault.
    EXPECT_EQ(statusOf(exchange(requestText("POST", "/analytics/v1/batch", R"({"batch":[{"event":"ok"},{"event":2}]})"))), 400);
    EXPECT_EQ(statusOf(exchange(requestText("GET", "/analytics/v1/batch"))), 405);
    QByteArray wrongKey = requestText("POST", "/analytics/v1/batch", batchOf("k", 1));
    // `requestText` puts in the accepted key itself, so the wrong one is swapped into the finished
    // text. The rest of the request stays valid, which leaves the key as the only ground for the
    // 401.
    wrongKey.replace("apikey: local-test-key", "apikey: wrong");
    EXPECT_EQ(statusOf(exchange(wrongKey)), 401);
    // Over the JSON body cap: refused from the head, before the body is read.
    RawConnection greedy;
    // 1048577 is 1024 x 1024 + 1, one byte past 1 MiB. No body byte follows, so the 413 can only
    // come from the announced length.
    greedy.write("POST /analytics/v1/batch HTTP/1.1\r\nHost: test\r\napikey: local-test-key\r\n"
                 "Content-Type: application/json\r\nContent-Length: 1048577\r\n\r\n");
    EXPECT_EQ(statusOf(greedy.read()), 413);
    EXPECT_TRUE(received().empty());

    // Eight senders at once, each on its own connection, so that the batches
    // are taken in on several worker threads together.
    constexpr int kSenders = 8, kBatches = 6, kEvents = 40;
    // All senders write before the first one is read, so their requests overlap. Held through
    // pointers because a `QTcpSocket` can be neither copied nor moved.
    std::vector<std::unique_ptr<RawConnection>> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.push_back(std::make_unique<RawConnection>());
        // Six requests go out back to back on one connection. The flag `b + 1 < kBatches` keeps
        // the connection open for batches 0 to 4 and asks for the close with batch 5, so the read
        // below ends with the last answer.
        QByteArray pipelined;
        for (int b = 0; b < kBatches; ++b)
            pipelined += requestText("POST", "/analytics/v1/batch", batchOf("s" + std::to_string(s) + "b" + std::to_string(b) + "e", kEvents),
                                     {}, {}, b + 1 < kBatches);
        senders.back()->write(pipelined);
    }
    for (auto& sender : senders) EXPECT_EQ(sender->read().count("HTTP/1.1 200"), kBatches);
    json events = received();
    // 8 x 6 x 40 = 1920 events, well below the 10,000 that are kept, so none may be missing here.
    ASSERT_EQ(events.size(), std::size_t(kSenders * kBatches * kEvents));
    // Each batch stays whole and in its order.
    std::map<std::string, int> next;
    for (const json& event : events) {
        // A name such as s3b2e17 is split at its last "e" into the batch s3b2 and the number 17.
        // The map starts each batch at 0, so an event that is lost, doubled or out of turn within
        // its batch no longer matches the counter.
        std::string name = event["event"];
        std::string batch = name.substr(0, name.rfind('e'));
        EXPECT_EQ(std::stoi(name.substr(name.rfind('e') + 1)), next[batch]++) << name;
    }

    // Only the newest 10,000 are kept.
    ASSERT_EQ(statusOf(exchange(requestText("POST", "/analytics/v1/batch", batchOf("n", 10050)))), 200);
    events = received();
    // The record held 1920 events and 10050 were added, which makes 11970. The oldest 1970 go: the
    // 1920 from the senders and then n0 to n49, which leaves n50 at the front.
    ASSERT_EQ(events.size(), 10000u);
    EXPECT_EQ(events.front()["event"], "n50");
    EXPECT_EQ(events.back()["event"], "n10049");
    ASSERT_EQ(server().request("DELETE", "/__test/analytics").status, 204);
    EXPECT_TRUE(received().empty());
}

TEST(BackendHardening, RequestFramingAndHeadSyntax) {
    std::string rpc = "/rest/v1/rpc/check_username_available";
    // The head stops short of the blank line and of any framing header. Each case adds its own, so
    // it differs from the accepted one only in how the body is announced.
    std::string chunkedHead = "POST " + rpc + " HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\nConnection: close\r\nContent-Type: application/json\r\n";
    struct Case {
        const char* what;
        QByteArray request;
        int status;
    };
    // Chunk sizes are hexadecimal. In the first case 6 covers `{"p_us` and 14, which is 20, covers
    // the rest, so the joined body is `{"p_username":"nobody_xy"}`; the extension and the trailer
    // must be skipped. The size 200000 is 2 MiB and is refused from the size line alone, as no
    // data follows it. In the control byte case the escape `\x01` ends at the "l", which is no
    // hexadecimal digit.
    const std::vector<Case> cases{
        {"chunked body", QByteArray::fromStdString(chunkedHead + "Transfer-Encoding: chunked\r\n\r\n6\r\n{\"p_us\r\n"
                                                                  "14;ext=1\r\nername\":\"nobody_xy\"}\r\n0\r\nX-Trailer: 1\r\n\r\n"),
         200},
        {"chunked and length", QByteArray::fromStdString(chunkedHead + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n"), 400},
        {"unknown coding", QByteArray::fromStdString(chunkedHead + "Transfer-Encoding: gzip\r\n\r\n"), 501},
        {"bad chunk size", QByteArray::fromStdString(chunkedHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"), 400},
        {"chunked beyond 1 MiB", QByteArray::fromStdString(chunkedHead + "Transfer-Encoding: chunked\r\n\r\n200000\r\n"), 413},
        {"two lengths", QByteArray::fromStdString(chunkedHead + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}"), 400},
        {"JSON body beyond 1 MiB", QByteArray::fromStdString(chunkedHead + "Content-Length: 1048577\r\n\r\n"), 413},
        {"bare LF in a header", "GET /health HTTP/1.1\r\nX-A: one\nX-B: two\r\n\r\n", 400},
        {"folded header", "GET /health HTTP/1.1\r\nX-A: one\r\n two\r\n\r\n", 400},
        {"space before colon", "GET /health HTTP/1.1\r\nHost : x\r\n\r\n", 400},
        {"control byte in target", "GET /he\x01lth HTTP/1.1\r\n\r\n", 400},
        {"no version", "GET /health\r\n\r\n", 400},
        {"HTTP/2 line", "GET /health HTTP/2.0\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        QByteArray answer = exchange(c.request);
        EXPECT_EQ(statusOf(answer), c.status) << c.what << "\n" << answer.toStdString();
        // The status alone would not show that the two chunks were put together rightly. The name
        // spans both of them, so this answer is possible only if the whole body was read as one
        // JSON text.
        if (c.status == 200) {
            EXPECT_TRUE(answer.contains("\"available\":true")) << answer.toStdString();
        }
    }
    EXPECT_TRUE(healthy());
}

TEST(BackendHardening, PipelinedRequestsAreAnsweredInTurn) {
    QByteArray burst;
    // The 5000 requests keep the connection open and the one after them asks for the close, which
    // makes 5001 answers. A server that handled buffered requests by calling itself again for the
    // next one could run out of stack on a burst this long.
    for (int i = 0; i < 5000; ++i) burst += "GET /health HTTP/1.1\r\nHost: t\r\n\r\n";
    burst += "GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
    RawConnection connection;
    connection.write(burst);
    // The longer quiet period of 5 seconds keeps a pause in the middle of the burst from passing
    // for the end. The reading also pushes out what is left of the burst in the socket's write
    // buffer.
    QByteArray answers = connection.read(5000, 60000);
    EXPECT_EQ(answers.count("HTTP/1.1 200 OK"), 5001);
    EXPECT_TRUE(healthy());
}

// B owns the favourite and may change it, so the refusal has to come from the recipe it would
// point at. The counters are read through `sql`, which shows what is stored and not just what the
// API reports.
TEST(BackendHardening, FavouriteCannotBePointedAtAnUnreadableRecipe) {
    Session a = server().signUp("Private Owner");
    Session b = server().signUp("Pointer");
    std::string personal = savedRecipeId(a, "personal");
    std::string published = savedRecipeId(a, "published");
    std::string other = server().sql("select id from recipes where name = 'Frost'");
    ASSERT_EQ(server().postJson("/rest/v1/favorites", {{"user_id", b.userId}, {"recipe_id", other}}, b.accessToken).status, 201);
    QList<QPair<QByteArray, QByteArray>> representation{{"Prefer", "return=representation"}};
    // An unreadable recipe and one that does not exist answer alike.
    for (const std::string& target : {personal, newId()}) {
        // The two targets are A's personal recipe and an id that no recipe has. Status and code
        // must be the same for both, or the answer would tell B that a hidden recipe exists.
        // PostgreSQL's code 42501 stands for insufficient privilege.
        auto moved = server().request("PATCH", "/rest/v1/favorites?recipe_id=eq." + other,
                                      QByteArray::fromStdString(json{{"recipe_id", target}}.dump()), representation, b.accessToken);
        EXPECT_EQ(moved.status, 403) << moved.body.toStdString();
        EXPECT_EQ(moved.json()["code"], "42501");
    }
    // The refused updates must leave no trace: the personal recipe has gained no favourite, and B
    // still has the one row, neither removed nor doubled.
    EXPECT_EQ(server().sql("select favorite_count from recipes where id = '" + personal + "'"), "0");
    EXPECT_EQ(server().sql("select count(*) from favorites where user_id = '" + b.userId + "'"), "1");
    // Pointing it at a readable recipe is still a plain update.
    auto readable = server().request("PATCH", "/rest/v1/favorites?recipe_id=eq." + other,
                                     QByteArray::fromStdString(json{{"recipe_id", published}}.dump()), representation, b.accessToken);
    EXPECT_EQ(readable.status, 200) << readable.body.toStdString();
    EXPECT_EQ(server().sql("select favorite_count from recipes where id = '" + published + "'"), "1");
}

// Two folders of one owner, one of them for a personal recipe, are listed as an anonymous caller,
// as another user and as the owner. The same object can be hidden from a listing and still be
// served at its public address, and the test holds on to both.
TEST(BackendHardening, StorageListsOnlyFoldersOfReadableRecipes) {
    Session a = server().signUp("Folder Owner");
    Session b = server().signUp("Folder Browser");
    std::string personal = savedRecipeId(a, "personal");
    std::string published = savedRecipeId(a, "published");
    for (const std::string& recipe : {personal, published})
        ASSERT_EQ(server().request("POST", "/storage/v1/object/recipe-photos/" + recipe + "/one.jpg", jpeg(8, 8),
                                   {{"Content-Type", "image/jpeg"}}, a.accessToken).status,
                  200);
    auto names = [](const HttpReply& reply) {
        std::set<std::string> out;
        for (const auto& entry : reply.json()) out.insert(entry["name"].get<std::string>());
        return out;
    };
    // An empty prefix lists the top level, where the recipe folders are. The limit of 1000 leaves
    // room for folders from other tests, which could otherwise push the expected ones out of the
    // listing.
    json root{{"prefix", ""}, {"limit", 1000}};
    for (const std::string& token : {std::string(), b.accessToken}) {
        auto listed = server().postJson("/storage/v1/object/list/recipe-photos", root, token);
        ASSERT_EQ(listed.status, 200);
        EXPECT_TRUE(names(listed).count(published));
        EXPECT_FALSE(names(listed).count(personal)) << "listed as " << (token.empty() ? "anon" : "B");
        // Asking for the hidden folder by its name gives an empty list and not an error, so the
        // caller is not told that there is something to hide.
        auto inside = server().postJson("/storage/v1/object/list/recipe-photos", {{"prefix", personal}}, token);
        EXPECT_EQ(inside.json(), json::array());
    }
    auto own = server().postJson("/storage/v1/object/list/recipe-photos", root, a.accessToken);
    EXPECT_TRUE(names(own).count(personal));
    EXPECT_TRUE(names(own).count(published));
    auto ownFolder = server().postJson("/storage/v1/object/list/recipe-photos", {{"prefix", personal}}, a.accessToken);
    // Names come back relative to the prefix: "one.jpg", without the folder in front.
    EXPECT_EQ(names(ownFolder), std::set<std::string>{"one.jpg"});
    // Public addresses stay public.
    EXPECT_EQ(server().get("/storage/v1/object/public/recipe-photos/" + personal + "/one.jpg").status, 200);
    // Avatars are listed at the top level, as the profile service reads them.
    std::string avatar = zarid::lowerAscii(a.userId) + "-" + newId() + ".jpg";
    ASSERT_EQ(server().request("POST", "/storage/v1/object/avatars/" + avatar, jpeg(8, 8), {{"Content-Type", "image/jpeg"}},
                               a.accessToken).status,
              200);
    EXPECT_TRUE(names(server().postJson("/storage/v1/object/list/avatars", root, b.accessToken)).count(avatar));
}

TEST(BackendHardening, RemovalNamesAtMostAThousandObjectsAndTakesOnlyTheCallers) {
    Session a = server().signUp("Bulk Remover");
    Session b = server().signUp("Neighbouring Owner");
    std::string mine = savedRecipeId(a, "published");
    std::string theirs = savedRecipeId(b, "published");
    auto upload = [](const Session& s, const std::string& path) {
        EXPECT_EQ(server().request("POST", "/storage/v1/object/" + path, jpeg(8, 8), {{"Content-Type", "image/jpeg"}},
                                   s.accessToken).status,
                  200)
            << path;
    };
    std::string myAvatar = zarid::lowerAscii(a.userId) + "-" + newId() + ".jpg";
    std::string theirAvatar = zarid::lowerAscii(b.userId) + "-" + newId() + ".jpg";
    for (const char* file : {"one.jpg", "two.jpg", "three.jpg"}) upload(a, "recipe-photos/" + mine + "/" + file);
    upload(b, "recipe-photos/" + theirs + "/one.jpg");
    upload(a, "avatars/" + myAvatar);
    upload(b, "avatars/" + theirAvatar);
    // `names` holds full object names within the bucket, folder included, although the field is
    // called "prefixes". Which of them go is decided per name; the reply lists the ones that were
    // removed.
    auto remove = [](const Session& s, const std::string& bucket, const std::vector<std::string>& names) {
        return server().request("DELETE", "/storage/v1/object/" + bucket,
                                QByteArray::fromStdString(json{{"prefixes", names}}.dump()),
                                {{"Content-Type", "application/json"}}, s.accessToken);
    };
    // Looks through the public address, which needs no session, so the same check serves for the
    // objects of both users.
    auto stored = [](const std::string& path) { return server().get("/storage/v1/object/public/" + path).status == 200; };
    auto removedNames = [](const HttpReply& reply) {
        std::set<std::string> out;
        for (const auto& entry : reply.json()) out.insert(entry["name"].get<std::string>());
        return out;
    };

    // More than a thousand names: refused in the storage form, nothing removed.
    std::vector<std::string> names{mine + "/one.jpg"};
    // With the real name at the front this makes 1001, one more than a removal may hold. That the
    // real object is still stored afterwards shows that the list was refused as a whole and not
    // cut off at the limit.
    for (int i = 0; i < 1000; ++i) names.push_back(mine + "/absent-" + std::to_string(i) + ".jpg");
    auto refused = remove(a, "recipe-photos", names);
    EXPECT_EQ(refused.status, 400) << refused.body.left(300).toStdString();
    EXPECT_EQ(refused.json().value("statusCode", ""), "400");
    EXPECT_FALSE(refused.json().value("message", "").empty());
    EXPECT_TRUE(stored("recipe-photos/" + mine + "/one.jpg"));

    // A thousand: the caller's own objects go, in one removal; another
    // owner's, bad paths and upper-case folders are skipped.
    names.resize(994);
    // The cut to 994 keeps one.jpg and 993 absent names; the six added here bring the list to
    // exactly 1000. They are one more object to remove and five to pass over: another owner's, an
    // upper-case folder, a path with "..", a repeat and an empty name.
    names.push_back(mine + "/two.jpg");
    names.push_back(theirs + "/one.jpg");
    names.push_back(upper(mine) + "/three.jpg");
    names.push_back("../" + mine + "/three.jpg");
    names.push_back(mine + "/one.jpg"); // twice
    names.push_back("");
    ASSERT_EQ(names.size(), 1000u);
    auto removed = remove(a, "recipe-photos", names);
    ASSERT_EQ(removed.status, 200) << removed.body.left(300).toStdString();
    EXPECT_EQ(removedNames(removed), (std::set<std::string>{mine + "/one.jpg", mine + "/two.jpg"}));
    EXPECT_FALSE(stored("recipe-photos/" + mine + "/one.jpg"));
    EXPECT_FALSE(stored("recipe-photos/" + mine + "/two.jpg"));
    // three.jpg was named only through the upper-case folder and through "..", so it goes if
    // either spelling is folded or resolved to the real folder.
    EXPECT_TRUE(stored("recipe-photos/" + mine + "/three.jpg"));
    EXPECT_TRUE(stored("recipe-photos/" + theirs + "/one.jpg"));
    // Avatars: the caller's own names only.
    auto avatars = remove(a, "avatars", {myAvatar, theirAvatar});
    EXPECT_EQ(removedNames(avatars), std::set<std::string>{myAvatar});
    EXPECT_FALSE(stored("avatars/" + myAvatar));
    EXPECT_TRUE(stored("avatars/" + theirAvatar));
}

TEST(BackendHardening, UploadsAreJpegOnlyAndServedInert) {
    Session a = server().signUp("Uploader");
    std::string stem = "/storage/v1/object/avatars/" + zarid::lowerAscii(a.userId) + "-";
    QByteArray padded = jpeg(8, 8);
    // The file begins as a valid JPEG and is filled up with zero bytes to 10485761, one byte over
    // 10 MiB. Its type and first bytes are in order, so only the size can be the ground for the
    // 413.
    padded += QByteArray(10 * 1024 * 1024 + 1 - padded.size(), '\0');
    struct Case {
        const char* what;
        QByteArray bytes;
        QByteArray type;
        int status;
    };
    // Both the declared type and the bytes count: a real JPEG sent as HTML is refused, while one
    // sent as `application/octet-stream` is accepted for its content. "image/jpeg; x" has a
    // parameter without a value and is a malformed header, hence 400 and not 415.
    const std::vector<Case> cases{
        {"HTML", "<html><script>alert(document.cookie)</script></html>", "text/html", 415},
        {"JPEG claimed as HTML", jpeg(8, 8), "text/html", 415},
        {"PNG", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"), "image/png", 415},
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>1</script></svg>", "image/svg+xml", 415},
        {"not a media type", jpeg(8, 8), "image/jpeg; x", 400},
        {"over 10 MiB", padded, "image/jpeg", 413},
        {"JPEG", jpeg(8, 8), "image/jpeg", 200},
        {"JPEG without a type", jpeg(8, 8), "application/octet-stream", 200},
    };
    for (const Case& c : cases) {
        auto reply = server().request("POST", stem + newId() + ".jpg", c.bytes, {{"Content-Type", c.type}}, a.accessToken);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
    }
    EXPECT_TRUE(healthy());

    std::string name = zarid::lowerAscii(a.userId) + "-" + newId() + ".jpg";
    ASSERT_EQ(server().request("POST", "/storage/v1/object/avatars/" + name, jpeg(8, 8), {{"Content-Type", "image/jpeg"}},
                               a.accessToken).status,
              200);
    auto served = server().get("/storage/v1/object/public/avatars/" + name);
    EXPECT_EQ(served.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(served.header("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(served.header("Content-Disposition").isEmpty());
    // An object whose type is not a picture (stored before these checks) is a download.
    server().sql("update storage.objects set content_type = 'text/html' where name = '" + name + "'");
    // The update went straight to the table, past the checks on upload, so this read shows that
    // the type is judged again when the object is served.
    served = server().get("/storage/v1/object/public/avatars/" + name);
    EXPECT_EQ(served.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(served.header("Content-Disposition"), "attachment");
    EXPECT_EQ(served.header("X-Content-Type-Options"), "nosniff");
    // A stored value that would split the header is never written out.
    server().sql("update storage.objects set cache_control = E'max-age=1\\r\\nX-Injected: yes' where name = '" + name + "'");
    // In the C++ string the doubled backslashes reach PostgreSQL as `\r\n`, which the E'' form
    // turns into a real line break. The answer is read as raw bytes so that an extra header line
    // would be visible.
    QByteArray raw = exchange(requestText("GET", "/storage/v1/object/public/avatars/" + name));
    EXPECT_EQ(statusOf(raw), 500);
    EXPECT_FALSE(raw.contains("X-Injected"));
    EXPECT_TRUE(healthy());
}

TEST(BackendHardening, NoInputCanWriteHeaderLines) {
    Session a = server().signUp("Redirected");
    // CRLF, a lone LF and a lone CR are all tried, since some readers of HTTP take either single
    // byte as the end of a line.
    for (const std::string breaker : {"%0d%0a", "%0a", "%0d"}) {
        // Decoded and copied out as it is, this would add a `Set-Cookie` line, then a blank line
        // that ends the head, then the start of a second response. The checks below look for just
        // these two traces.
        std::string redirect = "zarid-test://auth/callback" + breaker + "Set-Cookie:%20stolen=1" + breaker + breaker +
                               "HTTP/1.1%20200%20OK";
        // The mail link, the provider sign-in and the recovery request that stores the redirect.
        QByteArray verify = exchange(requestText("GET", "/auth/v1/verify?token=nothing&type=recovery&redirect_to=" + redirect));
        QByteArray authorize = exchange(requestText(
            "GET", "/auth/v1/authorize?provider=google&code_challenge=" + zarid::jwt::sha256Base64Url("v") + "&redirect_to=" + redirect));
        ASSERT_EQ(server().postJson("/auth/v1/recover?redirect_to=" + redirect, {{"email", a.email}}).status, 200);
        // Takes the last mail in the outbox, so the recovery request must have been the latest to
        // send one. Cutting off the base address leaves the path and query that a raw request
        // needs.
        std::string link = server().get("/__test/outbox").json().back()["link"];
        QByteArray followed = exchange(requestText("GET", link.substr(server().baseUrl().size())));
        for (const QByteArray& answer : {verify, authorize, followed}) {
            EXPECT_TRUE(statusOf(answer) == 302 || statusOf(answer) == 303) << answer.toStdString();
            QByteArray head = headOf(answer);
            EXPECT_FALSE(head.contains("Set-Cookie")) << head.toStdString();
            EXPECT_EQ(head.count("HTTP/1.1"), 1) << head.toStdString();
            // The redirect was not merely cleaned of its line breaks: the answer leads to the
            // default address instead of the one asked for.
            EXPECT_TRUE(head.contains("\r\nLocation: dev.pruvo.zarid://auth/callback")) << head.toStdString();
        }
    }
    // An allowed redirect comes back encoded: its escapes stay escapes.
    auto allowed = server().get("/auth/v1/authorize?provider=google&code_challenge=" + zarid::jwt::sha256Base64Url("v") +
                                "&redirect_to=" + encode("zarid-test://auth/callback?next=%0d%0aX"));
    // `encode` escapes the percent signs as well, so the server reads the text %0d%0a and not a
    // line break. It comes back as %0D%0A, in upper case but still escaped, with the code added
    // behind it.
    EXPECT_TRUE(allowed.header("Location").startsWith("zarid-test://auth/callback?next=%0D%0AX&code=")) << allowed.header("Location").toStdString();
    // Only the allowed scheme, host and path count, not a text prefix.
    for (const char* foreign : {"zarid-test-evil://auth", "https://evil.example/zarid-test://"}) {
        // The first address has a scheme that merely begins like the allowed one, the second
        // carries the allowed text in its path. Both must end at the default address.
        auto redirected = server().get("/auth/v1/authorize?provider=google&code_challenge=x&redirect_to=" + encode(foreign));
        EXPECT_TRUE(redirected.header("Location").startsWith("dev.pruvo.zarid://auth/callback?code=")) << foreign;
    }

    // Stored header values: the multipart cache control and the raw upload's own headers.
    std::string object = "/storage/v1/object/avatars/" + zarid::lowerAscii(a.userId) + "-" + newId() + ".jpg";
    QByteArray file = jpeg(8, 8);
    // Inside a multipart body a line break is ordinary content, as a part ends only at its
    // boundary. The field's value is therefore "3600", a line break and "X-Injected: yes", which
    // has to be refused before it is stored as a header value.
    QByteArray multipart = "--XyZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\nX-Injected: yes\r\n"
                           "--XyZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"a.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
                           file + "\r\n--XyZ--\r\n";
    auto injected = server().request("POST", object, multipart, {{"Content-Type", "multipart/form-data; boundary=XyZ"}}, a.accessToken);
    EXPECT_EQ(injected.status, 400) << injected.body.toStdString();
    for (const std::string header : {"Content-Type: image/jpeg\nX-Injected: yes", "Cache-Control: max-age=1\nX-Injected: yes"}) {
        std::string head = "POST " + object + " HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\nAuthorization: Bearer " +
                           a.accessToken + "\r\n" + header + "\r\nContent-Length: " + std::to_string(file.size()) + "\r\n\r\n";
        EXPECT_EQ(statusOf(exchange(QByteArray::fromStdString(head) + file)), 400) << header;
    }
    // The quoted string is never closed, so the value has no line break but is still not a
    // well-formed header. The accepted value after it has two directives and must be served again
    // exactly as it was sent.
    auto badControl = server().request("POST", object, file, {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=1, \"open"}},
                                       a.accessToken);
    EXPECT_EQ(badControl.status, 400);
    auto good = server().request("POST", object, file, {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=60, immutable"}},
                                 a.accessToken);
    ASSERT_EQ(good.status, 200);
    EXPECT_EQ(server().get("/storage/v1/object/public/avatars/" + object.substr(std::string("/storage/v1/object/avatars/").size()))
                  .header("Cache-Control"),
              "max-age=60, immutable");
}

// Goes through the limits one by one: depth and width of a select, waiting on a lock, run time and
// size of the answer. The limits belong to the one running server, so each change has to be put
// back before the next step.
TEST(BackendHardening, OneRequestCannotStallOrFloodTheOthers) {
    // Seven levels of embeds: refused outright.
    std::string deep = "id,profiles(id,recipes(id,profiles(id,recipes(id,profiles(id,recipes(id,profiles(id)))))))";
    auto refused = server().get("/rest/v1/recipes?select=" + encode(deep));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json()["code"], "PGRST100");
    // More columns than any read needs.
    std::string wide = "*";
    // Twenty embeds under the names a0 to a19. Without different names they would all claim the
    // same key in the answer.
    for (int i = 0; i < 20; ++i) wide += ",a" + std::to_string(i) + ":profiles(*)";
    EXPECT_EQ(server().get("/rest/v1/recipes?select=" + encode(wide)).status, 400);

    // An expensive read within the limits runs on its own thread: while it
    // waits on the recipes, which the test holds, the others are answered.
    // A server that ran it on its listening thread could answer nothing
    // until the test let go.
    std::string heavy = "*";
    for (int i = 0; i < 6; ++i)
        heavy += ",b" + std::to_string(i) + ":profiles(id,recipes(id,name))";
    RawConnection slow;
    // It waits on the lock meanwhile.
    setLimits({{"statement_timeout_ms", zarid::test::kPatienceMs}, {"anon_read_timeout_ms", zarid::test::kPatienceMs}});
    {
        HeldLock recipes("LOCK TABLE public.recipes IN ACCESS EXCLUSIVE MODE");
        // ACCESS EXCLUSIVE conflicts even with a plain read, so this request stays under way until
        // the block ends and `held` lets go. Both time-outs were raised beforehand, or the waiting
        // statement would be cancelled and the 200 at the end could not come.
        slow.write(requestText("GET", "/rest/v1/recipes?limit=2&select=" + encode(heavy)));
        // Gives the server a moment to start on the heavy read, so that the two requests below
        // arrive while it waits. The second of them reads only profiles, which the lock does not
        // cover.
        QThread::msleep(20);
        EXPECT_TRUE(healthy());
        EXPECT_EQ(server().get("/rest/v1/profiles?select=id&limit=1").status, 200);
    }
    // The heavy read then runs: its whole answer is awaited, not a moment of quiet.
    EXPECT_EQ(statusOf(slow.readUntilClosed()), 200);
    setLimits({{"statement_timeout_ms", zarid::test::kTestStatementTimeoutMs}, {"anon_read_timeout_ms", zarid::test::kTestAnonReadTimeoutMs}});

    // A statement that runs too long is cancelled, an answer too large is refused.
    setLimits({{"statement_timeout_ms", 1}});
    // One millisecond is too short for six nested embeds, so the database cancels the statement;
    // 57014 is PostgreSQL's code for a cancelled query. The limit is put back before the answer is
    // examined.
    auto cancelled = server().get("/rest/v1/recipes?limit=2&select=" + encode(heavy));
    setLimits({{"statement_timeout_ms", zarid::test::kTestStatementTimeoutMs}});
    EXPECT_EQ(cancelled.status, 503) << cancelled.body.toStdString();
    EXPECT_EQ(cancelled.json()["code"], "57014");
    setLimits({{"response_limit", 100}});
    // The two refusals come from different places. The list of ids is a modest query whose answer
    // outgrows the 100 allowed, which gives 54000; the select of all columns is turned down as a
    // query and gives PGRST100. With the limit back at 16 MiB the same select succeeds.
    auto large = server().get("/rest/v1/recipes?select=id");
    // One row of every column may write more than that: refused before it runs.
    auto wideRow = server().get("/rest/v1/recipes?select=*");
    setLimits({{"response_limit", 16 * 1024 * 1024}});
    EXPECT_EQ(large.status, 400);
    EXPECT_EQ(large.json()["code"], "54000");
    EXPECT_EQ(wideRow.status, 400);
    EXPECT_EQ(wideRow.json()["code"], "PGRST100");
    EXPECT_EQ(server().get("/rest/v1/recipes?select=*").status, 200);
}

TEST(BackendHardening, PixelBombIsRefusedFromItsHeader) {
    Session a = server().signUp("Bomber");
    std::string name = zarid::lowerAscii(a.userId) + "-" + newId() + ".jpg";
    // The upload itself is accepted, as the bytes are a JPEG and few in number. The claimed 14136
    // x 14136 makes about 200 million pixels, close to 800 MB at four bytes each, so the rendering
    // must refuse before it sets aside memory for them.
    ASSERT_EQ(server().request("POST", "/storage/v1/object/avatars/" + name, jpegClaiming(14136, 14136),
                               {{"Content-Type", "image/jpeg"}}, a.accessToken).status,
              200);
    auto rendered = server().get("/storage/v1/render/image/public/avatars/" + name + "?width=200&height=200&resize=cover");
    EXPECT_EQ(rendered.status, 422) << rendered.body.toStdString();
    // Ordinary pictures are decoded at a reduced scale and still come out at the size asked for.
    std::string photo = zarid::lowerAscii(a.userId) + "-" + newId() + ".jpg";
    ASSERT_EQ(server().request("POST", "/storage/v1/object/avatars/" + photo, jpeg(1600, 1200), {{"Content-Type", "image/jpeg"}},
                               a.accessToken).status,
              200);
    struct Case { const char* query; int width, height; };
    // The photo is 4:3. Under "contain", a width of 150 gives 150 x 1200 / 1600 = 112.5 and so a
    // height of 113, and 401 gives 300.75 and so 301. "cover" and "fill" come out at exactly the
    // size asked for, whatever the ratio.
    for (const Case& c : {Case{"width=150&height=150&resize=cover", 150, 150}, Case{"width=150&height=150&resize=contain", 150, 113},
                          Case{"width=401&resize=contain", 401, 301}, Case{"width=150&height=40&resize=fill", 150, 40}}) {
        auto resized = server().get("/storage/v1/render/image/public/avatars/" + photo + "?" + c.query);
        ASSERT_EQ(resized.status, 200) << c.query;
        QImage image = QImage::fromData(resized.body, "JPEG");
        EXPECT_EQ(image.width(), c.width) << c.query;
        EXPECT_EQ(image.height(), c.height) << c.query;
    }
    EXPECT_EQ(server().get("/storage/v1/render/image/public/avatars/" + photo + "?width=2501").status, 400);
}

TEST(BackendHardening, SlowIdleAndGreedyConnectionsAreClosed) {
    // Short limits make the closes come quickly: 400 ms for a request to arrive, 800 ms for a
    // connection with nothing under way. They apply to all connections, so they are put back
    // before the checks at the end.
    setLimits({{"request_timeout_ms", 400}, {"idle_timeout_ms", 800}});
    // A head that never ends.
    RawConnection head;
    head.write("GET /health HTTP/1.1\r\nHost: t\r\n");
    EXPECT_TRUE(head.closedWithin(zarid::test::kPatienceMs));
    EXPECT_EQ(statusOf(head.received()), 408);
    // A slow unauthenticated body.
    RawConnection body;
    body.write("POST /auth/v1/signup HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\nContent-Length: 100\r\n\r\n{\"email\"");
    EXPECT_TRUE(body.closedWithin(zarid::test::kPatienceMs));
    EXPECT_EQ(statusOf(body.received()), 408);
    // A kept-alive connection left idle.
    RawConnection idle;
    idle.write("GET /health HTTP/1.1\r\nHost: t\r\n\r\n");
    // The answer comes first and the close later, so the connection's last status is 200 and not
    // 408: an idle client has done nothing that calls for an error.
    EXPECT_TRUE(idle.closedWithin(zarid::test::kPatienceMs));
    EXPECT_EQ(statusOf(idle.received()), 200);
    // A client that asks and never reads: the server stops taking its
    // requests once the answers pile up, then drops it.
    ASSERT_EQ(server().request("DELETE", "/__test/requests").status, 204);
    std::string big = "/rest/v1/recipes?select=" + encode("*,profiles(*),fujifilm_settings(*),ricoh_settings(*),recipe_photos(count)");
    QByteArray burst;
    for (int i = 0; i < 400; ++i) burst += requestText("GET", big, {}, {}, {}, true);
    // A plain socket is used because `QTcpSocket` reads into a buffer of its own whenever it
    // waits, which would take the answers off the server's hands. Here nothing is ever read.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The small receive buffer must be set before connecting, since the window offered to the
    // server is settled then. It fills after a few answers, and from there on they pile up on the
    // server's side.
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(backendPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, burst.constData(), static_cast<std::size_t>(burst.size()), 0), burst.size());
    // POLLRDHUP reports that the server has closed its end even while unread answers are waiting.
    // Errors and hang-ups are reported without being asked for, so the mask below tests for all
    // three.
    pollfd watch{fd, POLLRDHUP, 0};
    bool dropped = false;
    QElapsedTimer waited;
    waited.start();
    while (!dropped && waited.elapsed() < zarid::test::kPatienceMs) {
        watch.revents = 0;
        ::poll(&watch, 1, 100); // never reads
        dropped = (watch.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
    }
    ::close(fd);
    EXPECT_TRUE(dropped);
    int answered = 0;
    for (const auto& logged : server().get("/__test/requests").json())
        if (logged["path"] == "/rest/v1/recipes") ++answered;
    // The log was cleared before the burst, so it counts this client's requests. Some were taken,
    // but fewer than 300 of the 400, which shows that the server stopped reading and did not work
    // through the whole burst for a client that takes no answers.
    EXPECT_GT(answered, 0);
    EXPECT_LT(answered, 300);
    setLimits({{"request_timeout_ms", 10000}, {"idle_timeout_ms", 60000}});

    // Bodies are refused from the head: an upload without a session, a JSON body beyond its cap.
    QByteArray upload = "POST /storage/v1/object/avatars/x.jpg HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\n"
                        "Content-Type: image/jpeg\r\nContent-Length: 5000000\r\n\r\n";
    RawConnection anonymous;
    // 5,000,000 bytes are announced and only 64 KiB are sent, so an answer that arrives at all was
    // given without waiting for the body.
    anonymous.write(upload + QByteArray(64 * 1024, 'x'));
    QByteArray refusal = anonymous.read();
    EXPECT_EQ(statusOf(refusal), 401) << refusal.toStdString();
    QByteArray forged = upload;
    // Puts an authorization line in front of the key. The token has three parts like a real one
    // but must not count as a session, so the answer is the same 401 as without any.
    forged.replace("apikey:", "Authorization: Bearer e30.e30.e30\r\napikey:");
    EXPECT_EQ(statusOf(exchange(forged)), 401);
    EXPECT_TRUE(healthy());
}

TEST(BackendHardening, ConnectionsPerAddressAreCapped) {
    setLimits({{"connections_per_address", 6}});
    // Connections with requests under way (bodies announced, not sent) hold
    // the address's places; idle ones would make room.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 6; ++i) {
        held.push_back(std::make_unique<RawConnection>("127.0.0.9"));
        ASSERT_TRUE(held.back()->connected());
        held.back()->write("POST /rest/v1/rpc/check_username_available HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\n"
                           "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"p_user");
    }
    // The server needs a moment to read the six heads; until then the connections could still pass
    // for idle ones. The seventh from the same address is then the one turned away.
    QThread::msleep(100);
    QByteArray turnedAway = exchange("GET /health HTTP/1.1\r\nHost: t\r\n\r\n", "127.0.0.9");
    EXPECT_EQ(statusOf(turnedAway), 503) << turnedAway.toStdString();
    EXPECT_TRUE(healthy()); // other addresses are served
    held.clear();
    // The room comes back as the server reads the closes.
    int status = 0;
    // Closing the sockets here does not free the places at once, so the request is repeated every
    // 100 ms until it gets its 200 or the patience runs out.
    for (int waited = 0; status != 200 && waited < zarid::test::kPatienceMs; waited += 100) {
        QThread::msleep(100);
        status = statusOf(exchange("GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", "127.0.0.9"));
    }
    EXPECT_EQ(status, 200);
    setLimits({{"connections_per_address", 64}});
}

TEST(BackendHardening, PasswordGuessingAndSignUpFloodsAreLimited) {
    // Earlier tests signed in and up against the same server, so the counters are cleared first.
    // The exact numbers below depend on that.
    setLimits({{"reset_counters", true}});
    Session victim = server().signUp("Guessed");
    auto signIn = [](const std::string& email, const std::string& password, const QString& source) {
        return exchange(requestText("POST", "/auth/v1/token?grant_type=password",
                                    json{{"email", email}, {"password", password}}.dump()),
                        source);
    };
    // Per account: ten wrong passwords, then the account waits, from every address.
    std::vector<int> statuses;
    QByteArray last;
    for (int i = 0; i < 30; ++i) {
        last = signIn(victim.email, "wrong-" + std::to_string(i), "127.0.0.10");
        statuses.push_back(statusOf(last));
    }
    // Attempts 0 to 9 are answered as wrong passwords with 400, and attempts 10 to 29 are told to
    // wait with 429.
    EXPECT_EQ(std::count(statuses.begin(), statuses.begin() + 10, 400), 10);
    EXPECT_EQ(std::count(statuses.begin() + 10, statuses.end(), 429), 20);
    EXPECT_TRUE(last.contains("\r\nRetry-After: ")) << last.toStdString();
    // The password is right and the address is new, so this 429 can only come from the count kept
    // for the account.
    EXPECT_EQ(statusOf(signIn(victim.email, "secret-pass", "127.0.0.11")), 429);
    // Per address: guesses spread over many accounts, known or not, answer alike, then wait.
    for (int i = 0; i < 30; ++i) {
        // Each account is tried just once, so no account reaches its own limit and only the count
        // for the address grows. All 30 are still answered like any wrong password.
        QByteArray answer = signIn("nobody" + std::to_string(i) + "@example.test", "guess", "127.0.0.12");
        ASSERT_EQ(statusOf(answer), 400) << i;
        EXPECT_TRUE(answer.contains("invalid_credentials"));
    }
    Session other = server().signUp("Elsewhere");
    // The right password is refused from the address that used up its guesses and accepted from
    // another. The pair shows that the address is waiting and not the account.
    EXPECT_EQ(statusOf(signIn(other.email, "secret-pass", "127.0.0.12")), 429);
    EXPECT_EQ(statusOf(signIn(other.email, "secret-pass", "127.0.0.13")), 200);

    // Sign-ups per address.
    setLimits({{"signup_limit", 3}});
    for (int i = 0; i < 4; ++i) {
        // The new id in each address keeps the sign-ups distinct, so the fourth is refused for the
        // limit and not as a repeat. The first three, with `i` from 0 to 2, succeed.
        QByteArray answer = exchange(requestText("POST", "/auth/v1/signup",
                                                 json{{"email", "flood" + std::to_string(i) + "-" + newId() + "@example.test"},
                                                      {"password", "secret-pass"}}.dump()),
                                     "127.0.0.14");
        EXPECT_EQ(statusOf(answer), i < 3 ? 200 : 429) << i;
    }
    EXPECT_FALSE(server().signUp("Other Address").accessToken.empty());
    // Clearing the counters lets the victim sign in again, from the very address that guessed, and
    // keeps later tests from starting with used-up limits.
    setLimits({{"signup_limit", 0}, {"reset_counters", true}});
    EXPECT_EQ(statusOf(signIn(victim.email, "secret-pass", "127.0.0.10")), 200);
}

TEST(BackendHardening, WrongProofKeyLeavesTheCodeUsable) {
    std::string verifier = zarid::jwt::randomToken(40);
    // The server is given only the SHA-256 digest of the verifier. Whoever redeems the code must
    // present the verifier itself, so a code picked up on its way through the redirect is of no
    // use alone.
    auto authorize = server().get("/auth/v1/authorize?provider=apple&redirect_to=" + encode("zarid-test://auth/callback") +
                                  "&code_challenge=" + zarid::jwt::sha256Base64Url(verifier) + "&code_challenge_method=s256");
    ASSERT_EQ(authorize.status, 302);
    std::string code = QUrlQuery(QUrl(QString::fromUtf8(authorize.header("Location")))).queryItemValue("code").toStdString();
    auto exchangeWith = [&](const std::string& v) {
        return server().postJson("/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", v}}).status;
    };
    // The order matters: the two wrong verifiers must come first, to show that a failed try does
    // not use up the code. The right one then succeeds once, and a repeat finds no code any more.
    EXPECT_EQ(exchangeWith("a stranger's guess"), 403);
    EXPECT_EQ(exchangeWith(""), 403);
    EXPECT_EQ(exchangeWith(verifier), 200);
    EXPECT_EQ(exchangeWith(verifier), 404); // used up by its first success
}
