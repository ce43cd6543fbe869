#pragma once
// One running Zarid per user session. A second start connects to the running
// instance's local socket, sends its launch argument (an absolute path or a
// link) as one message, waits for the acknowledgement and ends; the running
// instance raises its window and acts on the argument.
//
// The socket lives in a folder that is the user's alone: $XDG_RUNTIME_DIR/zarid
// or, without a runtime folder, /tmp/zarid-<uid>; either must be a real
// folder (not a link) owned by the user with mode 0700, or no instance is
// looked for and none listens. A message is a 4-byte big-endian length and
// that many bytes of UTF-8, at most kMaxMessage; a longer one closes the
// connection unread. Each message is acknowledged with one byte once handed
// on. A socket file left by a crashed instance (nothing answers) is removed.
#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zarid::platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxMessage = 64 * 1024;
    static constexpr char kAcknowledgement = 0x06;

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);

    // $XDG_RUNTIME_DIR/zarid/instance, or /tmp/zarid-<uid>/instance.
    static QString defaultSocketPath();
    // Creates the socket's folder (mode 0700) when missing; true when it is a
    // real folder owned by this user that nobody else may enter.
    static bool ensurePrivateFolder(const QString& folder);
    // The wire form of one message.
    static QByteArray frame(const QByteArray& payload);

    enum class Forward { delivered, noInstance, unanswered };
    // Hands `message` to a running instance and waits for its acknowledgement.
    Forward forward(const QString& message, int timeoutMs = 3000) const;
    // Starts listening (removing a stale socket first); false when the
    // socket cannot be made or another instance already answers on it.
    bool listen();
    bool isListening() const { return server_.isListening(); }

signals:
    // One message from a later start, in the order received.
    void messageReceived(const QString& message);

private:
    void accept();

    QString socketPath_;
    QLocalServer server_;
};

} // namespace zarid::platform
