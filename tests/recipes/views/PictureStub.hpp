#pragma once
// A loopback HTTP server standing in for the backend's public storage: it
// answers GET requests by path from a table, can hold an answer back until
// the test releases it, and records the paths it was asked for.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QUrl>

namespace zarid::test {

struct StubAnswer {
    int status = 200;
    QByteArray contentType = "image/png";
    QByteArray body;
    bool held = false; // sent only on release()
};

class PictureStub {
public:
    PictureStub() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n")) return;
                    const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    buffer->clear();
                    const QString path = words.size() > 1 ? QUrl::fromPercentEncoding(words[1]) : QString();
                    requests << path;
                    const auto found = answers.constFind(path);
                    StubAnswer answer = found != answers.constEnd()
                                            ? *found
                                            : StubAnswer{404, "application/json", R"({"error":"not_found"})"};
                    if (answer.held)
                        held_[path] = socket;
                    else
                        send(socket, answer);
                });
            }
        });
    }

    // Decodes of its answers run on the global pool; they end with the stub, not
    // during the process's exit (the test application is never destroyed, so
    // nothing else waits for them while static objects go away).
    ~PictureStub() { QThreadPool::globalInstance()->waitForDone(); }

    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    static QString path(const QString& slug, const QString& colour, const QString& size = QStringLiteral("sm")) {
        return "/storage/v1/object/public/camera-bodies/" + slug + "/" + colour + "/" + size + ".png";
    }

    // Sends the held answer for `path`; false when nobody waits for it any more.
    bool release(const QString& path) {
        QPointer<QTcpSocket> socket = held_.take(path);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return false;
        StubAnswer answer = answers.value(path);
        answer.held = false;
        send(socket, answer);
        return true;
    }

    void close() { server_.close(); }

    QMap<QString, StubAnswer> answers;
    QStringList requests;

private:
    static void send(QTcpSocket* socket, const StubAnswer& answer) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + (answer.status == 200 ? " OK" : " Not Found");
        head += "\r\nContent-Type: " + answer.contentType + "\r\nContent-Length: " +
                QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + answer.body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QString, QPointer<QTcpSocket>> held_;
};

// A PNG of `size` with transparent margins around an opaque `body` rectangle.
inline QByteArray pngWithBody(QSize size, QRect body, QColor colour = QColor("#5A5A5A")) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    if (!body.isEmpty()) {
        QPainter painter(&image);
        painter.fillRect(body, colour);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace zarid::test
