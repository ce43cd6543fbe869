#pragma once
// The one client of the backend: HTTP in the Supabase dialect over
// QNetworkAccessManager, the account session (AuthClient) and the realtime
// socket (RealtimeClient). Made once on the GUI thread; its calls may come
// from any thread and answer through futures.
#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include "backend/services/BackendConfig.hpp"

class QNetworkAccessManager;

namespace zarid {

class AuthClient;
class RealtimeClient;
class SessionStore;

struct HttpResult {
    int status = 0; // 0: no answer
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString networkError; // when status is 0
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

class BackendClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<SessionStore> sessionStore; // default: the Secret Service
        std::function<double()> clock;              // seconds since 1970; default: the system clock
        std::function<bool(const QUrl&)> openUrl;   // web sign-in; default: QDesktopServices
    };

    BackendClient(BackendConfig config, Options options, QObject* parent = nullptr);
    ~BackendClient() override;

    // The process's client, created on first use from the settings and the
    // environment (BackendConfig::load). An address that does not parse stops
    // the program with a message.
    static BackendClient& shared();

    const BackendConfig& config() const { return config_; }
    AuthClient& auth() { return *auth_; }
    RealtimeClient& realtime() { return *realtime_; }
    double now() const;

    // One request. The publishable key goes as "apikey"; the access token
    // (or, without one, the key) as the bearer. Never fails: a missing answer
    // has status 0. Callable from any thread.
    QFuture<HttpResult> send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                             const QString& accessToken = {}, const HttpHeaders& headers = {});
    // The same, failing with BackendError unless the status is 2xx; gives the body.
    QFuture<QByteArray> call(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                             const QString& accessToken = {}, const HttpHeaders& headers = {});

private:
    void start(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body, const QString& accessToken,
               const HttpHeaders& headers, std::shared_ptr<class QPromise<HttpResult>> promise);

    BackendConfig config_;
    Options options_;
    QNetworkAccessManager* network_ = nullptr;
    std::unique_ptr<AuthClient> auth_;
    std::unique_ptr<RealtimeClient> realtime_;
};

} // namespace zarid
