// The zarid executable starting signed in on a folder of 1,000 24-megapixel
// JPEGs, under Xvfb: from exec to the gallery's debug line for its first
// drawn screen (com.zarid.Gallery "first screen drawn"), with the thumbnail
// store warm (filled by earlier launches) and cold (the store emptied and the
// photos' file pages dropped), and zarid's resident memory at that line.
//
// Set-up, untimed, once per run: the photos are generated once into
// $ZARID_BENCH_APP_DIR (default $TMPDIR/zarid-bench-app, else
// /tmp/zarid-bench-app) and kept; a private home beside them is made anew.
// An X server of its own, a throw-away backend with one account, a session
// bus with the user's keyring unlocked (as a desktop has them), the setting
// "lastBrowseTab" = library; then one launch signs in through the sign-in
// screen with real input (xdotool), shows the gallery once and quits with
// Ctrl+Q, so the next launches open signed in. Needs Xvfb, xdotool,
// dbus-run-session, gnome-keyring-daemon and PostgreSQL's server (as the
// end-to-end tests do).
//
// Run: `bench_app` (both), or --benchmark_filter=Warm / Cold. With
// ZARID_BENCH_APP_LOG=<file>, zarid logs every com.zarid debug line with its
// time since start and the last launch's output goes to that file (slower:
// for where the time goes, not for figures). ZARID_BENCH_APP_TIMELINE=1 prints
// each launch's start-up marks (com.zarid.Startup, times since exec);
// ZARID_BENCH_APP_WRAP="perf record -g -o /tmp/x.data" runs each timed launch
// under that tool (one file each time: the last launch's is kept). The counters
// give rss_mb (VmRSS at the line), quit_s and quit_max_s (Ctrl+Q to the
// process's end, with the first screen's and the prefetch's decodes still in
// flight) and load1 (the machine's one-minute load average as the launch
// began: the machine is shared, figures under load are noisy).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/AtSpi.hpp"
#include "support/BackendTestServer.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 1000;
constexpr int kWidth = 6000, kHeight = 4000;
const QByteArray kFirstScreenLine = "com.zarid.Gallery: first screen drawn";

fs::path benchDir() {
    if (const char* env = std::getenv("ZARID_BENCH_APP_DIR"); env && *env) return env;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return fs::path(tmp) / "zarid-bench-app";
    return "/tmp/zarid-bench-app";
}

// A camera-like 24 MP photo of its own: gradients that differ with the seed
// under fine noise (about 9 MB at quality 92), so no two files decode alike.
void writePhoto(const fs::path& file, std::uint32_t seed) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::uint32_t state = seed * 2654435761u + 1u;
    const int slope = 1 + static_cast<int>(seed % 7), offset = static_cast<int>(seed * 37 % 160);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int n0 = static_cast<int>(state & 31) - 16, n1 = static_cast<int>((state >> 5) & 31) - 16,
                      n2 = static_cast<int>((state >> 10) & 31) - 16;
            const int base = 40 + ((x * 255 / kWidth * slope + y * 255 / kHeight) / (slope + 1) + offset) % 160;
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            p[0] = static_cast<unsigned char>(std::clamp(base + n0, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp((base * 3) / 4 + n1, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(255 - base + n2, 0, 255));
        }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420, 92, 0);
    const fs::path part = file.string() + ".part";
    std::ofstream(part, std::ios::binary).write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
    tjFree(out);
    tjDestroy(handle);
    fs::rename(part, file);
}

fs::path photoFolder() {
    const fs::path folder = benchDir() / "photos";
    if (fs::exists(benchDir() / "photos.complete")) return folder;
    fs::create_directories(folder);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = w; i < kPhotos; i += 4) {
                char name[32];
                std::snprintf(name, sizeof name, "DSCF%04d.JPG", i + 1);
                if (!fs::exists(folder / name)) writePhoto(folder / name, static_cast<std::uint32_t>(i + 1));
            }
        });
    for (auto& t : workers) t.join();
    std::ofstream(benchDir() / "photos.complete") << kPhotos << "\n";
    return folder;
}

// Writes back and drops the page cache of every file in `folder`.
void dropPages(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

double residentMegabytes(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0; // kB
    return 0;
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// Everything the launches share; set up on first use.
class Rig {
public:
    static Rig& instance() {
        static Rig rig;
        return rig;
    }
    const std::string& error() const { return error_; }

    struct Launch {
        bool drawn = false;
        double seconds = 0;
        double rssMb = 0;
        double load = 0;
        bool quitByItself = false;
        double quitSeconds = 0; // Ctrl+Q sent → the process ended
        QByteArray output;
    };
    // One timed launch on the photos; quits with Ctrl+Q afterwards.
    Launch launch() {
        Launch r;
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        r.load = loadAverage();
        QElapsedTimer t;
        t.start();
        // ZARID_BENCH_APP_WRAP runs zarid under a tool (a profiler): its
        // words come first, then zarid and its folder.
        QStringList command = QString::fromLocal8Bit(qgetenv("ZARID_BENCH_APP_WRAP")).split(' ', Qt::SkipEmptyParts);
        command << QStringLiteral(ZARID_BINARY) << QString::fromStdString(photos_.string());
        p.start(command.takeFirst(), command);
        r.drawn = readUntil(p, r.output, kFirstScreenLine, 120000);
        r.seconds = t.nsecsElapsed() / 1e9;
        if (r.drawn) r.rssMb = residentMegabytes(p.processId());
        r.quitByItself = quit(p, &r.quitSeconds);
        r.output += p.readAll(); // what it said while quitting
        if (!qEnvironmentVariableIsEmpty("ZARID_BENCH_APP_TIMELINE")) {
            // The start-up marks, each with its time since exec.
            std::fprintf(stderr, "launch: first screen after %.0f ms (load %.1f)\n", r.seconds * 1000, r.load);
            const QByteArray tag = "com.zarid.Startup: ";
            for (const QByteArray& line : r.output.split('\n'))
                if (const auto at = line.indexOf(tag); at >= 0)
                    std::fprintf(stderr, "  %s\n", line.mid(at + tag.size()).constData());
        }
        if (const QString log = qEnvironmentVariable("ZARID_BENCH_APP_LOG"); !log.isEmpty()) {
            QFile f(log);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(r.output);
        }
        return r;
    }
    void emptyStore() { fs::remove_all(home_ / ".cache" / "app.zarid" / "thumbnails"); }
    const fs::path& photos() const { return photos_; }

private:
    Rig() {
        photos_ = photoFolder();
        home_ = benchDir() / "home";
        fs::remove_all(home_);
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        for (const char* tool : {"Xvfb", "xdotool", "dbus-run-session", "gnome-keyring-daemon"})
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                error_ = std::string(tool) + " is not installed";
                return;
            }
        if (!startXvfb()) return;
        if (!server_.start()) {
            error_ = "backend: " + server_.error();
            return;
        }
        account_ = server_.signUp("Bench Reader");
        if (account_.email.empty()) {
            error_ = "could not sign up on the backend";
            return;
        }
        const QString home = QString::fromStdString(home_.string());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.remove("QT_QPA_PLATFORM");
        env_.insert("DISPLAY", display_);
        env_.insert("HOME", home);
        env_.insert("XDG_CONFIG_HOME", home + "/.config");
        env_.insert("XDG_CACHE_HOME", home + "/.cache");
        env_.insert("XDG_DATA_HOME", home + "/.local/share");
        env_.insert("XDG_RUNTIME_DIR", home + "/run");
        env_.insert("ZARID_NO_AUDIO", "1");
        env_.insert("ZARID_BACKEND_URL", QString::fromStdString(server_.baseUrl()));
        env_.insert("ZARID_BACKEND_PUBLISHABLE_KEY", "local-test-key");
        // The gallery's line ends the timing; the start-up marks cost a few lines.
        env_.insert("QT_LOGGING_RULES", "com.zarid.Gallery.debug=true;com.zarid.Startup.debug=true");
        if (!qEnvironmentVariableIsEmpty("ZARID_BENCH_APP_LOG")) {
            // Every zarid line with its time since the process started.
            env_.insert("QT_MESSAGE_PATTERN", "%{time process} %{if-category}%{category}: %{endif}%{message}");
            env_.insert("QT_LOGGING_RULES", "com.zarid.*.debug=true");

        }
        if (!startBus()) return;
        {
            QSettings settings(home + "/.config/zarid/zarid.conf", QSettings::IniFormat);
            settings.setValue("lastBrowseTab", "library");
        }
        signInOnce();
    }
    ~Rig() {
        stop(bus_);
        stopLeftovers();
        server_.stop();
        stop(xvfb_);
    }

    // What the session bus started outlives it: the keyring daemons, the
    // accessibility bus launcher and its own dbus-daemon. Every process that
    // runs in our private home is ours; end them all, the stubborn ones hard.
    std::vector<pid_t> leftovers() const {
        const std::string home = "HOME=" + home_.string();
        std::vector<pid_t> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            const std::string pid = e.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t id = pid_t(std::stoi(pid));
            if (id == ::getpid()) continue;
            std::ifstream environ(e.path() / "environ");
            std::string entry;
            while (std::getline(environ, entry, '\0'))
                if (entry == home) {
                    found.push_back(id);
                    break;
                }
        }
        return found;
    }
    void stopLeftovers() const {
        for (pid_t id : leftovers()) ::kill(id, SIGTERM);
        QElapsedTimer t;
        t.start();
        while (!leftovers().empty() && t.elapsed() < 3000) QThread::msleep(50);
        for (pid_t id : leftovers()) ::kill(id, SIGKILL);
    }

    bool startXvfb() {
        xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
        QByteArray out;
        if (!xvfb_.waitForStarted(5000) || !readUntil(xvfb_, out, "\n", 10000, QProcess::StandardOutput)) {
            error_ = "Xvfb did not start";
            return false;
        }
        display_ = ":" + QString::fromLatin1(out.trimmed());
        return true;
    }

    // A session bus with the user's keyring unlocked, kept for every launch.
    bool startBus() {
        bus_.setProcessEnvironment(env_);
        bus_.start("dbus-run-session",
                   {"--", "sh", "-c",
                    "printf keyring-pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                    "gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1; "
                    "/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & "
                    "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat"});
        QByteArray out;
        if (!bus_.waitForStarted(5000) || !readUntil(bus_, out, "\n", 15000, QProcess::StandardOutput)) {
            error_ = "the session bus did not start";
            return false;
        }
        env_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLatin1(out.trimmed()));
        return true;
    }

    // Signs in through the sign-in screen and quits: the session is in the
    // keyring for the launches that follow, and the store holds the first
    // screen's thumbnails.
    void signInOnce() {
        // The sign-in screen's fields and button are found as a screen
        // reader finds them (AT-SPI); this launch alone has accessibility on.
        qputenv("DBUS_SESSION_BUS_ADDRESS", env_.value("DBUS_SESSION_BUS_ADDRESS").toLocal8Bit());
        zarid::e2e::AtSpi atspi;
        QString why;
        if (!atspi.connect(&why)) {
            error_ = "accessibility bus: " + why.toStdString();
            return;
        }
        QProcessEnvironment env = env_;
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(ZARID_BINARY), {QString::fromStdString(photos_.string())});
        auto find = [&](const QString& name, int ms) -> std::optional<zarid::e2e::Found> {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < ms) {
                if (const auto root = atspi.application(p.processId()))
                    if (auto f = atspi.findLabelled(*root, name)) return f;
                QThread::msleep(100);
            }
            return std::nullopt;
        };
        auto click = [&](const QString& name) {
            const auto at = find(name, 15000);
            if (!at) return false;
            xdotool({"mousemove", QString::number(at->centre().x()), QString::number(at->centre().y())});
            xdotool({"click", "1"});
            QThread::msleep(450);
            return true;
        };
        if (!find("Email", 60000) || !click("Email")) {
            error_ = "no sign-in screen";
            stop(p);
            return;
        }
        xdotool({"type", "--delay", "10", QString::fromStdString(account_.email)});
        click("Password");
        xdotool({"type", "--delay", "10", "secret-pass"});
        click("Sign In");
        QByteArray out;
        if (!readUntil(p, out, kFirstScreenLine, 120000)) {
            error_ = "signed-in gallery never drew its first screen:\n" + out.toStdString();
            stop(p);
            return;
        }
        QThread::msleep(2000); // let the store take the first screen's thumbnails
        quit(p);
    }

    // Ctrl+Q; true when zarid then ended by itself, `seconds` after the key.
    bool quit(QProcess& p, double* seconds = nullptr) {
        // No window manager: give the window the keyboard first.
        const QByteArray ids = xdotool({"search", "--onlyvisible", "--pid", QString::number(p.processId())});
        const QList<QByteArray> windows = ids.trimmed().split('\n');
        if (!windows.isEmpty() && !windows.last().isEmpty())
            xdotool({"windowfocus", "--sync", QString::fromLatin1(windows.last())});
        QElapsedTimer t;
        t.start();
        xdotool({"key", "ctrl+q"});
        const bool ended = p.waitForFinished(20000);
        if (seconds) *seconds = t.nsecsElapsed() / 1e9;
        if (ended) return true;
        stop(p);
        return false;
    }

    QByteArray xdotool(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(5000);
        return p.readAllStandardOutput();
    }

    // Reads `p` into `out` until it holds `marker`; false on timeout or exit.
    static bool readUntil(QProcess& p, QByteArray& out, const QByteArray& marker, int ms,
                          QProcess::ProcessChannel channel = QProcess::StandardOutput) {
        p.setReadChannel(channel);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (out.contains(marker)) return true;
            if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0) return false;
            p.waitForReadyRead(20);
            out += p.readAll();
        }
        return out.contains(marker);
    }

    zarid::test::BackendTestServer& server_ = zarid::test::BackendTestServer::instance();
    zarid::test::Session account_;
    fs::path photos_;
    fs::path home_;
    QProcess xvfb_;
    QProcess bus_;
    QString display_;
    QProcessEnvironment env_;
    std::string error_;
};

void firstScreen(benchmark::State& state, bool warm) {
    Rig& rig = Rig::instance();
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    double rss = 0, load = 0, seconds = 0, quitSeconds = 0, quitMax = 0;
    int selfQuits = 0, runs = 0;
    for (auto _ : state) {
        if (!warm) {
            rig.emptyStore();
            dropPages(rig.photos());
        }
        const auto r = rig.launch();
        if (!r.drawn) {
            state.SkipWithError(("no first screen:\n" + r.output.right(4000).toStdString()).c_str());
            break;
        }
        state.SetIterationTime(r.seconds);
        rss = std::max(rss, r.rssMb);
        load += r.load;
        seconds = std::max(seconds, r.seconds);
        selfQuits += r.quitByItself;
        quitSeconds += r.quitSeconds;
        quitMax = std::max(quitMax, r.quitSeconds);
        ++runs;
    }
    if (runs == 0) return;
    state.counters["rss_mb"] = rss; // the largest of the runs
    state.counters["max_s"] = seconds;
    state.counters["load1"] = load / runs;
    state.counters["quit_ok"] = selfQuits == runs;
    state.counters["quit_s"] = quitSeconds / runs; // Ctrl+Q → process ended, decodes in flight
    state.counters["quit_max_s"] = quitMax;
}

void BM_AppFirstScreenWarm(benchmark::State& s) { firstScreen(s, true); }
void BM_AppFirstScreenCold(benchmark::State& s) { firstScreen(s, false); }
BENCHMARK(BM_AppFirstScreenWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_AppFirstScreenCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // QProcess and QSettings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
