#pragma once
// A small HTTP server for the camera-body tests: it answers GETs from a table
// of paths (404 for the rest), records the paths it was asked for and can
// hold answers back until released; and transparent PNG bytes to serve.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace zarid::test {

// A transparent w × h PNG with one pixel of `color` at (1, 1).
inline QByteArray png(int w, int h, QColor color = QColor(10, 20, 30)) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    img.setPixelColor(1, 1, color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Answers GETs from a table of paths (404 for the rest) and records them.
class TinyHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    TinyHttpServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    received->append(socket->readAll());
                    if (!received->contains("\r\n\r\n")) return;
                    const QString path = QString::fromLatin1(received->split(' ').value(1));
                    requests.push_back(path);
                    if (held.count(path)) parked_.push_back({socket, path});
                    else answer(socket, path);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    static QString path(const QString& slug, const QString& color) {
        return "/storage/v1/object/public/camera-bodies/" + slug + "/" + color + "/lg.png";
    }

    // Answers the requests for held paths that are waiting, and holds no more.
    void release() {
        held.clear();
        for (auto& [socket, path] : parked_)
            if (socket) answer(socket, path);
        parked_.clear();
    }

    std::map<QString, Answer> answers;
    std::vector<QString> requests;
    std::set<QString> held; // requests for these paths wait for release()

private:
    void answer(QTcpSocket* socket, const QString& path) {
        const auto it = answers.find(path);
        const Answer a = it == answers.end() ? Answer{404, "not found"} : it->second;
        socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: " +
                      QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::vector<std::pair<QPointer<QTcpSocket>, QString>> parked_;
};

} // namespace zarid::test
