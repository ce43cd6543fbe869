#pragma once
// "Check for Updates…": asks a small feed what the newest release is and says
// so in an alert: a newer version (with "Open Download Page"), up to date,
// or "Couldn't check for updates: …". It never downloads or runs anything
// and checks only when asked.
//
// The feed is a JSON object {"version": "1.2.3", "url": "https://…",
// "notes": "…"} at an HTTPS address (plain HTTP only to the loopback, for
// tests), compiled in and overridden by ZARID_UPDATE_FEED. Its answer is at
// most 64 KiB; a larger one, a redirect to an address that is not allowed,
// or anything but the three fields with the right types is a failure. The
// download page opened must be HTTPS. GUI thread.
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zarid::app {

struct UpdateInfo {
    QString version;
    QUrl url;
    QString notes;
};

class SoftwareUpdateService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(Outcome outcome READ outcome NOTIFY resultChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY resultChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY resultChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)

public:
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;
    enum Outcome { None, NewerVersion, UpToDate, Failed };
    Q_ENUM(Outcome)

    struct Options {
        QUrl feed = defaultFeed();
        QString currentVersion = buildVersion();
        std::function<bool(const QUrl&)> openUrl; // default: the desktop's browser
        int timeoutMs = 15000;
    };

    explicit SoftwareUpdateService(Options options, QObject* parent = nullptr);
    explicit SoftwareUpdateService(QObject* parent = nullptr) : SoftwareUpdateService(Options{}, parent) {}
    ~SoftwareUpdateService() override;

    static QUrl defaultFeed(); // ZARID_UPDATE_FEED, else the compiled address
    static QString buildVersion();
    // HTTPS with a host, or HTTP to 127.0.0.1, ::1 or localhost.
    static bool isAllowedFeed(const QUrl& url);
    // Dotted versions, numerically, a missing part counting as 0:
    // negative, zero or positive as a is older, the same or newer.
    static int compareVersions(const QString& a, const QString& b);
    // The feed's answer, or nothing with `error` set.
    static std::optional<UpdateInfo> parseFeed(const QByteArray& json, QString* error);

    bool canCheckForUpdates() const { return feedAllowed_ && !reply_; }
    Outcome outcome() const { return outcome_; }
    QString alertTitle() const { return alertTitle_; }
    QString alertMessage() const { return alertMessage_; }
    QString currentVersion() const { return options_.currentVersion; }
    std::optional<UpdateInfo> latest() const { return latest_; }

    // Starts a check; does nothing while one runs or without a feed.
    Q_INVOKABLE void checkForUpdates();
    // "Open Download Page": the newer version's page, when it is HTTPS.
    Q_INVOKABLE bool openDownloadPage();
    // The alert was closed.
    Q_INVOKABLE void dismissResult();

signals:
    void canCheckForUpdatesChanged();
    void resultChanged();

private:
    void finish(QNetworkReply* reply);
    void fail(const QString& reason);
    void abortWith(const QString& reason);

    Options options_;
    bool feedAllowed_ = false;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QString abortReason_;
    Outcome outcome_ = None;
    QString alertTitle_;
    QString alertMessage_;
    std::optional<UpdateInfo> latest_;
};

} // namespace zarid::app
