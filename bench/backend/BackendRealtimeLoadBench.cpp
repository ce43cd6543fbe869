// zarid-backend's realtime feed under loads one client makes for everyone,
// over loopback, one attack after another:
// - slow readers: 384 anonymous WebSockets from six addresses join ten
//   channels each on "recipes" and never read (reopened whenever the server
//   closes them), while an author changes a published recipe's 900 KB
//   description every 3 s;
// - pongs: ten anonymous sockets send 400,000 pings each and never read
//   (reopened when closed), while an author changes a recipe every second;
// - one account: 100 sessions of one account follow every profile, then the
//   account changes its profile from eight connections for 6 s, while five
//   other accounts change theirs every 500 ms.
// Meanwhile a subscriber that reads follows the changes it expects, and an
// anonymous bystander asks /health and reads recipes every 50 ms. Prints per
// attack the backend's peak resident memory, the reading subscriber's delay
// (from the write's answer to the change's arrival) and the changes that
// never arrived, and the bystander's p99. The server runs as in the server
// tests (a throw-away cluster).
//
//   build/release/bench/backend/bench_backend_realtime [attacks, default slow,pongs,account]
#include "server/BackendTestData.hpp"
#include "server/LoopbackClient.hpp"
#include "server/WebSocketFrames.hpp"
#include "support/BackendTestServer.hpp"

#include <QCoreApplication>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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
using zarid::test::LoopbackClient;
using zarid::test::Session;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

BackendTestServer& server() { return BackendTestServer::instance(); }
int port() { return QUrl(QString::fromStdString(server().baseUrl())).port(); }
double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// One request on a fresh connection from `source`; its status (0: none).
int call(const std::string& source, const std::string& method, const std::string& target, const std::string& token = {},
         const std::string& body = {}) {
    std::string head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: local-test-key\r\nConnection: close\r\n";
    if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
    if (!body.empty()) head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    LoopbackClient client(port(), source);
    if (!client.send(head + "\r\n" + body)) return 0;
    client.read(10000, 10000);
    return client.status();
}

long long serverKiB(const char* field) {
    std::ifstream status("/proc/" + std::to_string(server().pid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
    return 0;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

std::string joinFrame(const std::string& topic, const std::string& table, const std::string& filter, const std::string& token) {
    json change{{"event", "*"}, {"schema", "public"}, {"table", table}};
    if (!filter.empty()) change["filter"] = filter;
    json payload{{"config", {{"postgres_changes", json::array({change})}}}, {"access_token", token}};
    return zarid::test::clientFrame(0x1, json::array({topic, topic, topic, "phx_join", payload}).dump());
}

std::string heartbeatFrame() { return zarid::test::clientFrame(0x1, R"([null,"hb","phoenix","heartbeat",{}])"); }

// The writes whose changes a reading subscriber waits for: when each write
// was answered, when its change arrived.
struct Markers {
    std::mutex lock;
    std::map<std::string, Clock::time_point> written, arrived;
    std::map<std::string, std::set<const void*>> receivers; // the subscribers that got each
    void wrote(const std::string& marker) {
        std::lock_guard guard(lock);
        written[marker] = Clock::now();
    }
    void arrive(const std::string& marker, const void* receiver) {
        std::lock_guard guard(lock);
        arrived.emplace(marker, Clock::now());
        receivers[marker].insert(receiver);
    }
    bool allArrived() {
        std::lock_guard guard(lock);
        for (const auto& [marker, at] : written)
            if (!arrived.count(marker)) return false;
        return true;
    }
};

// A subscriber that reads every change of its channels on a thread of its
// own and notes the marker each carries (the start of `column`, up to a space).
class Reader {
public:
    Reader(const std::string& source, const std::vector<std::string>& joins, std::string column, Markers& markers)
        : client_(port(), source), column_(std::move(column)), markers_(markers) {
        std::string opening = zarid::test::kRealtimeUpgrade;
        for (const auto& join : joins) opening += join;
        client_.send(opening);
        thread_ = std::thread([this] { run(); });
    }
    ~Reader() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        std::size_t at = std::string::npos;
        auto beat = Clock::now();
        while (!stop_ && !client_.hungUp()) {
            client_.receiveMore(20);
            const std::string& received = client_.received();
            if (at == std::string::npos) {
                if (received.find("\r\n\r\n") == std::string::npos) continue;
                at = zarid::test::framesStart(received);
            }
            while (auto frame = zarid::test::nextServerFrame(received, at)) {
                json message = json::parse(frame->payload, nullptr, false);
                if (!message.is_array() || message.size() != 5 || message[3] != "postgres_changes") continue;
                const json& value = message[4]["data"]["record"][column_];
                if (value.is_string()) markers_.arrive(value.get<std::string>().substr(0, value.get<std::string>().find(' ')), this);
            }
            if (Clock::now() - beat > 20s) {
                client_.send(heartbeatFrame());
                beat = Clock::now();
            }
        }
    }

    LoopbackClient client_;
    std::string column_;
    Markers& markers_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The anonymous bystander: /health on a kept-alive connection and a recipe
// read on a fresh one, every 50 ms.
class Bystander {
public:
    Bystander() {
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ~Bystander() { stop(); }
    std::vector<double> health, reads;
    int failures = 0;

private:
    void run() {
        auto kept = std::make_unique<LoopbackClient>(port(), "127.0.0.40");
        const std::string probe = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        while (!stop_) {
            auto t0 = Clock::now();
            std::size_t before = kept->received().size();
            bool ok = kept->send(probe);
            while (ok && kept->received().find("{\"status\":\"ok\"}", before) == std::string::npos) ok = kept->receiveMore(10000);
            if (ok) health.push_back(since(t0));
            else {
                ++failures;
                kept = std::make_unique<LoopbackClient>(port(), "127.0.0.40");
            }
            t0 = Clock::now();
            if (call("127.0.0.41", "GET", "/rest/v1/recipes?select=id,name&limit=20") == 200) reads.push_back(since(t0));
            else ++failures;
            std::this_thread::sleep_for(50ms);
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Keeps `count` WebSockets from `source` open as `opening` leaves them (and
// never reads them), opening new ones as the server closes them.
void holdSockets(const std::atomic<bool>& stop, const std::string& source, int count, const std::string& opening) {
    std::vector<std::unique_ptr<LoopbackClient>> held(static_cast<std::size_t>(count));
    while (!stop) {
        for (auto& client : held) {
            if (stop) return;
            if (client && !client->hungUp()) continue;
            client = std::make_unique<LoopbackClient>(port(), source, 4096);
            client->send(opening);
        }
        std::this_thread::sleep_for(50ms);
    }
}

struct Figures {
    long long peakKiB = 0;
    std::vector<double> delays;
    std::size_t written = 0, lost = 0;
};

Figures measure(Markers& markers, std::chrono::seconds patience) {
    auto until = Clock::now() + patience;
    while (Clock::now() < until && !markers.allArrived()) std::this_thread::sleep_for(100ms);
    Figures f;
    f.peakKiB = serverKiB("VmHWM:");
    std::lock_guard guard(markers.lock);
    f.written = markers.written.size();
    for (const auto& [marker, at] : markers.written) {
        auto arrived = markers.arrived.find(marker);
        if (arrived == markers.arrived.end()) ++f.lost;
        else f.delays.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(arrived->second - at).count()));
    }
    return f;
}

void report(const char* attack, const Figures& f, Bystander& bystander) {
    std::printf("%-13s peak RSS %.0f MB; reading subscriber: delay p50 %.0f ms, max %.0f ms, %zu of %zu changes lost; "
                "bystander p99: /health %.1f ms, REST read %.1f ms (%zu + %zu, %d failed)\n",
                attack, f.peakKiB / 1024.0, quantile(f.delays, 0.5),
                f.delays.empty() ? 0.0 : *std::max_element(f.delays.begin(), f.delays.end()), f.lost, f.written,
                quantile(bystander.health, 0.99), quantile(bystander.reads, 0.99), bystander.health.size(), bystander.reads.size(),
                bystander.failures);
    std::fflush(stdout);
}

void resetPeak() {
    std::ofstream clear("/proc/" + std::to_string(server().pid()) + "/clear_refs");
    clear << "5";
}

std::string recipeOf(const Session& author) {
    std::string id = zarid::test::newId();
    server().sql("insert into recipes (id, name, visibility, camera_brand, user_id, description) values ('" + id + "', 'Bench " +
                 id.substr(0, 8) + "', 'published', 'fujifilm', '" + author.userId + "', 'short')");
    return id;
}

// An author changes a published recipe `changes` times, `every` apart, to
// a description of `size` bytes, while the threads `attack` starts run
// (until `stop`) and a subscriber that reads follows the recipe.
void recipeChangesUnder(const char* name, int changes, std::chrono::seconds every, std::size_t size,
                        const std::function<std::vector<std::thread>(const std::atomic<bool>& stop)>& attack) {
    Session author = server().signUp("Recipe Writer");
    std::string recipe = recipeOf(author);
    Markers markers;
    resetPeak();
    Bystander bystander;
    Reader reader("127.0.0.43", {joinFrame("realtime:reading", "recipes", "id=eq." + recipe, "")}, "description", markers);
    std::atomic<bool> stop{false};
    std::vector<std::thread> attackers = attack(stop);
    std::this_thread::sleep_for(3s);
    for (int i = 0; i < changes; ++i) {
        std::string marker = "change" + std::to_string(i);
        json body{{"description", marker + " " + std::string(size, 'd')}};
        if (call("127.0.0.42", "PATCH", "/rest/v1/recipes?id=eq." + recipe, author.accessToken, body.dump()) == 204) markers.wrote(marker);
        std::this_thread::sleep_for(every);
    }
    Figures f = measure(markers, 60s);
    stop = true;
    for (auto& t : attackers) t.join();
    bystander.stop();
    report(name, f, bystander);
}

// 384 sockets from six addresses, ten channels each on every recipe change, never read.
void slowReaders() {
    std::string opening = zarid::test::kRealtimeUpgrade;
    for (int c = 0; c < 10; ++c) opening += joinFrame("realtime:idle" + std::to_string(c), "recipes", "", "");
    recipeChangesUnder("slow readers", 5, 3s, 900000, [&](const std::atomic<bool>& stop) {
        std::vector<std::thread> attackers;
        for (int a = 0; a < 6; ++a) attackers.emplace_back(holdSockets, std::cref(stop), "127.0.0." + std::to_string(11 + a), 64, opening);
        return attackers;
    });
}

// Ten sockets that send 400,000 pings each and never read (again on a new
// socket whenever the server closes one).
void pongs() {
    std::string burst;
    for (int i = 0; i < 2000; ++i) burst += zarid::test::clientFrame(0x9, std::string(125, 'p'));
    recipeChangesUnder("pongs", 20, 1s, 10, [&](const std::atomic<bool>& stop) {
        std::vector<std::thread> attackers;
        for (int s = 0; s < 10; ++s)
            attackers.emplace_back([&stop, &burst] {
                for (int sent = 0; !stop && sent < 400000;) {
                    LoopbackClient client(port(), "127.0.0.11", 4096);
                    client.send(zarid::test::kRealtimeUpgrade);
                    while (!stop && sent < 400000 && client.send(burst)) sent += 2000;
                }
            });
        return attackers;
    });
}

void oneAccount() {
    Session busy = server().signUp("Busy Account");
    std::vector<std::string> tokens{busy.accessToken};
    while (tokens.size() < 100) {
        auto session = server().postJson("/auth/v1/token?grant_type=password", {{"email", busy.email}, {"password", "secret-pass"}});
        if (session.status != 200) break;
        tokens.push_back(session.json()["access_token"]);
    }
    std::vector<Session> others;
    for (int i = 0; i < 5; ++i) others.push_back(server().signUp("Other Account " + std::to_string(i)));
    Markers markers, own;
    resetPeak();
    Bystander bystander;
    // The busy account's sessions follow every profile (and read what comes).
    std::vector<std::unique_ptr<Reader>> sessions;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        sessions.push_back(std::make_unique<Reader>("127.0.0." + std::to_string(11 + i / 50),
                                                    std::vector<std::string>{joinFrame("realtime:profiles", "profiles", "", tokens[i])},
                                                    "bio", own));
    std::vector<std::unique_ptr<Reader>> readers;
    for (const auto& other : others)
        readers.push_back(std::make_unique<Reader>(
            "127.0.0.43", std::vector<std::string>{joinFrame("realtime:profile", "profiles", "id=eq." + other.userId, other.accessToken)},
            "bio", markers));
    std::this_thread::sleep_for(3s);
    std::atomic<bool> stop{false};
    std::atomic<int> flood{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            auto until = Clock::now() + 6s;
            for (int n = 0; Clock::now() < until; ++n)
                if (call("127.0.0.13", "PATCH", "/rest/v1/profiles?id=eq." + busy.userId, busy.accessToken,
                         json{{"bio", "busy" + std::to_string(w) + "." + std::to_string(n)}}.dump()) == 204)
                    ++flood;
        });
    for (std::size_t o = 0; o < others.size(); ++o)
        writers.emplace_back([&, o] {
            for (int n = 0; n < 32 && !stop; ++n) {
                std::string marker = "other" + std::to_string(o) + "." + std::to_string(n);
                if (call("127.0.0.42", "PATCH", "/rest/v1/profiles?id=eq." + others[o].userId, others[o].accessToken,
                         json{{"bio", marker + " mine"}}.dump()) == 204)
                    markers.wrote(marker);
                std::this_thread::sleep_for(500ms);
            }
        });
    for (auto& t : writers) t.join();
    // The busy account's last change, to each of its sessions.
    if (call("127.0.0.13", "PATCH", "/rest/v1/profiles?id=eq." + busy.userId, busy.accessToken, json{{"bio", "busylast"}}.dump()) == 204)
        own.wrote("busylast");
    Figures f = measure(markers, 120s);
    auto reached = [&] {
        std::lock_guard guard(own.lock);
        return static_cast<int>(own.receivers["busylast"].size());
    };
    for (auto until = Clock::now() + 60s; Clock::now() < until && reached() < static_cast<int>(tokens.size());)
        std::this_thread::sleep_for(100ms);
    std::printf("one account:  %d changes of the busy account's profile in 6 s; its last change reached %d of its %zu sessions\n",
                flood.load(), reached(), tokens.size());
    bystander.stop();
    report("one account", f, bystander);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string attacks = argc > 1 ? argv[1] : "slow,pongs,account";
    BackendTestServer& s = server();
    s.setExtraArguments({"--bcrypt-cost", "10"}); // passwords hashed as in production
    s.setQuiet(true);
    if (!s.start()) {
        std::fprintf(stderr, "backend: %s\n", s.error().c_str());
        s.stop();
        return 1;
    }
    std::printf("backend idle: %.0f MB resident\n", serverKiB("VmRSS:") / 1024.0);
    auto chosen = [&](const char* name) { return ("," + attacks + ",").find(std::string(",") + name + ",") != std::string::npos; };
    if (chosen("slow")) slowReaders();
    if (chosen("pongs")) pongs();
    if (chosen("account")) oneAccount();
    std::printf("targets: peak RSS <= 1024 MB, reading subscriber delay <= 3000 ms, bystander p99 <= 1000 ms, no change lost\n");
    s.stop();
    return 0;
}
