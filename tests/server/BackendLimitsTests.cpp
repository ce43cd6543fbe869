// zarid-backend keeps its memory, its workers and its connections for
// everyone, over real sockets: one client's slow bodies, unread answers,
// costly renders and reads, held WebSockets and floods of writes or events
// never take what the others need, and database internals never reach a
// client.
#include "BackendTestData.hpp"
#include "LoopbackClient.hpp"
#include "support/BackendTestFixture.hpp"
#include "support/BackendTestServer.hpp"

#include "BackendContext.hpp"
#include "PgConnection.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <QImage>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using zarid::test::BackendTestServer;
using zarid::test::backendPort;
using zarid::test::server;
using zarid::test::setLimits;
using zarid::test::encode;
using zarid::test::HeldLock;
using zarid::test::HttpReply;
using zarid::test::kPatienceMs;
using zarid::test::kTestAnonReadTimeoutMs;
using zarid::test::kTestRenderDeadlineMs;
using zarid::test::kTestStatementTimeoutMs;
using zarid::test::jpeg;
using zarid::test::jpegOf;
using zarid::test::LoopbackClient;
using zarid::test::newId;
using zarid::test::Session;

namespace {

// A request head (and body), closing the connection after the answer.
std::string httpText(const std::string& method, const std::string& target, const std::string& token = {},
                     const std::string& body = {}, long long announcedLength = -1) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\nConnection: close\r\n";
    if (!token.empty()) text += "Authorization: Bearer " + token + "\r\n";
    long long length = announcedLength >= 0 ? announcedLength : static_cast<long long>(body.size());
    if (length > 0 || method == "POST" || method == "PATCH")
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n";
    return text + "\r\n" + body;
}

// One request from `source` on a connection of its own; the answer's status.
int statusFrom(const std::string& source, const std::string& request) {
    LoopbackClient client(backendPort(), source);
    client.send(request);
    client.read(3000, kPatienceMs);
    return client.status();
}

std::string signInBody(const Session& s) { return json{{"email", s.email}, {"password", "secret-pass"}}.dump(); }

// The backend's memory, from /proc: "VmRSS" (now) or "VmHWM" (peak since resetPeakMemory).
long long backendMemoryKiB(const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(server().pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
    return -1;
}

void resetPeakMemory() {
    std::ofstream clear("/proc/" + std::to_string(server().pid()) + "/clear_refs");
    clear << "5";
}

// A progressive JPEG whose last scan is repeated: every copy is one more
// pass over the whole picture for a decoder.
QByteArray scanBomb(int repeats) {
    QImage image(512, 512, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x ^ y) & 255));
    QByteArray bytes = jpegOf(image, true);
    int lastScan = bytes.lastIndexOf("\xFF\xDA");
    int end = bytes.lastIndexOf("\xFF\xD9");
    QByteArray scan = bytes.mid(lastScan, end - lastScan);
    QByteArray repeated;
    for (int i = 0; i < repeats; ++i) repeated += scan;
    return bytes.left(end) + repeated + bytes.mid(end);
}

// An author with many published recipes, written straight into the
// database, and the server's figures of what the tables hold measured again
// (at the start and at the end, when the recipes go again): a read that
// embeds an author's recipes is costed from what this one has.
class ProlificAuthor {
public:
    ProlificAuthor(int recipes, int descriptionBytes) : session(server().signUp("Prolific Author")) {
        server().sql("insert into public.recipes (user_id, name, description, camera_brand, visibility) select '" +
                     session.userId + "', 'Recipe ' || g, repeat('d', " + std::to_string(descriptionBytes) +
                     "), 'fujifilm', 'published' from generate_series(1, " + std::to_string(recipes) + ") g");
        figures = server().request("POST", "/__test/read-figures");
    }
    ~ProlificAuthor() {
        server().sql("delete from public.recipes where user_id = '" + session.userId + "'");
        server().request("POST", "/__test/read-figures");
    }
    ProlificAuthor(const ProlificAuthor&) = delete;
    ProlificAuthor& operator=(const ProlificAuthor&) = delete;

    Session session;
    HttpReply figures; // as measured after the recipes were written
};

// The server's books of connections: open, counted, anonymous, and the open ones per slot.
json connectionBooks() {
    HttpReply reply = server().get("/__test/connections");
    EXPECT_EQ(reply.status, 200);
    return reply.json();
}

// The connections the books count for `addresses` in slots of `kind` ("address:", "beyond:").
int countedFor(const json& books, const std::vector<std::string>& addresses, const std::string& kind = "address:") {
    int count = 0;
    for (const auto& address : addresses) count += books["slots"].value(kind + address, 0);
    return count;
}

// Anonymous connections the books count for other addresses than the test's own.
int othersAnonymous(const json& books) {
    int count = 0;
    for (const auto& [slot, open] : books["slots"].items())
        if ((slot.rfind("address:", 0) == 0 || slot.rfind("beyond:", 0) == 0) && slot != "address:127.0.0.1")
            count += open.get<int>();
    return count;
}

// The books once they count no anonymous connection of other addresses than
// the test's own: those of earlier tests that their clients closed are gone.
json booksWithoutOthers() {
    json books = connectionBooks();
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
         othersAnonymous(books) > 0 && std::chrono::steady_clock::now() < until; books = connectionBooks())
        QThread::msleep(20);
    EXPECT_EQ(othersAnonymous(books), 0) << books.dump();
    return books;
}

// Holds the reading of the connections of `addresses` (none: releases them);
// with `closing`, their closing to make room until after it.
void holdReading(const std::vector<std::string>& addresses, bool closing = false) {
    ASSERT_EQ(server().postJson("/__test/connections", json{{"hold_reading", addresses}, {"hold_closing", closing}}).status, 204);
}

std::string avatarName(const Session& s) { return zarid::lowerAscii(s.userId) + "-" + newId() + ".jpg"; }

int uploadAvatar(const Session& s, const std::string& name, const QByteArray& bytes, bool upsert = false) {
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "image/jpeg"}};
    if (upsert) headers.append(qMakePair(QByteArray("x-upsert"), QByteArray("true")));
    return server().request("POST", "/storage/v1/object/avatars/" + name, bytes, headers, s.accessToken).status;
}

} // namespace

TEST(BackendLimits, DatabaseErrorsTellNothingOfTheDatabase) {
    // A trigger that fails like a deadlock, with the details PostgreSQL gives, as often as the test asks.
    for (const char* statement : {
             "create schema if not exists test_faults",
             "create sequence if not exists test_faults.calls",
             "create table if not exists test_faults.settings (failures int not null)",
             "insert into test_faults.settings select 0 where not exists (select 1 from test_faults.settings)",
             "create or replace function test_faults.deadlock() returns trigger language plpgsql security definer as $$ "
             "begin if nextval('test_faults.calls') <= (select failures from test_faults.settings) then "
             "raise exception using errcode = '40P01', message = 'deadlock detected', "
             "detail = 'Process 4242 waits for ShareLock on transaction 777; blocked by process 4343.', "
             "hint = 'See server log for query details.'; end if; return new; end $$",
             "drop trigger if exists test_deadlock on public.profiles",
             "create trigger test_deadlock before update on public.profiles for each row execute function test_faults.deadlock()"})
        ASSERT_EQ(server().sql(statement).rfind("error", 0), std::string::npos) << statement;
    auto failNext = [](int times) {
        server().sql("alter sequence test_faults.calls restart");
        server().sql("update test_faults.settings set failures = " + std::to_string(times));
    };
    Session s = server().signUp("Deadlocked");
    std::string target = "/rest/v1/profiles?id=eq." + s.userId;
    auto patch = [&](const std::string& bio) {
        return server().request("PATCH", target, QByteArray::fromStdString(json{{"bio", bio}}.dump()), {}, s.accessToken);
    };

    // Rolled back whole by a deadlock: run again inside, the client never sees it.
    failNext(1);
    auto retried = patch("second try");
    EXPECT_EQ(retried.status, 204) << retried.body.toStdString();
    EXPECT_EQ(server().sql("select bio from public.profiles where id = '" + s.userId + "'"), "second try");
    // Deadlocked every time: busy, try again later; nothing of the database in the answer.
    failNext(1000);
    auto busy = patch("never");
    EXPECT_EQ(busy.status, 503) << busy.body.toStdString();
    EXPECT_FALSE(busy.header("Retry-After").isEmpty());
    EXPECT_EQ(busy.json()["code"], "40P01");
    EXPECT_TRUE(busy.json()["details"].is_null());
    EXPECT_TRUE(busy.json()["hint"].is_null());
    for (const char* internal : {"Process", "transaction", "4242", "server log"})
        EXPECT_FALSE(busy.body.contains(internal)) << busy.body.toStdString();
    server().sql("drop trigger test_deadlock on public.profiles");

    // The auth server alike: a sign-in whose session cannot be written for a
    // deadlock is busy, not broken, and says nothing of the database.
    ASSERT_EQ(server().sql("create trigger test_deadlock before insert on auth.sessions for each row execute "
                           "function test_faults.deadlock()").rfind("error", 0), std::string::npos);
    failNext(1000);
    auto signIn = server().postJson("/auth/v1/token?grant_type=password", {{"email", s.email}, {"password", "secret-pass"}});
    server().sql("drop trigger test_deadlock on auth.sessions");
    EXPECT_EQ(signIn.status, 503) << signIn.body.toStdString();
    EXPECT_FALSE(signIn.header("Retry-After").isEmpty());
    for (const char* internal : {"Process", "transaction", "4242", "server log", "deadlock"})
        EXPECT_FALSE(signIn.body.contains(internal)) << signIn.body.toStdString();

    // A refusal keeps its code and message, never the key values of other rows.
    std::string recipe = server().sql("select id from recipes where name = 'Frost'");
    json favourite{{"user_id", s.userId}, {"recipe_id", recipe}};
    ASSERT_EQ(server().postJson("/rest/v1/favorites", favourite, s.accessToken).status, 201);
    auto duplicate = server().postJson("/rest/v1/favorites", favourite, s.accessToken);
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.json()["code"], "23505");
    EXPECT_TRUE(duplicate.json()["details"].is_null()) << duplicate.body.toStdString();
    EXPECT_FALSE(duplicate.body.contains(QByteArray::fromStdString(recipe))) << duplicate.body.toStdString();
}

TEST(BackendLimits, AnalyticsEventsAndTheBytesHeldAreCapped) {
    ASSERT_EQ(server().request("DELETE", "/__test/analytics").status, 204);
    auto event = [](const std::string& name, std::size_t padding) {
        return json{{"event", name}, {"distinct_id", "d"}, {"properties", {{"pad", std::string(padding, 'x')}}}};
    };
    // One event beyond its cap refuses the batch, and nothing of it is kept.
    json oversized{{"batch", {event("small", 10), event("large", 20 * 1024)}}};
    EXPECT_EQ(statusFrom("127.0.0.1", httpText("POST", "/analytics/v1/batch", {}, oversized.dump())), 413);
    EXPECT_TRUE(server().get("/__test/analytics").json().empty());

    // Held bytes: the newest events that fit, the oldest dropped.
    setLimits({{"analytics_bytes", 64 * 1024}});
    for (int b = 0; b < 10; ++b) {
        json batch{{"batch", json::array()}};
        for (int e = 0; e < 10; ++e) batch["batch"].push_back(event("b" + std::to_string(b) + "e" + std::to_string(e), 2000));
        ASSERT_EQ(statusFrom("127.0.0.1", httpText("POST", "/analytics/v1/batch", {}, batch.dump())), 200);
    }
    json held = server().get("/__test/analytics").json();
    setLimits({{"analytics_bytes", 4 * 1024 * 1024}});
    ASSERT_FALSE(held.empty());
    std::size_t bytes = 0;
    for (const json& e : held) bytes += e.dump().size();
    EXPECT_LE(bytes, 64u * 1024);
    EXPECT_GE(held.size(), 25u);
    EXPECT_EQ(held.back()["event"], "b9e9");
    EXPECT_NE(held.front()["event"], "b0e0");
    ASSERT_EQ(server().request("DELETE", "/__test/analytics").status, 204);
}

TEST(BackendLimits, ScanBombsAreRefusedAndRendersHaveADeadline) {
    Session s = server().signUp("Scanner");
    QByteArray bomb = scanBomb(200);
    // At upload: refused from its markers, nothing decoded.
    std::string name = avatarName(s);
    EXPECT_EQ(uploadAvatar(s, name, bomb), 422);
    EXPECT_EQ(server().get("/storage/v1/object/public/avatars/" + name).status, 404);
    // An ordinary progressive picture is welcome, and renders.
    std::string fine = avatarName(s);
    ASSERT_EQ(uploadAvatar(s, fine, scanBomb(0)), 200);
    auto rendered = server().get("/storage/v1/render/image/public/avatars/" + fine + "?width=64&height=64");
    EXPECT_EQ(rendered.status, 200);
    EXPECT_EQ(QImage::fromData(rendered.body, "JPEG").width(), 64);

    // One stored before the upload check (placed by hand): the decoder gives up at the scan limit.
    std::string placed = zarid::lowerAscii(s.userId) + "-placed.jpg";
    {
        std::ofstream out(server().storageDir() + "/avatars/" + placed, std::ios::binary);
        out.write(bomb.constData(), bomb.size());
    }
    auto refused = server().get("/storage/v1/render/image/public/avatars/" + placed + "?width=64&height=64");
    EXPECT_EQ(refused.status, 422) << refused.body.toStdString();
    EXPECT_EQ(server().get("/health").status, 200);

    // A render that cannot finish in time answers 503 instead of holding its worker.
    setLimits({{"render_deadline_ms", 1}});
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(qRgb(90, 140, 200));
    std::string large = avatarName(s);
    ASSERT_EQ(uploadAvatar(s, large, jpegOf(photo, true)), 200);
    auto late = server().get("/storage/v1/render/image/public/avatars/" + large + "?width=300");
    setLimits({{"render_deadline_ms", kTestRenderDeadlineMs}});
    EXPECT_EQ(late.status, 503) << late.body.toStdString();
    EXPECT_FALSE(late.header("Retry-After").isEmpty());
    EXPECT_EQ(server().get("/storage/v1/render/image/public/avatars/" + large + "?width=300").status, 200);
}

TEST(BackendLimits, RendersNeverTakeTheWorkersSignInNeeds) {
    Session s = server().signUp("Waiting Signer");
    std::string name = avatarName(s);
    ASSERT_EQ(uploadAvatar(s, name, jpeg(64, 64)), 200);
    std::vector<std::unique_ptr<LoopbackClient>> renders;
    {
        // Every render waits on the storage catalogue while the test holds it.
        HeldLock lock("LOCK TABLE storage.objects IN ACCESS EXCLUSIVE MODE");
        for (int i = 0; i < 12; ++i) {
            renders.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.40"));
            renders.back()->send(httpText("GET", "/storage/v1/render/image/public/avatars/" + name + "?width=32"));
        }
        QThread::msleep(200);
        EXPECT_EQ(statusFrom("127.0.0.41", httpText("POST", "/auth/v1/token?grant_type=password", {}, signInBody(s))), 200);
        EXPECT_EQ(statusFrom("127.0.0.41", httpText("GET", "/rest/v1/profiles?select=id&limit=1")), 200);
    }
    for (auto& render : renders) {
        render->read(3000, kPatienceMs);
        EXPECT_TRUE(render->status() == 200 || render->status() == 503) << render->received().substr(0, 200);
    }
}

TEST(BackendLimits, SignInAndStrangersRendersGoOnWhileEveryWorkerWaits) {
    Session s = server().signUp("Patient Signer");
    std::string name = avatarName(s);
    ASSERT_EQ(uploadAvatar(s, name, jpeg(64, 64)), 200);
    std::string cheap = httpText("GET", "/rest/v1/profiles?select=id&limit=1");
    std::vector<std::unique_ptr<LoopbackClient>> readers;
    {
        // Every cheap read waits on the profiles while the test holds them:
        // more of them than there are workers.
        HeldLock lock("LOCK TABLE public.profiles IN ACCESS EXCLUSIVE MODE");
        for (int i = 0; i < 16; ++i) {
            readers.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.42"));
            readers.back()->send(cheap);
        }
        QThread::msleep(200);
        EXPECT_EQ(statusFrom("127.0.0.43", httpText("POST", "/auth/v1/token?grant_type=password", {}, signInBody(s))), 200);
        // A stranger's render runs on the threads kept for such work.
        EXPECT_EQ(statusFrom("127.0.0.43", httpText("GET", "/storage/v1/render/image/public/avatars/" + name + "?width=32")), 200);
    }
    for (auto& reader : readers) {
        reader->read(3000, kPatienceMs);
        EXPECT_EQ(reader->status(), 200) << reader->received().substr(0, 200);
    }
}

TEST(BackendLimits, LargeRendersDecodeOnlyWhatTheyShow) {
    Session s = server().signUp("Tall Picture");
    // 2496 x 20000, brighter downwards: 50 MP, just under the pixel cap.
    QImage tall(2496, 20000, QImage::Format_Grayscale8);
    for (int y = 0; y < tall.height(); ++y) std::memset(tall.scanLine(y), y * 255 / (tall.height() - 1), static_cast<std::size_t>(tall.width()));
    QByteArray bytes = jpegOf(tall, false);
    tall = QImage();
    std::string name = avatarName(s);
    ASSERT_EQ(uploadAvatar(s, name, bytes), 200);

    long long before = backendMemoryKiB("VmRSS");
    resetPeakMemory();
    auto strip = server().get("/storage/v1/render/image/public/avatars/" + name + "?width=2495&height=1&resize=cover");
    long long peak = backendMemoryKiB("VmHWM");
    ASSERT_EQ(strip.status, 200) << strip.body.toStdString();
    QImage out = QImage::fromData(strip.body, "JPEG");
    EXPECT_EQ(out.width(), 2495);
    EXPECT_EQ(out.height(), 1);
    // The middle row of the picture, not its top or bottom.
    EXPECT_NEAR(qGray(out.pixel(1000, 0)), 127, 6);
    // Only the rows shown were decoded: far less than the 150 MB of the whole picture.
    EXPECT_LT(peak - before, 64 * 1024) << "peak " << peak << " KiB, before " << before << " KiB";

    // Small renditions of it come from a reduced decode, and contain still shows it all.
    auto thumb = server().get("/storage/v1/render/image/public/avatars/" + name + "?width=100&height=100&resize=contain");
    ASSERT_EQ(thumb.status, 200);
    QImage small = QImage::fromData(thumb.body, "JPEG");
    EXPECT_EQ(small.height(), 100);
    EXPECT_EQ(small.width(), 12);
    EXPECT_LT(qGray(small.pixel(6, 2)), 20);
    EXPECT_GT(qGray(small.pixel(6, 97)), 235);
}

TEST(BackendLimits, UnreadLargeAnswersAreNotHeldInMemory) {
    Session s = server().signUp("Large Object");
    QByteArray file = jpeg(32, 32);
    file += QByteArray(10 * 1024 * 1024 - 1 - file.size(), '\x5a');
    std::string name = avatarName(s);
    ASSERT_EQ(uploadAvatar(s, name, file), 200);
    ASSERT_EQ(server().request("DELETE", "/__test/requests").status, 204);
    long long before = backendMemoryKiB("VmRSS");

    // 24 clients from three addresses ask for it and never read.
    constexpr int kClients = 24;
    std::vector<std::unique_ptr<LoopbackClient>> unread;
    for (int i = 0; i < kClients; ++i) {
        unread.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0." + std::to_string(42 + i % 3), 4096));
        ASSERT_TRUE(unread.back()->send(httpText("GET", "/storage/v1/object/public/avatars/" + name)));
    }
    auto answered = [&] {
        int count = 0;
        for (const auto& logged : server().get("/__test/requests").json())
            if (logged["path"].get<std::string>().find(name) != std::string::npos) ++count;
        return count;
    };
    for (int i = 0; i < kPatienceMs / 50 && answered() < kClients; ++i) QThread::msleep(50);
    ASSERT_EQ(answered(), kClients);
    QThread::msleep(300);
    long long held = backendMemoryKiB("VmRSS") - before;
    // Sent from the file as the client reads: each holds at most its output cap, not the 10 MiB.
    EXPECT_LT(held, 64 * 1024) << held << " KiB held for " << kClients << " unread answers";
    EXPECT_EQ(server().get("/health").status, 200);

    // A reader gets every byte.
    auto whole = server().get("/storage/v1/object/public/avatars/" + name);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, file);
    unread.clear();

    // At an address's cap, the oldest connection that stopped reading makes room for a new client.
    setLimits({{"connections_per_address", 4}});
    for (int i = 0; i < 4; ++i) {
        unread.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.45", 4096));
        ASSERT_TRUE(unread.back()->send(httpText("GET", "/storage/v1/object/public/avatars/" + name)));
    }
    QThread::msleep(500);
    EXPECT_EQ(statusFrom("127.0.0.45", "GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"), 200);
    EXPECT_TRUE(unread.front()->hungUp(kPatienceMs));
    setLimits({{"connections_per_address", 64}});
}

TEST(BackendLimits, SlowBodiesCannotReserveTheBodyBudget) {
    Session a = server().signUp("Trickler");
    Session bystander = server().signUp("Bystander");
    std::string upload = "/storage/v1/object/avatars/" + zarid::lowerAscii(a.userId) + "-slow.jpg";
    // 26 uploads announce 10 MiB each and send one byte: what is held is what arrived.
    std::vector<std::unique_ptr<LoopbackClient>> slow;
    for (int i = 0; i < 26; ++i) {
        slow.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.50"));
        ASSERT_TRUE(slow.back()->send(httpText("POST", upload, a.accessToken, "\xFF", 10 * 1024 * 1024)));
    }
    QThread::msleep(200);
    EXPECT_EQ(statusFrom("127.0.0.51", httpText("POST", "/auth/v1/token?grant_type=password", {}, signInBody(bystander))), 200);
    slow.clear();

    // What one account holds is capped: its own next body is refused, others' are not.
    setLimits({{"body_bytes_per_client", 4 * 1024 * 1024}});
    std::vector<std::unique_ptr<LoopbackClient>> greedy;
    std::string part(1023 * 1024, 'x'); // four fit under the cap, the fifth does not
    for (int i = 0; i < 5; ++i) {
        greedy.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.52"));
        greedy.back()->send(httpText("POST", upload, a.accessToken, "\xFF" + part, 2 * 1024 * 1024));
    }
    // A refusal is answered as soon as a body crosses the cap (however long
    // that takes on a loaded machine); the bodies that fit wait for the rest
    // of their bytes and are never answered.
    auto refusals = [&] {
        int count = 0;
        for (auto& client : greedy) count += client->status() == 503 ? 1 : 0;
        return count;
    };
    for (int waited = 0; refusals() == 0 && waited < kPatienceMs; waited += 5 * 20)
        for (auto& client : greedy) client->receiveMore(20);
    for (auto& client : greedy) client->receiveMore(300);
    int refused = refusals();
    // The bodies are read on several I/O threads at once, so two of them can
    // cross the cap at the same moment and both be refused; never more than
    // the cap is held, and never are all refused.
    EXPECT_GE(refused, 1);
    EXPECT_LE(refused, 2);
    std::string other = zarid::lowerAscii(bystander.userId) + "-" + newId() + ".jpg";
    EXPECT_EQ(uploadAvatar(bystander, other, jpeg(600, 600)), 200);
    greedy.clear();
    setLimits({{"body_bytes_per_client", 64 * 1024 * 1024}});

    // A body of any size keeps a minimum average rate once the request time-out has passed.
    setLimits({{"request_timeout_ms", 400}});
    LoopbackClient trickle(backendPort(), "127.0.0.53");
    trickle.send(httpText("POST", upload, a.accessToken, "\xFF", 10 * 1024 * 1024));
    bool closed = false;
    for (int i = 0; i < 40 && !closed; ++i) {
        trickle.send("x");
        closed = trickle.closedWithin(100);
    }
    setLimits({{"request_timeout_ms", 10000}});
    EXPECT_TRUE(closed);
    EXPECT_EQ(trickle.status(), 408) << trickle.received();
}

TEST(BackendLimits, HeldSocketsAndBusyAddressesLeaveOtherClientsThrough) {
    setLimits({{"connections_per_address", 4}, {"sockets_per_address", 4}, {"connections_per_account", 4}});
    std::string upgrade = "GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\n"
                          "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n\r\n";
    std::string health = "GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
    // Held WebSockets are counted apart from requests.
    std::vector<std::unique_ptr<LoopbackClient>> sockets;
    for (int i = 0; i < 4; ++i) {
        sockets.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.60"));
        sockets.back()->send(upgrade);
        sockets.back()->read(300, kPatienceMs);
        EXPECT_EQ(sockets.back()->status(), 101) << sockets.back()->received();
    }
    EXPECT_EQ(statusFrom("127.0.0.60", health), 200);
    EXPECT_EQ(statusFrom("127.0.0.60", upgrade), 503);

    // An address whose connections are all busy: strangers wait, signed-in clients and sign-in do not.
    Session signedIn = server().signUp("Local App");
    std::string slowBody = httpText("POST", "/rest/v1/rpc/check_username_available", {}, "{\"p_user", 100);
    std::vector<std::unique_ptr<LoopbackClient>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.61"));
        busy.back()->send(slowBody);
    }
    QThread::msleep(200);
    EXPECT_EQ(statusFrom("127.0.0.61", health), 503);
    EXPECT_EQ(statusFrom("127.0.0.61", httpText("GET", "/rest/v1/profiles?select=id&limit=1", signedIn.accessToken)), 200);
    EXPECT_EQ(statusFrom("127.0.0.61", httpText("POST", "/auth/v1/token?grant_type=password", {}, signInBody(signedIn))), 200);

    // One account has its own cap, wherever it connects from.
    Session greedy = server().signUp("Greedy App");
    std::vector<std::unique_ptr<LoopbackClient>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.62"));
        held.back()->send(httpText("POST", "/rest/v1/rpc/check_username_available", greedy.accessToken, "{\"p_user", 100));
    }
    QThread::msleep(200);
    EXPECT_EQ(statusFrom("127.0.0.62", httpText("GET", "/rest/v1/profiles?select=id&limit=1", greedy.accessToken)), 503);
    EXPECT_EQ(statusFrom("127.0.0.62", httpText("GET", "/rest/v1/profiles?select=id&limit=1", signedIn.accessToken)), 200);
    sockets.clear();
    busy.clear();
    held.clear();
    setLimits({{"connections_per_address", 64}, {"sockets_per_address", 64}, {"connections_per_account", 64}});
}

TEST(BackendLimits, ClientsRefusedBeyondTheCapHoldNothing) {
    setLimits({{"connections_per_address", 4}, {"sockets_per_address", 4}});
    const std::string source = "127.0.0.64";
    Session app = server().signUp("Busy Address App");
    std::string slowBody = httpText("POST", "/rest/v1/rpc/check_username_available", {}, "{\"p_user", 100);
    std::vector<std::unique_ptr<LoopbackClient>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<LoopbackClient>(backendPort(), source));
        busy.back()->send(slowBody);
    }
    QThread::msleep(200);

    // Plain requests from the full address are answered 503 and their
    // connections ended, even while their clients keep them open and
    // whatever body they announce; they take no room from the requests
    // that are served beyond the cap.
    json flood{{"api_key", "k"}, {"batch", json::array()}};
    for (int i = 0; i < 120; ++i)
        flood["batch"].push_back({{"event", "flood"}, {"distinct_id", "d"}, {"properties", {{"pad", std::string(8000, 'x')}}}});
    struct Case {
        const char* name;
        std::string request;
    };
    const std::vector<Case> refused{
        {"liveness probe", "GET /health HTTP/1.1\r\nHost: t\r\n\r\n"},
        {"anonymous read", httpText("GET", "/rest/v1/recipes?select=id&limit=1")},
        {"1 MB analytics batch", httpText("POST", "/analytics/v1/batch", {}, flood.dump())},
        {"announced body not sent", httpText("POST", "/analytics/v1/batch", {}, "{", 512 * 1024)},
        {"forged token", httpText("GET", "/rest/v1/recipes?select=id&limit=1", "not-a-token")},
    };
    std::vector<std::unique_ptr<LoopbackClient>> held;
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : refused) {
            held.push_back(std::make_unique<LoopbackClient>(backendPort(), source));
            LoopbackClient& client = *held.back();
            client.send(c.request);
            EXPECT_TRUE(client.closedWithin(kPatienceMs)) << c.name;
            EXPECT_EQ(client.status(), 503) << c.name << ": " << client.received().substr(0, 200);
        }
    }
    // Held open by their clients, none of those counts: sign-in, a signed-in
    // client and a WebSocket from the same address are served.
    EXPECT_EQ(statusFrom(source, httpText("POST", "/auth/v1/token?grant_type=password", {}, signInBody(app))), 200);
    EXPECT_EQ(statusFrom(source, httpText("GET", "/rest/v1/profiles?select=id&limit=1", app.accessToken)), 200);
    LoopbackClient socket(backendPort(), source);
    socket.send("GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    socket.read(300, kPatienceMs);
    EXPECT_EQ(socket.status(), 101) << socket.received();
    // Other addresses are untouched.
    EXPECT_EQ(statusFrom("127.0.0.65", "GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"), 200);
    busy.clear();
    held.clear();
    setLimits({{"connections_per_address", 64}, {"sockets_per_address", 64}});
}

TEST(BackendLimits, IdleAndUnfinishedConnectionsMakeRoomForTheAddressesOtherClients) {
    // Every program on a desktop shares 127.0.0.1: one of them holding its
    // address's places with kept-alive connections and request heads that
    // never end must not lock the others out of the backend.
    setLimits({{"connections_per_address", 4}, {"sockets_per_address", 4}});
    const std::string source = "127.0.0.80";
    Session app = server().signUp("Crowded Address App");
    const std::string health = "GET /health HTTP/1.1\r\nHost: t\r\n\r\n";
    const std::string unfinished = "GET /rest/v1/recipes?select=id HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\n";
    const std::string slowBody = httpText("POST", "/rest/v1/rpc/check_username_available", {}, "{\"p_user", 100);
    const std::string upgrade = "GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\n"
                                "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    std::string from = source;
    auto open = [&](const std::string& request) {
        auto client = std::make_unique<LoopbackClient>(backendPort(), from);
        client->send(request);
        return client;
    };
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const std::vector<Case> others{
        {"anonymous read", httpText("GET", "/rest/v1/recipes?select=id&limit=1"), 200},
        {"signed-in read", httpText("GET", "/rest/v1/profiles?select=id&limit=1", app.accessToken), 200},
        {"sign-in", httpText("POST", "/auth/v1/token?grant_type=password", {}, signInBody(app)), 200},
        {"WebSocket", upgrade, 101},
    };

    // Kept-alive connections that have had their answers, then unfinished
    // heads: a newer connection closes one that waits for nothing but its
    // client, an unfinished head before a kept-alive one, and a kept-alive
    // one only once it has gone a second without a request, the one idle
    // longest first.
    std::vector<std::unique_ptr<LoopbackClient>> idle, heads;
    // (A liveness probe is no use of a connection: a table read is.)
    const std::string use = "GET /rest/v1/recipes?select=id&limit=1 HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\n\r\n";
    auto ask = [&](LoopbackClient& client) {
        std::size_t before = client.received().size();
        client.send(use);
        while (client.received().find("\r\n\r\n", before) == std::string::npos && client.receiveMore(kPatienceMs)) {
        }
        return client.received().find("\r\n\r\n", before) != std::string::npos;
    };
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<LoopbackClient>(backendPort(), source));
        ASSERT_TRUE(ask(*idle.back()));
    }
    QThread::msleep(1500); // idle now
    heads.push_back(open(unfinished));
    EXPECT_TRUE(idle[0]->hungUp(kPatienceMs)) << "the connection idle longest makes room";
    EXPECT_FALSE(idle[1]->hungUp());
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(ask(*idle[i])) << "in use again";
    heads.push_back(open(unfinished));
    EXPECT_TRUE(heads[0]->hungUp(kPatienceMs)) << "an unfinished head makes room before kept-alive connections";
    EXPECT_FALSE(idle[1]->hungUp());
    for (int i = 2; i < 8; ++i) heads.push_back(open(unfinished));
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : others) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            auto client = open(c.request);
            client->read(300, kPatienceMs);
            EXPECT_EQ(client->status(), c.status) << client->received().substr(0, 200);
        }
        // The crowding program opens new ones as its old ones are closed.
        for (auto& head : heads)
            if (head->hungUp()) head = open(unfinished);
    }

    // With every place of an address busy with requests under way, its
    // anonymous requests wait their turn, but a session, a sign-in and a
    // WebSocket are never kept out by the anonymous connections beyond the
    // cap: those that have not sent their heads make room.
    from = "127.0.0.81";
    std::vector<std::unique_ptr<LoopbackClient>> busy;
    for (int i = 0; i < 4; ++i) busy.push_back(open(slowBody));
    QThread::msleep(200);
    heads.clear();
    for (int i = 0; i < 8; ++i) heads.push_back(open(unfinished));
    for (const Case& c : others) {
        SCOPED_TRACE(std::string(c.name) + ", the address busy");
        auto client = open(c.request);
        client->read(300, kPatienceMs);
        EXPECT_EQ(client->status(), c.name == std::string("anonymous read") ? 503 : c.status) << client->received().substr(0, 200);
    }
    EXPECT_TRUE(std::none_of(busy.begin(), busy.end(), [](const auto& client) { return client->hungUp(); }));
    idle.clear();
    heads.clear();
    busy.clear();
    setLimits({{"connections_per_address", 64}, {"sockets_per_address", 64}});
}

TEST(BackendLimits, AnonymousCrowdsOfManyAddressesLeaveRoomForEveryKindOfClient) {
    // Many addresses, each within its own cap, together at the process's
    // cap of 40 (anonymous connections: 75 %, 30 of them).
    setLimits({{"connections", 40}, {"anonymous_share_percent", 75}});
    Session app = server().signUp("Crowded Process App");
    booksWithoutOthers(); // the places the earlier tests' connections held are free
    const std::string slowBody = httpText("POST", "/rest/v1/rpc/check_username_available", {}, "{\"p_user", 100);
    const std::string keptAlive = "GET /rest/v1/recipes?select=id&limit=1 HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\n\r\n";
    const std::string upgrade = "GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\n"
                                "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    auto crowd = [&](const std::string& request, bool readAnswer) {
        std::vector<std::unique_ptr<LoopbackClient>> held;
        for (int address = 0; address < 8; ++address)
            for (int i = 0; i < 5; ++i) {
                held.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.1." + std::to_string(10 + address)));
                held.back()->send(request);
                if (readAnswer) held.back()->read(30, kPatienceMs);
            }
        QThread::msleep(200);
        return held;
    };
    auto heldCount = [](const std::vector<std::unique_ptr<LoopbackClient>>& held) {
        return std::count_if(held.begin(), held.end(), [](const auto& c) { return !c->hungUp(); });
    };
    // The server closes what is beyond the share as it reads the crowd:
    // what it keeps, once it has closed the rest (or after the patience).
    auto keptOf = [&](const std::vector<std::unique_ptr<LoopbackClient>>& held, long long most) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (heldCount(held) > most && std::chrono::steady_clock::now() < until) QThread::msleep(20);
        return static_cast<long long>(heldCount(held));
    };

    // Anonymous requests under way in every place they may take: a session,
    // a sign-in and a WebSocket still get in; another anonymous one waits
    // its turn.
    {
        auto busy = crowd(slowBody, false);
        EXPECT_LE(keptOf(busy, 30), 30); // (the test's own kept-alive connection may hold one)
        EXPECT_GE(heldCount(busy), 28);
        struct Case {
            const char* name;
            std::string request;
            int status;
        };
        const std::vector<Case> cases{
            {"signed-in read", httpText("GET", "/rest/v1/profiles?select=id&limit=1", app.accessToken), 200},
            {"sign-in", httpText("POST", "/auth/v1/token?grant_type=password", {}, signInBody(app)), 200},
            {"WebSocket", upgrade, 101},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            LoopbackClient client(backendPort(), "127.0.1.30");
            client.send(c.request);
            client.read(300, kPatienceMs);
            EXPECT_EQ(client.status(), c.status) << client.received().substr(0, 200);
        }
    }

    // Kept-alive connections that had their answers: once idle, the one
    // unused longest makes room for a newcomer of any address.
    booksWithoutOthers(); // the slow bodies' places are given back
    auto idle = crowd(keptAlive, true);
    EXPECT_LE(keptOf(idle, 30), 30);
    QThread::msleep(1500); // idle now
    // The test's own kept-alive connection, used before the crowd came, is
    // used again (or opened again, in place of an idle one): of the idle
    // connections, the crowd's are now those unused longest. Its clients see
    // every close the books made.
    std::vector<std::string> crowdAddresses;
    for (int address = 0; address < 8; ++address) crowdAddresses.push_back("127.0.1." + std::to_string(10 + address));
    long long kept = keptOf(idle, countedFor(connectionBooks(), crowdAddresses));
    auto first = std::find_if(idle.begin(), idle.end(), [](const auto& c) { return !c->hungUp(); });
    ASSERT_NE(first, idle.end());
    EXPECT_EQ(statusFrom("127.0.1.31", httpText("GET", "/rest/v1/recipes?select=id&limit=1")), 200);
    EXPECT_TRUE((*first)->hungUp(kPatienceMs)) << "the connection unused longest, of another address, made room";
    EXPECT_EQ(heldCount(idle), kept - 1);
    idle.clear();
    setLimits({{"connections", 100000}});
}

TEST(BackendLimits, SignedInCrowdsLeaveRoomForEveryKindOfClient) {
    // Six accounts, each with its cap of 8 kept-alive connections, against
    // the process's cap of 40: signed-in connections hold at most 75 % (30)
    // of it, and once idle they make room, the account that holds the most first.
    setLimits({{"connections", 40}, {"connections_per_account", 8}, {"signed_in_share_percent", 75}});
    booksWithoutOthers();
    std::vector<Session> accounts;
    for (int i = 0; i < 7; ++i) accounts.push_back(server().signUp("Crowding Account " + std::to_string(i)));
    auto keptAlive = [](const Session& s) {
        return "GET /rest/v1/profiles?select=id&limit=1 HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\nAuthorization: Bearer " +
               s.accessToken + "\r\n\r\n";
    };
    std::vector<std::unique_ptr<LoopbackClient>> crowd;
    std::vector<std::string> crowdAddresses;
    for (int account = 0; account < 6; ++account) crowdAddresses.push_back("127.0.2." + std::to_string(10 + account));
    // The whole crowd asks at once (none of it idle yet, so none makes room);
    // then each client has its answer, served or refused.
    for (int account = 0; account < 6; ++account)
        for (int i = 0; i < 8; ++i) {
            crowd.push_back(std::make_unique<LoopbackClient>(backendPort(), crowdAddresses[static_cast<std::size_t>(account)]));
            crowd.back()->send(keptAlive(accounts[static_cast<std::size_t>(account)]));
        }
    for (auto& client : crowd) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (client->status() == 0 && !client->hungUp() && std::chrono::steady_clock::now() < until) client->receiveMore(50);
    }
    // What the crowd holds once the server has closed what it refused (or after the patience).
    auto held = [&](long long most) {
        auto count = [&] { return std::count_if(crowd.begin(), crowd.end(), [](const auto& c) { return !c->hungUp(); }); };
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (count() > most && std::chrono::steady_clock::now() < until) QThread::msleep(20);
        return static_cast<long long>(count());
    };
    long long kept = held(30);
    EXPECT_LE(kept, 30);
    json books = connectionBooks();
    EXPECT_LE(books["signed_in"].get<int>(), 30) << books.dump();
    // What was refused beyond the share holds no place, though its clients
    // keep their sockets: every place signed-in clients do not hold stays
    // free for the others. (Refused with a lingering close, such
    // connections still counted as their addresses' anonymous ones, and
    // with the share full the crowd's ten filled the cap of 40: every
    // other client was refused until they ended, the test's own among them.)
    EXPECT_EQ(countedFor(books, crowdAddresses) + countedFor(books, crowdAddresses, "beyond:"), 0) << books.dump();

    // Every other kind of client of another address gets in, at once.
    const std::string upgrade = "GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\n"
                                "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const std::vector<Case> cases{
        {"anonymous read", httpText("GET", "/rest/v1/recipes?select=id&limit=1"), 200},
        {"liveness probe", httpText("GET", "/health"), 200},
        {"sign-in", httpText("POST", "/auth/v1/token?grant_type=password", {}, signInBody(accounts[6])), 200},
        {"WebSocket", upgrade, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackClient client(backendPort(), "127.0.2.30");
        client.send(c.request);
        client.read(300, kPatienceMs);
        EXPECT_EQ(client.status(), c.status) << client.received().substr(0, 200);
    }

    // Once the crowd is idle, another account's session gets in: an idle
    // connection of an account holding the most makes room.
    QThread::msleep(1500); // idle now
    EXPECT_EQ(statusFrom("127.0.2.31", httpText("GET", "/rest/v1/profiles?select=id&limit=1", accounts[6].accessToken)), 200);
    EXPECT_EQ(held(kept - 1), kept - 1) << "an idle signed-in connection made room";
    crowd.clear();
    setLimits({{"connections", 100000}, {"connections_per_account", 64}});
}

TEST(BackendLimits, ARequestThatComesAsItsConnectionMakesRoomIsRefusedNotServedUncounted) {
    // A connection taken before its request head came counts as unfinished
    // until its I/O thread reads the head; on a loaded machine that thread
    // may not get to it before a newer connection closes it to make room.
    // Its request, come meanwhile, must then be refused, not served counted
    // nowhere: slow bodies served so held all 40 connections of a crowd
    // against an anonymous share of 30 for the whole request time-out. Here
    // the I/O threads are kept from reading the crowd's connections while
    // their heads come and newer connections arrive; then they close to make
    // room before they read the heads, or after.
    const std::string headStart = "POST /rest/v1/rpc/check_username_available HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\n";
    const std::string headRest = "Connection: close\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"p_user";
    std::vector<std::string> crowdAddresses;
    for (int i = 0; i < 8; ++i) crowdAddresses.push_back("127.0.2." + std::to_string(20 + i));
    struct Case {
        const char* name;
        json limits;
        std::vector<std::string> addresses;
        int cap;
        bool processWide; // the anonymous share of the process (else an address's cap)
    };
    const std::vector<Case> cases{
        {"an address's cap", {{"connections_per_address", 4}}, {"127.0.2.10"}, 4, false},
        {"the anonymous share of the process",
         {{"connections", 40}, {"anonymous_share_percent", 75}, {"connections_per_address", 64}},
         crowdAddresses,
         30,
         true},
    };
    // Whatever fails, the connections are read again and the limits are the usual ones after the test.
    struct Restore {
        ~Restore() {
            server().postJson("/__test/connections", json{{"hold_reading", json::array()}});
            server().postJson("/__test/limits", json{{"connections_per_address", 64}, {"connections", 100000}, {"request_timeout_ms", 10000}});
        }
    } restore;
    // Slow bodies must not end by time-out while the test looks.
    setLimits({{"request_timeout_ms", 60000}});
    for (const bool closingFirst : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (closingFirst ? ", closed before it reads" : ", closed after it reads"));
            setLimits(c.limits);
            json books = booksWithoutOthers();
            // (The test's own kept-alive connection is anonymous too.)
            const int first = c.processWide ? c.cap - books.value("anonymous", 0) : c.cap;
            const int newer = c.processWide ? 10 : c.cap;
            ASSERT_GE(first, newer) << books.dump();
            holdReading(c.addresses, !closingFirst);

            // Every place taken by a connection that has sent part of its head,
            // then the rest of the head and the start of a body that is slow to come.
            std::vector<std::unique_ptr<LoopbackClient>> early, late;
            for (int i = 0; i < first; ++i) {
                early.push_back(std::make_unique<LoopbackClient>(backendPort(), c.addresses[i % c.addresses.size()]));
                early.back()->send(headStart);
            }
            for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
                 countedFor(books, c.addresses) < static_cast<int>(early.size()) && std::chrono::steady_clock::now() < until;
                 books = connectionBooks())
                QThread::msleep(20);
            ASSERT_EQ(countedFor(books, c.addresses), static_cast<int>(early.size())) << books.dump();
            for (auto& client : early) client->send(headRest);
            // Newer connections with whole requests: each closes an early one to make room.
            const long long acceptedBefore = connectionBooks().value("accepted", 0LL);
            for (int i = 0; i < newer; ++i) {
                late.push_back(std::make_unique<LoopbackClient>(backendPort(), c.addresses[i % c.addresses.size()]));
                late.back()->send(headStart + headRest);
            }
            for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
                 books.value("accepted", 0LL) < acceptedBefore + newer && std::chrono::steady_clock::now() < until;
                 books = connectionBooks())
                QThread::msleep(20);
            ASSERT_GE(books.value("accepted", 0LL), acceptedBefore + newer) << books.dump();
            holdReading({});

            // What the server keeps of the crowd is what its books count, within
            // the cap: the newer connections, and the early ones they did not
            // replace. Those replaced were told so (503) and closed.
            auto held = [&] {
                return std::count_if(early.begin(), early.end(), [](const auto& e) { return !e->hungUp(); }) +
                       std::count_if(late.begin(), late.end(), [](const auto& e) { return !e->hungUp(); });
            };
            for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
                 held() > countedFor(books, c.addresses) && std::chrono::steady_clock::now() < until; books = connectionBooks())
                QThread::msleep(20);
            EXPECT_EQ(held(), countedFor(books, c.addresses)) << books.dump();
            EXPECT_LE(countedFor(books, c.addresses) + countedFor(books, c.addresses, "beyond:"), c.cap) << books.dump();
            for (std::size_t i = 0; i < late.size(); ++i) EXPECT_FALSE(late[i]->hungUp()) << "newer connection " << i;
            int replaced = 0;
            for (auto& client : early) {
                if (!client->hungUp()) continue;
                ++replaced;
                client->read(300, kPatienceMs);
                EXPECT_EQ(client->status(), 503) << client->received().substr(0, 200);
            }
            EXPECT_EQ(replaced, newer);
            early.clear();
            late.clear();
        }
    }
}

TEST(BackendLimits, ConnectionsThatOnlyProbeAreIdle) {
    // Kept-alive connections that ask /health again and again, never
    // anything else, hold their address's places: they count as idle since
    // their last real request, and make room for the address's other clients.
    setLimits({{"connections_per_address", 4}});
    const std::string source = "127.0.0.83";
    const std::string probe = "GET /health HTTP/1.1\r\nHost: t\r\n\r\n";
    const std::string read = "GET /rest/v1/recipes?select=id&limit=1 HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\n\r\n";
    auto ask = [&](LoopbackClient& client, const std::string& request) {
        std::size_t before = client.received().size();
        client.send(request);
        while (client.received().find("\r\n\r\n", before) == std::string::npos && client.receiveMore(kPatienceMs)) {
        }
        return client.received().find("\r\n\r\n", before) != std::string::npos;
    };
    std::vector<std::unique_ptr<LoopbackClient>> holders;
    for (int i = 0; i < 4; ++i) {
        holders.push_back(std::make_unique<LoopbackClient>(backendPort(), source));
        ASSERT_TRUE(ask(*holders.back(), read));
    }
    for (int round = 0; round < 4; ++round) {
        QThread::msleep(400);
        for (auto& holder : holders) ASSERT_TRUE(ask(*holder, probe));
    }
    EXPECT_EQ(statusFrom(source, httpText("GET", "/rest/v1/recipes?select=id&limit=1")), 200);
    EXPECT_TRUE(holders.front()->hungUp(kPatienceMs)) << "the holder unused longest made room";
    // A connection whose last real request is recent is in use: it stays,
    // and one that has only probed since goes (another address, whose
    // places hold nothing else).
    holders.clear();
    const std::string other = "127.0.0.84";
    for (int i = 0; i < 4; ++i) {
        holders.push_back(std::make_unique<LoopbackClient>(backendPort(), other));
        ASSERT_TRUE(ask(*holders.back(), read));
    }
    QThread::msleep(1100);
    for (std::size_t i = 0; i < holders.size(); ++i) ASSERT_TRUE(ask(*holders[i], i == 0 ? read : probe));
    EXPECT_EQ(statusFrom(other, httpText("GET", "/rest/v1/recipes?select=id&limit=1")), 200);
    EXPECT_TRUE(holders[1]->hungUp(kPatienceMs)) << "unused longest";
    EXPECT_FALSE(holders[0]->hungUp());
    holders.clear();
    setLimits({{"connections_per_address", 64}});
}

TEST(BackendLimits, CapsHoldWhicheverThreadsAnAddressesConnectionsLandOn) {
    // Connections are spread over the server's I/O threads in turn: a cap
    // larger than their number counts connections on all of them, and every
    // one closed gives its room back, whichever thread it ended on.
    setLimits({{"connections_per_address", 7}, {"sockets_per_address", 5}});
    const std::string source = "127.0.0.70";
    const std::string health = "GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
    const std::string slowBody = httpText("POST", "/rest/v1/rpc/check_username_available", {}, "{\"p_user", 100);
    const std::string upgrade = "GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\n"
                                "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    // `count` connections from the address sending `request`, all of them
    // taken (answered 101 for an upgrade, not refused for a slow body). The
    // room the previous round gave back is noticed as the server reads the
    // closes: tried again for a while; a count that never comes back fails.
    auto hold = [&](int count, const std::string& request, bool upgrades) {
        std::vector<std::unique_ptr<LoopbackClient>> held;
        for (int attempt = 0; attempt < kPatienceMs / 200; ++attempt) {
            held.clear();
            bool all = true;
            for (int i = 0; i < count && all; ++i) {
                held.push_back(std::make_unique<LoopbackClient>(backendPort(), source));
                held.back()->send(request);
                if (upgrades) {
                    held.back()->read(300, kPatienceMs);
                    all = held.back()->status() == 101;
                }
            }
            if (!upgrades)
                for (auto& client : held) all = all && !client->closedWithin(100);
            if (all) return held;
            held.clear();
            QThread::msleep(100);
        }
        ADD_FAILURE() << count << " connections were not taken";
        return held;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int attempt = 0;; ++attempt) {
            auto busy = hold(7, slowBody, false);
            auto sockets = hold(5, upgrade, true);
            int plain = statusFrom(source, health), body = statusFrom(source, slowBody), socket = statusFrom(source, upgrade);
            // A slow body refused only after `hold` looked (the server was
            // slow to see the previous round's closes) left room: the round
            // is taken again.
            bool intact = std::none_of(busy.begin(), busy.end(), [](const auto& client) { return client->hungUp(); });
            if (!intact && attempt < 10) continue;
            // The address is full, on every thread; others are not.
            EXPECT_TRUE(intact);
            EXPECT_EQ(plain, 503);
            EXPECT_EQ(body, 503);
            EXPECT_EQ(socket, 503);
            EXPECT_EQ(statusFrom("127.0.0.71", health), 200);
            break;
        }
    }
    setLimits({{"connections_per_address", 64}, {"sockets_per_address", 64}});
}

TEST(BackendLimits, CostlyReadsAreRefusedBeforeTheyRun) {
    // Width times depth times rows: three depth-4 embeds of every column,
    // without a limit, where an author has 150 recipes.
    ProlificAuthor author(150, 16);
    ASSERT_EQ(author.figures.status, 200) << author.figures.body.toStdString();
    std::string wide = "*";
    for (int i = 0; i < 3; ++i) wide += ",a" + std::to_string(i) + ":profiles(*,recipes(*,profiles(*,recipes(*))))";
    auto refused = server().get("/rest/v1/recipes?select=" + encode(wide));
    ASSERT_EQ(refused.status, 400) << refused.body.left(300).toStdString();
    EXPECT_EQ(refused.json()["code"], "PGRST100");
    // Embeds of many within embeds of many multiply, whatever the limit;
    // one level of them with a limit is an ordinary read.
    EXPECT_EQ(server().get("/rest/v1/recipes?select=" + encode(wide) + "&limit=1").status, 400);
    std::string shallow = "*";
    for (int i = 0; i < 3; ++i) shallow += ",a" + std::to_string(i) + ":profiles(*,recipes(id,name))";
    EXPECT_EQ(server().get("/rest/v1/recipes?select=" + encode(shallow) + "&limit=1").status, 200);
    // The client's own catalogue read is cheap.
    EXPECT_EQ(server().get("/rest/v1/recipes?select=" + encode("*, profiles!recipes_user_id_profiles_fkey(*), fujifilm_settings(*), "
                                                              "ricoh_settings(*), recipe_photos(count)") +
                           "&visibility=eq.published&order=favorite_count.desc")
                  .status,
              200);
}

TEST(BackendLimits, CostlyReadsAndOneAccountsWritesLeaveWorkersForOthers) {
    // Within the cost bound, costly reads share a few workers: an author's
    // 150 recipes, each with its author's 150 recipes again.
    ProlificAuthor author(150, 16);
    std::string costly = "/rest/v1/profiles?id=eq." + author.session.userId + "&select=" +
                         encode("*,recipes(*,profiles(*,recipes(*)))") + "&limit=1";
    std::string cheap = httpText("GET", "/rest/v1/profiles?select=id&limit=1");
    {
        HeldLock lock("LOCK TABLE public.recipes IN ACCESS EXCLUSIVE MODE");
        std::vector<std::unique_ptr<LoopbackClient>> readers;
        for (int i = 0; i < 16; ++i) {
            readers.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.70"));
            readers.back()->send(httpText("GET", costly));
        }
        QThread::msleep(200);
        EXPECT_EQ(statusFrom("127.0.0.71", cheap), 200);
    }

    // One account's writes to one table run one after the other: waiting
    // ones hold no worker, and never deadlock with each other.
    Session writer = server().signUp("Eager Writer");
    std::vector<std::unique_ptr<LoopbackClient>> writes;
    setLimits({{"statement_timeout_ms", 30000}}); // the first write waits on the test's lock
    {
        HeldLock lock("SELECT 1 FROM public.profiles WHERE id = '" + writer.userId + "' FOR UPDATE");
        for (int i = 0; i < 12; ++i) {
            writes.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.72"));
            writes.back()->send(httpText("PATCH", "/rest/v1/profiles?id=eq." + writer.userId, writer.accessToken,
                                         json{{"bio", "take " + std::to_string(i)}}.dump()));
        }
        QThread::msleep(200);
        EXPECT_EQ(statusFrom("127.0.0.73", cheap), 200);
    }
    for (auto& write : writes) {
        write->read(3000, kPatienceMs);
        EXPECT_EQ(write->status(), 204) << write->received().substr(0, 300);
    }
    setLimits({{"statement_timeout_ms", kTestStatementTimeoutMs}});
}

// Requests waiting for a worker take turns by client: another client's
// request goes after one of each client waiting, not after a whole burst of
// one client's (a crowd's thousands of kept-alive connections, opened again
// at once, each with a signed-in read, kept everyone else waiting a second).
TEST(BackendLimits, AClientsRequestGoesBeforeTheRestOfAnothersBurst) {
    Session crowd = server().signUp("Bursting Account");
    Session other = server().signUp("Waiting Account");
    auto waiting = [] {
        auto workers = server().get("/__test/workers").json();
        return workers["light"].get<long long>() + workers["light_running"].get<long long>();
    };
    auto waitUntilWaiting = [&](long long count) {
        for (int i = 0; i < kPatienceMs / 20 && waiting() != count; ++i) QThread::msleep(20);
        return waiting();
    };
    ASSERT_EQ(server().request("DELETE", "/__test/requests").status, 204);
    // (A request answered just now may still be finishing on its worker.)
    ASSERT_EQ(waitUntilWaiting(0), 0);
    constexpr int kBurst = 40;
    std::vector<std::unique_ptr<LoopbackClient>> burst;
    std::unique_ptr<LoopbackClient> single;
    {
        // The burst's reads wait on the test's lock, on every worker they may take, and in the queue.
        HeldLock lock("LOCK TABLE public.favorites IN ACCESS EXCLUSIVE MODE");
        for (int i = 0; i < kBurst; ++i) {
            burst.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.74"));
            burst.back()->send(httpText("GET", "/rest/v1/favorites?select=recipe_id&limit=" + std::to_string(i + 1), crowd.accessToken));
        }
        ASSERT_EQ(waitUntilWaiting(kBurst), kBurst);
        single = std::make_unique<LoopbackClient>(backendPort(), "127.0.0.75");
        single->send(httpText("GET", "/rest/v1/profiles?select=id&limit=1", other.accessToken));
        ASSERT_EQ(waitUntilWaiting(kBurst + 1), kBurst + 1);
    }
    single->read(3000, kPatienceMs);
    EXPECT_EQ(single->status(), 200);
    for (auto& client : burst) client->read(3000, kPatienceMs);
    // The order the workers took them up in.
    long long singleStarted = 0;
    std::vector<long long> burstStarted;
    for (const auto& logged : server().get("/__test/requests").json()) {
        if (logged["path"] == "/rest/v1/profiles") singleStarted = logged["started"].get<long long>();
        if (logged["path"] == "/rest/v1/favorites") burstStarted.push_back(logged["started"].get<long long>());
    }
    ASSERT_EQ(burstStarted.size(), static_cast<std::size_t>(kBurst));
    ASSERT_GT(singleStarted, 0);
    long long after = std::count_if(burstStarted.begin(), burstStarted.end(), [&](long long s) { return s > singleStarted; });
    // What was on the workers went first, then at most one of the burst's turns.
    EXPECT_GE(after, kBurst - 10) << "the other client's request waited behind " << kBurst - after << " of the burst";
}

TEST(BackendLimits, ReadsAreCostedFromTheColumnsLimits) {
    // One author with many recipes: a read that embeds them twice over is
    // costed as a thousand rows per embed of many, each value as wide as
    // its column's limit, whatever the author has.
    ProlificAuthor author(28, 16);
    std::string chain = "recipes(description,profiles(recipes(description)))";
    auto refused = server().get("/rest/v1/profiles?id=eq." + author.session.userId + "&limit=1&select=" + encode("id,c0:" + chain));
    EXPECT_EQ(refused.status, 400) << refused.body.left(300).toStdString();
    EXPECT_EQ(refused.json()["code"], "PGRST100");
    // Many aliases of a column of bounded width are an ordinary read.
    std::string aliases;
    for (int i = 0; i < 50; ++i) aliases += (i ? "," : "") + std::string("a") + std::to_string(i) + ":tags";
    EXPECT_EQ(server().get("/rest/v1/recipes?user_id=eq." + author.session.userId + "&limit=1&select=" + encode(aliases)).status, 200);
    // A value stored beyond its limit (before the limits were kept) counts
    // as wide as it is: the same read of a 900,000-character tag is refused
    // before it runs, and the column once is an ordinary read.
    server().sql("update public.recipes set tags = array[repeat('ab', 450000)] where id = (select id from public.recipes "
                 "where user_id = '" + author.session.userId + "' order by name limit 1)");
    ASSERT_EQ(server().request("POST", "/__test/read-figures").status, 200);
    auto wide = server().get("/rest/v1/recipes?user_id=eq." + author.session.userId + "&limit=1&select=" + encode(aliases));
    EXPECT_EQ(wide.status, 400) << wide.body.left(300).toStdString();
    EXPECT_EQ(wide.json().value("code", ""), "PGRST100");
    EXPECT_EQ(server().get("/rest/v1/recipes?user_id=eq." + author.session.userId + "&limit=1&select=id,tags").status, 200);
    server().sql("update public.recipes set tags = '{}' where user_id = '" + author.session.userId + "'");
    ASSERT_EQ(server().request("POST", "/__test/read-figures").status, 200);

    // Within bounds but costly: strangers' such reads wait for the few
    // threads of costly reads, never for the workers of cheap requests.
    // (Their statements outlast the test client's patience.)
    std::string costly = "/rest/v1/profiles?id=eq." + author.session.userId + "&select=" + encode("id,recipes(name,slug,description)");
    setLimits({{"statement_timeout_ms", 2 * kPatienceMs}, {"anon_read_timeout_ms", 2 * kPatienceMs}});
    std::vector<std::unique_ptr<LoopbackClient>> readers;
    {
        HeldLock lock("LOCK TABLE public.recipes IN ACCESS EXCLUSIVE MODE");
        for (int i = 0; i < 12; ++i) {
            readers.push_back(std::make_unique<LoopbackClient>(backendPort(), "127.0.0.74"));
            readers.back()->send(httpText("GET", costly));
        }
        QThread::msleep(200);
        EXPECT_EQ(statusFrom("127.0.0.75", httpText("GET", "/rest/v1/profiles?select=id&limit=1")), 200);
    }
    readers.front()->read(3000, kPatienceMs);
    EXPECT_EQ(readers.front()->status(), 200) << readers.front()->received().substr(0, 300);
    readers.clear();

    // A stranger's read has a time-out of its own, shorter than a session's
    // (which here outlasts the test client's patience).
    setLimits({{"statement_timeout_ms", 2 * kPatienceMs}, {"anon_read_timeout_ms", 200}});
    {
        HeldLock lock("LOCK TABLE public.recipes IN ACCESS EXCLUSIVE MODE");
        auto cancelled = server().get("/rest/v1/recipes?select=id&limit=1");
        EXPECT_EQ(cancelled.status, 503) << cancelled.body.toStdString();
        EXPECT_EQ(cancelled.json()["code"], "57014");
    }
    setLimits({{"statement_timeout_ms", kTestStatementTimeoutMs}, {"anon_read_timeout_ms", kTestAnonReadTimeoutMs}});
}

TEST(BackendLimits, WritesAndFiltersAreHeldToTheColumnsLimits) {
    Session s = server().signUp("Limit Keeper");
    std::string recipe = newId();
    ASSERT_EQ(server().postJson("/rest/v1/rpc/upsert_custom_recipe",
                                zarid::test::fujifilmParams(s, recipe, "Limits " + recipe.substr(0, 8), "draft"), s.accessToken)
                  .status,
              204);
    std::string profile = "/rest/v1/profiles?id=eq." + s.userId, ownRecipe = "/rest/v1/recipes?id=eq." + recipe;
    auto many = [](std::size_t n, const std::string& item) { return json(std::vector<std::string>(n, item)); };
    std::string e500;
    for (int i = 0; i < 500; ++i) e500 += "\xc3\xa9"; // five hundred characters, a thousand bytes
    json savedTags = zarid::test::fujifilmParams(s, recipe, "Limits tags", "draft");
    savedTags["p_tags"] = many(17, "t");
    struct Case {
        const char* name;
        std::string method, path;
        json body;
        int status;
        std::string field; // named in the refusal
    };
    const std::vector<Case> cases{
        {"bio at its limit, in characters", "PATCH", profile, {{"bio", e500}}, 204, ""},
        {"bio beyond", "PATCH", profile, {{"bio", std::string(501, 'b')}}, 400, "profiles.bio"},
        {"display name beyond", "PATCH", profile, {{"display_name", std::string(61, 'd')}}, 400, "profiles.display_name"},
        {"cameras: too many", "PATCH", profile, {{"cameras", many(33, "X-T5")}}, 400, "profiles.cameras"},
        {"cameras: one too long", "PATCH", profile, {{"cameras", many(1, std::string(49, 'c'))}}, 400, "profiles.cameras"},
        {"links object too large", "PATCH", profile, {{"social_links", {{"urls", many(100, std::string(60, 'u'))}}}}, 400,
         "profiles.social_links"},
        {"tags: too many", "PATCH", ownRecipe, {{"tags", many(17, "t")}}, 400, "recipes.tags"},
        {"tags as one long literal", "PATCH", ownRecipe, {{"tags", "{" + std::string(900000, 'a') + "}"}}, 400, "recipes.tags"},
        {"description beyond", "PATCH", ownRecipe, {{"description", std::string(1001, 'x')}}, 400, "recipes.description"},
        {"a new draft's name beyond", "POST", "/rest/v1/recipes",
         {{"name", std::string(101, 'n')}, {"camera_brand", "fujifilm"}, {"user_id", s.userId}}, 400, "recipes.name"},
        {"a saved recipe's name beyond", "POST", "/rest/v1/rpc/upsert_custom_recipe",
         zarid::test::fujifilmParams(s, recipe, std::string(101, 'n'), "draft"), 400, "p_name"},
        {"a saved recipe's tags beyond", "POST", "/rest/v1/rpc/upsert_custom_recipe", savedTags, 400, "p_tags"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = server().request(c.method, c.path, QByteArray::fromStdString(c.body.dump()), {}, s.accessToken);
        EXPECT_EQ(reply.status, c.status) << reply.body.left(300).toStdString();
        if (!c.field.empty()) {
            EXPECT_EQ(reply.json().value("code", ""), "22001");
            EXPECT_NE(reply.json().value("message", "").find(c.field), std::string::npos) << reply.body.left(300).toStdString();
        }
    }
    // Filters are held to the same limits: a containment of 6,000 tags, an
    // `in` list of more values than a read may name.
    std::string tags = "{";
    for (int i = 0; i < 6000; ++i) tags += (i ? ",t" : "t") + std::to_string(i);
    tags += "}";
    auto contains = server().get("/rest/v1/recipes?select=id&tags=cs." + encode(tags));
    EXPECT_EQ(contains.status, 400) << contains.body.left(300).toStdString();
    EXPECT_NE(contains.json().value("message", "").find("recipes.tags"), std::string::npos);
    std::string ids = "(";
    for (int i = 0; i < 1001; ++i) ids += (i ? "," : "") + newId();
    auto listed = server().get("/rest/v1/recipes?select=id&id=in." + encode(ids + ")"));
    EXPECT_EQ(listed.status, 400) << listed.body.left(300).toStdString();
    EXPECT_EQ(server().get("/rest/v1/recipes?select=id&tags=cs." + encode("{a,b}")).status, 200);
}

TEST(BackendLimits, TheAppsReadsStandWhateverOthersStoreAtTheirLimits) {
    // Three accounts store every column at its limit and keep drafts so.
    const std::string kRecipeSelect = "*, profiles!recipes_user_id_profiles_fkey(*), fujifilm_settings(*), ricoh_settings(*)";
    const std::string kOwnRecipeSelect = kRecipeSelect + ", recipe_photos(count)";
    for (int a = 0; a < 3; ++a) {
        Session wide = server().signUp("Wide " + std::to_string(a));
        json links{{"urls", json::array()}};
        while (links.dump().size() < 2000) links["urls"].push_back("https://example.org/" + std::string(40, 'l'));
        links["urls"].erase(links["urls"].size() - 1);
        json colors = json::object();
        std::vector<std::string> cameras;
        for (int c = 0; c < 32; ++c) {
            cameras.push_back(std::string(45, 'c') + std::to_string(1000 + c).substr(1));
            if (colors.dump().size() < 1900) colors[cameras.back()] = "#112233";
        }
        json wideProfile{{"bio", std::string(500, '\x1f')}, {"avatar_url", std::string(512, 'a')}, {"social_links", links},
                         {"cameras", cameras}, {"camera_colors", colors}};
        auto patched = server().request("PATCH", "/rest/v1/profiles?id=eq." + wide.userId, QByteArray::fromStdString(wideProfile.dump()),
                                        {}, wide.accessToken);
        ASSERT_EQ(patched.status, 204) << patched.body.left(300).toStdString();
        for (int d = 0; d < 4; ++d) {
            json draft{{"id", newId()}, {"name", std::string(100, 'n')}, {"description", std::string(1000, 'd')},
                       {"camera_brand", "fujifilm"}, {"user_id", wide.userId},
                       {"tags", std::vector<std::string>(16, std::string(40, 't'))}};
            auto made = server().request("POST", "/rest/v1/recipes", QByteArray::fromStdString(draft.dump()), {}, wide.accessToken);
            ASSERT_EQ(made.status, 201) << made.body.left(300).toStdString();
        }
    }
    Session reader = server().signUp("App Reader");
    std::string recipe = newId();
    ASSERT_EQ(server().postJson("/rest/v1/rpc/upsert_custom_recipe",
                                zarid::test::fujifilmParams(reader, recipe, "Reader " + recipe.substr(0, 8), "published", "Eterna Bleach Bypass", 1),
                                reader.accessToken)
                  .status,
              204);
    const std::vector<std::string> reads{
        "/rest/v1/recipes?select=" + encode(kRecipeSelect) + "&visibility=eq.published&order=favorite_count.desc",
        "/rest/v1/recipes?select=" + encode(kRecipeSelect) + "&id=eq." + recipe + "&limit=1",
        "/rest/v1/recipes?select=" + encode(kRecipeSelect) + "&user_id=eq." + reader.userId + "&visibility=eq.published",
        "/rest/v1/profiles?select=*&id=eq." + reader.userId,
        "/rest/v1/recipes?select=" + encode(kOwnRecipeSelect) + "&user_id=eq." + reader.userId + "&visibility=in.(personal,published)",
        "/rest/v1/favorites?select=recipe_id&user_id=eq." + reader.userId,
    };
    for (const auto& path : reads) {
        HttpReply signedIn = server().get(path, reader.accessToken), anonymous = server().get(path);
        EXPECT_EQ(signedIn.status, 200) << path << " " << signedIn.body.left(300).toStdString();
        EXPECT_EQ(anonymous.status, 200) << path << " " << anonymous.body.left(300).toStdString();
    }
}

TEST(BackendLimits, StorageQuotaLongNamesAndFolders) {
    Session s = server().signUp("Quota Keeper");
    // A name longer than a file name may be: refused as a bad key, not a failure of the server.
    std::string longName = zarid::lowerAscii(s.userId) + "-" + std::string(300 - 37, 'n') + ".jpg";
    auto tooLong = server().request("POST", "/storage/v1/object/avatars/" + longName, jpeg(8, 8), {{"Content-Type", "image/jpeg"}},
                                    s.accessToken);
    EXPECT_EQ(tooLong.status, 400) << tooLong.body.toStdString();
    EXPECT_EQ(server().get("/storage/v1/object/public/avatars/" + longName).status, 400);

    // A folder is not an object.
    std::string recipe = newId();
    ASSERT_EQ(server().postJson("/rest/v1/rpc/upsert_custom_recipe", zarid::test::fujifilmParams(s, recipe, "Quota " + recipe.substr(0, 8), "published"),
                                s.accessToken)
                  .status,
              204);
    std::string folder = zarid::lowerAscii(recipe);
    ASSERT_EQ(server().request("POST", "/storage/v1/object/recipe-photos/" + folder + "/one.jpg", jpeg(8, 8),
                               {{"Content-Type", "image/jpeg"}}, s.accessToken).status,
              200);
    EXPECT_EQ(server().get("/storage/v1/object/public/recipe-photos/" + folder).status, 404);
    EXPECT_EQ(server().get("/storage/v1/object/public/recipe-photos/" + folder + "/one.jpg").status, 200);

    // Each account's stored bytes stay within its quota; a replaced object counts once.
    QByteArray picture = jpeg(8, 8);
    picture += QByteArray(30 * 1024 - picture.size(), '\0');
    setLimits({{"storage_quota", 70 * 1024}});
    std::string first = avatarName(s), second = avatarName(s), third = avatarName(s);
    EXPECT_EQ(uploadAvatar(s, first, picture), 200);
    EXPECT_EQ(uploadAvatar(s, second, picture), 200);
    EXPECT_EQ(uploadAvatar(s, third, picture), 413);
    EXPECT_EQ(uploadAvatar(s, second, picture, true), 200);
    Session other = server().signUp("Other Quota");
    EXPECT_EQ(uploadAvatar(other, avatarName(other), picture), 200);
    auto removed = server().request("DELETE", "/storage/v1/object/avatars",
                                    QByteArray::fromStdString(json{{"prefixes", {first}}}.dump()), {}, s.accessToken);
    ASSERT_EQ(removed.status, 200);
    EXPECT_EQ(uploadAvatar(s, third, picture), 200);
    setLimits({{"storage_quota", 512LL * 1024 * 1024}});
}

TEST(BackendLimits, GlobalLogoutEndsTheSessionsWhileARefreshHoldsTheirTokens) {
    // A refresh takes its token, then its session (for the successor's
    // key): a global logout racing it waits for it, neither deadlocks with
    // it nor leaves the session alive.
    Session s = server().signUp("Racing Logout");
    zarid::PgConnection refresh(server().databaseConnection());
    ASSERT_TRUE(refresh.exec("SET deadlock_timeout = '60s'").ok);
    ASSERT_TRUE(refresh.exec("BEGIN").ok);
    const std::string sessions = "(SELECT id FROM auth.sessions WHERE user_id = '" + s.userId + "')";
    ASSERT_TRUE(refresh.exec("UPDATE auth.refresh_tokens SET revoked = revoked WHERE session_id IN " + sessions).ok);
    LoopbackClient logout(backendPort(), "127.0.0.90");
    logout.send(httpText("POST", "/auth/v1/logout?scope=global", s.accessToken));
    zarid::PgConnection watch(server().databaseConnection());
    bool waiting = false;
    for (int i = 0; i < kPatienceMs / 20 && !waiting; ++i) {
        zarid::PgResult r = watch.exec("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                       "AND query LIKE 'DELETE FROM auth.%'");
        waiting = r.ok && r.text() != "0";
        if (!waiting) QThread::msleep(20);
    }
    ASSERT_TRUE(waiting) << "the logout waits for the refresh's token";
    zarid::PgResult share = refresh.exec("SELECT 1 FROM auth.sessions WHERE id IN " + sessions + " FOR KEY SHARE");
    EXPECT_TRUE(share.ok) << share.error.message;
    refresh.exec("COMMIT");
    logout.read(300, kPatienceMs);
    EXPECT_EQ(logout.status(), 204) << logout.received().substr(0, 300);
    EXPECT_EQ(server().sql("select count(*) from auth.sessions where user_id = '" + s.userId + "'"), "0");
    EXPECT_EQ(server().postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", s.refreshToken}}).status, 400);
}

TEST(BackendLimits, ObjectNamesUpToTheLimitAreStored) {
    // Names up to the file-system's 255 bytes are stored (their temporary
    // names while written must fit as well); longer ones are refused.
    Session s = server().signUp("Long Namer");
    QByteArray bytes = jpeg(16, 16);
    for (std::size_t length : {240u, 250u, 255u}) {
        SCOPED_TRACE(length);
        std::string stem = zarid::lowerAscii(s.userId) + "-";
        std::string name = stem + std::string(length - stem.size() - 4, 'n') + ".jpg";
        ASSERT_EQ(name.size(), length);
        EXPECT_EQ(uploadAvatar(s, name, bytes), 200);
        auto back = server().get("/storage/v1/object/public/avatars/" + name);
        EXPECT_EQ(back.status, 200);
        EXPECT_EQ(back.body, bytes);
    }
    std::string stem = zarid::lowerAscii(s.userId) + "-";
    EXPECT_EQ(uploadAvatar(s, stem + std::string(256 - stem.size() - 4, 'n') + ".jpg", bytes), 400);
}

TEST(BackendLimits, ATableReadEndsByItsDeadlineWhenTheDatabaseIgnoresTheCancel) {
    // A row check that swallows every cancel for five seconds: PostgreSQL
    // goes on past the time-out (as it does inside one long step of its
    // work), and the read still ends by its deadline, its worker free.
    Session author = server().signUp("Stubborn Author");
    server().sql("create or replace function public.stubborn_check() returns boolean language plpgsql as $$ begin "
                 "for i in 1..50 loop begin perform pg_sleep(0.1); exception when query_canceled then null; end; end loop; "
                 "return true; end $$");
    server().sql("drop policy if exists stubborn_check on public.recipes");
    server().sql("create policy stubborn_check on public.recipes as restrictive for select to anon "
                 "using (name <> 'Stubborn' or public.stubborn_check())");
    server().sql("insert into public.recipes (user_id, name, camera_brand, visibility) values ('" + author.userId +
                 "', 'Stubborn', 'fujifilm', 'published')");
    setLimits({{"anon_read_timeout_ms", 300}});
    auto read = server().get("/rest/v1/recipes?name=eq.Stubborn&select=id");
    EXPECT_EQ(read.status, 503) << read.body.toStdString();
    EXPECT_TRUE(read.body.contains("\"57014\""));
    setLimits({{"anon_read_timeout_ms", kTestAnonReadTimeoutMs}});
    EXPECT_EQ(server().get("/rest/v1/recipes?select=id&limit=1").status, 200) << "the workers read on";
    server().sql("drop policy stubborn_check on public.recipes");
    server().sql("delete from public.recipes where name = 'Stubborn'");
}
