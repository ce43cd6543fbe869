// zarid-backend under the heaviest hostile loads at once, over loopback:
// slow uploads, unread 10 MiB answers, scan-bomb and tall-picture renders,
// held WebSockets with 100 channels each, wide embedded reads, one account's concurrent PATCHes
// and analytics floods, first from 127.0.0.1 alone, then from 127.0.0.1,
// .2 and .3. Meanwhile a kept-alive client asks /health every 20 ms and a
// fresh connection from 127.0.0.1 signs in every second (bcrypt cost 10).
// Prints the backend's peak resident memory, the /health p99 and the
// slowest correct sign-in. The server and its database run as in the
// server tests (a throw-away cluster).
//
// Then one attack at a time, each with the other local clients of
// 127.0.0.1 on fresh connections (/health every 50 ms, an anonymous table
// read every 100 ms, a sign-in, a signed-in read and a WebSocket every
// second): the address held by idle and unfinished connections, reads that
// multiply through an author's long recipes, bulk removals of stored
// objects; and the count of session chains racing refreshes leave and of
// accounts one mailbox's spellings make. Then the attacks of the fourth
// round, each with the same bystanders: one wide value read under many
// aliases, one wide bio reached through many rows, a crowd of 156 addresses
// holding the process's connections, kept-alive connections that only probe
// /health, logouts racing refreshes, mailbox spellings folded in full, and
// object names of 240 to 255 bytes; with PostgreSQL's memory growth. Then
// those of the fifth round: 159 accounts each holding 64 kept-alive signed-in
// connections, and 256 addresses signing in with wrong passwords. Takes
// about ten minutes.
//
//   build/release/bench/backend/bench_backend_load [seconds per scenario, default 20]
//   ZARID_LOAD_SCENARIOS=hostile,lockout,reads,reads-allowed,removal,removal-1000,refresh,
//     wide-values,wide-bio,crowd,probes,signed-in-crowd,signin-flood,contained-tags,app-reads,
//     write-answers,read-after-write,logout,mailbox,names (default: all)
//
// The fifth round's attacks: 16 strangers' containment filters of 6,000
// tags over a recipe of 259,001; the app's reads after three accounts wrote
// wide profiles and drafts; PATCHes asking wide tags back under 200
// aliases; and 200-alias reads 50 ms after a wide write.
#include "server/BackendTestData.hpp"
#include "server/LoopbackClient.hpp"
#include "support/BackendTestServer.hpp"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using zarid::test::BackendTestServer;
using zarid::test::jpegOf;
using zarid::test::LoopbackClient;
using zarid::test::Session;
using Clock = std::chrono::steady_clock;

BackendTestServer& server() { return BackendTestServer::instance(); }
int port() { return QUrl(QString::fromStdString(server().baseUrl())).port(); }

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::string request(const std::string& method, const std::string& target, const std::string& token = {},
                    const std::string& body = {}, long long announced = -1, bool close = true) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: local-test-key\r\n";
    if (close) text += "Connection: close\r\n";
    if (!token.empty()) text += "Authorization: Bearer " + token + "\r\n";
    long long length = announced >= 0 ? announced : static_cast<long long>(body.size());
    if (length > 0 || method == "POST" || method == "PATCH")
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n";
    return text + "\r\n" + body;
}

// One exchange on a fresh connection; the status (0 when none came).
int roundTrip(const std::string& source, const std::string& text, int waitMs = 15000) {
    LoopbackClient client(port(), source);
    if (!client.send(text)) return 0;
    client.read(waitMs, waitMs);
    return client.status();
}

// The status of the answer's head on a fresh connection (0 when none came
// within `waitMs`); what follows the head is not waited for (a WebSocket's).
int headTrip(const std::string& source, const std::string& text, int waitMs) {
    LoopbackClient client(port(), source);
    if (!client.send(text)) return 0;
    auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (client.received().find("\r\n\r\n") == std::string::npos && Clock::now() < until)
        if (!client.receiveMore(static_cast<int>(std::max<long long>(
                1, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count()))))
            break;
    return client.received().find("\r\n\r\n") == std::string::npos ? 0 : client.status();
}

long long memoryKiB(const char* field) {
    std::ifstream status("/proc/" + std::to_string(server().pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
    return 0;
}

// The anonymous (private) memory of every process of the PostgreSQL cluster
// together, in KiB: what its work allocates, apart from shared buffers.
long long postgresAnonKiB() {
    static long long postmaster = 0;
    auto field = [](long long pid, const char* name) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(name, 0) == 0) return std::atoll(line.c_str() + std::strlen(name));
        return -1LL;
    };
    if (postmaster == 0) postmaster = field(std::atoll(server().sql("select pg_backend_pid()").c_str()), "PPid:");
    long long total = std::max(0LL, field(postmaster, "RssAnon:"));
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        long long pid = entry.toLongLong(&number);
        if (number && pid != postmaster && field(pid, "PPid:") == postmaster) total += std::max(0LL, field(pid, "RssAnon:"));
    }
    return total;
}

struct Fixture {
    Session attacker, victim;
    std::string large;    // a public 10 MiB object
    std::string tall;     // 2496 x 20000
    std::string huge;     // 7000 x 7000 progressive
    std::string bomb;     // 7000 x 7000 progressive, its last scan repeated 1,200 times (placed, as if stored before the check)
};

void place(const std::string& name, const QByteArray& bytes) {
    std::ofstream out(server().storageDir() + "/avatars/" + name, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
}

Fixture prepare() {
    Fixture f;
    f.attacker = server().signUp("Load Attacker");
    f.victim = server().signUp("Load Victim");
    std::string prefix = QString::fromStdString(f.attacker.userId).toLower().toStdString() + "-";
    auto upload = [&](const std::string& name, const QByteArray& bytes) {
        auto reply = server().request("POST", "/storage/v1/object/avatars/" + name, bytes, {{"Content-Type", "image/jpeg"}},
                                      f.attacker.accessToken);
        if (reply.status != 200) std::fprintf(stderr, "upload of %s: %d\n", name.c_str(), reply.status);
    };
    QImage small(32, 32, QImage::Format_RGB32);
    small.fill(qRgb(10, 20, 30));
    QByteArray large = jpegOf(small, false);
    large += QByteArray(10 * 1024 * 1024 - 1 - large.size(), '\x5a');
    f.large = prefix + "large.jpg";
    upload(f.large, large);
    QImage tall(2496, 20000, QImage::Format_Grayscale8);
    for (int y = 0; y < tall.height(); ++y) std::memset(tall.scanLine(y), y & 255, static_cast<std::size_t>(tall.width()));
    f.tall = prefix + "tall.jpg";
    QByteArray tallJpeg = jpegOf(tall, false);
    long long tallBytes = tallJpeg.size();
    upload(f.tall, tallJpeg);
    tall = QImage();
    QImage square(7000, 7000, QImage::Format_RGB32);
    for (int y = 0; y < square.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(square.scanLine(y));
        for (int x = 0; x < square.width(); ++x) row[x] = qRgb((x * 3) & 255, (y * 5) & 255, (x ^ y) & 255);
    }
    QByteArray progressive = jpegOf(square, true);
    f.huge = prefix + "huge.jpg";
    upload(f.huge, progressive);
    // The bomb is flat, so each repeated scan is small (the probe's file: 693 KB).
    square.fill(qRgb(128, 128, 128));
    QByteArray flat = jpegOf(square, true);
    square = QImage();
    int lastScan = flat.lastIndexOf("\xFF\xDA"), end = flat.lastIndexOf("\xFF\xD9");
    QByteArray scan = flat.mid(lastScan, end - lastScan), repeated;
    for (int i = 0; i < 1200; ++i) repeated += scan;
    QByteArray bomb = flat.left(end) + repeated + flat.mid(end);
    f.bomb = prefix + "bomb.jpg";
    place(f.bomb, bomb);
    std::printf("fixture: 10 MiB object; 2496 x 20000 JPEG of %lld KB; 7000 x 7000 progressive JPEG of %lld KB; "
                "scan bomb of %lld KB (1,200 repeated scans)\n",
                tallBytes / 1024,
                static_cast<long long>(progressive.size()) / 1024, static_cast<long long>(bomb.size()) / 1024);
    return f;
}

struct Figures {
    long long peakKiB = 0;
    std::vector<double> health, signIns;
    int healthFailures = 0, signInFailures = 0;
    std::string signInFailed; // the statuses of failed sign-ins (0: no answer within 10 s)
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Keeps `count` connections from `source` open in the state `open` leaves
// them in, opening new ones as the server closes them.
void holdConnections(const std::atomic<bool>& stop, const std::string& source, int count, int receiveBuffer,
                     const std::string& opening, const std::string& trickle, int trickleMs,
                     const std::function<void(LoopbackClient&)>& opened) {
    std::vector<std::unique_ptr<LoopbackClient>> held(static_cast<std::size_t>(count));
    auto next = Clock::now();
    while (!stop) {
        for (auto& client : held) {
            if (stop) return;
            if (client && !client->hungUp()) continue;
            client = std::make_unique<LoopbackClient>(port(), source, receiveBuffer);
            client->send(opening);
            if (opened) opened(*client);
        }
        if (!trickle.empty() && Clock::now() >= next) {
            for (auto& client : held) client->send(trickle);
            next = Clock::now() + std::chrono::milliseconds(trickleMs);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A masked WebSocket text frame, as a client sends it.
std::string textFrame(const std::string& text) {
    std::string frame(1, static_cast<char>(0x81));
    std::size_t size = text.size();
    if (size < 126) {
        frame += static_cast<char>(0x80 | size);
    } else if (size <= 0xFFFF) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((size >> shift) & 0xFF);
    }
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(key, 4);
    for (std::size_t i = 0; i < size; ++i) frame += static_cast<char>(text[i] ^ key[i % 4]);
    return frame;
}

// Once a held WebSocket is open, it asks for 100 anonymous channels, each
// following every change of one of the tables the PATCHes and reads touch,
// and never reads what they send.
void joinChannels(LoopbackClient& client) {
    client.read(100, 3000);
    if (client.status() != 101) return;
    const char* tables[] = {"profiles", "recipes", "favorites"};
    std::string joins;
    for (int i = 0; i < 100; ++i) {
        std::string topic = "realtime:load" + std::to_string(i);
        json entries = json::array({{{"event", "*"}, {"schema", "public"}, {"table", tables[i % 3]}}});
        joins += textFrame(json::array({std::to_string(i), std::to_string(i), topic, "phx_join",
                                        {{"config", {{"postgres_changes", entries}}}, {"access_token", ""}}})
                               .dump());
    }
    client.send(joins);
}

// The load families to run: all, or those named in ZARID_LOAD_FAMILIES
// (comma-separated: slow, unread, sockets, renders, reads, patches, analytics).
bool family(const char* name) {
    const char* chosen = std::getenv("ZARID_LOAD_FAMILIES");
    if (!chosen || !*chosen) return true;
    std::string list = std::string(",") + chosen + ",";
    return list.find(std::string(",") + name + ",") != std::string::npos;
}

Figures scenario(const Fixture& f, const std::vector<std::string>& sources, int seconds) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    std::string uploadTarget = "/storage/v1/object/avatars/" + QString::fromStdString(f.attacker.userId).toLower().toStdString() + "-slow.jpg";
    std::string upgrade = "GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\n"
                          "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n\r\n";
    std::string wide = "*";
    for (int i = 0; i < 3; ++i) wide += ",a" + std::to_string(i) + ":profiles(*,recipes(*,profiles(*,recipes(*))))";
    std::vector<std::string> reads{
        "/rest/v1/recipes?select=" + QUrl::toPercentEncoding(QString::fromStdString(wide)).toStdString(),
        "/rest/v1/recipes?select=" + QUrl::toPercentEncoding("*,profiles(*,recipes(*))").toStdString() + "&limit=2000",
        "/rest/v1/recipes?select=" + QUrl::toPercentEncoding(QString::fromStdString(wide)).toStdString() + "&limit=20"};
    std::vector<std::string> renders{"/storage/v1/render/image/public/avatars/" + f.bomb + "?width=2500&height=2500",
                                     "/storage/v1/render/image/public/avatars/" + f.tall + "?width=2495&height=1&resize=cover",
                                     "/storage/v1/render/image/public/avatars/" + f.huge + "?width=1200"};
    json batch{{"api_key", "k"}, {"batch", json::array()}};
    for (int i = 0; i < 120; ++i)
        batch["batch"].push_back({{"event", "flood"}, {"distinct_id", "d"}, {"properties", {{"pad", std::string(8000, 'x')}}}});
    std::string flood = batch.dump();

    // The bystanders' kept-alive connection is older than the load, and in
    // use from the start (a connection that never sent a request counts as
    // an unfinished one).
    std::string probe = request("GET", "/health", {}, {}, -1, false);
    auto prober = std::make_unique<LoopbackClient>(port(), "127.0.0.1");
    prober->send(probe);
    while (prober->received().find("{\"status\":\"ok\"}") == std::string::npos && prober->receiveMore(5000)) {
    }
    for (const std::string& source : sources) {
        // Held: slow uploads (1 byte every 5 s), unread large answers, WebSockets.
        if (family("slow"))
            load.emplace_back(holdConnections, std::cref(stop), source, 26, 0,
                              request("POST", uploadTarget, f.attacker.accessToken, "\xFF", 10 * 1024 * 1024), "x", 5000,
                              std::function<void(LoopbackClient&)>());
        if (family("unread"))
            load.emplace_back(holdConnections, std::cref(stop), source, 64, 4096,
                              request("GET", "/storage/v1/object/public/avatars/" + f.large), "", 0,
                              std::function<void(LoopbackClient&)>());
        if (family("sockets"))
            load.emplace_back(holdConnections, std::cref(stop), source, 64, 0, upgrade, "", 0, std::function<void(LoopbackClient&)>(joinChannels));
        // Loops: renders, wide reads, PATCHes of one account's row, analytics floods.
        for (int i = 0; i < 4 && family("renders"); ++i)
            load.emplace_back([&, source, i] {
                for (int n = i; !stop; ++n) roundTrip(source, request("GET", renders[static_cast<std::size_t>(n) % renders.size()]));
            });
        for (int i = 0; i < 16 && family("reads"); ++i)
            load.emplace_back([&, source, i] {
                for (int n = i; !stop; ++n) roundTrip(source, request("GET", reads[static_cast<std::size_t>(n) % reads.size()]));
            });
        for (int i = 0; i < 16 && family("patches"); ++i)
            load.emplace_back([&, source, i] {
                for (int n = 0; !stop; ++n)
                    roundTrip(source, request("PATCH", "/rest/v1/profiles?id=eq." + f.attacker.userId, f.attacker.accessToken,
                                             json{{"bio", "take " + std::to_string(i) + "." + std::to_string(n)}}.dump()));
            });
        for (int i = 0; i < 8 && family("analytics"); ++i)
            load.emplace_back([&, source] {
                while (!stop) roundTrip(source, request("POST", "/analytics/v1/batch", {}, flood));
            });
    }

    Figures figures;
    std::mutex lock;
    {
        std::ofstream clear("/proc/" + std::to_string(server().pid()) + "/clear_refs");
        clear << "5";
    }
    // The bystanders: /health on a kept-alive connection opened before the
    // load, and a sign-in on a fresh connection every second.
    std::thread health([&, client = std::move(prober)]() mutable {
        while (!stop) {
            auto t0 = Clock::now();
            std::size_t before = client->received().size();
            bool ok = client->send(probe);
            while (ok && client->received().find("{\"status\":\"ok\"}", before) == std::string::npos)
                ok = client->receiveMore(5000);
            {
                std::lock_guard guard(lock);
                if (ok) figures.health.push_back(msSince(t0));
                else ++figures.healthFailures;
            }
            if (!ok) {
                // A new connection asks at once, as a client does.
                client = std::make_unique<LoopbackClient>(port(), "127.0.0.1");
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::string signIn = request("POST", "/auth/v1/token?grant_type=password", {},
                                 json{{"email", f.victim.email}, {"password", "secret-pass"}}.dump());
    auto end = Clock::now() + std::chrono::seconds(seconds);
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the load builds up
    while (Clock::now() < end) {
        auto t0 = Clock::now();
        int status = roundTrip("127.0.0.1", signIn, 10000);
        double ms = msSince(t0);
        {
            std::lock_guard guard(lock);
            if (status == 200) figures.signIns.push_back(ms);
            else {
                ++figures.signInFailures;
                figures.signInFailed += " " + std::to_string(status);
            }
        }
        figures.peakKiB = std::max(figures.peakKiB, memoryKiB("VmHWM:"));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, 1000 - static_cast<int>(ms))));
    }
    stop = true;
    health.join();
    for (auto& thread : load) thread.join();
    figures.peakKiB = std::max(figures.peakKiB, memoryKiB("VmHWM:"));
    return figures;
}

// The scenarios to run: all, or those named in ZARID_LOAD_SCENARIOS.
bool scenarioChosen(const char* name) {
    const char* chosen = std::getenv("ZARID_LOAD_SCENARIOS");
    if (!chosen || !*chosen) return true;
    std::string list = std::string(",") + chosen + ",";
    return list.find(std::string(",") + name + ",") != std::string::npos;
}

// Latencies of one kind of bystander request, and its failures (statuses,
// 0: no answer within 10 s).
struct Probe {
    std::vector<double> ms;
    int failed = 0;
    std::string statuses;
};

struct LocalFigures {
    long long peakKiB = 0;
    long long postgresBaseKiB = 0, postgresPeakKiB = 0; // the cluster's private memory before and at its most
    Probe health, read, signIn, signedIn, socket;
};

// The other local clients of 127.0.0.1 while an attack runs, each request
// on a fresh connection (as a program whose kept-alive connection was
// closed opens a new one), for `seconds`.
LocalFigures bystanders(const Fixture& f, int seconds) {
    LocalFigures figures;
    std::mutex lock;
    std::atomic<bool> stop{false};
    {
        std::ofstream clear("/proc/" + std::to_string(server().pid()) + "/clear_refs");
        clear << "5";
    }
    auto loop = [&](Probe& probe, int everyMs, std::string text, int okStatus) {
        return std::thread([&, everyMs, text = std::move(text), okStatus] {
            while (!stop) {
                auto t0 = Clock::now();
                int status = headTrip("127.0.0.1", text, 10000);
                double ms = msSince(t0);
                {
                    std::lock_guard guard(lock);
                    if (status == okStatus) {
                        probe.ms.push_back(ms);
                    } else {
                        ++probe.failed;
                        if (probe.statuses.size() < 60) probe.statuses += " " + std::to_string(status);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, everyMs - static_cast<int>(ms))));
            }
        });
    };
    std::string upgrade = "GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\n"
                          "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n\r\n";
    std::vector<std::thread> probes;
    probes.push_back(loop(figures.health, 50, request("GET", "/health"), 200));
    probes.push_back(loop(figures.read, 100, request("GET", "/rest/v1/recipes?select=id,name&visibility=eq.published&limit=10"), 200));
    probes.push_back(loop(figures.signIn, 1000,
                          request("POST", "/auth/v1/token?grant_type=password", {},
                                  json{{"email", f.victim.email}, {"password", "secret-pass"}}.dump()),
                          200));
    probes.push_back(loop(figures.signedIn, 1000, request("GET", "/rest/v1/profiles?select=id&limit=1", f.victim.accessToken), 200));
    probes.push_back(loop(figures.socket, 1000, upgrade, 101));
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        figures.peakKiB = std::max(figures.peakKiB, memoryKiB("VmHWM:"));
        figures.postgresPeakKiB = std::max(figures.postgresPeakKiB, postgresAnonKiB());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    stop = true;
    for (auto& probe : probes) probe.join();
    figures.peakKiB = std::max(figures.peakKiB, memoryKiB("VmHWM:"));
    return figures;
}

void reportLocal(const char* name, const LocalFigures& f) {
    auto line = [](const char* what, const Probe& p) {
        std::printf("  %-14s p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu, %d failed%s%s)\n", what, percentile(p.ms, 0.5),
                    percentile(p.ms, 0.99), p.ms.empty() ? 0.0 : *std::max_element(p.ms.begin(), p.ms.end()), p.ms.size(),
                    p.failed, p.statuses.empty() ? "" : ":", p.statuses.c_str());
    };
    std::printf("%s: peak RSS %.0f MB (target <= 1024)", name, f.peakKiB / 1024.0);
    if (f.postgresBaseKiB > 0)
        std::printf("; PostgreSQL private memory %.0f -> %.0f MB (growth target <= 1024)", f.postgresBaseKiB / 1024.0,
                    f.postgresPeakKiB / 1024.0);
    std::printf("\n");
    line("/health", f.health);
    line("anonymous read", f.read);
    line("sign-in", f.signIn);
    line("signed-in read", f.signedIn);
    line("WebSocket", f.socket);
    std::fflush(stdout);
}

// 64 kept-alive connections that had their answers and 64 request heads that
// never end, from 127.0.0.1, those the server closed opened again every 10 s.
LocalFigures lockout(const Fixture& f, int seconds) {
    std::atomic<bool> stop{false};
    std::thread attack([&] {
        std::vector<std::unique_ptr<LoopbackClient>> idle(64), heads(64);
        std::string head = "GET /rest/v1/recipes?select=id HTTP/1.1\r\nHost: t\r\napikey: local-test-key\r\n";
        auto next = Clock::now();
        while (!stop) {
            if (Clock::now() >= next) {
                for (auto& client : idle)
                    if (!client || client->hungUp()) {
                        client = std::make_unique<LoopbackClient>(port(), "127.0.0.1");
                        client->send(request("GET", "/health", {}, {}, -1, false));
                        client->read(50, 2000);
                    }
                for (auto& client : heads)
                    if (!client || client->hungUp()) {
                        client = std::make_unique<LoopbackClient>(port(), "127.0.0.1");
                        client->send(head);
                    }
                next = Clock::now() + std::chrono::seconds(10);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    LocalFigures figures = bystanders(f, seconds);
    stop = true;
    attack.join();
    return figures;
}

// One author's 28 published recipes with long descriptions, and 32
// strangers reading, again and again, one of that author's rows with
// `chains` embeds of its recipes, their author and their author's recipes
// again (13: 39 embeds; limit 1).
LocalFigures multiplyingReads(const Fixture& f, int seconds, int descriptionBytes, int chains) {
    server().sql("insert into public.recipes (user_id, name, description, camera_brand, visibility) select '" + f.attacker.userId +
                 "', 'Long ' || g, (select string_agg(md5(g::text || '.' || i), '') from generate_series(1, " +
                 std::to_string(descriptionBytes / 32) + ") i), 'fujifilm', 'published' from generate_series(1, 28) g");
    server().request("POST", "/__test/read-figures"); // a backend without it measures on its own, or not at all
    std::string select = "id";
    for (int i = 0; i < chains; ++i)
        select += ",c" + std::to_string(i) + ":recipes(name,description,profiles(recipes(name,description,tags)))";
    std::string target = "/rest/v1/profiles?id=eq." + f.attacker.userId + "&limit=1&select=" +
                         QUrl::toPercentEncoding(QString::fromStdString(select)).toStdString();
    // One read alone first: what it answers and how long it takes.
    auto t0 = Clock::now();
    int status = roundTrip("127.0.0.2", request("GET", target), 60000);
    std::printf("one such read alone: %d in %.0f ms\n", status, msSince(t0));
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::mutex lock;
    std::map<int, int> statuses;
    for (int i = 0; i < 32; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                int s = roundTrip("127.0.0.2", request("GET", target), 60000);
                std::lock_guard guard(lock);
                ++statuses[s];
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    LocalFigures figures = bystanders(f, seconds);
    stop = true;
    for (auto& reader : readers) reader.join();
    std::string seen;
    for (const auto& [s, n] : statuses) seen += " " + std::to_string(n) + " x " + std::to_string(s);
    std::printf("the strangers' reads answered:%s\n", seen.c_str());
    server().sql("delete from public.recipes where user_id = '" + f.attacker.userId + "'");
    server().request("POST", "/__test/read-figures");
    return figures;
}

// Eight accounts, each removing `names` of its own avatars (none stored)
// in one request, again and again.
LocalFigures bulkRemovals(const std::vector<Session>& accounts, const Fixture& f, int seconds, int names) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> removers;
    std::mutex lock;
    std::map<int, int> statuses;
    for (const Session& account : accounts)
        removers.emplace_back([&, account] {
            json prefixes = json::array();
            std::string stem = QString::fromStdString(account.userId).toLower().toStdString() + "-";
            for (int i = 0; i < names; ++i) prefixes.push_back(stem + std::to_string(i) + ".jpg");
            std::string text = request("DELETE", "/storage/v1/object/avatars", account.accessToken, json{{"prefixes", prefixes}}.dump());
            while (!stop) {
                int s = roundTrip("127.0.0.2", text, 60000);
                std::lock_guard guard(lock);
                ++statuses[s];
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    LocalFigures figures = bystanders(f, seconds);
    stop = true;
    for (auto& remover : removers) remover.join();
    std::string seen;
    for (const auto& [s, n] : statuses) seen += " " + std::to_string(n) + " x " + std::to_string(s);
    std::printf("the removals of %d names answered:%s\n", names, seen.c_str());
    return figures;
}

// `readers` strangers (127.0.0.2) reading `target` in loops during the
// bystanders' `seconds`, after one such read alone; what they were answered.
LocalFigures strangersReading(const Fixture& f, int seconds, const std::string& target, int readers) {
    long long base = postgresAnonKiB();
    auto t0 = Clock::now();
    LoopbackClient alone(port(), "127.0.0.2");
    alone.send(request("GET", target));
    const std::string& answer = alone.read(15000, 60000);
    std::size_t body = answer.find("\r\n\r\n");
    std::printf("one such read alone: %d in %.0f ms, %zu bytes: %.160s\n", alone.status(), msSince(t0),
                body == std::string::npos ? 0 : answer.size() - body - 4,
                body == std::string::npos ? "" : answer.c_str() + body + 4);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    std::mutex lock;
    std::map<int, int> statuses;
    for (int i = 0; i < readers; ++i)
        threads.emplace_back([&] {
            while (!stop) {
                int s = roundTrip("127.0.0.2", request("GET", target), 60000);
                std::lock_guard guard(lock);
                ++statuses[s];
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    LocalFigures figures = bystanders(f, seconds);
    figures.postgresBaseKiB = base;
    stop = true;
    for (auto& thread : threads) thread.join();
    std::string seen;
    for (const auto& [s, n] : statuses) seen += " " + std::to_string(n) + " x " + std::to_string(s);
    std::printf("the strangers' reads answered:%s\n", seen.c_str());
    return figures;
}

// One published recipe of the attacker whose tags are one 900,000-character
// value (about 10 KB as stored), read by 32 strangers with 50 aliases of
// the column (`limit=1`); alone first with 200.
LocalFigures wideValues(const Fixture& f, int seconds) {
    server().sql("insert into public.recipes (user_id, name, camera_brand, visibility, tags) values ('" + f.attacker.userId +
                 "', 'Wide tags', 'fujifilm', 'published', array[repeat('film tag ', 100000)])");
    server().request("POST", "/__test/read-figures");
    std::printf("tags stored: %s bytes\n",
                server().sql("select pg_column_size(tags) from public.recipes where name = 'Wide tags'").c_str());
    auto select = [](int aliases) {
        std::string text;
        for (int i = 0; i < aliases; ++i) text += (i ? ",a" : "a") + std::to_string(i) + ":tags";
        return "/rest/v1/recipes?name=eq.Wide%20tags&limit=1&select=" + QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
    };
    auto t0 = Clock::now();
    int status = roundTrip("127.0.0.2", request("GET", select(200)), 60000);
    std::printf("200 aliases alone: %d in %.0f ms\n", status, msSince(t0));
    LocalFigures figures = strangersReading(f, seconds, select(50), 32);
    server().sql("delete from public.recipes where name = 'Wide tags'");
    server().request("POST", "/__test/read-figures");
    return figures;
}

// One 900 KB bio among 3,380 profiles, its author with 40 published recipes;
// 24 strangers read those recipes with 24 aliases of the author's profile
// (`profiles(bio)`), `limit=40`.
LocalFigures wideBio(const Fixture& f, int seconds) {
    server().sql("insert into auth.users (email) select 'crowd' || g || '@bio.example' from generate_series(1, 3380) g "
                 "on conflict do nothing");
    // (Each account's profile is made with it; its bio is short.)
    server().sql("update public.profiles set bio = 'a short bio' where id in (select id from auth.users where email like "
                 "'crowd%@bio.example')");
    std::printf("profiles: %s, with a bio: %s\n", server().sql("select count(*) from public.profiles").c_str(),
                server().sql("select count(bio) from public.profiles").c_str());
    server().sql("insert into public.recipes (user_id, name, camera_brand, visibility) select '" + f.attacker.userId +
                 "', 'Bio ' || g, 'fujifilm', 'published' from generate_series(1, 40) g");
    server().sql("update public.profiles set bio = (select string_agg(md5(g::text), '') from generate_series(1, 28125) g) where id = '" +
                 f.attacker.userId + "'");
    server().request("POST", "/__test/read-figures");
    std::string select = "id";
    for (int i = 0; i < 24; ++i) select += ",p" + std::to_string(i) + ":profiles(bio)";
    LocalFigures figures = strangersReading(
        f, seconds,
        "/rest/v1/recipes?user_id=eq." + f.attacker.userId + "&limit=40&select=" +
            QUrl::toPercentEncoding(QString::fromStdString(select)).toStdString(),
        24);
    server().sql("delete from public.recipes where user_id = '" + f.attacker.userId + "'");
    server().sql("update public.profiles set bio = null where id = '" + f.attacker.userId + "'");
    server().request("POST", "/__test/read-figures");
    return figures;
}

// Lets a crowd `attack` holds (`held` connections) gather for `gather`, takes
// the bystanders' figures beside it, then stops it.
LocalFigures besideTheCrowd(const Fixture& f, int seconds, std::chrono::seconds gather, const std::atomic<int>& held,
                            std::atomic<bool>& stop, std::thread& attack) {
    std::this_thread::sleep_for(gather);
    std::printf("the crowd holds %d connections\n", held.load());
    LocalFigures figures = bystanders(f, seconds);
    std::printf("the crowd holds %d connections\n", held.load());
    stop = true;
    attack.join();
    return figures;
}

// `perAddress` kept-alive connections that had their answers (a table
// read) from each of `addresses` loopback addresses (127.0.2.1 on), those
// the server closed opened again every 10 s; or, `probing`, connections from
// 127.0.0.1 alone that ask /health every 0.9 s.
LocalFigures crowd(const Fixture& f, int seconds, int addresses, int perAddress, bool probing) {
    std::atomic<bool> stop{false};
    std::atomic<int> held{0};
    std::string read = request("GET", "/rest/v1/recipes?select=id&limit=1", {}, {}, -1, false);
    std::string probe = request("GET", "/health", {}, {}, -1, false);
    std::thread attack([&] {
        std::vector<std::unique_ptr<LoopbackClient>> clients(static_cast<std::size_t>(addresses * perAddress));
        auto next = Clock::now();
        while (!stop) {
            if (Clock::now() >= next) {
                int open = 0;
                for (std::size_t i = 0; i < clients.size() && !stop; ++i) {
                    auto& client = clients[i];
                    if (!client || client->hungUp()) {
                        std::string source = probing ? std::string("127.0.0.1")
                                                     : "127.0.2." + std::to_string(1 + static_cast<int>(i) / perAddress);
                        client = std::make_unique<LoopbackClient>(port(), source);
                        client->send(probing ? probe : read); // the answers are left in the socket
                    } else if (probing) {
                        client->send(probe);
                    }
                    open += client->hungUp() ? 0 : 1;
                }
                held = open;
                next = Clock::now() + std::chrono::milliseconds(probing ? 900 : 10000);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    return besideTheCrowd(f, seconds, std::chrono::seconds(probing ? 2 : 15), held, stop, attack);
}

// `accounts` accounts (signed up first: how long that took) each hold
// `perAccount` kept-alive connections that made one signed-in read and then
// ask /health every 25 s; those the server closes are opened again every 10 s.
LocalFigures signedInCrowd(const Fixture& f, int seconds, int accounts, int perAccount) {
    std::vector<Session> crowdOf;
    auto t0 = Clock::now();
    for (int a = 0; a < accounts; ++a) crowdOf.push_back(server().signUp("Crowding Account " + std::to_string(a)));
    std::printf("%d sign-ups took %.1f s\n", accounts, msSince(t0) / 1000.0);
    std::atomic<bool> stop{false};
    std::atomic<int> held{0};
    std::string probe = request("GET", "/health", {}, {}, -1, false);
    std::thread attack([&] {
        std::vector<std::unique_ptr<LoopbackClient>> clients(static_cast<std::size_t>(accounts * perAccount));
        auto reopen = Clock::now(), probeAt = Clock::now() + std::chrono::seconds(25);
        while (!stop) {
            bool probing = Clock::now() >= probeAt;
            if (Clock::now() >= reopen || probing) {
                int open = 0;
                for (std::size_t i = 0; i < clients.size() && !stop; ++i) {
                    auto& client = clients[i];
                    int account = static_cast<int>(i) / perAccount;
                    if (!client || client->hungUp()) {
                        client = std::make_unique<LoopbackClient>(port(), "127.0.3." + std::to_string(1 + account));
                        client->send(request("GET", "/rest/v1/profiles?select=id&limit=1",
                                             crowdOf[static_cast<std::size_t>(account)].accessToken, {}, -1, false));
                    } else if (probing) {
                        client->send(probe); // the answers are left in the socket
                    }
                    open += client->hungUp() ? 0 : 1;
                }
                held = open;
                reopen = Clock::now() + std::chrono::seconds(10);
                if (probing) probeAt = Clock::now() + std::chrono::seconds(25);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    return besideTheCrowd(f, seconds, std::chrono::seconds(15), held, stop, attack);
}

// `clients` clients, each from a loopback address of its own, sign in with
// wrong passwords in a loop, each time for another address that has no
// account, on fresh connections; their answers' statuses.
LocalFigures signInFlood(const Fixture& f, int seconds, int clients) {
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::map<int, int> statuses;
    std::vector<std::thread> flood;
    auto start = Clock::now();
    for (int c = 0; c < clients; ++c)
        flood.emplace_back([&, c] {
            std::string source = "127.0." + std::to_string(4 + c / 250) + "." + std::to_string(1 + c % 250);
            for (int n = 0; !stop; ++n) {
                std::string body = json{{"email", "flood-" + std::to_string(c) + "-" + std::to_string(n) + "@example.test"},
                                        {"password", "wrong-password"}}.dump();
                int status = roundTrip(source, request("POST", "/auth/v1/token?grant_type=password", {}, body), 15000);
                std::lock_guard guard(lock);
                ++statuses[status];
            }
        });
    // The flood fills the queue, and every client has had its first answer
    // (a first attempt of a new address for a new account ranks with any
    // other first attempt).
    auto answered = [&] {
        std::lock_guard guard(lock);
        int total = 0;
        for (const auto& [status, n] : statuses) total += n;
        return total;
    };
    for (auto until = Clock::now() + std::chrono::seconds(60); answered() < clients && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("the flood's first %d answers came after %.1f s\n", answered(), msSince(start) / 1000.0);
    LocalFigures figures = bystanders(f, seconds);
    stop = true;
    for (auto& t : flood) t.join();
    std::string seen;
    for (const auto& [status, n] : statuses) seen += " " + std::to_string(n) + " x " + std::to_string(status);
    std::printf("the flood's sign-ins:%s\n", seen.c_str());
    return figures;
}

// The server processes of the PostgreSQL cluster (the postmaster's children).
int postgresProcesses() {
    return std::atoi(server().sql("select count(*) from pg_stat_activity").c_str());
}

// `writers` threads each sending `text(i)` in a loop from `source` until
// stopped; the statuses they saw.
struct Loops {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    std::mutex lock;
    std::map<int, int> statuses;
    void start(int count, const std::string& source, std::function<std::string(int)> text, int waitMs = 60000) {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this, i, source, text, waitMs] {
                while (!stop) {
                    int s = roundTrip(source, text(i), waitMs);
                    std::lock_guard guard(lock);
                    ++statuses[s];
                }
            });
    }
    std::string finish() {
        stop = true;
        for (auto& thread : threads) thread.join();
        std::string seen;
        for (const auto& [s, n] : statuses) seen += " " + std::to_string(n) + " x " + std::to_string(s);
        return seen;
    }
};

std::string percentEncoded(const std::string& text) { return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString(); }

std::string aliasesOf(const std::string& column, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? ",a" : "a") + std::to_string(i) + ":" + column;
    return percentEncoded(text);
}

// Attack 2: a published recipe with 259,001 tags (stored before any limit),
// and 16 strangers asking at once, in loops, for the recipes that contain
// 6,000 given tags; PostgreSQL's processes before and at their most.
LocalFigures containedTags(const Fixture& f, int seconds) {
    server().sql("insert into public.recipes (user_id, name, camera_brand, visibility, tags) select '" + f.attacker.userId +
                 "', 'Many tags', 'fujifilm', 'published', array_agg(g::text) from generate_series(1, 259001) g");
    // About 34 KB of filter: within what a request head may hold.
    std::string tags = "%7B";
    for (int i = 0; i < 6000; ++i) tags += (i ? "," : "") + std::to_string(i * 43 + 1);
    tags += "%7D";
    std::string target = "/rest/v1/recipes?select=id&tags=cs." + tags;
    int before = postgresProcesses();
    auto t0 = Clock::now();
    int alone = roundTrip("127.0.0.2", request("GET", target), 60000);
    std::printf("one such read alone: %d in %.0f ms\n", alone, msSince(t0));
    long long base = postgresAnonKiB();
    Loops strangers;
    strangers.start(16, "127.0.0.2", [&](int) { return request("GET", target); });
    std::atomic<bool> watching{true};
    int most = before;
    std::thread watch([&] {
        while (watching) {
            most = std::max(most, postgresProcesses());
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    LocalFigures figures = bystanders(f, seconds);
    figures.postgresBaseKiB = base;
    std::printf("the strangers' reads answered:%s\n", strangers.finish().c_str());
    watching = false;
    watch.join();
    std::printf("PostgreSQL sessions: %d before, %d at most\n", before, most);
    server().sql("delete from public.recipes where name = 'Many tags'");
    return figures;
}

// Attack 3: three new accounts each write six profile columns of 0.95 MB
// and keep four drafts of long values through the REST layer (what the
// server lets in is what it stores); then a reader runs the app's reads
// (published list, a recipe, a profile, own recipes, favourites) in a loop
// while the bystanders run.
LocalFigures appReads(const Fixture& f, int seconds) {
    const std::string recipeSelect = "*, profiles!recipes_user_id_profiles_fkey(*), fujifilm_settings(*), ricoh_settings(*)";
    std::map<int, int> writes;
    std::string wide(950000, 'w');
    for (int a = 0; a < 3; ++a) {
        Session s = server().signUp("Wide Profile " + std::to_string(a));
        // One column a request: a JSON body may hold 1 MiB.
        for (json column : {json{{"bio", wide}}, json{{"avatar_url", wide}}, json{{"display_name", wide}},
                            json{{"username", "wide" + std::to_string(a) + wide.substr(0, 900000)}},
                            json{{"social_links", {{"urls", {wide}}}}}, json{{"camera_colors", {{"x", wide}}}}})
            ++writes[roundTrip("127.0.0.3", request("PATCH", "/rest/v1/profiles?id=eq." + s.userId, s.accessToken, column.dump()))];
        for (int d = 0; d < 4; ++d) {
            json draft{{"name", "Wide draft " + std::to_string(a) + "-" + std::to_string(d)}, {"description", wide},
                       {"camera_brand", "fujifilm"}, {"user_id", s.userId}};
            ++writes[roundTrip("127.0.0.3", request("POST", "/rest/v1/recipes", s.accessToken, draft.dump()))];
        }
    }
    std::string seenWrites;
    for (const auto& [s, n] : writes) seenWrites += " " + std::to_string(n) + " x " + std::to_string(s);
    std::printf("the wide writes answered:%s\n", seenWrites.c_str());
    Session reader = f.victim;
    std::string recipe = server().sql("select id from public.recipes where visibility = 'published' limit 1");
    const std::vector<std::string> reads{
        "/rest/v1/recipes?select=" + percentEncoded(recipeSelect) + "&visibility=eq.published&order=favorite_count.desc",
        "/rest/v1/recipes?select=" + percentEncoded(recipeSelect) + "&id=eq." + recipe + "&limit=1",
        "/rest/v1/profiles?select=*&id=eq." + reader.userId,
        "/rest/v1/recipes?select=" + percentEncoded(recipeSelect + ", recipe_photos(count)") + "&user_id=eq." + reader.userId +
            "&visibility=in.(personal,published)",
        "/rest/v1/favorites?select=recipe_id&user_id=eq." + reader.userId,
    };
    long long base = postgresAnonKiB();
    Loops app;
    app.start(static_cast<int>(reads.size()), "127.0.0.4", [&](int i) { return request("GET", reads[static_cast<std::size_t>(i)], reader.accessToken); });
    LocalFigures figures = bystanders(f, seconds);
    figures.postgresBaseKiB = base;
    std::printf("the app's reads answered:%s\n", app.finish().c_str());
    server().sql("delete from auth.users where email in (select email from auth.users u join public.profiles p on p.id = u.id "
                 "where p.display_name like 'Wide Profile%' or octet_length(coalesce(p.bio, '')) > 100000)");
    return figures;
}

// Attacks 4 and 5: two accounts each write a draft whose tags are one
// 900,000-character value, then in loops PATCH it asking the tags back
// under 200 aliases (4), or write it again and read it under 200 aliases
// 50 ms later (5).
LocalFigures wideAnswers(const Fixture& f, int seconds, bool readAfterWrite) {
    std::vector<std::pair<Session, std::string>> drafts;
    std::string wideTags = json{{"tags", {std::string(900000, 't')}}}.dump();
    std::map<int, int> writes;
    for (int a = 0; a < 2; ++a) {
        Session s = server().signUp("Wide Writer " + std::to_string(a) + (readAfterWrite ? " r" : " w"));
        std::string id = server().sql("select gen_random_uuid()");
        json draft{{"id", id}, {"name", "Wide answer " + id.substr(0, 8)}, {"camera_brand", "fujifilm"}, {"user_id", s.userId}};
        ++writes[roundTrip("127.0.0.3", request("POST", "/rest/v1/recipes", s.accessToken, draft.dump()))];
        ++writes[roundTrip("127.0.0.3", request("PATCH", "/rest/v1/recipes?id=eq." + id, s.accessToken, wideTags))];
        drafts.emplace_back(s, id);
    }
    std::string seenWrites;
    for (const auto& [s, n] : writes) seenWrites += " " + std::to_string(n) + " x " + std::to_string(s);
    std::printf("the drafts and their wide tags answered:%s\n", seenWrites.c_str());
    long long base = postgresAnonKiB();
    Loops attackers;
    std::string select = aliasesOf("tags", 200);
    attackers.start(2, "127.0.0.3", [&](int i) {
        const auto& [s, id] = drafts[static_cast<std::size_t>(i)];
        if (!readAfterWrite) {
            std::string text = request("PATCH", "/rest/v1/recipes?id=eq." + id + "&select=" + select, s.accessToken,
                                       json{{"description", "again"}}.dump());
            return text.insert(text.find("\r\n") + 2, "Prefer: return=representation\r\n");
        }
        roundTrip("127.0.0.3", request("PATCH", "/rest/v1/recipes?id=eq." + id, s.accessToken, wideTags));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return request("GET", "/rest/v1/recipes?id=eq." + id + "&limit=1&select=" + select, s.accessToken);
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    LocalFigures figures = bystanders(f, seconds);
    figures.postgresBaseKiB = base;
    std::printf("the 200-alias %s answered:%s\n", readAfterWrite ? "reads after a write" : "PATCHes", attackers.finish().c_str());
    for (const auto& [s, id] : drafts) server().sql("delete from public.recipes where id = '" + id + "'");
    return figures;
}

// Ten times: a signed-in session refreshed by 8 clients at once while a
// global logout of its user runs; the logouts' answers and the sessions left.
void logoutRaces() {
    std::map<int, int> statuses;
    int alive = 0;
    for (int round = 0; round < 10; ++round) {
        Session s = server().signUp("Racing Logout " + std::to_string(round));
        std::vector<std::unique_ptr<LoopbackClient>> racing;
        std::string refresh = request("POST", "/auth/v1/token?grant_type=refresh_token", {},
                                      json{{"refresh_token", s.refreshToken}}.dump());
        for (int i = 0; i < 8; ++i) racing.push_back(std::make_unique<LoopbackClient>(port(), "127.0.0.4"));
        LoopbackClient logout(port(), "127.0.0.4");
        for (int i = 0; i < 4; ++i) racing[static_cast<std::size_t>(i)]->send(refresh);
        logout.send(request("POST", "/auth/v1/logout?scope=global", s.accessToken));
        for (int i = 4; i < 8; ++i) racing[static_cast<std::size_t>(i)]->send(refresh);
        logout.read(1500, 15000);
        for (auto& client : racing) client->read(1500, 15000);
        ++statuses[logout.status()];
        alive += std::atoi(server().sql("select count(*) from auth.sessions where user_id = '" + s.userId + "'").c_str()) > 0;
    }
    std::string seen;
    for (const auto& [s, n] : statuses) seen += " " + std::to_string(n) + " x " + std::to_string(s);
    std::printf("10 global logouts racing 8 refreshes each: answered%s; sessions left alive: %d\n", seen.c_str(), alive);
    std::fflush(stdout);
}

// Sign-ups of one mailbox in spellings that full case folding and the
// domain's root dot make one.
void mailboxSpellings() {
    std::string tag = zarid::test::newId().substr(0, 8);
    std::vector<std::string> spellings{"stra\u00DFe+" + tag + "@example.org", "STRASSE+" + tag + "@EXAMPLE.ORG",
                                       "strasse+" + tag + "@example.org.", "\uFB01sh+" + tag + "@example.org",
                                       "FISH+" + tag + "@example.org"};
    std::string statuses;
    for (const auto& email : spellings)
        statuses += " " + std::to_string(server().postJson("/auth/v1/signup", {{"email", email}, {"password", "secret-pass"}}).status);
    std::printf("sign-ups of two mailboxes in 3 and 2 spellings (sharp s, upper case, root dot; the fi ligature):%s; accounts made: %s\n",
                statuses.c_str(), server().sql("select count(*) from auth.users where email like '%" + tag + "%'").c_str());
    std::fflush(stdout);
}

// Uploads of objects whose names are 240 to 255 bytes long.
void longNames(const Fixture& f) {
    std::string stem = QString::fromStdString(f.attacker.userId).toLower().toStdString() + "-";
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(qRgb(1, 2, 3));
    QByteArray bytes = jpegOf(small, false);
    std::map<int, int> statuses;
    for (std::size_t length = 240; length <= 255; ++length) {
        std::string name = stem + std::string(length - stem.size() - 4, 'n') + ".jpg";
        ++statuses[server().request("POST", "/storage/v1/object/avatars/" + name, bytes, {{"Content-Type", "image/jpeg"}},
                                    f.attacker.accessToken).status];
    }
    std::string seen;
    for (const auto& [s, n] : statuses) seen += " " + std::to_string(n) + " x " + std::to_string(s);
    std::printf("uploads of names of 240 to 255 bytes:%s\n", seen.c_str());
    std::fflush(stdout);
}

// 20 refreshes of one refresh token at once, and sign-ups of one mailbox
// written in other ways: what they leave behind.
void sessionsAndAddresses() {
    Session s = server().signUp("Racing Refresher");
    std::string body = json{{"refresh_token", s.refreshToken}}.dump();
    std::vector<std::unique_ptr<LoopbackClient>> racing;
    for (int i = 0; i < 20; ++i) racing.push_back(std::make_unique<LoopbackClient>(port(), "127.0.0.4"));
    for (auto& client : racing) client->send(request("POST", "/auth/v1/token?grant_type=refresh_token", {}, body));
    std::set<std::string> successors;
    int ok = 0;
    for (auto& client : racing) {
        const std::string& answer = client->read(1500, 15000);
        if (client->status() != 200) continue;
        ++ok;
        successors.insert(json::parse(answer.substr(answer.find("\r\n\r\n") + 4)).value("refresh_token", ""));
    }
    std::string live = server().sql("select count(*) from auth.refresh_tokens t join auth.sessions x on x.id = t.session_id "
                                    "where x.user_id = '" + s.userId + "' and not t.revoked");
    std::printf("20 racing refreshes of one token: %d answered 200, %zu different successors, %s live refresh tokens\n", ok,
                successors.size(), live.c_str());
    std::string tag = zarid::test::newId().substr(0, 8);
    std::vector<std::string> spellings{
        "zo\u00EB.m\u00FCller+" + tag + "@b\u00FCcher.example",
        "ZO\u00CB.M\u00DCLLER+" + tag + "@B\u00DCCHER.EXAMPLE",
        "zoe\u0308.mu\u0308ller+" + tag + "@bu\u0308cher.example",
        "\uFF5A\uFF4F\u00EB.m\u00FCller+" + tag + "@\uFF42\u00FC\uFF43\uFF48\uFF45\uFF52.example",
        "zo\u00EB.m\u00FCller+" + tag + "@xn--bcher-kva.example",
        "zo\u200B\u00EB.m\u00FCller+" + tag + "@b\u00FCcher.example",
    };
    std::string statuses;
    for (const auto& email : spellings)
        statuses += " " + std::to_string(server().postJson("/auth/v1/signup", {{"email", email}, {"password", "secret-pass"}}).status);
    std::printf("sign-ups of one mailbox in 6 spellings (case, decomposed, full-width, ASCII domain, zero-width):%s; "
                "accounts made: %s\n",
                statuses.c_str(), server().sql("select count(*) from auth.users where email like '%" + tag + "%'").c_str());
    std::fflush(stdout);
}

void report(const char* name, const Figures& f) {
    std::printf("%-16s peak RSS %.0f MB; /health p50 %.2f ms, p99 %.2f ms, max %.1f ms (%zu probes, %d failed); "
                "sign-in p50 %.0f ms, max %.0f ms (%zu, %d failed%s%s)\n",
                name, f.peakKiB / 1024.0, percentile(f.health, 0.5), percentile(f.health, 0.99),
                f.health.empty() ? 0.0 : *std::max_element(f.health.begin(), f.health.end()), f.health.size(),
                f.healthFailures, percentile(f.signIns, 0.5),
                f.signIns.empty() ? 0.0 : *std::max_element(f.signIns.begin(), f.signIns.end()), f.signIns.size(),
                f.signInFailures, f.signInFailed.empty() ? "" : ":", f.signInFailed.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // 20,000 open files, as on a desktop session with a raised limit: the
    // backend's process-wide cap is then 9,936 connections (half of what is
    // left after its own files), which the crowd of 156 addresses fills.
    rlimit files{20000, 20000};
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) std::perror("setrlimit");
    int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
    BackendTestServer& s = server();
    s.setExtraArguments({"--bcrypt-cost", "10"}); // passwords hashed as in production
    s.setQuiet(true);
    if (!s.start()) {
        std::fprintf(stderr, "backend: %s\n", s.error().c_str());
        s.stop();
        return 1;
    }
    Fixture fixture = prepare();
    long long idle = memoryKiB("VmRSS:");
    std::printf("backend idle: %.0f MB resident\n", idle / 1024.0);
    if (scenarioChosen("hostile")) {
        Figures one = scenario(fixture, {"127.0.0.1"}, seconds);
        report("one address", one);
        std::this_thread::sleep_for(std::chrono::seconds(3)); // what the first scenario left is closed
        Figures three = scenario(fixture, {"127.0.0.1", "127.0.0.2", "127.0.0.3"}, seconds);
        report("three addresses", three);
        std::vector<double> health = one.health, signIns = one.signIns;
        health.insert(health.end(), three.health.begin(), three.health.end());
        signIns.insert(signIns.end(), three.signIns.begin(), three.signIns.end());
        std::printf("peak RSS: %.0f MB (target <= 1024)\n", std::max(one.peakKiB, three.peakKiB) / 1024.0);
        std::printf("/health p99: %.2f ms (target <= 100)\n", std::max(percentile(one.health, 0.99), percentile(three.health, 0.99)));
        std::printf("correct sign-in, slowest: %.0f ms (target <= 500; %d failed)\n",
                    signIns.empty() ? 0.0 : *std::max_element(signIns.begin(), signIns.end()),
                    one.signInFailures + three.signInFailures);
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    // One attack at a time; targets: peak RSS <= 1 GB, the bystanders'
    // /health and anonymous read p99 <= 1 s, sign-in <= 1 s.
    if (scenarioChosen("lockout")) {
        reportLocal("address held by idle and unfinished connections", lockout(fixture, seconds));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("reads")) {
        reportLocal("reads multiplying through long recipes (39 embeds)", multiplyingReads(fixture, seconds, 16 * 1024, 13));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("reads-allowed")) {
        reportLocal("reads multiplying through long recipes (3 embeds, a 12 MB answer)",
                    multiplyingReads(fixture, seconds, 16 * 1024, 1));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("removal") || scenarioChosen("removal-1000")) {
        std::vector<Session> accounts;
        for (int i = 0; i < 8; ++i) accounts.push_back(server().signUp("Bulk Remover " + std::to_string(i)));
        if (scenarioChosen("removal")) {
            reportLocal("removals of 19,000 names by 8 accounts", bulkRemovals(accounts, fixture, seconds, 19000));
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
        if (scenarioChosen("removal-1000")) {
            reportLocal("removals of 1,000 names by 8 accounts", bulkRemovals(accounts, fixture, seconds, 1000));
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
    }
    if (scenarioChosen("refresh")) sessionsAndAddresses();
    if (scenarioChosen("wide-values")) {
        reportLocal("one 900,000-character value under 50 aliases", wideValues(fixture, seconds));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("wide-bio")) {
        reportLocal("one 900 KB bio reached through 40 rows under 24 aliases", wideBio(fixture, seconds));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("crowd")) {
        reportLocal("156 addresses x 64 idle kept-alive connections", crowd(fixture, seconds, 156, 64, false));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("probes")) {
        reportLocal("64 connections of 127.0.0.1 asking /health every 0.9 s", crowd(fixture, seconds, 1, 64, true));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("signed-in-crowd")) {
        reportLocal("159 accounts x 64 kept-alive signed-in connections probing /health every 25 s",
                    signedInCrowd(fixture, seconds, 159, 64));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("signin-flood")) {
        reportLocal("256 addresses signing in with wrong passwords for addresses without accounts", signInFlood(fixture, seconds, 256));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    // The fifth round: each a benchmark of its own.
    if (scenarioChosen("contained-tags")) {
        reportLocal("16 strangers' containment of 6,000 tags in 259,001", containedTags(fixture, seconds));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("app-reads")) {
        reportLocal("the app's reads after three accounts stored wide profiles and drafts", appReads(fixture, seconds));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("write-answers")) {
        reportLocal("two accounts' PATCHes asking 900 KB tags back under 200 aliases", wideAnswers(fixture, seconds, false));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("read-after-write")) {
        reportLocal("two accounts' 200-alias reads 50 ms after a 900 KB write", wideAnswers(fixture, seconds, true));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (scenarioChosen("logout")) logoutRaces();
    if (scenarioChosen("mailbox")) mailboxSpellings();
    if (scenarioChosen("names")) longNames(fixture);
    s.stop();
    return 0;
}
