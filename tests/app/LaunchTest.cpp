// The real zarid executable offscreen: what its launch argument opens, and
// the hand-over of a later start's argument to the running instance.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include "app/ZaridProcess.hpp"
#include "platform/SingleInstance.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

QProcessEnvironment offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

QString str(const fs::path& p) { return QString::fromStdString(p.string()); }

// Waits until the window is up and its library has settled, then a moment more.
QJsonObject settledState(ZaridProcess& zarid) {
    zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        return !p.isEmpty() && !s.value("isScanning").toBool();
    }, 60000);
    QThread::msleep(700);
    zarid.waitFor([](const QJsonObject& p) { return !p.value("state").toObject().value("isScanning").toBool(); });
    return zarid.state();
}

TEST(LaunchArgument, AFolderOpensWithNothingSelected) {
    test::ensureGuiApplication();
    ZaridProcess zarid(offscreen());
    zarid.start(zarid.photos() / "Trips");
    const QJsonObject s = settledState(zarid);
    EXPECT_EQ(s.value("currentFolder").toString(), str(zarid.photos() / "Trips")) << zarid.output().toStdString();
    EXPECT_EQ(s.value("sources").toInt(), 1);
    EXPECT_EQ(s.value("selectedPath").toString(), "");
}

TEST(LaunchArgument, APhotoInCapitalsOpensItsFolderWithThePhotoSelected) {
    test::ensureGuiApplication();
    ZaridProcess zarid(offscreen());
    test::scan::writeBytes(zarid.photos() / "DSCF0042.JPG", test::scan::jpegBytes(50, 40));
    zarid.start(zarid.photos() / "DSCF0042.JPG");
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return p.value("state").toObject().value("selectedPath").toString().endsWith("/DSCF0042.JPG");
    }, 60000)) << zarid.output().toStdString();
    EXPECT_EQ(zarid.state().value("currentFolder").toString(), str(zarid.photos()));
    EXPECT_EQ(zarid.state().value("sources").toInt(), 1);
}

TEST(LaunchArgument, ATextFileOpensNothing) {
    test::ensureGuiApplication();
    ZaridProcess zarid(offscreen());
    test::scan::writeBytes(zarid.photos() / "notes.txt", "hi");
    zarid.start(zarid.photos() / "notes.txt");
    const QJsonObject s = settledState(zarid);
    EXPECT_EQ(s.value("sources").toInt(), 0) << zarid.output().toStdString();
    EXPECT_EQ(s.value("currentFolder").toString(), "");
}

TEST(LaunchArgument, AMissingPhotoOpensItsFolderWithNothingSelected) {
    test::ensureGuiApplication();
    ZaridProcess zarid(offscreen());
    zarid.start(zarid.photos() / "IMG_9999.jpg");
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        return s.value("imageCount").toInt() == 8;
    }, 60000)) << zarid.output().toStdString();
    const QJsonObject s = settledState(zarid);
    EXPECT_EQ(s.value("currentFolder").toString(), str(zarid.photos()));
    EXPECT_EQ(s.value("selectedPath").toString(), "");
}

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

// The whole road: a second `zarid <photo>` selects it in the running window.
TEST(SecondStart, APhotoGivenToASecondStartIsSelectedInTheRunningWindow) {
    test::ensureGuiApplication();
    ZaridProcess zarid(offscreen());
    zarid.start();
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return p.value("state").toObject().value("imageCount").toInt() == 8;
    }, 60000)) << zarid.output().toStdString();

    QString output;
    EXPECT_EQ(zarid.startAgain({str(zarid.photos() / "Trips" / "Rome.jpg")}, 15000, &output), 0) << output.toStdString();
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return p.value("state").toObject().value("selectedPath").toString().endsWith("/Trips/Rome.jpg");
    })) << zarid.output().toStdString();
    // A link that is no account callback changes nothing and still ends the start.
    EXPECT_EQ(zarid.startAgain({"dev.pruvo.zarid://open/folder"}, 15000, &output), 0) << output.toStdString();
}

} // namespace
} // namespace zarid
