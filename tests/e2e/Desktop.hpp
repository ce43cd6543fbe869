#pragma once
// The desktop the journeys run on, made once per test program inside the
// session bus that dbus-run-session gave it: a private home with its XDG
// folders, an unlocked gnome-keyring (where QtKeychain keeps the session),
// the accessibility bus, an X server (Xvfb) and a throw-away backend with
// stand-in sign-in providers. Then zarid itself, started as a user would,
// found over AT-SPI and driven with xdotool through the X server.
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "e2e/AtSpi.hpp"

namespace zarid::test {
class BackendTestServer;
}

namespace zarid::e2e {

namespace fs = std::filesystem;

class Desktop {
public:
    // Starts everything; false with the reason in error().
    bool start();
    void stop();
    const QString& error() const { return error_; }

    const fs::path& root() const { return root_; }
    const fs::path& home() const { return home_; }
    const fs::path& bin() const { return bin_; } // first on zarid's PATH
    const QString& display() const { return display_; }
    test::BackendTestServer& backend();
    AtSpi& atspi() { return atspi_; }
    // The environment zarid starts in.
    QProcessEnvironment environment() const;

    // xdotool on our display; its standard output.
    QByteArray xdotool(const QStringList& args);
    void click(QPoint at, int count = 1);
    // A click of `button` (1 left, 3 right) with `modifiers` held (xdotool key names, "ctrl").
    void clickWith(QPoint at, int button, const QStringList& modifiers = {});
    void drag(QPoint from, QPoint to, int steps = 10);
    void type(const QString& text);
    void key(const QString& keys);
    // A screenshot of the whole screen as an xwd file named after `name`
    // in the test's working folder; its path.
    QString screenshot(const QString& name);
    // The screen as it is now (null when it could not be read).
    QImage grab();

private:
    QString error_;
    fs::path root_;
    fs::path home_;
    fs::path bin_;
    QString display_;
    QProcess keyring_;
    QProcess a11yBus_;
    QProcess xvfb_;
    AtSpi atspi_;
    bool backendStarted_ = false;
};

// Polls `test` until it holds or `ms` pass.
bool waitUntil(const std::function<bool()>& test, int ms = 20000);

// One running zarid on the desktop.
class Zarid {
public:
    explicit Zarid(Desktop& desktop) : desktop_(desktop) {}
    ~Zarid();
    void start(const QStringList& arguments);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return process_.processId(); }
    // Waits for zarid to end by itself; its exit code, or -1.
    int waitForExit(int ms = 30000);
    void terminate() { process_.terminate(); }
    // Everything it printed so far.
    QString output();

    // The application's accessible root (waits for it to appear).
    std::optional<Node> root(int ms = 60000);
    // The first showing control named `name` (of `role`), waiting for it.
    std::optional<Found> find(const QString& name, Role role = Role::any, int ms = 20000);
    std::optional<Found> findIf(const std::function<bool(const Found&)>& test, int ms = 20000);
    bool gone(const QString& name, Role role = Role::any, int ms = 20000);
    // Clicks the control's centre.
    bool click(const QString& name, Role role = Role::any, int ms = 20000);
    QString dump();
    // Gives the window the keyboard (no window manager raises it).
    void focusWindow();

    // Another start of zarid with `arguments`; its exit code, or -1.
    int startAgain(const QStringList& arguments, QString* output = nullptr, int ms = 20000);

private:
    Desktop& desktop_;
    QProcess process_;
    QString output_;
    std::optional<Node> root_;
};

} // namespace zarid::e2e
