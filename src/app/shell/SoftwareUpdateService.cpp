/*
 * Fetches a small JSON feed, compares the version it names with the running one and keeps the
 * result as an outcome with alert texts. checkForUpdates() sends one request at a time; the
 * reply's signals either stop it early through abortWith() or let it end, and both ways lead to
 * finish(), which sets the outcome itself or through fail(). Between them, reply_ marks the
 * running check and abortReason_ carries the cause of an early stop.
 */
#include "app/shell/SoftwareUpdateService.hpp"

#include <QDesktopServices>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include "core/Log.hpp"

#ifndef ZARID_VERSION
// A build that defines no version counts as 0.0.0, so a feed naming 0.0.1 or higher is reported as
// newer.
#define ZARID_VERSION "0.0.0"
#endif

namespace zarid::app {

namespace {

constexpr const char* kSoftwareUpdateServiceLog = "SoftwareUpdate";
constexpr const char* kCompiledFeed = "https://zarid.app/updates/linux.json";

bool isLoopbackHost(const QString& host) {
    if (host == "localhost") return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isVersion(const QString& text) {
    // One to four parts of one to nine digits: "1.2.3" passes, "v1.2" and "1..2" do not. Nine
    // digits keep each part well within the qlonglong that compareVersions() uses.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

SoftwareUpdateService::SoftwareUpdateService(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
    feedAllowed_ = isAllowedFeed(options_.feed);
    if (!feedAllowed_ && !options_.feed.isEmpty())
        log::warning(kSoftwareUpdateServiceLog, "The update feed " + options_.feed.toString().toStdString() +
                               " is neither HTTPS nor on this computer; checking is off");
    // Filled in here so that openDownloadPage() can call it without a test; calling an empty
    // std::function throws.
    if (!options_.openUrl) options_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

SoftwareUpdateService::~SoftwareUpdateService() {
    if (reply_) reply_->abort();
}

QUrl SoftwareUpdateService::defaultFeed() {
    const QString configured = qEnvironmentVariable("ZARID_UPDATE_FEED");
    // Strict parsing leaves a malformed address invalid instead of repairing it, and
    // isAllowedFeed() then refuses it.
    return QUrl(configured.isEmpty() ? QString::fromLatin1(kCompiledFeed) : configured, QUrl::StrictMode);
}

QString SoftwareUpdateService::buildVersion() { return QStringLiteral(ZARID_VERSION); }

// Redirect targets are held to this rule too, so a redirect cannot lead from HTTPS to plain HTTP
// on another host.
bool SoftwareUpdateService::isAllowedFeed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    if (url.scheme() == "https") return true;
    return url.scheme() == "http" && isLoopbackHost(url.host());
}

int SoftwareUpdateService::compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split('.');
    const QStringList right = b.split('.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Parts compare as numbers, so 1.10 is newer than 1.9, and 1.2 equals 1.2.0. A part that
        // is not a number reads as 0.
        const qlonglong l = i < left.size() ? left[i].toLongLong() : 0;
        const qlonglong r = i < right.size() ? right[i].toLongLong() : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateInfo> SoftwareUpdateService::parseFeed(const QByteArray& json, QString* error) {
    auto failWith = [error](const QString& reason) -> std::optional<UpdateInfo> {
        if (error) *error = reason;
        return std::nullopt;
    };
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failWith(QStringLiteral("the update information is not readable."));
    const QJsonObject object = document.object();
    const QJsonValue version = object.value("version");
    const QJsonValue url = object.value("url");
    const QJsonValue notes = object.value("notes");
    // A missing field is an undefined value and fails isString() just as a wrong type does. The
    // notes may be empty, but they must be there.
    if (!version.isString() || !url.isString() || !notes.isString())
        return failWith(QStringLiteral("the update information is incomplete."));
    if (!isVersion(version.toString())) return failWith(QStringLiteral("the update information names no valid version."));
    const QUrl page(url.toString(), QUrl::StrictMode);
    if (!page.isValid() || page.scheme() != "https" || page.host().isEmpty())
        return failWith(QStringLiteral("the download page is not a secure address."));
    return UpdateInfo{version.toString(), page, notes.toString()};
}

void SoftwareUpdateService::checkForUpdates() {
    if (!canCheckForUpdates()) return;
    QNetworkRequest request(options_.feed);
    request.setTransferTimeout(options_.timeoutMs);
    // With this policy the reply waits at each redirect until redirectAllowed is emitted, which
    // the handler below does only for an allowed target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "application/json");
    // A reason left from an earlier check would make finish() report this one as failed.
    abortReason_.clear();
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (isAllowedFeed(target))
            emit reply->redirectAllowed();
        else
            abortWith(QStringLiteral("the update server sent the request elsewhere."));
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxFeedBytes)
            abortWith(QStringLiteral("the update information is too large."));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // Nothing is read before finish(), so bytesAvailable() counts the whole body so far. This
        // also holds the limit when the server sends no length header.
        if (reply->bytesAvailable() > kMaxFeedBytes) abortWith(QStringLiteral("the update information is too large."));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    emit canCheckForUpdatesChanged();
}

void SoftwareUpdateService::abortWith(const QString& reason) {
    if (!reply_ || !abortReason_.isEmpty()) return;
    // Stored before the abort, because abort() can run finish() before it returns. The first
    // reason stands.
    abortReason_ = reason;
    reply_->abort();
}

void SoftwareUpdateService::finish(QNetworkReply* reply) {
    reply->deleteLater();
    // Cleared before any result is announced, so listeners already find canCheckForUpdates() true.
    reply_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order matters. An aborted reply also carries an error, which would hide the stored
    // reason, and an answer such as 404 sets both an error and a status. The network's own text is
    // used only when no HTTP status came at all.
    if (!abortReason_.isEmpty()) {
        fail(abortReason_);
    } else if (reply->error() != QNetworkReply::NoError && status == 0) {
        fail(reply->errorString() + '.');
    } else if (status != 200) {
        fail(QStringLiteral("the update server answered %1.").arg(status));
    } else {
        // Asking for one byte more than the limit tells a body of 65536 bytes, which passes, from
        // one of 65537, which does not.
        const QByteArray body = reply->read(kMaxFeedBytes + 1);
        QString error;
        std::optional<UpdateInfo> info;
        if (body.size() > kMaxFeedBytes || reply->bytesAvailable() > 0)
            error = QStringLiteral("the update information is too large.");
        else
            info = parseFeed(body, &error);
        if (!info) {
            fail(error);
        } else if (compareVersions(info->version, options_.currentVersion) > 0) {
            latest_ = info;
            outcome_ = NewerVersion;
            alertTitle_ = QStringLiteral("A New Version Is Available");
            alertMessage_ = QStringLiteral("zarid %1 is available; you have %2.").arg(info->version, options_.currentVersion);
            if (!info->notes.trimmed().isEmpty()) alertMessage_ += "\n\n" + info->notes.trimmed();
            log::info(kSoftwareUpdateServiceLog, "newer version " + info->version.toStdString());
            emit resultChanged();
        } else {
            // An older feed ends here too: running 1.3.0 against a feed of 1.2.0 is up to date.
            latest_ = info;
            outcome_ = UpToDate;
            alertTitle_ = QStringLiteral("You're Up to Date");
            alertMessage_ = QStringLiteral("zarid %1 is the newest version.").arg(options_.currentVersion);
            emit resultChanged();
        }
    }
    emit canCheckForUpdatesChanged();
}

void SoftwareUpdateService::fail(const QString& reason) {
    log::warning(kSoftwareUpdateServiceLog, "update check failed: " + reason.toStdString());
    // Forgets a version that an earlier check found, so a failed check leaves no download page to
    // open.
    latest_.reset();
    outcome_ = Failed;
    alertTitle_ = QStringLiteral("Check for Updates");
    alertMessage_ = QStringLiteral("Couldn't check for updates: ") + reason;
    emit resultChanged();
}

bool SoftwareUpdateService::openDownloadPage() {
    if (outcome_ != NewerVersion || !latest_ || latest_->url.scheme() != "https") return false;
    return options_.openUrl(latest_->url);
}

void SoftwareUpdateService::dismissResult() {
    // A second call emits nothing. latest_ stays set, but openDownloadPage() refuses once the
    // outcome is None, so the page has to be opened before the alert is dismissed.
    if (outcome_ == None) return;
    outcome_ = None;
    alertTitle_.clear();
    alertMessage_.clear();
    emit resultChanged();
}

} // namespace zarid::app
