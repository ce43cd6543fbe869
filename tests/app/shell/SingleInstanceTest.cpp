// The single-instance hand-over: messages reach the running instance in
// order and are acknowledged; a crashed instance's socket is recovered; an
// oversized message and a folder others may enter are refused.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <QtConcurrent>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/SingleInstance.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid::platform {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        fs::create_directories(dir_.path() / "run");
        fs::permissions(dir_.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    QString socketPath() const { return QString::fromStdString((dir_.path() / "run" / "zarid" / "instance").string()); }
    // A later start, on a thread of its own so the running instance's event loop answers it.
    SingleInstance::Forward forwardFromElsewhere(const QString& message) {
        const QString path = socketPath();
        QFuture<SingleInstance::Forward> f =
            QtConcurrent::run([path, message] { return SingleInstance(path).forward(message, 3000); });
        test::QmlHarness::waitFor([&] { return f.isFinished(); }, 5000);
        return f.result();
    }
    test::TempDir dir_;
};

TEST_F(SingleInstanceTest, MessagesArriveInOrderAndAreAcknowledged) {
    SingleInstance running(socketPath());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    EXPECT_EQ(forwardFromElsewhere("/photos/Rome/DSCF0001.JPG"), SingleInstance::Forward::delivered);
    EXPECT_EQ(forwardFromElsewhere("dev.pruvo.zarid://auth/callback?code=x"), SingleInstance::Forward::delivered);
    EXPECT_EQ(forwardFromElsewhere(""), SingleInstance::Forward::delivered);
    const QString longest(SingleInstance::kMaxMessage, QChar('a'));
    EXPECT_EQ(forwardFromElsewhere(longest), SingleInstance::Forward::delivered);
    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(received[0][0].toString(), "/photos/Rome/DSCF0001.JPG");
    EXPECT_EQ(received[1][0].toString(), "dev.pruvo.zarid://auth/callback?code=x");
    EXPECT_EQ(received[2][0].toString(), "");
    EXPECT_EQ(received[3][0].toString().size(), SingleInstance::kMaxMessage);

    // The folder is private and a second listener is refused while the first answers.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QString::fromStdString((dir_.path() / "run" / "zarid").string())), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    SingleInstance second(socketPath());
    EXPECT_FALSE(second.listen());
}

TEST_F(SingleInstanceTest, WithNothingRunningTheFirstStartListens) {
    EXPECT_EQ(SingleInstance(socketPath()).forward("/photos", 500), SingleInstance::Forward::noInstance);
    SingleInstance first(socketPath());
    EXPECT_TRUE(first.listen());
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsRecovered) {
    ASSERT_TRUE(SingleInstance::ensurePrivateFolder(QFileInfo(socketPath()).absolutePath()));
    // A bound socket file nobody listens on, as a killed process leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socketPath()));

    EXPECT_EQ(SingleInstance(socketPath()).forward("/photos", 500), SingleInstance::Forward::noInstance);
    SingleInstance recovered(socketPath());
    ASSERT_TRUE(recovered.listen());
    QSignalSpy received(&recovered, &SingleInstance::messageReceived);
    EXPECT_EQ(forwardFromElsewhere("/photos"), SingleInstance::Forward::delivered);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, AnOversizedMessageIsRefusedUnreadAndNothingArrives) {
    SingleInstance running(socketPath());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    // The sender's own check.
    const QString tooLong(SingleInstance::kMaxMessage + 1, QChar('a'));
    EXPECT_EQ(SingleInstance(socketPath()).forward(tooLong, 500), SingleInstance::Forward::unanswered);

    // A sender that claims more: the connection is closed without an answer.
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(SingleInstance::frame(QByteArray(SingleInstance::kMaxMessage + 1, 'a')));
    socket.flush();
    EXPECT_TRUE(test::QmlHarness::waitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(socket.bytesAvailable(), 0);
    EXPECT_EQ(received.size(), 0);

    // The instance still answers the next start.
    EXPECT_EQ(forwardFromElsewhere("/photos"), SingleInstance::Forward::delivered);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, AFolderOthersMayEnterOrAnotherOwnsIsNotUsed) {
    const fs::path folder = dir_.path() / "run" / "zarid";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    SingleInstance instance(socketPath());
    EXPECT_FALSE(instance.listen());
    EXPECT_EQ(instance.forward("/photos", 500), SingleInstance::Forward::noInstance);

    // A link in the folder's place is no folder.
    fs::remove(folder);
    fs::create_directories(dir_.path() / "elsewhere");
    fs::permissions(dir_.path() / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(dir_.path() / "elsewhere", folder);
    EXPECT_FALSE(SingleInstance(socketPath()).listen());

    // Without a runtime folder the socket goes to a private folder of its own under /tmp.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(SingleInstance::defaultSocketPath(), QString("/tmp/zarid-%1/instance").arg(getuid()));
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(SingleInstance::defaultSocketPath(), "/run/user/1000/zarid/instance");
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace zarid::platform
