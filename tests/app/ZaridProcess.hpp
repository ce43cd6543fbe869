#pragma once
// The real zarid executable in a private home (its own configuration,
// caches and runtime folder, so its single-instance socket is its own) over
// a folder of eight photos with a subfolder, reporting its window and
// library through the probe file (ZARID_E2E_PROBE).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <functional>
#include <optional>

#include "library/ScanFixtures.hpp"
#include "support/TestSupport.hpp"

namespace zarid {

namespace fs = std::filesystem;

// A private home, a folder of photos with a subfolder, and a running zarid.
class ZaridProcess {
public:
    explicit ZaridProcess(const QProcessEnvironment& base) {
        home_ = dir_.path() / "home";
        photos_ = dir_.path() / "photos";
        fs::create_directories(photos_ / "Trips");
        for (int i = 0; i < 8; ++i)
            test::scan::writeBytes(photos_ / ("IMG_000" + std::to_string(i) + ".jpg"), test::scan::jpegBytes(60 + i, 40));
        test::scan::writeBytes(photos_ / "Trips" / "Rome.jpg", test::scan::jpegBytes(40, 60));
        env_ = base;
        const QString home = QString::fromStdString(home_.string());
        env_.insert("HOME", home);
        env_.insert("XDG_CONFIG_HOME", home + "/.config");
        env_.insert("XDG_CACHE_HOME", home + "/.cache");
        env_.insert("XDG_DATA_HOME", home + "/.local/share");
        env_.insert("XDG_RUNTIME_DIR", home + "/run");
        fs::create_directories(home_ / "run");
        // The window opens in the library (it opens in the recipes otherwise).
        fs::create_directories(home_ / ".config" / "zarid");
        test::writeFile(home_ / ".config" / "zarid" / "zarid.conf", "[General]\nlastBrowseTab=library\n");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        env_.insert("ZARID_NO_AUDIO", "1");
        // No backend unless a test gives one: nothing answers on the discard port.
        env_.insert("ZARID_BACKEND_URL", "http://127.0.0.1:9");
        env_.insert("ZARID_E2E_PROBE", QString::fromStdString((dir_.path() / "probe.json").string()));
    }
    ~ZaridProcess() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(2000);
    }
    void setEnv(const QString& name, const QString& value) { env_.insert(name, value); }
    // Starts zarid through `launcher` (given the binary and the arguments).
    void setLauncher(const QString& launcher) { launcher_ = launcher; }
    // Launches on the photo folder, or on `argument` (a path under it).
    void start(const fs::path& argument = {}) {
        const fs::path target = argument.empty() ? photos_ : argument;
        startWith({QString::fromStdString(target.string())});
    }
    // Launches with these arguments as they are.
    void startWith(const QStringList& arguments) {
        process_.setProcessEnvironment(env_);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        if (launcher_.isEmpty())
            process_.start(QStringLiteral(ZARID_BINARY), arguments);
        else
            process_.start(launcher_, QStringList{QStringLiteral(ZARID_BINARY)} + arguments);
        ASSERT_TRUE(process_.waitForStarted(5000));
    }
    // Another start of zarid in the same home with `arguments`; its exit
    // code, or -1 when it did not end within `ms`.
    int startAgain(const QStringList& arguments, int ms = 15000, QString* output = nullptr) {
        QProcess second;
        second.setProcessEnvironment(env_);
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
    // Waits for the first zarid to end by itself; its exit code, or -1.
    int waitForExit(int ms = 10000) {
        if (!process_.waitForFinished(ms)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QJsonObject probe() const {
        QFile f(QString::fromStdString((dir_.path() / "probe.json").string()));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QJsonObject state() const { return probe().value("state").toObject(); }
    // Waits until the probe satisfies `test`.
    bool waitFor(const std::function<bool(const QJsonObject&)>& test, int ms = 15000) const {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (test(probe())) return true;
            QThread::msleep(50);
        }
        return false;
    }
    // An item's centre on the screen.
    std::optional<QPoint> centre(const QString& name) const {
        const QJsonObject p = probe();
        const QJsonArray r = p.value("items").toObject().value(name).toArray();
        const QJsonArray w = p.value("window").toArray();
        if (r.size() != 4 || w.size() != 4) return std::nullopt;
        return QPoint(w[0].toInt() + int(r[0].toDouble() + r[2].toDouble() / 2),
                      w[1].toInt() + int(r[1].toDouble() + r[3].toDouble() / 2));
    }
    QString output() { return QString::fromLocal8Bit(process_.readAll()); }
    const fs::path& photos() const { return photos_; }
    const fs::path& dir() const { return dir_.path(); }

private:
    test::TempDir dir_;
    fs::path home_;
    fs::path photos_;
    QProcessEnvironment env_;
    QString launcher_;
    QProcess process_;
};

} // namespace zarid
