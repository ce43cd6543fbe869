#pragma once
// Product analytics of our own: named events sent as JSON batches to the
// ingestion address. Opted out at every start; events captured while opted
// out are dropped, never queued. The user's consent (their profile) opts in.
// Life-cycle events follow the application's state; a fatal signal or
// std::terminate leaves a marker that the next run sends after an opted-in
// consent (or deletes).
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <vector>

#include "core/Uuid.hpp"

class QNetworkAccessManager;

namespace zarid {

class AnalyticsClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl ingestionURL; // empty: nothing is ever sent
        QString apiKey;
        QString appVersion;
        QString crashMarkerPath; // empty: no crash capture
        int flushIntervalMs = 2000;
    };

    explicit AnalyticsClient(Options options, QObject* parent = nullptr);
    ~AnalyticsClient() override;

    // The process's client (configureAnalytics makes it); nullptr before.
    static AnalyticsClient* shared();
    static void setShared(AnalyticsClient* client);

    bool isOptedOut() const { return optedOut_; }
    void optIn();
    void optOut();
    void identify(const QString& distinctID);
    void reset();
    void capture(const QString& event, const QJsonObject& properties = {});
    void flush();

    // Life-cycle: "Application Installed"/"Application Updated" (by the stored
    // version), "Application Opened", "Application Backgrounded".
    void trackApplicationState(Qt::ApplicationState state);
    // Installs the fatal-signal and terminate handlers writing the marker.
    void installCrashHandlers();
    // A crash marker of an earlier run: sent with the next opted-in consent,
    // deleted otherwise.
    void handleCrashMarker(bool optedIn);

private:
    Options options_;
    bool optedOut_ = true;
    QString distinctID_;
    QString anonymousID_;
    std::vector<QJsonObject> queue_;
    QTimer flushTimer_;
    QNetworkAccessManager* network_ = nullptr;
    bool openedSent_ = false;
    bool markerHandled_ = false;
};

// Start-up: makes the process's analytics client (opted out) from the
// backend configuration and the application version.
void configureAnalytics();
// The profile's consent: opts in or out; with an id identifies (upper-case
// UUID text); sends "session_started" after the first opted-in consent of a
// run and again after each sign-out.
void applyAnalyticsConsent(bool optedIn, const std::optional<Uuid>& userID);
// Cleared by the profile service at a sign-out.
void clearAnalyticsSessionStarted();
bool analyticsSessionStarted();

} // namespace zarid
