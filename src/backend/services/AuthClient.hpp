#pragma once
// The account session of the backend client: the stored session (Secret
// Service), token refresh, the authentication events, e-mail and password
// flows and web sign-in with a proof key (PKCE, S256).
#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/AuthUser.hpp"
#include "backend/services/FutureSupport.hpp"

namespace zarid {

class BackendClient;
class SessionStore;

struct AuthSession {
    QString accessToken;
    QString refreshToken;
    double expiresAt = 0; // seconds since 1970
    AuthUser user;
    nlohmann::json userJson = nlohmann::json::object();

    bool operator==(const AuthSession& o) const {
        return accessToken == o.accessToken && refreshToken == o.refreshToken && expiresAt == o.expiresAt && user == o.user;
    }
    QByteArray toStored() const;
    static std::optional<AuthSession> fromStored(const QByteArray& bytes);
    // The auth server's token answer; throws BackendError when it is not one.
    static AuthSession fromTokenAnswer(const QByteArray& body, double now);
};

enum class AuthChangeEvent {
    initialSession,
    signedIn,
    signedOut,
    tokenRefreshed,
    userUpdated,
    passwordRecovery,
    userDeleted,
    mfaChallengeVerified
};

// A web sign-in that the user ended without finishing it.
struct WebSignInCancelled : std::exception {
    const char* what() const noexcept override { return "The sign-in was cancelled."; }
};

// Proof key helpers (RFC 7636): a 64-character URL-safe verifier and its
// S256 challenge.
QString makeCodeVerifier();
QString codeChallenge(const QString& verifier);

class AuthClient : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(AuthChangeEvent, const std::optional<AuthSession>&)>;
    static constexpr double kExpiryMargin = 30;       // seconds: a session this close to expiry is refreshed
    static constexpr double kWebSignInLifetime = 600; // seconds a web sign-in verifier stays good
    static inline const QString kSessionKey = QStringLiteral("session");
    static inline const QString kRecoveryKey = QStringLiteral("password-reset-verifier");

    AuthClient(BackendClient& client, std::shared_ptr<SessionStore> store, std::function<bool(const QUrl&)> openUrl);
    ~AuthClient() override;

    // Reads the stored session (refreshing it first when it expires within
    // 30 s) and then reports it as the initial session. Called once.
    void start();
    bool isStarted() const { return started_; }

    // Each listener first gets its own initial-session event (once the stored
    // session has been judged), then every later event in order, on the
    // context's thread, until the context is destroyed.
    void addListener(QObject* context, Listener listener);

    // The current session, refreshed first when it expires within 30 s; one
    // refresh is shared by every caller. Fails with BackendError(noSession)
    // when nobody is signed in.
    QFuture<AuthSession> session();
    std::optional<AuthSession> currentSession() const { return session_; }

    QFuture<void> signUp(const QString& email, const QString& password, const nlohmann::json& userMetadata);
    QFuture<void> signInWithPassword(const QString& email, const QString& password);
    QFuture<void> resetPasswordForEmail(const QString& email, const QString& redirectTo);
    QFuture<void> updatePassword(const QString& password);
    // Ends the session at the backend with the scope "global", "local" or
    // "others", and here in every case the backend confirms, does not know
    // the session (401, 403, 404), or (scope "local") cannot be reached.
    QFuture<void> signOut(const QString& scope);
    // Calls a server function with the session's token.
    QFuture<QByteArray> invokeFunction(const QString& name, const QByteArray& body = {});

    // Opens the provider's authorisation page in the browser; resolves when
    // the callback link has been exchanged, fails with WebSignInCancelled on
    // cancelWebSignIn().
    QFuture<void> signInWithOAuth(const QString& provider, const QString& redirectTo);
    void cancelWebSignIn();
    // Takes over the session an incoming link carries: only the code of a
    // flow this client started, exchanged once. Fails with BackendError
    // (invalidInput) for any other link, before anything is sent.
    QFuture<void> exchangeCodeFromURL(const QUrl& url);
    bool isAuthCallbackURL(const QUrl& url) const;

signals:
    // Every event as it happens (after the initial one), for the realtime socket.
    void authEvent(zarid::AuthChangeEvent event);

private:
    struct PendingVerifier {
        QString verifier;
        double createdAt = 0;
    };
    struct ListenerEntry {
        QPointer<QObject> context;
        Listener listener;
        bool gotInitial = false;
    };

    void finishStart(std::optional<AuthSession> session);
    void emitEvent(AuthChangeEvent event);
    void deliver(ListenerEntry& entry, AuthChangeEvent event, const std::optional<AuthSession>& session);
    void adopt(const AuthSession& session, AuthChangeEvent event);
    void dropSession(bool emitSignedOut);
    void scheduleRefresh();
    QFuture<AuthSession> refresh();
    QFuture<void> exchange(const QString& code, const QString& verifier, bool recovery);

    BackendClient& client_;
    std::shared_ptr<SessionStore> store_;
    std::function<bool(const QUrl&)> openUrl_;
    std::optional<AuthSession> session_;
    bool started_ = false;
    bool initialJudged_ = false;
    std::vector<std::unique_ptr<ListenerEntry>> listeners_;
    // The callers waiting for the refresh in flight, each with a promise of
    // its own: a future holds one continuation, so one future handed to two
    // callers would leave one of them waiting for good.
    std::vector<SharedPromise<AuthSession>> refreshWaiters_;
    QTimer refreshTimer_;
    std::optional<PendingVerifier> signInVerifier_;
    std::optional<PendingVerifier> recoveryVerifier_;
    std::shared_ptr<QPromise<void>> webSignIn_;
};

} // namespace zarid
