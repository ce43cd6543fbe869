/*
 * Queues named events while the user has opted in and posts them as JSON batches, either when 20
 * are waiting or when a one-shot timer fires. configureAnalytics creates the shared client and
 * connects it to the application's state and exit; applyAnalyticsConsent then opens or closes the
 * gate that capture and flush check. Crashes take a separate path: signal and terminate handlers
 * write a small file from buffers filled in advance, and a later run turns that file into an event
 * or deletes it.
 */
#include "backend/services/AnalyticsClient.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

#include "backend/services/BackendClient.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr const char* kAnalyticsClientCategory = "Analytics";
// Not an owning pointer: the client belongs to its QObject parent, and its destructor clears this.
AnalyticsClient* gShared = nullptr;
bool gSessionStarted = false;

// The crash marker, prepared before any crash so the handler only writes.
char gMarkerPath[4096] = {0};
// The last byte of both buffers stays zero, because the copies in installCrashHandlers stop one
// byte short of the size.
char gVersion[128] = {0};

// Runs inside a signal handler, so it keeps to open, write, close and stack memory; allocating or
// locking here could hang a process that crashed inside the allocator. O_TRUNC lets a newer crash
// replace an older marker.
void writeMarker(int signalNumber) {
    if (!gMarkerPath[0]) return;
    const int fd = ::open(gMarkerPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    char buffer[256];
    // "signal=<n>\nversion=<v>\n" without allocating.
    std::size_t n = 0;
    auto put = [&](const char* text) {
        while (*text && n < sizeof buffer - 1) buffer[n++] = *text++;
    };
    char digits[16];
    int d = 0;
    unsigned value = static_cast<unsigned>(signalNumber < 0 ? 0 : signalNumber);
    // Digits come out lowest first, so 15 is stored as '5', '1' and copied backwards below. The
    // do-while gives 0 its one digit.
    do {
        digits[d++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && d < 15);
    put("signal=");
    while (d > 0 && n < sizeof buffer - 1) buffer[n++] = digits[--d];
    put("\nversion=");
    put(gVersion);
    put("\n");
    [[maybe_unused]] ssize_t written = ::write(fd, buffer, n);
    ::close(fd);
}

// The default action is restored before raising again, so the process still ends by the original
// signal instead of entering this handler once more.
void onFatalSignal(int signalNumber) {
    writeMarker(signalNumber);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// SIGABRT goes back to its default first; otherwise abort would run onFatalSignal and write the
// marker a second time.
void onTerminate() {
    writeMarker(SIGABRT);
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace

// The anonymous id is kept in QSettings, so events before a sign-in share one id across runs. The
// application's names must be set before this runs, as they decide where QSettings looks.
AnalyticsClient::AnalyticsClient(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    QSettings settings;
    anonymousID_ = settings.value("analytics/anonymousID").toString();
    if (anonymousID_.isEmpty()) {
        anonymousID_ = QString::fromStdString(Uuid::random().toString());
        settings.setValue("analytics/anonymousID", anonymousID_);
    }
    network_ = new QNetworkAccessManager(this);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(options_.flushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &AnalyticsClient::flush);
}

AnalyticsClient::~AnalyticsClient() {
    if (gShared == this) gShared = nullptr;
}

AnalyticsClient* AnalyticsClient::shared() { return gShared; }
void AnalyticsClient::setShared(AnalyticsClient* client) { gShared = client; }

void AnalyticsClient::optIn() { optedOut_ = false; }

// Drops what is still queued as well, so events captured before the withdrawal are not sent after
// it.
void AnalyticsClient::optOut() {
    optedOut_ = true;
    queue_.clear();
}

void AnalyticsClient::identify(const QString& distinctID) {
    if (optedOut_) return;
    distinctID_ = distinctID;
    // distinctID_ is already set, so this event carries the new id as its sender and the anonymous
    // one as a property, which links the two.
    capture("$identify", QJsonObject{{"$anon_distinct_id", anonymousID_}});
}

// A fresh anonymous id keeps later events apart from the previous user. Events already queued keep
// the id they were captured with.
void AnalyticsClient::reset() {
    distinctID_.clear();
    anonymousID_ = QString::fromStdString(Uuid::random().toString());
    QSettings().setValue("analytics/anonymousID", anonymousID_);
}

void AnalyticsClient::capture(const QString& event, const QJsonObject& properties) {
    if (optedOut_ || options_.ingestionURL.isEmpty()) return;
    QJsonObject props = properties;
    // Inserted after the caller's properties, so these values win over equal keys.
    props.insert("$app_version", options_.appVersion);
    props.insert("$os", "Linux");
    queue_.push_back(QJsonObject{{"event", event},
                                 {"distinct_id", distinctID_.isEmpty() ? anonymousID_ : distinctID_},
                                 {"properties", props},
                                 {"timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    // A running timer is not restarted, so a steady stream of events cannot keep postponing the
    // flush.
    if (queue_.size() >= 20) flush();
    else if (!flushTimer_.isActive()) flushTimer_.start();
}

void AnalyticsClient::flush() {
    flushTimer_.stop();
    if (queue_.empty() || optedOut_ || options_.ingestionURL.isEmpty()) {
        queue_.clear();
        return;
    }
    QJsonArray batch;
    for (auto& e : queue_) batch.append(e);
    // Emptied before the answer is known: a batch that fails is logged and not sent again.
    queue_.clear();
    QNetworkRequest request(options_.ingestionURL);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("apikey", options_.apiKey.toUtf8());
    request.setTransferTimeout(15000);
    const QByteArray body = QJsonDocument(QJsonObject{{"api_key", options_.apiKey}, {"batch", batch}}).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = network_->post(request, body);
    connect(reply, &QNetworkReply::finished, reply, [reply] {
        if (reply->error() != QNetworkReply::NoError)
            log::info(kAnalyticsClientCategory, "An analytics batch was not delivered: " + reply->errorString().toStdString());
        reply->deleteLater();
    });
}

void AnalyticsClient::trackApplicationState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        if (!openedSent_) {
            QSettings settings;
            const QString stored = settings.value("analytics/version").toString();
            // With "1.0" stored and "1.1" running this captures an update; with nothing stored, an
            // installation. Equal versions capture neither.
            if (stored.isEmpty()) capture("Application Installed", {{"version", options_.appVersion}});
            else if (stored != options_.appVersion)
                capture("Application Updated", {{"version", options_.appVersion}, {"previous_version", stored}});
            settings.setValue("analytics/version", options_.appVersion);
        }
        // openedSent_ is still false at the first activation of a run, so from_background is false
        // then and true on later ones.
        capture("Application Opened", {{"from_background", openedSent_}});
        openedSent_ = true;
    } else if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        if (openedSent_) capture("Application Backgrounded");
    }
}

void AnalyticsClient::installCrashHandlers() {
    if (options_.crashMarkerPath.isEmpty()) return;
    const QByteArray path = QFile::encodeName(options_.crashMarkerPath);
    const QByteArray version = options_.appVersion.toUtf8();
    // The buffers are filled before the handlers are installed, since a handler finding an empty
    // path writes nothing.
    std::strncpy(gMarkerPath, path.constData(), sizeof gMarkerPath - 1);
    std::strncpy(gVersion, version.constData(), sizeof gVersion - 1);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, onFatalSignal);
    std::set_terminate(onTerminate);
}

void AnalyticsClient::handleCrashMarker(bool optedIn) {
    if (markerHandled_ || options_.crashMarkerPath.isEmpty()) return;
    QFile marker(options_.crashMarkerPath);
    if (!marker.exists()) return;
    markerHandled_ = true;
    if (optedIn && marker.open(QIODevice::ReadOnly)) {
        QJsonObject props{{"$exception_type", "fatal_signal"}};
        for (const QByteArray& line : marker.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            // Skips lines without a key, including the empty piece after the final newline.
            if (eq <= 0) continue;
            const QString key = QString::fromUtf8(line.left(eq));
            const QString value = QString::fromUtf8(line.mid(eq + 1)).left(64);
            if (key == "signal") props.insert("signal", value.toInt());
            if (key == "version") props.insert("crashed_version", value);
        }
        marker.close();
        capture("$exception", props);
    }
    // Removed whether or not it was reported, so one crash is not reported by every later run.
    marker.remove();
}

void configureAnalytics() {
    if (AnalyticsClient::shared()) return;
    const BackendConfig& config = BackendClient::shared().config();
    AnalyticsClient::Options options;
    options.ingestionURL = config.analyticsURL;
    options.apiKey = config.analyticsKey;
    options.appVersion = QCoreApplication::applicationVersion();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    options.crashMarkerPath = dir + "/crash-marker";
    // The application object is the parent and deletes the client with itself.
    auto* client = new AnalyticsClient(options, QCoreApplication::instance());
    AnalyticsClient::setShared(client);
    client->installCrashHandlers();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, client, &AnalyticsClient::trackApplicationState);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, client, &AnalyticsClient::flush);
}

void applyAnalyticsConsent(bool optedIn, const std::optional<Uuid>& userID) {
    AnalyticsClient* client = AnalyticsClient::shared();
    if (!optedIn) {
        if (client) {
            client->handleCrashMarker(false);
            client->optOut();
        }
        return;
    }
    // Opting in comes first because capture drops events until then. Identifying comes before the
    // marker, so a crash report carries the user's id when there is one.
    if (client) client->optIn();
    if (userID && client) client->identify(QString::fromStdString(userID->toString()));
    if (client) client->handleCrashMarker(true);
    if (!gSessionStarted) {
        gSessionStarted = true;
        if (client) client->capture("session_started");
    }
}

void clearAnalyticsSessionStarted() { gSessionStarted = false; }
bool analyticsSessionStarted() { return gSessionStarted; }

} // namespace zarid
