/*
 * Brings up the services a journey needs, then starts zarid among them and drives it with
 * synthetic input. Desktop::start() puts the private folders and the display into this process's
 * own environment, so the helpers inherit them and environment() passes them on to zarid; it must
 * therefore run before any Zarid is started. Zarid finds controls by polling the accessibility
 * tree through waitUntil() and clicks at the screen position it read there. Helpers are ended in
 * Desktop::stop(), and a Zarid ends its process in its destructor, where a failed test also prints
 * its evidence.
 */
#include "e2e/Desktop.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>

#include "support/BackendTestServer.hpp"

namespace zarid::e2e {

namespace {

// Collects output in `out` until it holds a newline, the process ends or `ms` pass. `out` may hold
// more than one line, or a part of one when the result is false.
bool readLine(QProcess& p, QByteArray& out, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !out.contains('\n')) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
        // Tested after the read, so what a process printed just before it ended still counts.
        if (p.state() == QProcess::NotRunning) break;
    }
    return out.contains('\n');
}

// A helper of the desktop ends with this test program, even one that crashed.
void diesWithUs(QProcess& p) {
    // The modifier runs in the child between fork and exec, and the setting survives the exec.
    // Linux ties the signal to the thread that started the child, so that thread has to live as
    // long as the helper should.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks politely with SIGTERM for up to 5 s, then kills. A process that was never started counts as
// not running, so this also works after a start that failed half-way.
void end(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

} // namespace

// Runs `test` at least once, whatever `ms` is, and once more after the time is up, so a condition
// that came true during the last sleep still counts. Events are processed between tries, so work
// of this process that depends on the Qt event loop goes on during the wait.
bool waitUntil(const std::function<bool()>& test, int ms) {
    QElapsedTimer t;
    t.start();
    do {
        if (test()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(60);
    } while (t.elapsed() < ms);
    return test();
}

test::BackendTestServer& Desktop::backend() { return test::BackendTestServer::instance(); }

bool Desktop::start() {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "gnome-keyring-daemon", "curl"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            error_ = QStringLiteral("%1 is not installed").arg(tool);
            return false;
        }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        error_ = "no session bus: run the journeys under dbus-run-session";
        return false;
    }
    // A private home: this process and everything it starts use it.
    const QString tmp = QDir::tempPath() + "/zarid-e2e-XXXXXX";
    // mkdtemp() replaces the X's in place, so it needs a writable copy of the pattern, which
    // afterwards holds the real path.
    QByteArray pattern = tmp.toLocal8Bit();
    if (!::mkdtemp(pattern.data())) {
        error_ = "cannot make a temporary folder";
        return false;
    }
    root_ = fs::path(pattern.constData());
    home_ = root_ / "home";
    bin_ = root_ / "bin";
    for (const char* dir : {".config/zarid", ".cache", ".local/share", "run"}) fs::create_directories(home_ / dir);
    fs::create_directories(bin_);
    // The XDG rules want the runtime folder to be open to its owner alone.
    fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    const QByteArray home = QByteArray::fromStdString(home_.string());
    // Set before any helper starts, since a child process gets the environment as it is at that
    // moment.
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_RUNTIME_DIR", home + "/run");
    // A platform chosen for the test program itself, such as offscreen, would otherwise reach
    // zarid through environment() and keep its window off the X server.
    qunsetenv("QT_QPA_PLATFORM");

    // The user's login keyring, unlocked as a desktop session unlocks it.
    diesWithUs(keyring_);
    diesWithUs(xvfb_);
    diesWithUs(a11yBus_);
    keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keyring_.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
    if (!keyring_.waitForStarted(5000)) {
        error_ = "gnome-keyring-daemon did not start";
        return false;
    }
    // With --unlock the daemon reads the password from its standard input up to the end of the
    // stream, so the channel must be closed after the write.
    keyring_.write("keyring-pass");
    keyring_.closeWriteChannel();

    // An X server of our own on a free display.
    xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
    QByteArray out;
    if (!xvfb_.waitForStarted(5000) || !readLine(xvfb_, out, 15000)) {
        error_ = "Xvfb did not start";
        return false;
    }
    display_ = ":" + QString::fromLatin1(out.trimmed());
    qputenv("DISPLAY", display_.toLocal8Bit());

    // The accessibility bus; zarid finds it through org.a11y.Bus.
    a11yBus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    a11yBus_.start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
    if (!a11yBus_.waitForStarted(5000)) {
        error_ = "at-spi-bus-launcher did not start";
        return false;
    }
    QString why;
    // A started launcher does not yet mean a reachable bus, so the connection is tried again for
    // up to 15 s; `why` then holds the reason to report.
    if (!waitUntil([&] { return atspi_.connect(&why); }, 15000)) {
        error_ = "accessibility bus: " + why;
        return false;
    }
    // Secret service up before the first zarid asks it.
    waitUntil([] {
        QProcess p;
        // NameHasOwner is answered by the bus daemon itself and does not start the service, so the
        // reply tells whether the keyring has already taken its name.
        p.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
        p.waitForFinished(3000);
        return p.readAllStandardOutput().contains("true");
    }, 10000);

    if (!backend().start()) {
        error_ = "backend: " + QString::fromStdString(backend().error());
        return false;
    }
    backendStarted_ = true;
    return true;
}

// Also fits a start() that gave up early: the flag guards the backend, end() passes over processes
// that are not running, and an empty root_ means no folder was made. Setting ZARID_E2E_KEEP to any
// non-empty value keeps the folder for a look afterwards.
void Desktop::stop() {
    if (backendStarted_) backend().stop();
    backendStarted_ = false;
    end(a11yBus_);
    end(xvfb_);
    end(keyring_);
    if (!root_.empty() && qEnvironmentVariableIsEmpty("ZARID_E2E_KEEP")) {
        // With an error code, remove_all() reports a file it cannot delete here instead of
        // throwing.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

QProcessEnvironment Desktop::environment() const {
    // Copies this process's environment, with the private folders and the DISPLAY that start()
    // set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.insert("ZARID_NO_AUDIO", "1");
    env.insert("ZARID_BACKEND_URL", QString::fromStdString(test::BackendTestServer::instance().baseUrl()));
    env.insert("ZARID_BACKEND_PUBLISHABLE_KEY", "local-test-key");
    // The folder comes first, so a program a test puts there is found before an installed one of
    // the same name.
    env.insert("PATH", QString::fromStdString(bin_.string()) + ":" + env.value("PATH"));
    // No desktop's own theme: file dialogs are Qt's QML dialog in the window,
    // whatever desktop the tests are started from.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME"}) env.remove(name);
    return env;
}

// Blocks until xdotool has ended, for at most 10 s, so successive calls reach the X server in the
// order they are made.
QByteArray Desktop::xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

void Desktop::click(QPoint at, int count) {
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QThread::msleep(30);
    if (count == 1)
        xdotool({"click", "1"});
    else
        xdotool({"click", "--repeat", QString::number(count), "--delay", "80", "1"});
    QThread::msleep(450); // past the double-click interval: the next click is a click of its own
}

void Desktop::clickWith(QPoint at, int button, const QStringList& modifiers) {
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QThread::msleep(30);
    // Each xdotool call is a process of its own, but a key pressed with keydown stays down on the
    // X server until its keyup, so it is held during the click.
    for (const QString& m : modifiers) xdotool({"keydown", m});
    xdotool({"click", QString::number(button)});
    for (const QString& m : modifiers) xdotool({"keyup", m});
    QThread::msleep(450);
}

void Desktop::drag(QPoint from, QPoint to, int steps) {
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    QThread::msleep(30);
    xdotool({"mousedown", "1"});
    for (int i = 1; i <= steps; ++i) {
        // Goes in even steps so that the application sees a movement and not one jump. From (0,0)
        // to (100,50) in 10 steps, the first stop is (10,5) and the last is exactly `to`.
        const QPoint at = from + (to - from) * i / steps;
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        QThread::msleep(25);
    }
    xdotool({"mouseup", "1"});
    QThread::msleep(200);
}

void Desktop::type(const QString& text) { xdotool({"type", "--delay", "15", text}); }

void Desktop::key(const QString& keys) { xdotool({"key", keys}); }

QString Desktop::screenshot(const QString& name) {
    // Written to the working folder and not under root_, which stop() deletes.
    const QString out = QDir::current().absoluteFilePath("e2e-" + name + ".xwd");
    QProcess p;
    p.start("xwd", {"-root", "-silent", "-out", out});
    p.waitForFinished(10000);
    return out;
}

namespace {

// An X window dump (xwd's own format: a header of big-endian 32-bit fields,
// the colour map, then the pixels in Z format) of a true-colour screen.
QImage readXwd(const QByteArray& data) {
    // Field `i` is the big-endian word at byte 4 * i. Past the end it reads as 0, so empty or
    // cut-off data fails the format check below and gives a null image.
    auto field = [&](int i) -> quint32 {
        const int at = i * 4;
        if (at + 4 > data.size()) return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(data.constData() + at);
        return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    };
    const quint32 headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const quint32 byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const quint32 masks[3] = {field(14), field(15), field(16)};
    const quint32 colours = field(19);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0) return {};
    // Each colour map entry takes 12 bytes: a header of 107 bytes and 256 colours put the first
    // pixel at 107 + 3072 = 3179. The sum is made in 64 bits so that large header values cannot
    // wrap.
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    if (pixels + qint64(bytesPerLine) * height > data.size()) return {};
    // Moves the masked bits down and scales them to 0..255. For the value 0x336699 and the mask
    // 0xff0000 the shift is 16, the maximum 255 and the result 0x33. A zero mask returns early, as
    // the search for its lowest bit would not end.
    auto channel = [](quint32 value, quint32 mask) {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1u)) ++shift;
        const quint32 max = mask >> shift;
        return int(((value & mask) >> shift) * 255 / max);
    };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const int bytes = int(bitsPerPixel / 8);
    for (quint32 y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(data.constData() + pixels + qint64(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const unsigned char* p = row + x * quint32(bytes);
            quint32 v = 0;
            // Puts the pixel together in the image's own byte order. With order 0 (lowest byte
            // first) the bytes 99 66 33 give 0x336699; otherwise the first byte is the highest.
            for (int i = 0; i < bytes; ++i) v |= quint32(p[i]) << (byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i));
            out[x] = qRgb(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
        }
    }
    return image;
}

} // namespace

QImage Desktop::grab() {
    QProcess p;
    // Without -out, xwd writes the dump to its standard output, so no file is needed.
    p.start("xwd", {"-root", "-silent", "-display", display_});
    p.waitForFinished(10000);
    return readXwd(p.readAllStandardOutput());
}

// Must run while the test is still current, because HasFailure() and the test's name come from it.
// The screenshot and the tree are taken before the process is ended, as both need the living
// window.
Zarid::~Zarid() {
    // A failed step: the screen and what a screen reader saw, then zarid's own words.
    if (::testing::Test::HasFailure() && running()) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString shot = desktop_.screenshot(test ? QString::fromLatin1(test->name()) : QStringLiteral("journey"));
        std::printf("screenshot: %s\naccessible tree:\n%s\n", qPrintable(shot), qPrintable(dump()));
    }
    // Ended before the output is printed, so that what zarid writes while closing is included.
    end(process_);
    if (::testing::Test::HasFailure()) std::printf("zarid's output:\n%s\n", qPrintable(output()));
}

void Zarid::start(const QStringList& arguments) {
    process_.setProcessEnvironment(desktop_.environment());
    process_.setProcessChannelMode(QProcess::MergedChannels);
    diesWithUs(process_);
    process_.start(QStringLiteral(ZARID_BINARY), arguments);
    process_.waitForStarted(10000);
    // A root found earlier belongs to the previous process and its bus name.
    root_.reset();
}

int Zarid::waitForExit(int ms) {
    if (!process_.waitForFinished(ms)) return -1;
    // A crash gives -1 as well, since an exit code means something only after a normal exit.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString Zarid::output() {
    // readAll() takes the data out of the process, so it is gathered in output_ and each call
    // returns the whole text.
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}

std::optional<Node> Zarid::root(int ms) {
    // A root once found is returned without another look, until start() clears it.
    if (root_) return root_;
    waitUntil([&] {
        root_ = desktop_.atspi().application(process_.processId());
        // The window is on screen once it has a showing child.
        return root_ && !desktop_.atspi().walk(*root_).empty();
    }, ms);
    // The wait can run out with the application known but nothing showing. Forgetting the root
    // then makes the next call search again instead of returning one without a window.
    if (root_ && desktop_.atspi().walk(*root_).empty()) root_.reset();
    return root_;
}

// `ms` limits the wait for the root and the wait for the control separately, so a call made before
// the window shows can take about twice as long. Each try walks the tree again, and the first
// match in depth-first order wins.
std::optional<Found> Zarid::findIf(const std::function<bool(const Found&)>& test, int ms) {
    std::optional<Found> found;
    if (!root(ms)) return found;
    waitUntil([&] {
        const auto all = desktop_.atspi().findAll(*root_, test);
        if (!all.empty()) found = all.front();
        return found.has_value();
    }, ms);
    return found;
}

std::optional<Found> Zarid::find(const QString& name, Role role, int ms) {
    return findIf([&](const Found& f) { return f.name == name && (role == Role::any || f.role == unsigned(role)); }, ms);
}

bool Zarid::gone(const QString& name, Role role, int ms) {
    // With no application to look at, the answer is false, so a zarid that never showed does not
    // pass as a control that went away.
    if (!root(ms)) return false;
    return waitUntil([&] {
        return desktop_.atspi()
            .findAll(*root_, [&](const Found& f) { return f.name == name && (role == Role::any || f.role == unsigned(role)); })
            .empty();
    }, ms);
}

bool Zarid::click(const QString& name, Role role, int ms) {
    const auto found = find(name, role, ms);
    if (!found) return false;
    // The position is the one read during the search; a control that moves after that is not
    // followed.
    desktop_.click(found->centre());
    return true;
}

QString Zarid::dump() { return root_ ? desktop_.atspi().dump(*root_) : QStringLiteral("(no accessible application)"); }

void Zarid::focusWindow() {
    const QByteArray ids = desktop_.xdotool({"search", "--onlyvisible", "--pid", QString::number(process_.processId())});
    const QList<QByteArray> windows = ids.trimmed().split('\n');
    // The search prints one window id per line and the last one is used. Splitting empty output
    // still gives one empty entry, hence the second check.
    if (!windows.isEmpty() && !windows.last().isEmpty())
        desktop_.xdotool({"windowfocus", "--sync", QString::fromLatin1(windows.last())});
}

// Runs beside the zarid held in process_, in the same environment, and leaves that one alone. A
// run that outlasts `ms` is killed and leaves `output` untouched; a crash also returns -1, but
// with `output` filled in.
int Zarid::startAgain(const QStringList& arguments, QString* output, int ms) {
    QProcess second;
    second.setProcessEnvironment(desktop_.environment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(ZARID_BINARY), arguments);
    if (!second.waitForFinished(ms)) {
        second.kill();
        second.waitForFinished(2000);
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(second.readAll());
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

} // namespace zarid::e2e
