// The real zarid executable as a later start: it hands its argument to the
// running instance (here, this test) and ends. What a first start's argument
// opens, and the whole road into a running window, are journeys (tests/e2e).
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include <filesystem>

#include "platform/SingleInstance.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

QProcessEnvironment offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

QString str(const fs::path& p) { return QString::fromStdString(p.string()); }

// A later start finds this test listening in its runtime folder, hands over
// its argument as an absolute path or a link, and ends with 0 at once.
TEST(SecondStart, HandsItsArgumentToTheRunningInstanceAndEnds) {
    test::ensureGuiApplication();
    test::TempDir dir;
    fs::create_directories(dir.path() / "run");
    fs::permissions(dir.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(dir.path() / "work" / "Rome");
    platform::SingleInstance running(str(dir.path() / "run" / "zarid" / "instance"));
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &platform::SingleInstance::messageReceived);

    struct Case {
        QString argument;
        QString message;
    } cases[] = {
        {"Rome/DSCF0001.JPG", str(dir.path() / "work" / "Rome" / "DSCF0001.JPG")},
        {"dev.pruvo.zarid://auth/callback?code=abc", "dev.pruvo.zarid://auth/callback?code=abc"},
        {"file://" + str(dir.path() / "work" / "Rome"), str(dir.path() / "work" / "Rome")},
        {"", ""},
    };
    for (const Case& c : cases) {
        QProcess second;
        QProcessEnvironment env = offscreen();
        env.insert("XDG_RUNTIME_DIR", str(dir.path() / "run"));
        // Nothing answers there: a second start that made its services would say so.
        env.insert("ZARID_BACKEND_URL", "http://127.0.0.1:9");
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(str(dir.path() / "work"));
        second.setProcessChannelMode(QProcess::MergedChannels);
        const int before = int(received.size());
        second.start(QStringLiteral(ZARID_BINARY), c.argument.isEmpty() ? QStringList() : QStringList{c.argument});
        ASSERT_TRUE(test::QmlHarness::waitFor([&] { return second.state() == QProcess::NotRunning; }, 15000))
            << c.argument.toStdString();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
        ASSERT_EQ(received.size(), before + 1) << c.argument.toStdString();
        EXPECT_EQ(received.last()[0].toString(), c.message);
    }
}

} // namespace
} // namespace zarid
