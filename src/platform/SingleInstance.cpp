#include "platform/SingleInstance.hpp"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.hpp"

namespace zarid::platform {

namespace {

constexpr qsizetype kMaxLink = 4096;

bool isOurLink(const QUrl& url) { return url.isValid() && url.scheme() == SingleInstance::kScheme; }

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), socketPath_(std::move(socketPath)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine(kMaxLink + 2).trimmed();
                    const QUrl url(QString::fromUtf8(line), QUrl::StrictMode);
                    if (line.size() <= kMaxLink && isOurLink(url)) emit linkReceived(url);
                }
                if (socket->bytesAvailable() > kMaxLink) socket->abort();
            });
        }
    });
}

QString SingleInstance::defaultSocketPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QDir::tempPath() + "/zarid-" + QString::number(getuid());
    return runtime + "/zarid/instance";
}

QList<QUrl> SingleInstance::linksIn(const QStringList& arguments) {
    QList<QUrl> links;
    for (const QString& a : arguments) {
        const QUrl url(a, QUrl::StrictMode);
        if (a.size() <= kMaxLink && isOurLink(url)) links << url;
    }
    return links;
}

bool SingleInstance::forward(const QList<QUrl>& links) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(1000)) return false;
    for (const QUrl& link : links) socket.write(link.toString(QUrl::FullyEncoded).toUtf8() + '\n');
    socket.flush();
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    const QString dir = QFileInfo(socketPath_).absolutePath();
    QDir().mkpath(dir);
    // The folder is the user's alone: nobody else may hand us links.
    if (::chmod(QFile::encodeName(dir).constData(), 0700) != 0) return false;
    struct stat info {};
    if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != getuid()) return false;
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_)) {
        log::warning("SingleInstance", "Cannot listen for links: " + server_.errorString().toStdString());
        return false;
    }
    return true;
}

} // namespace zarid::platform
