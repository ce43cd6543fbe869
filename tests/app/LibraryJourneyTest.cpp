// The real zarid executable: a smoke test offscreen, and a journey under Xvfb
// driven by real pointer and key input (xdotool): signing in against a
// throw-away backend, through the library, the account sheet and out.
// Where to click and what happened come from the window probe
// (ZARID_E2E_PROBE). A failed journey saves a screenshot beside the test.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <functional>

#include "app/ZaridProcess.hpp"
#include "library/DirectoryMetadata.hpp"
#include "library/ScanFixtures.hpp"
#include "support/BackendTestServer.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

TEST(ZaridSmoke, OffscreenOnAFolderFindsItsPhotos) {
    test::ensureGuiApplication();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    ZaridProcess zarid(env);
    zarid.start();
    // A loaded machine can take its time to start a Qt Quick application.
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        return s.value("imageCount").toInt() == 8 && s.value("galleryState").toString() == "photos";
    }, 60000)) << zarid.output().toStdString();
    EXPECT_EQ(zarid.state().value("sources").toInt(), 1);
}

// Signed out, a photo given at launch is opened but its editor waits behind
// the sign-in screen (the journey signs in and sees it).
TEST(ZaridSmoke, OffscreenOnAPhotoOpensItInTheEditorBehindTheSignInScreen) {
    test::ensureGuiApplication();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    ZaridProcess zarid(env);
    zarid.start(zarid.photos() / "IMG_0003.jpg");
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        const auto items = p.value("items").toObject();
        return s.value("editorOpen").toBool() && s.value("editorFile").toString().endsWith("IMG_0003.jpg") &&
               items.contains("signInForm") && !items.contains("filmstrip") && !items.contains("canvas");
    }, 60000)) << zarid.output().toStdString() << QJsonDocument(zarid.probe()).toJson().toStdString();
    EXPECT_TRUE(zarid.state().value("selectedPath").toString().endsWith("IMG_0003.jpg"));
}

// An X server of our own on a free display, for the journey.
class Xvfb {
public:
    bool start() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            return false;
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
        if (!process_.waitForStarted(5000)) return false;
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (t.elapsed() < 10000 && !out.contains('\n')) {
            process_.waitForReadyRead(200);
            out += process_.readAllStandardOutput();
        }
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (!ok) return false;
        display_ = QStringLiteral(":%1").arg(n);
        return true;
    }
    ~Xvfb() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(2000);
    }
    const QString& display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

// A throw-away backend for one test, stopped at its end.
struct ScopedBackend {
    test::BackendTestServer& server = test::BackendTestServer::instance();
    bool started = server.start();
    ~ScopedBackend() { server.stop(); }
};

bool hasItem(const QJsonObject& probe, const char* name) { return probe.value("items").toObject().contains(name); }

class LibraryJourney : public ::testing::Test {
protected:
    void xdotool(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", xvfb.display());
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(5000);
    }
    // How many shown windows have a title matching `pattern`.
    int visibleWindows(const QString& pattern) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", xvfb.display());
        p.setProcessEnvironment(env);
        p.start("xdotool", {"search", "--onlyvisible", "--name", pattern});
        p.waitForFinished(5000);
        return int(p.readAllStandardOutput().split('\n').count() - 1);
    }
    void clickAt(const std::optional<QPoint>& at, const QString& modifier = {}) {
        ASSERT_TRUE(at.has_value());
        xdotool({"mousemove", QString::number(at->x()), QString::number(at->y())});
        if (!modifier.isEmpty()) xdotool({"keydown", modifier});
        xdotool({"click", "1"});
        if (!modifier.isEmpty()) xdotool({"keyup", modifier});
        QThread::msleep(450); // past the double-click interval: the single click acts
    }
    void drag(QPoint from, QPoint to) {
        xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
        xdotool({"mousedown", "1"});
        for (int i = 1; i <= 8; ++i) {
            const QPoint at = from + (to - from) * i / 8;
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
            QThread::msleep(20);
        }
        xdotool({"mouseup", "1"});
    }
    // An item's rectangle on the screen.
    static std::optional<QRect> screenRect(const ZaridProcess& zarid, const QString& name) {
        const QJsonObject p = zarid.probe();
        const QJsonArray r = p.value("items").toObject().value(name).toArray();
        const QJsonArray w = p.value("window").toArray();
        if (r.size() != 4 || w.size() != 4) return std::nullopt;
        return QRect(w[0].toInt() + int(r[0].toDouble()), w[1].toInt() + int(r[1].toDouble()), int(r[2].toDouble()),
                     int(r[3].toDouble()));
    }
    void screenshotOnFailure(const ZaridProcess& zarid) {
        if (!HasFailure()) return;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", xvfb.display());
        p.setProcessEnvironment(env);
        const QString out = QString::fromStdString((fs::current_path() / "library-journey-failure.xwd").string());
        p.start("xwd", {"-root", "-silent", "-out", out});
        p.waitForFinished(5000);
        ADD_FAILURE() << "screenshot: " << out.toStdString() << "\n" << QJsonDocument(zarid.probe()).toJson().toStdString();
    }
    // The environment of a zarid on our X server.
    QProcessEnvironment onDisplay() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", xvfb.display());
        return env;
    }
    // A zarid on our X server that talks to `backend`.
    static void useBackend(ZaridProcess& zarid, const ScopedBackend& backend) {
        zarid.setEnv("ZARID_BACKEND_URL", QString::fromStdString(backend.server.baseUrl()));
        zarid.setEnv("ZARID_BACKEND_PUBLISHABLE_KEY", "local-test-key");
    }
    // Signs in through the sign-in screen; the screens are behind it.
    void signIn(ZaridProcess& zarid, const test::Session& account) {
        ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "signInForm"); }, 60000))
            << zarid.output().toStdString();
        // The first click gives the window the keyboard; typing waits for it.
        clickAt(zarid.centre("emailField"));
        ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
            return p.value("state").toObject().value("windowActive").toBool();
        })) << QJsonDocument(zarid.probe()).toJson().toStdString();
        xdotool({"type", "--delay", "10", QString::fromStdString(account.email)});
        clickAt(zarid.centre("passwordField"));
        xdotool({"type", "--delay", "10", "secret-pass"});
        clickAt(zarid.centre("signInButton"));
        ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "accountButton"); }, 30000))
            << zarid.output().toStdString();
    }
    Xvfb xvfb;
};

// With an unlocked keyring in the session (D-Bus and gnome-keyring, as a
// desktop has them), a sign-in outlasts File ▸ Quit: the next launch opens
// signed in, without the sign-in screen. A rating made just before quitting
// is on disk when the process has ended.
TEST_F(LibraryJourney, SignInQuitAndRelaunchSignedIn) {
    test::ensureGuiApplication();
    if (!xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty() ||
        QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    ScopedBackend backend;
    ASSERT_TRUE(backend.started) << backend.server.error();
    const test::Session account = backend.server.signUp("Ines Duarte");
    ASSERT_FALSE(account.email.empty());
    ZaridProcess zarid(onDisplay());
    useBackend(zarid, backend);
    // Each launch gets a session bus of its own with the user's keyring
    // (in the private home) unlocked, then zarid.
    const fs::path launcher = zarid.dir() / "with-keyring";
    test::scan::writeBytes(launcher, "#!/bin/sh\n"
                                     "exec dbus-run-session -- sh -c '"
                                     "printf keyring-pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                                     "gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1; "
                                     "exec \"$0\" \"$@\"' \"$@\"\n");
    fs::permissions(launcher, fs::perms::owner_all);
    zarid.setLauncher(QString::fromStdString(launcher.string()));
    zarid.start();
    signIn(zarid, account);
    // A rating given just before quitting waits for the sidecar's delayed
    // write; quitting writes it at once, before the process ends.
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "cell1"); })) << zarid.output().toStdString();
    clickAt(zarid.centre("cell1"));
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return p.value("state").toObject().value("selectedPath").toString().endsWith("IMG_0001.jpg");
    }));
    xdotool({"key", "3"});
    xdotool({"key", "ctrl+q"});
    ASSERT_EQ(zarid.waitForExit(30000), 0) << zarid.output().toStdString();
    const auto sidecar = decodeDirectoryMetadata(test::readFile(zarid.photos() / ".zarid-metadata.json"));
    ASSERT_TRUE(sidecar.images.count("IMG_0001.jpg"));
    EXPECT_EQ(sidecar.images.at("IMG_0001.jpg").rating, 3);

    fs::remove(zarid.dir() / "probe.json"); // the first run's last report
    zarid.start();
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "accountButton"); }, 60000))
        << zarid.output().toStdString();
    EXPECT_FALSE(hasItem(zarid.probe(), "signInForm"));
    screenshotOnFailure(zarid);
}

// Web sign-in with the stand-in provider: the "browser" (a fake xdg-open)
// follows the provider's redirect and opens the callback link with zarid, as
// the desktop does through zarid.desktop; that second start hands the link to
// the running window, which signs in.
TEST_F(LibraryJourney, WebSignInReachesTheRunningWindowThroughASecondStart) {
    test::ensureGuiApplication();
    if (!xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    if (QStandardPaths::findExecutable("curl").isEmpty()) GTEST_SKIP() << "curl is not installed";
    ScopedBackend backend;
    ASSERT_TRUE(backend.started) << backend.server.error();
    ZaridProcess zarid(onDisplay());
    useBackend(zarid, backend);
    const fs::path bin = zarid.dir() / "bin";
    fs::create_directories(bin);
    const fs::path opener = bin / "xdg-open";
    test::scan::writeBytes(opener, "#!/bin/sh\n"
                                   "callback=$(curl -s -o /dev/null -w '%{redirect_url}' \"$1\")\n"
                                   "echo \"$callback\" >> \"$(dirname \"$0\")/opened\"\n"
                                   "exec '" ZARID_BINARY "' \"$callback\"\n");
    fs::permissions(opener, fs::perms::owner_all);
    zarid.setEnv("PATH", QString::fromStdString(bin.string()) + ":" + qEnvironmentVariable("PATH"));
    zarid.start();
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "googleButton"); }, 60000))
        << zarid.output().toStdString();
    clickAt(zarid.centre("googleButton"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "accountButton"); }, 30000))
        << zarid.output().toStdString() << test::readFile(bin / "opened");
    // File ▸ Quit (Ctrl+Q) ends the application.
    if (!zarid.state().value("windowActive").toBool()) clickAt(zarid.centre("navigatorView"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return p.value("state").toObject().value("windowActive").toBool(); }))
        << QJsonDocument(zarid.probe()).toJson().toStdString();
    xdotool({"key", "ctrl+q"});
    QElapsedTimer quitting;
    quitting.start();
    EXPECT_EQ(zarid.waitForExit(30000), 0) << zarid.output().toStdString();
    std::printf("zarid ended %lld ms after Ctrl+Q\n", static_cast<long long>(quitting.elapsed()));
    if (HasFailure()) screenshotOnFailure(zarid);
}

TEST_F(LibraryJourney, SignInBrowseSelectFilterSwitchLayoutOpenASubfolderAndSignOut) {
    test::ensureGuiApplication();
    if (!xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ScopedBackend backend;
    ASSERT_TRUE(backend.started) << backend.server.error();
    const test::Session account = backend.server.signUp("Mara Okafor");
    ASSERT_FALSE(account.email.empty());

    ZaridProcess zarid(onDisplay());
    useBackend(zarid, backend);
    zarid.start();
    auto state = [&](const char* key) { return zarid.state().value(key); };

    // Signed out, the window is the sign-in screen: the library stays hidden
    // although it has read the folder.
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return hasItem(p, "signInForm") && p.value("state").toObject().value("imageCount").toInt() == 8;
    }, 60000)) << zarid.output().toStdString();
    EXPECT_FALSE(hasItem(zarid.probe(), "cell1"));
    EXPECT_FALSE(hasItem(zarid.probe(), "accountButton"));
    signIn(zarid, account);
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "cell1"); })) << zarid.output().toStdString();
    EXPECT_FALSE(hasItem(zarid.probe(), "signInForm"));

    // A click selects; a Ctrl-click adds to the selection.
    clickAt(zarid.centre("cell1"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return p.value("state").toObject().value("selectedPath").toString().endsWith("IMG_0001.jpg");
    }));
    clickAt(zarid.centre("cell3"), "ctrl");
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return p.value("state").toObject().value("selectionCount").toInt() == 2; }));
    EXPECT_EQ(state("countText").toString(), "2 selected");
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return p.value("state").toObject().value("previewHasImage").toBool(); }));

    // The filter popover: one star hides every photo, a second click brings them back.
    clickAt(zarid.centre("filterButton"));
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return p.value("items").toObject().contains("filterStar1"); }));
    clickAt(zarid.centre("filterStar1"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return p.value("state").toObject().value("galleryState") == "noMatch"; }));
    clickAt(zarid.centre("filterStar1"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return p.value("state").toObject().value("galleryState") == "photos"; }));
    xdotool({"key", "Escape"});

    // The justified layout.
    clickAt(zarid.centre("justifiedButton"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return p.value("state").toObject().value("gridMode") == "justified" && p.value("items").toObject().contains("justifiedList");
    }));

    // A subfolder from the sidebar: the opened source shows its subfolders.
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return p.value("items").toObject().contains("folderRow:Trips"); }));
    clickAt(zarid.centre("folderRow:Trips"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        return s.value("currentFolder").toString().endsWith("/Trips") && s.value("imageCount").toInt() == 1 &&
               s.value("listSelection").toString().endsWith("/Trips");
    }));

    // "My Profile" shows the own public profile with the user's recipe count
    // from the backend (none yet); the back button returns to the library.
    clickAt(zarid.centre("profileButton"));
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return hasItem(p, "publicProfile") && hasItem(p, "profileHeader") && hasItem(p, "statsCard") &&
               hasItem(p, "recipesMessage");
    }, 30000)) << zarid.output().toStdString();
    clickAt(zarid.centre("profileBackButton"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return !hasItem(p, "publicProfile") && hasItem(p, "cell0"); }));

    // ? shows the keyboard shortcut card over the library, ? again hides it,
    // and so does Escape; Ctrl+R in the library turns nothing.
    xdotool({"key", "question"});
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "shortcutCard"); }));
    xdotool({"key", "question"});
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return !hasItem(p, "shortcutCard"); }));
    xdotool({"key", "question"});
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "shortcutCard"); }));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return !hasItem(p, "shortcutCard"); }));
    xdotool({"key", "ctrl+r"});
    QThread::msleep(300);
    EXPECT_EQ(zarid.state().value("rotation90").toInt(), 0);

    // The account button opens the account sheet with the profile; Escape
    // closes it, and its Sign Out brings back the sign-in screen.
    clickAt(zarid.centre("accountButton"));
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "accountModal") && hasItem(p, "signOutButton"); }));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) { return !hasItem(p, "accountModal"); }));
    clickAt(zarid.centre("accountButton"));
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return hasItem(p, "signOutButton"); }));
    clickAt(zarid.centre("signOutButton"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return hasItem(p, "signInForm") && !hasItem(p, "cell1") && !hasItem(p, "accountButton");
    }));

    // The menu's commands work on the sign-in screen too: Ctrl+/ opens the help window.
    xdotool({"key", "ctrl+slash"});
    EXPECT_TRUE(test::QmlHarness::waitFor([&] { return visibleWindows("^zarid Help$") == 1; }, 10000));
    screenshotOnFailure(zarid);
}

// A double click opens a photo in the editor; the crop tool's corner handle
// is dragged, Ctrl+R turns the photo, the filmstrip opens another photo and
// Escape goes back to the library.
TEST_F(LibraryJourney, OpenAPhotoInTheEditorAndDragACropHandle) {
    test::ensureGuiApplication();
    if (!xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ScopedBackend backend;
    ASSERT_TRUE(backend.started) << backend.server.error();
    ZaridProcess zarid(onDisplay());
    useBackend(zarid, backend);
    zarid.start();
    signIn(zarid, backend.server.signUp("Ines Varga"));
    auto state = [&](const char* key) { return zarid.state().value(key); };
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return p.value("state").toObject().value("imageCount").toInt() == 8 && p.value("items").toObject().contains("cell2");
    }, 60000)) << zarid.output().toStdString();

    const auto cell = zarid.centre("cell2");
    ASSERT_TRUE(cell);
    xdotool({"mousemove", QString::number(cell->x()), QString::number(cell->y())});
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        return s.value("editorOpen").toBool() && s.value("editorHasImage").toBool() &&
               s.value("editorFile").toString().endsWith("IMG_0002.jpg") && p.value("items").toObject().contains("canvas");
    }, 30000)) << QJsonDocument(zarid.probe()).toJson().toStdString();

    // The inspector's Crop tab: its panel shows; a corner drag crops.
    clickAt(zarid.centre("tab_crop"));
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto items = p.value("items").toObject();
        return items.contains("cropRect") && items.contains("cropPanel");
    }));
    const QJsonArray before = state("crop").toArray();
    const auto crop = screenRect(zarid, "cropRect");
    ASSERT_TRUE(crop);
    drag(crop->topLeft() + QPoint(2, 2), crop->topLeft() + QPoint(2 + crop->width() / 4, 2 + crop->height() / 4));
    EXPECT_TRUE(zarid.waitFor([&](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        const QJsonArray c = s.value("crop").toArray();
        return c.size() == 4 && c[2].toDouble() < before[2].toDouble() && c[0].toDouble() > before[0].toDouble() &&
               s.value("undoCount").toInt() == 1;
    })) << QJsonDocument(zarid.probe()).toJson().toStdString();

    // Ctrl+R turns the photo: one more undo step.
    xdotool({"key", "ctrl+r"});
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        return s.value("rotation90").toInt() == 1 && s.value("undoCount").toInt() == 2;
    }));

    // The filmstrip opens another photo (a fresh edit, an empty undo history).
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return p.value("items").toObject().contains("cell_5"); }));
    clickAt(zarid.centre("cell_5"));
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        return s.value("editorFile").toString().endsWith("IMG_0005.jpg") && s.value("editorHasImage").toBool() &&
               s.value("selectedPath").toString().endsWith("IMG_0005.jpg") && s.value("undoCount").toInt() == 0 &&
               s.value("rotation90").toInt() == 0;
    }));

    // Back to the first photo: its crop and turn come back from the folder's
    // sidecar, with a fresh undo history.
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) { return p.value("items").toObject().contains("cell_2"); }));
    clickAt(zarid.centre("cell_2"));
    EXPECT_TRUE(zarid.waitFor([&](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        const QJsonArray c = s.value("crop").toArray();
        return s.value("editorFile").toString().endsWith("IMG_0002.jpg") && s.value("editorHasImage").toBool() &&
               s.value("rotation90").toInt() == 1 && c.size() == 4 && c[2].toDouble() == before[3].toDouble() &&
               s.value("undoCount").toInt() == 0;
    })) << QJsonDocument(zarid.probe()).toJson().toStdString();

    // Escape: back to the library.
    xdotool({"key", "Escape"});
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return !p.value("state").toObject().value("editorOpen").toBool() && p.value("items").toObject().contains("cell1");
    }));
    screenshotOnFailure(zarid);
}

// A photo the editor cannot open (a PNG) stays in the library: Return raises
// "Can't edit this file".
TEST_F(LibraryJourney, ReturnOnANonJpegRaisesTheAlert) {
    test::ensureGuiApplication();
    if (!xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ScopedBackend backend;
    ASSERT_TRUE(backend.started) << backend.server.error();
    ZaridProcess zarid(onDisplay());
    useBackend(zarid, backend);
    QImage scan(50, 40, QImage::Format_RGB32);
    scan.fill(Qt::darkCyan);
    ASSERT_TRUE(scan.save(QString::fromStdString((zarid.photos() / "Scan.png").string()), "PNG"));
    zarid.start(zarid.photos() / "Scan.png");
    signIn(zarid, backend.server.signUp("Ines Varga"));
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        return p.value("state").toObject().value("selectedPath").toString().endsWith("Scan.png") &&
               p.value("items").toObject().contains("cell8");
    }, 60000)) << zarid.output().toStdString();
    // The click gives the window the keyboard; Return goes out once it has it.
    clickAt(zarid.centre("cell8"));
    ASSERT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        return s.value("windowActive").toBool() && s.value("selectedPath").toString().endsWith("Scan.png");
    })) << QJsonDocument(zarid.probe()).toJson().toStdString();
    xdotool({"key", "Return"});
    EXPECT_TRUE(zarid.waitFor([](const QJsonObject& p) {
        const auto s = p.value("state").toObject();
        return s.value("alertTitle").toString() == "Can't edit this file" && !s.value("editorOpen").toBool();
    })) << QJsonDocument(zarid.probe()).toJson().toStdString();
    screenshotOnFailure(zarid);
}

} // namespace
} // namespace zarid
