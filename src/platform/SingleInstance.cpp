/*
 * Carries a launch message from one process to another over a local socket. forward is the sending
 * side and blocks its caller; listen and accept are the receiving side and work from Qt signals,
 * so they need a running event loop. Both sides pass the socket's folder through
 * ensurePrivateFolder before they touch the socket.
 */
#include "platform/SingleInstance.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.hpp"

namespace zarid::platform {

namespace {

constexpr const char* kSingleInstanceLog = "SingleInstance";

QString folderOf(const QString& socketPath) { return QFileInfo(socketPath).absolutePath(); }

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), socketPath_(std::move(socketPath)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return runtime + "/zarid/instance";
    // The uid keeps the folders of different users apart in the shared /tmp.
    return QStringLiteral("/tmp/zarid-") + QString::number(getuid()) + "/instance";
}

bool SingleInstance::ensurePrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder is no failure here: mkdir leaves it as it is, and the checks below decide
    // for old and new folders alike. Only the last path component is made, so a missing parent
    // fails.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        log::warning(kSingleInstanceLog, "Cannot create the instance folder " + folder.toStdString());
        return false;
    }
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link fails the S_ISDIR test even when it points
    // to a suitable folder.
    if (::lstat(path.constData(), &info) != 0) return false;
    // The mask covers the setuid, setgid and sticky bits too: 0755 and 01700 are both refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 07777) != 0700) {
        log::warning(kSingleInstanceLog, "The instance folder " + folder.toStdString() +
                               " is not a private folder of this user (mode 0700); running without a single instance");
        return false;
    }
    return true;
}

// The length counts the payload alone: 5 bytes of text give 00 00 00 05 and then the text, 9 bytes
// in all.
QByteArray SingleInstance::frame(const QByteArray& payload) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

// noInstance means that nothing was sent, so the caller can go on to listen; after unanswered the
// message may still have arrived, unless it was over kMaxMessage and never left. The exists test
// keeps a mere look from creating the folder. Connecting has its own timeoutMs; sending and the
// acknowledgement then share one clock.
SingleInstance::Forward SingleInstance::forward(const QString& message, int timeoutMs) const {
    const QByteArray payload = message.toUtf8();
    if (payload.size() > kMaxMessage) return Forward::unanswered;
    // Only a folder nobody else controls can hold the socket we trust.
    if (!QFileInfo::exists(folderOf(socketPath_)) || !ensurePrivateFolder(folderOf(socketPath_)))
        return Forward::noInstance;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs)) return Forward::noInstance;
    socket.write(frame(payload));
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesToWrite() > 0 && clock.elapsed() < timeoutMs)
        if (!socket.waitForBytesWritten(int(timeoutMs - clock.elapsed()))) break;
    while (socket.bytesAvailable() < 1 && clock.elapsed() < timeoutMs)
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - clock.elapsed())))) break;
    char ack = 0;
    const bool answered = socket.read(&ack, 1) == 1 && ack == kAcknowledgement;
    socket.disconnectFromServer();
    return answered ? Forward::delivered : Forward::unanswered;
}

bool SingleInstance::listen() {
    if (!ensurePrivateFolder(folderOf(socketPath_))) return false;
    if (QFileInfo::exists(socketPath_)) {
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        // The probe sends no bytes, so a running instance emits no message for it.
        if (probe.waitForConnected(500)) {
            log::warning(kSingleInstanceLog, "Another instance answers on " + socketPath_.toStdString());
            return false;
        }
        // Nobody answers: a crashed instance left its socket behind.
        QLocalServer::removeServer(socketPath_);
    }
    // Applies to the socket that listen creates, so it has to be set first.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_)) {
        log::warning(kSingleInstanceLog, "Cannot listen for later starts: " + server_.errorString().toStdString());
        return false;
    }
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One readyRead can bring part of a message or several messages. The header is only
            // peeked at: with length 5 and 7 bytes there, 7 is less than 9, so the handler returns
            // and the next signal starts from the same header.
            while (socket->bytesAvailable() >= 4) {
                char header[4];
                socket->peek(header, 4);
                const quint32 length = qFromBigEndian<quint32>(header);
                // Tested before waiting for the body, so an oversized message is not collected
                // first; 65536 passes, 65537 closes the connection.
                if (length > quint32(kMaxMessage)) {
                    log::warning(kSingleInstanceLog, "Refused a message of " + std::to_string(length) + " bytes from a later start");
                    socket->abort();
                    return;
                }
                if (socket->bytesAvailable() < 4 + qint64(length)) return;
                socket->skip(4);
                const QByteArray payload = socket->read(length);
                // A length of 0 gives an empty message, which is emitted and acknowledged like the
                // others.
                emit messageReceived(QString::fromUtf8(payload));
                socket->write(&kAcknowledgement, 1);
                socket->flush();
            }
        });
    }
}

} // namespace zarid::platform
