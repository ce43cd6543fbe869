#include "backend/services/BackendClient.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSettings>
#include <QThread>

#include <mutex>

#include "backend/BackendError.hpp"
#include "backend/services/AuthClient.hpp"
#include "backend/services/FutureSupport.hpp"
#include "backend/services/RealtimeClient.hpp"
#include "backend/services/SessionStore.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr const char* kBackendClientCategory = "BackendClient";

// What a log line may show of a request: the path, and the query only where
// it holds no codes or tokens (and then as a private value).
std::string loggablePath(const QString& pathAndQuery) {
    const qsizetype q = pathAndQuery.indexOf('?');
    const QString path = q < 0 ? pathAndQuery : pathAndQuery.left(q);
    if (q < 0) return path.toStdString();
    if (path.startsWith("/auth/") || path.startsWith("/realtime/")) return path.toStdString() + "?<masked>";
    return path.toStdString() + "?" + log::priv(pathAndQuery.mid(q + 1).toStdString());
}

} // namespace

BackendClient::BackendClient(BackendConfig config, Options options, QObject* parent)
    : QObject(parent), config_(std::move(config)), options_(std::move(options)) {
    if (!options_.sessionStore) options_.sessionStore = std::make_shared<KeychainSessionStore>();
    if (!options_.clock) options_.clock = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    if (!options_.openUrl) options_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    network_ = new QNetworkAccessManager(this);
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    auth_ = std::make_unique<AuthClient>(*this, options_.sessionStore, options_.openUrl);
    realtime_ = std::make_unique<RealtimeClient>(*this);
}

BackendClient::~BackendClient() {
    // The realtime socket follows the session; end it before the session.
    realtime_.reset();
    auth_.reset();
}

BackendClient& BackendClient::shared() {
    static BackendClient* client = [] {
        QSettings settings;
        QString error;
        auto config = BackendConfig::load(settings, &error);
        if (!config) qFatal("%s", qPrintable(error));
        auto* c = new BackendClient(*config, Options{}, QCoreApplication::instance());
        c->auth().start();
        return c;
    }();
    return *client;
}

double BackendClient::now() const { return options_.clock(); }

QFuture<HttpResult> BackendClient::send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                        const QString& accessToken, const HttpHeaders& headers) {
    auto promise = std::make_shared<QPromise<HttpResult>>();
    promise->start();
    QFuture<HttpResult> future = promise->future();
    if (QThread::currentThread() == thread()) {
        start(method, pathAndQuery, body, accessToken, headers, promise);
    } else {
        QMetaObject::invokeMethod(
            this, [=, this] { start(method, pathAndQuery, body, accessToken, headers, promise); }, Qt::QueuedConnection);
    }
    return future;
}

void BackendClient::start(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                          const QString& accessToken, const HttpHeaders& headers,
                          std::shared_ptr<QPromise<HttpResult>> promise) {
    const QUrl url(config_.baseText() + pathAndQuery, QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    request.setRawHeader("apikey", config_.publishableKey.toUtf8());
    request.setRawHeader("Authorization",
                         "Bearer " + (accessToken.isEmpty() ? config_.publishableKey : accessToken).toUtf8());
    bool hasContentType = false;
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
        if (name.compare("content-type", Qt::CaseInsensitive) == 0) hasContentType = true;
    }
    if (!body.isEmpty() && !hasContentType) request.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = network_->sendCustomRequest(request, method, body);
    const std::string shown = method.toStdString() + " " + loggablePath(pathAndQuery);
    connect(reply, &QNetworkReply::finished, this, [reply, promise, shown] {
        HttpResult result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.headers = reply->rawHeaderPairs();
        if (result.status == 0) {
            result.networkError = reply->errorString();
            log::info(kBackendClientCategory, shown + " failed: " + result.networkError.toStdString());
        } else {
            log::debug(kBackendClientCategory, shown + " -> " + std::to_string(result.status));
        }
        reply->deleteLater();
        promise->addResult(std::move(result));
        promise->finish();
    });
}

QFuture<QByteArray> BackendClient::call(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                        const QString& accessToken, const HttpHeaders& headers) {
    return send(method, pathAndQuery, body, accessToken, headers).then([](const HttpResult& r) {
        if (r.status == 0) throw BackendError::network(r.networkError.isEmpty() ? std::string("The backend could not be reached.")
                                                                                 : r.networkError.toStdString());
        if (r.status < 200 || r.status >= 300) throw BackendError::fromResponse(r.status, r.body.toStdString());
        return r.body;
    });
}

} // namespace zarid
