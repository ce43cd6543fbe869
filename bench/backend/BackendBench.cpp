// zarid-backend over loopback: requests per second of the recipe catalogue
// (the published recipes with their authors and settings embedded, as the
// client reads them) and of /health, with 1 and with 32 clients on kept-alive
// connections; and the latency of /health and of the catalogue while 8
// clients sign in with passwords hashed at the production cost; and the answer times of a failed
// sign-in and of a recovery request for a known and an unknown address. The server and its database run
// as in the server tests (a throw-away cluster), with bcrypt cost 10.
#include <benchmark/benchmark.h>

#include "support/BackendTestServer.hpp"

#include <QCoreApplication>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using zarid::test::BackendTestServer;

int port() { return QUrl(QString::fromStdString(BackendTestServer::instance().baseUrl())).port(); }

// One kept-alive connection speaking just enough HTTP/1.1 for the benchmark.
class Client {
public:
    Client() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends one request and reads its answer; the status, or 0 on failure.
    int exchange(const std::string& request) {
        if (fd_ < 0 || ::send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return 0;
        std::size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return 0;
        int status = std::atoi(buffer_.c_str() + 9);
        std::size_t length = 0;
        auto at = buffer_.find("Content-Length: ");
        if (at != std::string::npos && at < headEnd) length = std::strtoul(buffer_.c_str() + at + 16, nullptr, 10);
        while (buffer_.size() < headEnd + 4 + length)
            if (!fill()) return 0;
        buffer_.erase(0, headEnd + 4 + length);
        return status;
    }

private:
    bool fill() {
        char chunk[65536];
        ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
};

std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: local-test-key\r\n\r\n";
}

const std::string kHealth = get("/health");
const std::string kCatalogue = get(
    "/rest/v1/recipes?select=" +
    QUrl::toPercentEncoding("*, profiles!recipes_user_id_profiles_fkey(*), fujifilm_settings(*), ricoh_settings(*)").toStdString() +
    "&visibility=eq.published&order=favorite_count.desc.nullslast");

void run(benchmark::State& state, const std::string& request) {
    Client client;
    for (auto _ : state) {
        if (client.exchange(request) != 200) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Health(benchmark::State& state) { run(state, kHealth); }
BENCHMARK(BM_Health)->Threads(1)->Threads(32)->UseRealTime()->MinTime(2.0);

void BM_Catalogue(benchmark::State& state) { run(state, kCatalogue); }
BENCHMARK(BM_Catalogue)->Threads(1)->Threads(32)->UseRealTime()->MinTime(2.0);

// The latency of one client's requests while 8 other clients keep signing in.
void BM_WhileSigningIn(benchmark::State& state, const std::string& request) {
    std::vector<std::string> signIns;
    for (int i = 0; i < 8; ++i) {
        auto session = BackendTestServer::instance().signUp("Bench " + std::to_string(i));
        std::string body = "{\"email\":\"" + session.email + "\",\"password\":\"secret-pass\"}";
        signIns.push_back("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: local-test-key\r\n"
                          "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> signedIn{0}, failed{0};
    std::vector<std::thread> load;
    for (const auto& request : signIns)
        load.emplace_back([&, request] {
            Client client;
            while (!stop) (client.exchange(request) == 200 ? signedIn : failed)++;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    Client client;
    std::vector<double> latencies;
    auto started = std::chrono::steady_clock::now();
    long before = signedIn;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (client.exchange(request) != 200) {
            state.SkipWithError("request failed");
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        state.SetIterationTime(latencies.back() / 1000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long during = signedIn - before;
    stop = true;
    for (auto& thread : load) thread.join();
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) { return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()))]; };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = latencies.back();
    state.counters["sign_ins_per_s"] = during / seconds;
    if (failed > 0) state.SkipWithError("sign-ins failed");
}
BENCHMARK_CAPTURE(BM_WhileSigningIn, health, kHealth)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WhileSigningIn, catalogue, kCatalogue)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMillisecond);

std::string post(const std::string& target, const std::string& body) {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: local-test-key\r\nContent-Type: application/json\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The answer time of a failed sign-in and of a recovery request, for an
// account that exists and for an address that does not: the two must not
// differ, or the time tells which addresses have accounts. The attempt
// limits are lifted so that every request is hashed or looked up.
void BM_AnswerTime(benchmark::State& state, const std::string& kind, bool known) {
    BackendTestServer& server = BackendTestServer::instance();
    server.postJson("/__test/limits", {{"account_failure_limit", 1000000}, {"address_failure_limit", 1000000},
                                       {"recover_limit", 0}, {"reset_counters", true}});
    static const std::string account = server.signUp("Timed").email;
    std::string email = known ? account : "nobody-timed@example.test";
    std::string request = kind == "sign_in"
                              ? post("/auth/v1/token?grant_type=password", "{\"email\":\"" + email + "\",\"password\":\"wrong-pass\"}")
                              : post("/auth/v1/recover", "{\"email\":\"" + email + "\"}");
    int expected = kind == "sign_in" ? 400 : 200;
    Client client;
    std::vector<double> times;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int status = client.exchange(request);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != expected) {
            state.SkipWithError(("answered " + std::to_string(status)).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["p50_ms"] = times[times.size() / 2] * 1000;
    state.counters["p90_ms"] = times[times.size() * 9 / 10] * 1000;
}
BENCHMARK_CAPTURE(BM_AnswerTime, sign_in_known, std::string("sign_in"), true)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnswerTime, sign_in_unknown, std::string("sign_in"), false)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnswerTime, recover_known, std::string("recover"), true)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnswerTime, recover_unknown, std::string("recover"), false)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BackendTestServer& server = BackendTestServer::instance();
    // Passwords hashed as in production.
    server.setExtraArguments({"--bcrypt-cost", "10"});
    if (!server.start()) {
        std::fprintf(stderr, "backend: %s\n", server.error().c_str());
        server.stop();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.stop();
    return 0;
}
