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
//   other accounts change theirs every 500 ms;
// - big messages (big384, big768): 384 or 768 sockets send 1 MiB messages
//   as fast as the server takes them for 30 s (reopened when closed), while
//   a victim joins a channel on a fresh socket every second;
// - invalid messages: 128 sockets send messages of one `[` as fast as the
//   server takes them for 20 s (reopened when closed);
// - ten channels: a client that reads follows "recipes" on ten channels of
//   one socket while the author's 900 KB changes come every 3 s;
// - lanes (lanes200, lanes400, lanes800): that many accounts PATCH their
//   own profiles in loops for 20 s while 400 sockets, each signed in as one
//   of them, follow every profile;
// - drafts: one account PATCHes its 100 drafts at once from 16
//   connections for 40 s (the change queue's share of one account);
// - log: twelve accounts PATCH their 100 drafts at the stored limits from
//   two connections each for 120 s (the change log's size on disk).
// Meanwhile a subscriber that reads follows the changes it expects, a
// prober sends a heartbeat every 250 ms on a socket of its own (from a
// process of its own: this program run with --heartbeat-prober), and an
// anonymous bystander asks /health and reads recipes every 50 ms. Prints per
// attack the backend's peak resident memory, the reading subscriber's delay
// (from the write's answer to the change's arrival) and the changes that
// never arrived (and of those, the ones a later change of the same row
// superseded), the heartbeats' answer times and the bystander's p99. The
// server runs as in the server tests (a throw-away cluster).
//
//   build/release/bench/backend/bench_backend_realtime [attack[,attack…] …, default slow,pongs,account]
//
// ZARID_BENCH_SERVER_LOG=1 shows the server's log (requests and realtime).
#include "server/BackendTestData.hpp"
#include "server/LoopbackClient.hpp"
#include "server/WebSocketFrames.hpp"
#include "support/BackendTestServer.hpp"

#include <QCoreApplication>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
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
    std::map<std::string, int> frames;                      // the frames that carried each
    void wrote(const std::string& marker) {
        std::lock_guard guard(lock);
        written[marker] = Clock::now();
    }
    void arrive(const std::string& marker, const void* receiver) {
        std::lock_guard guard(lock);
        arrived.emplace(marker, Clock::now());
        receivers[marker].insert(receiver);
        ++frames[marker];
    }
    bool allArrived() {
        std::lock_guard guard(lock);
        for (const auto& [marker, at] : written)
            if (!arrived.count(marker)) return false;
        return true;
    }
};

// A subscriber that reads every change of its channels on a thread of its
// own and notes the marker each carries (the start of `column`, up to a
// space); without markers it only reads what comes and counts the errors
// (so that hundreds of them do not take the cores the probes need).
class Reader {
public:
    Reader(const std::string& source, const std::vector<std::string>& joins, std::string column, Markers* markers)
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
    bool hungUp() { return client_.hungUp(); }
    std::atomic<int> closeCode{0}; // of the server's close frame, if one came
    std::atomic<int> errors{0};    // phx_error frames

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
            if (!markers_) {
                // Load: each frame looked at where it lies, not copied (at
                // hundreds of thousands of frames a second, copying them
                // took more of the cores than the server's writing).
                while (auto frame = zarid::test::nextServerFrameBounds(received, at)) {
                    std::string_view payload(received.data() + frame->payloadAt, frame->payloadSize);
                    if (frame->opcode != 0x8) {
                        if (payload.find("\"phx_error\"") != std::string_view::npos) ++errors;
                    } else if (payload.size() >= 2) {
                        closeCode = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
                    }
                }
            } else {
                while (auto frame = zarid::test::nextServerFrame(received, at)) {
                    if (frame->opcode == 0x8) closeCode = frame->closeCode();
                    json message = json::parse(frame->payload, nullptr, false);
                    if (message.is_array() && message.size() == 5 && message[3] == "phx_error") ++errors;
                    if (!message.is_array() || message.size() != 5 || message[3] != "postgres_changes") continue;
                    const json& value = message[4]["data"]["record"][column_];
                    if (value.is_string()) markers_->arrive(value.get<std::string>().substr(0, value.get<std::string>().find(' ')), this);
                }
            }
            if (at > (1u << 20)) {
                client_.dropReceived(at);
                at = 0;
            }
            if (Clock::now() - beat > 20s) {
                client_.send(heartbeatFrame());
                beat = Clock::now();
            }
        }
    }

    LoopbackClient client_;
    std::string column_;
    Markers* markers_;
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
    // Of the lost: those whose row a later change reached the subscriber
    // with (it has the row as it stands, but never saw this change).
    std::size_t superseded = 0;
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
        if (arrived == markers.arrived.end()) {
            ++f.lost;
            for (const auto& [later, laterAt] : markers.written)
                if (laterAt > at && markers.arrived.count(later)) {
                    ++f.superseded;
                    break;
                }
        } else f.delays.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(arrived->second - at).count()));
    }
    return f;
}

void report(const char* attack, const Figures& f, Bystander& bystander) {
    std::printf("%-13s peak RSS %.0f MB; reading subscriber: delay p50 %.0f ms, max %.0f ms, %zu of %zu changes lost; "
                "(%zu of them superseded by a later one); bystander p99: /health %.1f ms, REST read %.1f ms (%zu + %zu, %d failed)\n",
                attack, f.peakKiB / 1024.0, quantile(f.delays, 0.5),
                f.delays.empty() ? 0.0 : *std::max_element(f.delays.begin(), f.delays.end()), f.lost, f.written, f.superseded,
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

// A socket of its own that sends a heartbeat every 250 ms and notes how
// long each answer took (one never answered counts until the end).
class HeartbeatProber {
public:
    HeartbeatProber() {
        thread_ = std::thread([this] { run(); });
    }
    ~HeartbeatProber() { stop(); }
    void stop() {
        stop_ = true;
        if (child_ > 0) ::kill(child_, SIGTERM);
        if (thread_.joinable()) thread_.join();
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }
    // The slowest answer among the heartbeats sent from `from` on, how many
    // were sent, their p90, and when (after `from`, in s) the slowest was sent.
    struct Answers {
        double first = 0; // the slowest, ms
        int second = 0;   // sent
        double p90 = 0;
        double at = 0;
    };
    Answers slowestSince(Clock::time_point from) {
        std::lock_guard guard(lock_);
        Answers answers;
        std::vector<double> times;
        for (const auto& [ref, at] : sent_) {
            if (at < from) continue;
            ++answers.second;
            auto answered = answered_.find(ref);
            double time = answered == answered_.end() ? since(at) : answered->second;
            times.push_back(time);
            if (time > answers.first) {
                answers.first = time;
                answers.at = std::chrono::duration<double>(at - from).count();
            }
        }
        answers.p90 = quantile(times, 0.9);
        return answers;
    }
    std::atomic<int> reopened{0};

    // The prober's own process (this program, run with kProberArgument and
    // the port): it sends a heartbeat every 250 ms on a socket of its own and
    // writes a line per heartbeat sent ("S ref time") and answered ("A ref ms"),
    // and "R" when it opens its socket again. A process of its own, so that
    // the hundreds of threads of the load here do not delay its reading.
    static int probe(int port) {
        int ref = 0;
        auto say = [](const std::string& line) { [[maybe_unused]] auto w = ::write(1, line.data(), line.size()); };
        std::map<std::string, Clock::time_point> sent;
        for (bool first = true;; first = false) {
            if (!first) say("R\n");
            LoopbackClient client(port, "127.0.0.46");
            client.send(zarid::test::kRealtimeUpgrade);
            std::size_t at = std::string::npos;
            auto next = Clock::now();
            while (!client.hungUp()) {
                if (Clock::now() >= next) {
                    std::string id = std::to_string(++ref);
                    sent[id] = Clock::now();
                    say("S " + id + " " + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "\n");
                    client.send(zarid::test::clientFrame(0x1, R"([null,")" + id + R"(","phoenix","heartbeat",{}])"));
                    next += 250ms;
                }
                client.receiveMore(10);
                const std::string& received = client.received();
                if (at == std::string::npos) {
                    if (received.find("\r\n\r\n") == std::string::npos) continue;
                    at = zarid::test::framesStart(received);
                }
                while (auto frame = zarid::test::nextServerFrame(received, at)) {
                    json message = json::parse(frame->payload, nullptr, false);
                    if (!message.is_array() || message.size() != 5 || message[3] != "phx_reply" || !message[1].is_string()) continue;
                    auto found = sent.find(message[1].get<std::string>());
                    if (found == sent.end()) continue;
                    say("A " + found->first + " " + std::to_string(since(found->second)) + "\n");
                    sent.erase(found);
                }
            }
        }
    }
    static constexpr const char* kProberArgument = "--heartbeat-prober";

private:
    void run() {
        int out[2];
        if (::pipe(out) != 0) return;
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string portText = std::to_string(port());
        char* arguments[] = {self.data(), const_cast<char*>(kProberArgument), portText.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t child = -1;
        int failed = ::posix_spawn(&child, self.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (failed != 0) {
            ::close(out[0]);
            return;
        }
        child_ = child;
        if (stop_) ::kill(child, SIGTERM);
        // Its lines, until it ends.
        std::string pending;
        char chunk[4096];
        for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) {
            pending.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::string line = pending.substr(0, end);
                std::lock_guard guard(lock_);
                if (line == "R") ++reopened;
                else if (line.rfind("S ", 0) == 0) {
                    // When it was sent, on this process's clock.
                    auto space = line.find(' ', 2);
                    if (space == std::string::npos) continue;
                    std::chrono::system_clock::time_point at{std::chrono::system_clock::duration(std::atoll(line.c_str() + space + 1))};
                    sent_[line.substr(2, space - 2)] =
                        Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::system_clock::now() - at);
                }
                else if (line.rfind("A ", 0) == 0) {
                    auto space = line.find(' ', 2);
                    if (space != std::string::npos) answered_.emplace(line.substr(2, space - 2), std::atof(line.c_str() + space + 1));
                }
            }
        }
        ::close(out[0]);
    }
    std::mutex lock_;
    std::map<std::string, Clock::time_point> sent_;
    std::map<std::string, double> answered_;
    std::atomic<bool> stop_{false};
    std::atomic<pid_t> child_{-1};
    std::thread thread_;
};

// A victim that joins a channel on a fresh socket every second and notes how
// long the join's answer took (one never answered within 30 s counts 30 s).
class JoinProber {
public:
    JoinProber() {
        thread_ = std::thread([this] { run(); });
    }
    ~JoinProber() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<double> times;

private:
    void run() {
        for (int n = 0; !stop_; ++n) {
            auto t0 = Clock::now();
            LoopbackClient client(port(), "127.0.0.47");
            client.send(zarid::test::kRealtimeUpgrade + joinFrame("realtime:victim" + std::to_string(n), "recipes", "", ""));
            bool answered = false;
            while (!answered && since(t0) < 30000 && !client.hungUp()) {
                client.receiveMore(10);
                answered = client.received().find("\"phx_reply\"") != std::string::npos;
            }
            times.push_back(answered ? since(t0) : 30000.0);
            std::this_thread::sleep_for(1s - std::min<std::chrono::nanoseconds>(Clock::now() - t0, 1s));
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sockets from one address that send `message` as fast as the server takes it
// and read (and drop) whatever comes back, each opened again when the server
// closes it, until `stop`. Non-blocking, so one thread keeps many busy.
void flood(const std::atomic<bool>& stop, const std::string& source, int count, const std::string& message,
           std::atomic<long long>& opened) {
    struct Raw {
        int fd = -1;
        std::string out;
        std::size_t at = 0;
    };
    std::string batch;
    while (batch.size() < 64 * 1024) batch += message;
    std::vector<Raw> sockets(static_cast<std::size_t>(count));
    std::vector<char> sink(64 * 1024);
    while (!stop) {
        bool progress = false;
        for (auto& raw : sockets) {
            if (stop) break;
            if (raw.fd < 0) {
                raw.fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in local{};
                local.sin_family = AF_INET;
                ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
                sockaddr_in remote{};
                remote.sin_family = AF_INET;
                remote.sin_port = htons(static_cast<uint16_t>(port()));
                remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::bind(raw.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                    ::connect(raw.fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
                    ::close(raw.fd);
                    raw.fd = -1;
                    continue;
                }
                ::fcntl(raw.fd, F_SETFL, ::fcntl(raw.fd, F_GETFL) | O_NONBLOCK);
                raw.out = zarid::test::kRealtimeUpgrade + batch;
                raw.at = 0;
                ++opened;
            }
            bool gone = false;
            ssize_t got = ::recv(raw.fd, sink.data(), sink.size(), MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) gone = true;
            if (!gone) {
                if (raw.at == raw.out.size()) {
                    raw.out = batch;
                    raw.at = 0;
                }
                ssize_t n = ::send(raw.fd, raw.out.data() + raw.at, raw.out.size() - raw.at, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    raw.at += static_cast<std::size_t>(n);
                    progress = true;
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    gone = true;
                }
            }
            if (gone) {
                ::close(raw.fd);
                raw.fd = -1;
            }
        }
        if (!progress) std::this_thread::sleep_for(1ms);
    }
    for (auto& raw : sockets)
        if (raw.fd >= 0) ::close(raw.fd);
}

// The CPU time (ms) the backend's main thread (its event loop) has used.
double eventLoopCpuMs() {
    std::ifstream stat("/proc/" + std::to_string(server().pid()) + "/task/" + std::to_string(server().pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        auto space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    if (fields.size() < 13) return 0;
    // utime and stime: fields 14 and 15 of the line, 12 and 13 after the name.
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Extras {
    int readerChannels = 1; // channels of the reading subscriber's socket on its recipe
    bool joins = false;     // a victim joins a channel every second
};

// An author changes a published recipe `changes` times, `every` apart, to
// a description of `size` bytes, while the threads `attack` starts run
// (until `stop`) and a subscriber that reads follows the recipe. After the
// attack, ten more seconds of heartbeats, the event loop's CPU and the
// resident memory show what the attack left behind.
void recipeChangesUnder(const char* name, int changes, std::chrono::seconds every, std::size_t size,
                        const std::function<std::vector<std::thread>(const std::atomic<bool>& stop)>& attack, Extras extras = {}) {
    Session author = server().signUp("Recipe Writer");
    std::string recipe = recipeOf(author);
    Markers markers;
    resetPeak();
    long long idleKiB = serverKiB("VmRSS:");
    Bystander bystander;
    HeartbeatProber heartbeats;
    std::vector<std::string> joins;
    for (int c = 0; c < extras.readerChannels; ++c)
        joins.push_back(joinFrame("realtime:reading" + std::to_string(c), "recipes", "id=eq." + recipe, ""));
    Reader reader("127.0.0.43", joins, "description", &markers);
    std::optional<JoinProber> victim;
    if (extras.joins) victim.emplace();
    auto attackStart = Clock::now();
    std::atomic<bool> stop{false};
    std::vector<std::thread> attackers = attack(stop);
    std::this_thread::sleep_for(3s);
    for (int i = 0; i < changes; ++i) {
        std::string marker = "change" + std::to_string(i);
        if (size > 900) {
            // Beyond the column's limit (1,000 characters) the REST layer
            // refuses it: written straight into the table as the author's
            // change (as if stored before the limits), which the feed sends.
            server().sql("do $$ begin perform set_config('request.jwt.claim.sub', '" + author.userId +
                         "', true); update recipes set description = '" + marker + " ' || repeat('d', " + std::to_string(size) +
                         ") where id = '" + recipe + "'; end $$");
            markers.wrote(marker);
        } else {
            json body{{"description", marker + " " + std::string(size, 'd')}};
            if (call("127.0.0.42", "PATCH", "/rest/v1/recipes?id=eq." + recipe, author.accessToken, body.dump()) == 204)
                markers.wrote(marker);
        }
        std::this_thread::sleep_for(every);
    }
    Figures f = measure(markers, 60s);
    stop = true;
    for (auto& t : attackers) t.join();
    server().sql("update recipes set description = 'short' where id = '" + recipe + "'");
    auto attackEnd = Clock::now();
    double cpuAtEnd = eventLoopCpuMs();
    std::this_thread::sleep_for(10s);
    double cpuAfter = (eventLoopCpuMs() - cpuAtEnd) / 100.0; // % of one core over 10 s
    auto during = heartbeats.slowestSince(attackStart);
    auto after = heartbeats.slowestSince(attackEnd + 1s);
    heartbeats.stop();
    if (victim) victim->stop();
    bystander.stop();
    report(name, f, bystander);
    std::printf("%-13s heartbeats: slowest answer %.0f ms during (%d sent), %.0f ms after (%d sent), prober reopened %d; "
                "event loop %.0f %% of a core in the 10 s after; RSS idle %.0f MB, 10 s after %.0f MB\n",
                name, during.first, during.second, after.first, after.second, heartbeats.reopened.load(), cpuAfter, idleKiB / 1024.0,
                serverKiB("VmRSS:") / 1024.0);
    if (victim)
        std::printf("%-13s victim's joins: p50 %.0f ms, max %.0f ms (%zu)\n", name, quantile(victim->times, 0.5),
                    victim->times.empty() ? 0.0 : *std::max_element(victim->times.begin(), victim->times.end()), victim->times.size());
    if (extras.readerChannels > 1) {
        std::lock_guard guard(markers.lock);
        int fewest = markers.written.empty() ? 0 : 1 << 30;
        for (const auto& [marker, at] : markers.written) fewest = std::min(fewest, markers.frames[marker]);
        std::printf("%-13s reading subscriber on %d channels: fewest frames of one change %d; %s (close code %d), %d errors\n", name,
                    extras.readerChannels, fewest, reader.hungUp() ? "closed" : "open", reader.closeCode.load(), reader.errors.load());
    }
    std::fflush(stdout);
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
                                                    "bio", &own));
    std::vector<std::unique_ptr<Reader>> readers;
    for (const auto& other : others)
        readers.push_back(std::make_unique<Reader>(
            "127.0.0.43", std::vector<std::string>{joinFrame("realtime:profile", "profiles", "id=eq." + other.userId, other.accessToken)},
            "bio", &markers));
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

// `count` sockets from addresses of 64 each send 1 MiB messages (frames
// the hub must parse) as fast as the server takes them, for 30 s.
void bigMessages(int count) {
    std::string text = json::array({nullptr, "1", "realtime:big", "flood", {{"data", std::string(1024 * 1024 - 64, 'x')}}}).dump();
    std::string message = zarid::test::clientFrame(0x1, text);
    std::atomic<long long> opened{0};
    std::string name = "big" + std::to_string(count);
    recipeChangesUnder(
        name.c_str(), 27, 1s, 10,
        [&](const std::atomic<bool>& stop) {
            std::vector<std::thread> attackers;
            for (int a = 0; a < count / 64; ++a)
                attackers.emplace_back(flood, std::cref(stop), "127.0.1." + std::to_string(1 + a), 64, message, std::ref(opened));
            return attackers;
        },
        Extras{1, true});
    std::printf("%-13s %lld sockets opened\n", name.c_str(), opened.load());
}

// 128 sockets from two addresses send messages of one `[` as fast as the server takes them, for 20 s.
void invalidMessages() {
    std::string message = zarid::test::clientFrame(0x1, "[");
    std::atomic<long long> opened{0};
    recipeChangesUnder("invalid", 17, 1s, 10, [&](const std::atomic<bool>& stop) {
        std::vector<std::thread> attackers;
        for (int a = 0; a < 2; ++a)
            attackers.emplace_back(flood, std::cref(stop), "127.0.2." + std::to_string(1 + a), 64, message, std::ref(opened));
        return attackers;
    });
    std::printf("%-13s %lld sockets opened\n", "invalid", opened.load());
}

// A client that reads follows the recipe on ten channels of one socket while its 900 KB changes come.
void tenChannels() {
    recipeChangesUnder("ten channels", 5, 3s, 900000, [](const std::atomic<bool>&) { return std::vector<std::thread>{}; }, Extras{10, false});
}

// An account made over a connection of its own from `source` (nothing when the sign-up failed).
std::optional<Session> signUpFrom(const std::string& source, const std::string& email) {
    json body{{"email", email}, {"password", "secret-pass"}, {"data", {{"display_name", "Lane " + email.substr(0, 8)}}}};
    std::string text = body.dump();
    LoopbackClient client(port(), source);
    if (!client.send("POST /auth/v1/signup HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: local-test-key\r\nConnection: close\r\n"
                     "Content-Type: application/json\r\nContent-Length: " +
                     std::to_string(text.size()) + "\r\n\r\n" + text))
        return std::nullopt;
    const std::string& answer = client.read(10000, 60000);
    auto start = answer.find("\r\n\r\n");
    if (client.status() != 200 || start == std::string::npos) return std::nullopt;
    json reply = json::parse(answer.substr(start + 4), nullptr, false);
    if (!reply.is_object() || !reply.contains("access_token")) return std::nullopt;
    Session session;
    session.email = email;
    session.userId = reply["user"]["id"].get<std::string>();
    session.accessToken = reply["access_token"].get<std::string>();
    return session;
}

// `accounts` accounts PATCH their own profiles in loops for 20 s from 16
// connections at a time, while 400 sockets, each signed in as one of them,
// follow every profile (and read), and a bystander account changes its
// profile every second, followed by a subscriber of its own. The probes
// (heartbeats, the anonymous bystander) cover the flood and the 10 s after.
void lanes(int accounts) {
    std::vector<Session> flooders(static_cast<std::size_t>(accounts));
    {
        std::vector<std::thread> makers;
        std::atomic<int> next{0};
        for (int t = 0; t < 8; ++t)
            makers.emplace_back([&, t] {
                for (int i; (i = next++) < accounts;) {
                    auto made = signUpFrom("127.0.3." + std::to_string(1 + t),
                                           "lane" + std::to_string(accounts) + "." + std::to_string(i) + "-" +
                                               std::to_string(::getpid()) + "@example.test");
                    if (made) flooders[static_cast<std::size_t>(i)] = *made;
                }
            });
        for (auto& t : makers) t.join();
    }
    std::erase_if(flooders, [](const Session& s) { return s.accessToken.empty(); });
    if (flooders.empty()) return;
    Session bystanderAccount = server().signUp("Lane Bystander");
    Markers markers;
    resetPeak();
    Bystander bystander;
    HeartbeatProber heartbeats;
    // The flood's subscribers read what comes but note no markers.
    std::vector<std::unique_ptr<Reader>> subscribers;
    for (std::size_t i = 0; i < 400; ++i)
        subscribers.push_back(std::make_unique<Reader>(
            "127.0.4." + std::to_string(1 + i / 50),
            std::vector<std::string>{joinFrame("realtime:profiles", "profiles", "", flooders[i % flooders.size()].accessToken)}, "bio",
            nullptr));
    Reader own("127.0.0.43",
               {joinFrame("realtime:own", "profiles", "id=eq." + bystanderAccount.userId, bystanderAccount.accessToken)}, "bio",
               &markers);
    std::this_thread::sleep_for(3s);
    auto attackStart = Clock::now();
    double cpuAtStart = eventLoopCpuMs();
    std::atomic<long long> patched{0}, refused{0};
    std::atomic<int> next{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 16; ++w)
        writers.emplace_back([&] {
            auto until = Clock::now() + 20s;
            while (Clock::now() < until) {
                const Session& s = flooders[static_cast<std::size_t>(next++) % flooders.size()];
                int status = call("127.0.0.13", "PATCH", "/rest/v1/profiles?id=eq." + s.userId, s.accessToken,
                                  json{{"bio", "flood " + std::to_string(next.load())}}.dump());
                if (status == 204) ++patched;
                else ++refused;
            }
        });
    for (int n = 0; n < 20; ++n) {
        std::string marker = "bystander" + std::to_string(n);
        if (call("127.0.0.42", "PATCH", "/rest/v1/profiles?id=eq." + bystanderAccount.userId, bystanderAccount.accessToken,
                 json{{"bio", marker + " mine"}}.dump()) == 204)
            markers.wrote(marker);
        std::this_thread::sleep_for(1s);
    }
    for (auto& t : writers) t.join();
    double cpuDuring = (eventLoopCpuMs() - cpuAtStart) / since(attackStart) * 100.0;
    // The probes over the flood and the 10 s after it, whatever the wait
    // for the subscriber's changes below.
    std::this_thread::sleep_for(10s);
    auto during = heartbeats.slowestSince(attackStart);
    heartbeats.stop();
    bystander.stop();
    Figures f = measure(markers, 120s);
    int errors = own.errors;
    for (auto& s : subscribers) errors += s->errors;
    std::string name = "lanes" + std::to_string(accounts);
    report(name.c_str(), f, bystander);
    std::printf("%-13s %zu accounts, %lld PATCHes in 20 s (%lld not answered 204); subscribers' phx_error frames %d; heartbeats: "
                "slowest %.0f ms (%d, p90 %.0f ms, the slowest sent %.1f s into the flood); event loop %.0f %% of a core during the flood\n",
                name.c_str(), flooders.size(), patched.load(), refused.load(), errors, during.first, during.second, during.p90, during.at,
                cpuDuring);
    std::fflush(stdout);
}

} // namespace

// Five other accounts change their profiles (or a published recipe of
// theirs) every 500 ms while an attack runs, each followed by a reading
// subscriber of its own (on its recipes: `user_id=eq.`, which any change of
// a recipe may concern): their changes' delays and losses, and the
// phx_error frames their subscribers got.
struct Others {
    std::vector<Session> accounts;
    std::vector<std::string> recipes; // when they change recipes
    bool onRecipes = false;
    Markers markers;
    std::vector<std::unique_ptr<Reader>> readers;
    std::vector<std::thread> writers;
    std::atomic<bool> stop{false};
    Others(const char* name, bool recipesToo) : onRecipes(recipesToo) {
        for (int i = 0; i < 5; ++i) accounts.push_back(server().signUp(std::string(name) + " Other " + std::to_string(i)));
        for (const auto& other : accounts) {
            if (onRecipes) recipes.push_back(recipeOf(other));
            readers.push_back(std::make_unique<Reader>(
                "127.0.0.43",
                std::vector<std::string>{onRecipes ? joinFrame("realtime:mine", "recipes", "user_id=eq." + other.userId, other.accessToken)
                                                   : joinFrame("realtime:profile", "profiles", "id=eq." + other.userId, other.accessToken)},
                onRecipes ? "description" : "bio", &markers));
        }
    }
    void start() {
        for (std::size_t o = 0; o < accounts.size(); ++o)
            writers.emplace_back([this, o] {
                for (int n = 0; !stop; ++n) {
                    std::string marker = "other" + std::to_string(o) + "." + std::to_string(n);
                    std::string target = onRecipes ? "/rest/v1/recipes?id=eq." + recipes[o] : "/rest/v1/profiles?id=eq." + accounts[o].userId;
                    json body = onRecipes ? json{{"description", marker + " mine"}} : json{{"bio", marker + " mine"}};
                    if (call("127.0.0.42", "PATCH", target, accounts[o].accessToken, body.dump()) == 204) markers.wrote(marker);
                    std::this_thread::sleep_for(500ms);
                }
            });
    }
    void finish() {
        stop = true;
        for (auto& t : writers) t.join();
    }
    int errors() const {
        int total = 0;
        for (const auto& reader : readers) total += reader->errors;
        return total;
    }
};

// One account PATCHes all of its 100 drafts at once (100 changes a write)
// from 16 connections for 40 s, while a session of it follows its
// recipes (and reads), and five other accounts change and follow their
// own recipes.
void drafts() {
    Session busy = server().signUp("Drafting Account");
    for (int i = 0; i < 100; ++i)
        server().sql("insert into recipes (id, name, visibility, camera_brand, user_id, description) values (gen_random_uuid(), 'Draft " +
                     std::to_string(i) + " " + busy.userId.substr(0, 8) + "', 'draft', 'fujifilm', '" + busy.userId + "', 'short')");
    Others others("Drafts", true);
    Reader own("127.0.0.44", {joinFrame("realtime:drafts", "recipes", "user_id=eq." + busy.userId, busy.accessToken)}, "description", nullptr);
    resetPeak();
    Bystander bystander;
    std::this_thread::sleep_for(3s);
    others.start();
    std::atomic<long long> changes{0};
    std::vector<std::thread> writers;
    auto t0 = Clock::now();
    for (int w = 0; w < 16; ++w)
        writers.emplace_back([&, w] {
            auto until = Clock::now() + 40s;
            for (int n = 0; Clock::now() < until; ++n)
                if (call("127.0.0.13", "PATCH", "/rest/v1/recipes?user_id=eq." + busy.userId, busy.accessToken,
                         json{{"description", "draft " + std::to_string(w) + "." + std::to_string(n)}}.dump()) == 204)
                    changes += 100;
        });
    for (auto& t : writers) t.join();
    double seconds = since(t0) / 1000.0;
    others.finish();
    Figures f = measure(others.markers, 120s);
    bystander.stop();
    std::printf("drafts:       %lld changes of one account's 100 drafts in %.0f s (%.0f/s); phx_error to the other accounts' "
                "subscribers: %d (target 0); to the drafting account's own: %d\n",
                changes.load(), seconds, changes / std::max(1.0, seconds), others.errors(), own.errors.load());
    report("drafts", f, bystander);
}

// Twelve accounts, each with 100 drafts at the stored limits (a name of
// 100 characters, a slug of 120, a description of 1,000, 16 tags of 40),
// PATCH all their drafts at once (a new description and tags of random
// letters and digits, at those limits: the log cannot compress them much)
// from two connections each for 120 s, while five other accounts change and
// follow their profiles: the change log's size on disk at its largest.
// Twelve accounts' shares of the log (64 MB each) come to more than the
// whole log's bound (512 MB).
void changeLog() {
    constexpr int kWriters = 12, kDrafts = 100, kConnectionsEach = 2;
    const char* const alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    auto randomText = [&](std::mt19937& random, std::size_t length) {
        std::string text;
        text.reserve(length);
        while (text.size() < length) text += alphabet[random() % 62];
        return text;
    };
    std::vector<Session> writers;
    for (int a = 0; a < kWriters; ++a) {
        writers.push_back(server().signUp("Log Writer " + std::to_string(a)));
        const std::string& id = writers.back().userId;
        server().sql("insert into recipes (id, name, slug, visibility, camera_brand, user_id, description, tags) "
                     "select gen_random_uuid(), rpad('Draft ' || g || ' " + id.substr(0, 8) + " ', 100, 'n'), "
                     "rpad('draft-' || g || '-" + id.substr(0, 8) + "-', 120, 's'), 'draft', 'fujifilm', '" + id +
                     "', repeat('d', 1000), array_fill(repeat('t', 40), array[16]) from generate_series(1, " +
                     std::to_string(kDrafts) + ") g");
    }
    Others others("Log", false);
    auto logBytes = [] { return std::atoll(server().sql("select pg_total_relation_size('realtime.changes')").c_str()); };
    long long before = logBytes(), peak = before;
    resetPeak();
    Bystander bystander;
    std::this_thread::sleep_for(3s);
    others.start();
    std::atomic<int> written{0}, refused{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (std::size_t a = 0; a < writers.size(); ++a)
        for (int w = 0; w < kConnectionsEach; ++w)
            threads.emplace_back([&, a, w] {
                std::mt19937 random(static_cast<unsigned>(a * 16 + static_cast<std::size_t>(w)));
                while (!stop) {
                    json tags = json::array();
                    for (int t = 0; t < 16; ++t) tags.push_back(randomText(random, 40));
                    json body{{"description", randomText(random, 1000)}, {"tags", tags}};
                    int status = call("127.0.0." + std::to_string(14 + a), "PATCH", "/rest/v1/recipes?user_id=eq." + writers[a].userId,
                                      writers[a].accessToken, body.dump());
                    (status == 204 ? written : refused)++;
                }
            });
    auto until = Clock::now() + 120s;
    while (Clock::now() < until) {
        peak = std::max(peak, logBytes());
        std::this_thread::sleep_for(1s);
    }
    stop = true;
    for (auto& t : threads) t.join();
    peak = std::max(peak, logBytes());
    others.finish();
    Figures f = measure(others.markers, 120s);
    bystander.stop();
    std::printf("change log:   %d writes of %d drafts at their limits by %d accounts in 120 s (%d refused); the log on disk "
                "%.0f MB -> %.0f MB at most (target <= 1024 MB); phx_error to the other accounts' subscribers: %d (target 0)\n",
                written.load(), kDrafts, kWriters, refused.load(), before / 1048576.0, peak / 1048576.0, others.errors());
    report("change log", f, bystander);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == HeartbeatProber::kProberArgument) return HeartbeatProber::probe(std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    // The attacks as one list or several arguments ("lanes200,big384" or "lanes200 big384").
    std::string attacks;
    for (int a = 1; a < argc; ++a) attacks += (attacks.empty() ? "" : ",") + std::string(argv[a]);
    if (attacks.empty()) attacks = "slow,pongs,account";
    BackendTestServer& s = server();
    s.setExtraArguments({"--bcrypt-cost", "10"}); // passwords hashed as in production
    s.setQuiet(std::getenv("ZARID_BENCH_SERVER_LOG") == nullptr);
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
    if (chosen("big384")) bigMessages(384);
    if (chosen("big768")) bigMessages(768);
    if (chosen("invalid")) invalidMessages();
    if (chosen("channels")) tenChannels();
    if (chosen("lanes200")) lanes(200);
    if (chosen("lanes400")) lanes(400);
    if (chosen("lanes800")) lanes(800);
    if (chosen("drafts")) drafts();
    if (chosen("log")) changeLog();
    std::printf("targets: peak RSS <= 1024 MB, reading subscriber delay <= 3000 ms, bystander p99 <= 1000 ms, heartbeats <= 1000 ms, "
                "no change lost, a reading subscriber never closed, no phx_error for others' floods\n");
    s.stop();
    return 0;
}
