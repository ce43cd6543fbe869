#pragma once
// One running Zarid per user session: a second start hands its links
// ("dev.pruvo.zarid://…", as the desktop file passes them) to the running
// instance over a local socket in $XDG_RUNTIME_DIR/zarid (mode 0700) and ends.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace zarid::platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kScheme = "dev.pruvo.zarid";

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);

    // $XDG_RUNTIME_DIR/zarid/instance (a private folder under the temporary
    // folder when the runtime folder is not set).
    static QString defaultSocketPath();
    // The arguments that are links of our scheme.
    static QList<QUrl> linksIn(const QStringList& arguments);

    // Sends the links to a running instance; false when none answers.
    bool forward(const QList<QUrl>& links) const;
    // Starts listening; false when the socket cannot be made.
    bool listen();

signals:
    void linkReceived(const QUrl& link);

private:
    QString socketPath_;
    QLocalServer server_;
};

} // namespace zarid::platform
