/*
 * Collects the bytes of each connection until the blank line that ends the request's headers, then
 * looks the path up in `answers` and either writes the reply or parks the socket until release().
 * The test and the server share `answers` and `requests`, so an answer has to be in the table
 * before its request arrives; an unknown path gets a 404. The work is done in Qt signal handlers,
 * so replies go out as the event loop runs.
 */
#pragma once
// A loopback HTTP server for picture downloads: answers GET requests by path
// from a table (status, headers, body; optionally without Content-Length,
// ending with the connection), can hold an answer until released, and
// records every path it was asked for.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace zarid::test {

// The defaults give a 200 with the true Content-Length, sent at once. claimedLength is used from 0
// upwards, and it is written only while sendsLength is true.
struct StubAnswer {
    int status = 200;
    QByteArray body;
    QByteArray extraHeaders;        // whole "Name: value\r\n" lines
    bool sendsLength = true;        // false: the body ends with the connection
    qint64 claimedLength = -1;      // a Content-Length other than the body's
    bool held = false;              // sent only on release()
};

inline StubAnswer answer(int status, QByteArray body) {
    StubAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

class LoopbackStub {
public:
    LoopbackStub() {
        // Port 0 lets the system pick a free port, which url() reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting connections, hence the loop.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // A request may arrive in pieces, so its bytes are kept per socket and freed with
                // it.
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n")) return;
                    // "GET /a.png HTTP/1.1" splits into three words, and the second is the path,
                    // query included.
                    const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    buffer->clear();
                    const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
                    requests << path;
                    const StubAnswer found = answers.value(path, answer(404, "not found"));
                    if (found.held)
                        held_[path] = socket;
                    else
                        send(socket, found);
                });
            }
        });
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

    bool release(const QString& path) {
        // take() removes the entry, so a held request is released once. The pointer is null when
        // the socket is already deleted, and the state check catches a client that has hung up but
        // whose socket still exists.
        QPointer<QTcpSocket> socket = held_.take(path);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return false;
        // Read again here, so the answer can be changed while the request is held.
        StubAnswer answer = answers.value(path);
        send(socket, answer);
        return true;
    }

    QMap<QString, StubAnswer> answers;
    QStringList requests;

private:
    static void send(QTcpSocket* socket, const StubAnswer& answer) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Stub\r\n" + answer.extraHeaders;
        if (answer.sendsLength)
            head += "Content-Length: " +
                    QByteArray::number(answer.claimedLength >= 0 ? answer.claimedLength : answer.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + answer.body);
        // Closing marks the end of a body sent without a length. With a claimed length the
        // connection stays open: a client told 100 bytes and given 10 keeps waiting.
        if (answer.claimedLength < 0) socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QString, QPointer<QTcpSocket>> held_;
};

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray solidPng(QSize size, QColor colour) {
    // A new QImage of a given size has undefined pixels until fill() sets them.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return encoded(image, "PNG");
}

} // namespace zarid::test
