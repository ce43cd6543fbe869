/*
 * Keeps the user's current session: restores it from the store, renews it before it expires and
 * hands it to callers as futures. start reads the stored session, and finishStart settles once per
 * run what listeners hear first; other events reach a listener only after that. Sign-ins by
 * password, sign-up or link code end in adopt, which stores, schedules and announces the session,
 * while dropSession undoes this. Browser sign-ins and password resets keep a verifier that the
 * returning link's code is exchanged with. The state belongs to the object's thread; session moves
 * calls from other threads there.
 */
#include "backend/services/AuthClient.hpp"

#include <QCryptographicHash>
#include <QPromise>
#include <QRandomGenerator>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <utility>

#include "backend/BackendError.hpp"
#include "backend/services/BackendClient.hpp"
#include "backend/services/FutureSupport.hpp"
#include "backend/services/SessionStore.hpp"
#include "core/StartupTimeline.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

using Json = nlohmann::json;
constexpr const char* kAuthClientCategory = "AuthClient";

// The reason goes to the log only; the user gets one general text whatever was wrong with the
// link.
BackendError invalidLink(const std::string& reason) {
    log::info(kAuthClientCategory, "Refused an authentication link: " + reason);
    return BackendError(BackendError::Kind::invalidInput, 0, std::string("invalid_link"),
                        "This sign-in link is not valid. Start the sign-in again.");
}

// A user without a parsable UUID is an error, so no session can exist without an id. An empty
// email counts as none, and metadata that is not an object is ignored.
AuthUser userFromJson(const Json& user) {
    AuthUser u;
    const auto id = user.is_object() && user.contains("id") && user["id"].is_string()
                        ? Uuid::parse(user["id"].get<std::string>())
                        : std::nullopt;
    if (!id) throw BackendError::decoding("The sign-in answer holds no user.");
    u.id = *id;
    if (user.contains("email") && user["email"].is_string() && !user["email"].get<std::string>().empty())
        u.email = user["email"].get<std::string>();
    if (user.contains("user_metadata") && user["user_metadata"].is_object()) u.userMetadata = user["user_metadata"];
    return u;
}

QByteArray jsonBody(const Json& j) { return QByteArray::fromStdString(j.dump()); }

// Unpadded base64url is the form PKCE requires, and it needs no escaping in a URL.
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Accepts the unreserved URL characters. Empty text passes too, so the caller has to test for that
// itself.
bool isUrlSafe(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const ushort u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_' ||
               u == '.' || u == '~';
    });
}

// A refusal of the refresh token by the auth server (as opposed to no
// answer or a failing server).
bool isRefusal(int status) { return status >= 400 && status < 500; }

} // namespace

// Twelve 32-bit words fill the 48 bytes, and every 3 bytes become 4 characters: 48 / 3 * 4 = 64,
// within the 43 to 128 that PKCE allows. The numbers come from the operating system's generator
// because the verifier must not be guessable.
QString makeCodeVerifier() {
    QByteArray bytes(48, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 12);
    return base64Url(bytes); // 64 characters
}

// Only this hash goes out when a flow begins; the verifier follows with the code, and the server
// can then match the two. The 32 hash bytes give 43 characters.
QString codeChallenge(const QString& verifier) {
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// The user is stored as the JSON that was received, so fields that AuthUser does not hold survive
// a restart. fromStored needs all four keys, so the two must change together.
QByteArray AuthSession::toStored() const {
    Json j{{"access_token", accessToken.toStdString()},
           {"refresh_token", refreshToken.toStdString()},
           {"expires_at", expiresAt},
           {"user", userJson}};
    return jsonBody(j);
}

std::optional<AuthSession> AuthSession::fromStored(const QByteArray& bytes) {
    // The false argument makes the parser return a discarded value instead of throwing, and that
    // fails the object test below.
    const Json j = Json::parse(bytes.toStdString(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    // A missing key or a wrong type throws, and the catch turns it into "no session". The caller
    // can then treat a damaged entry like an absent one.
    try {
        AuthSession s;
        s.accessToken = QString::fromStdString(j.at("access_token").get<std::string>());
        s.refreshToken = QString::fromStdString(j.at("refresh_token").get<std::string>());
        s.expiresAt = j.at("expires_at").get<double>();
        s.userJson = j.at("user");
        s.user = userFromJson(s.userJson);
        if (s.accessToken.isEmpty() || s.refreshToken.isEmpty()) return std::nullopt;
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AuthSession AuthSession::fromTokenAnswer(const QByteArray& body, double now) {
    const Json j = Json::parse(body.toStdString(), nullptr, false);
    if (!j.is_object() || !j.contains("access_token") || !j["access_token"].is_string() || !j.contains("refresh_token") ||
        !j["refresh_token"].is_string())
        throw BackendError::decoding("The sign-in answer holds no session.");
    AuthSession s;
    s.accessToken = QString::fromStdString(j["access_token"].get<std::string>());
    s.refreshToken = QString::fromStdString(j["refresh_token"].get<std::string>());
    // The absolute time wins over the relative one, and an hour is assumed when both are missing.
    // With now = 1000 and expires_in = 600 the session expires at 1600.
    if (j.contains("expires_at") && j["expires_at"].is_number()) s.expiresAt = j["expires_at"].get<double>();
    else if (j.contains("expires_in") && j["expires_in"].is_number()) s.expiresAt = now + j["expires_in"].get<double>();
    else s.expiresAt = now + 3600;
    s.userJson = j.value("user", Json::object());
    s.user = userFromJson(s.userJson);
    return s;
}

AuthClient::AuthClient(BackendClient& client, std::shared_ptr<SessionStore> store, std::function<bool(const QUrl&)> openUrl)
    : client_(client), store_(std::move(store)), openUrl_(std::move(openUrl)) {
    refreshTimer_.setSingleShot(true);
    // The future is dropped here: the outcome of a timed refresh reaches the rest of the program
    // through events, and a failure without a refusal sets the timer again.
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
}

AuthClient::~AuthClient() {
    // Callers still waiting for a refresh get a failure: a future cancelled
    // under them would reach their failure handlers without a value.
    for (const auto& waiter : std::exchange(refreshWaiters_, {}))
        reject(waiter, std::make_exception_ptr(BackendError::noSession()));
    // A browser sign-in that is still waiting ends as cancelled, so its caller gets an answer too.
    if (webSignIn_) {
        webSignIn_->setException(std::make_exception_ptr(WebSignInCancelled{}));
        webSignIn_->finish();
    }
}

void AuthClient::start() {
    if (started_) return;
    started_ = true;
    startup::mark("stored session asked for");
    store_->read(kSessionKey).then(this, [this](const std::optional<QByteArray>& bytes) {
        startup::mark("stored session read");
        std::optional<AuthSession> stored = bytes ? AuthSession::fromStored(*bytes) : std::nullopt;
        // An entry that cannot be read is deleted, so it is not met again at the next start.
        if (bytes && !stored) store_->remove(kSessionKey);
        if (!stored || stored->expiresAt - client_.now() >= kExpiryMargin) {
            finishStart(stored);
            return;
        }
        // Nearly expired: refresh before reporting it, so that a session that
        // can still be renewed counts as signed in.
        session_ = stored;
        // refresh takes its token from session_, which is why the stored session is set first. As
        // nothing has been judged yet, refresh announces no event of its own, and listeners hear
        // the result once, from finishStart.
        refresh()
            .then(this, [this](const AuthSession& fresh) { finishStart(fresh); })
            .onFailed(this, [this, stored](const BackendError& error) {
                // A network failure passes the stored session on, so starting offline does not
                // sign the user out.
                finishStart(error.kind() == BackendError::Kind::network ? stored : std::nullopt);
            });
    });
    // The session first: the keyring answers in order, and the window waits on it.
    store_->read(kRecoveryKey).then(this, [this](const std::optional<QByteArray>& bytes) {
        // A reset requested while the store was being read has set a newer verifier, which must
        // not be overwritten. An entry without created_at reads as 0 and so counts as expired when
        // its link arrives.
        if (!bytes || recoveryVerifier_) return;
        const Json j = Json::parse(bytes->toStdString(), nullptr, false);
        if (j.is_object() && j.value("kind", "") == "recovery" && j.contains("verifier") && j["verifier"].is_string())
            recoveryVerifier_ = PendingVerifier{QString::fromStdString(j["verifier"].get<std::string>()),
                                                j.value("created_at", 0.0)};
    });
}

void AuthClient::finishStart(std::optional<AuthSession> session) {
    // A sign-in can finish before the store answers, and emitEvent then judges early. The late
    // answer stops here and does not replace the newer session.
    if (initialJudged_) return;
    if (session) {
        session_ = session;
        scheduleRefresh();
    }
    initialJudged_ = true;
    startup::mark("session judged");
    // Delivers session_ and not the argument: when emitEvent judges early with no session,
    // listeners still get the one just adopted.
    for (auto& entry : listeners_) deliver(*entry, AuthChangeEvent::initialSession, session_);
}

void AuthClient::addListener(QObject* context, Listener listener) {
    listeners_.push_back(std::make_unique<ListenerEntry>(ListenerEntry{context, std::move(listener), false}));
    // A listener added after the judgement gets the current session as its initial one; an earlier
    // one waits for finishStart.
    if (initialJudged_) deliver(*listeners_.back(), AuthChangeEvent::initialSession, session_);
}

// Gives each listener at most one initialSession and holds back other events until it had that, so
// a listener can build its state from the first call and treat the rest as changes.
void AuthClient::deliver(ListenerEntry& entry, AuthChangeEvent event, const std::optional<AuthSession>& session) {
    if (!entry.context) return;
    if (event == AuthChangeEvent::initialSession) {
        if (entry.gotInitial) return;
        entry.gotInitial = true;
    } else if (!entry.gotInitial) {
        return;
    }
    // The call runs later from the event loop, when the entry may be gone or the session changed,
    // so listener and session are captured by value. Queuing also keeps a listener from adding
    // others while listeners_ is being walked.
    Listener listener = entry.listener;
    QMetaObject::invokeMethod(
        entry.context, [listener, event, session] { listener(event, session); }, Qt::QueuedConnection);
}

void AuthClient::emitEvent(AuthChangeEvent event) {
    // Without this, an event arriving before the store's answer would be dropped by deliver for
    // every listener. With it they get initialSession first and then the event.
    if (!initialJudged_) finishStart(std::nullopt);
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const auto& e) { return !e->context; }),
                     listeners_.end());
    for (auto& entry : listeners_) deliver(*entry, event, session_);
    emit authEvent(event);
}

// session_ must be set before emitEvent, because that is what the event carries. Writing to the
// store is started before the announcement as well.
void AuthClient::adopt(const AuthSession& session, AuthChangeEvent event) {
    session_ = session;
    store_->write(kSessionKey, session.toStored());
    scheduleRefresh();
    emitEvent(event);
}

void AuthClient::dropSession(bool emitSignedOut) {
    const bool had = session_.has_value();
    session_.reset();
    refreshTimer_.stop();
    store_->remove(kSessionKey);
    // Once the start is judged, signedOut is sent even if there was no session, so a sign-out
    // request always has a visible result. refresh passes false during start, where finishStart
    // does the reporting.
    if (emitSignedOut && (had || initialJudged_)) emitEvent(AuthChangeEvent::signedOut);
}

void AuthClient::scheduleRefresh() {
    if (!session_) return;
    // Aims 60 seconds before expiry: a session with 3600 seconds left is renewed after 3540. One
    // that is due or past gives 0 and is renewed from the next turn of the event loop.
    const double seconds = std::max(0.0, session_->expiresAt - client_.now() - 60.0);
    // The cap of one day keeps the milliseconds within int: 86400 * 1000 = 86,400,000. A longer
    // session is simply renewed earlier.
    refreshTimer_.start(static_cast<int>(std::min(seconds, 86400.0) * 1000));
}

// Calls made while a request is under way join it, so the same refresh token is not sent twice at
// once. The first waiter sends the request, and its answer settles all of them.
QFuture<AuthSession> AuthClient::refresh() {
    if (refreshWaiters_.empty() && !session_) return failedFuture<AuthSession>(BackendError::noSession());
    auto waiter = makePromise<AuthSession>();
    refreshWaiters_.push_back(waiter);
    if (refreshWaiters_.size() > 1) return waiter->future(); // answered with the refresh in flight
    // Taken when the request is sent, so a refresh that belongs to the start stays silent even if
    // the judgement falls before the answer.
    const bool announce = initialJudged_;
    client_
        .send("POST", "/auth/v1/token?grant_type=refresh_token",
              jsonBody({{"refresh_token", session_->refreshToken.toStdString()}}))
        .then(this, [this, announce](const HttpResult& r) {
            // The list is emptied before anyone is answered, so a handler that calls refresh again
            // starts a new request instead of joining a finished one.
            const auto waiters = std::exchange(refreshWaiters_, {});
            const auto fail = [&waiters](const BackendError& error) {
                for (const auto& w : waiters) reject(w, std::make_exception_ptr(error));
            };
            if (r.status >= 200 && r.status < 300) {
                try {
                    // Throws before session_ is touched, so an unreadable answer leaves the old
                    // session in place and only fails the waiters.
                    AuthSession fresh = AuthSession::fromTokenAnswer(r.body, client_.now());
                    session_ = fresh;
                    store_->write(kSessionKey, fresh.toStored());
                    scheduleRefresh();
                    if (announce) emitEvent(AuthChangeEvent::tokenRefreshed);
                    for (const auto& w : waiters) resolve(w, fresh);
                } catch (const BackendError& e) {
                    fail(e);
                }
                return;
            }
            // A 400 ends the session here, while a 503 or status 0 falls through and keeps it,
            // since neither says anything about the token.
            if (isRefusal(r.status)) {
                log::info(kAuthClientCategory, "The backend refused the stored session; signing out here.");
                const BackendError error = BackendError::fromResponse(r.status, r.body.toStdString());
                dropSession(announce);
                fail(error);
                return;
            }
            // No answer or a failing server: keep the session and try again soon.
            refreshTimer_.start(15000);
            fail(r.status == 0 ? BackendError::network(r.networkError.toStdString())
                               : BackendError::fromResponse(r.status, r.body.toStdString()));
        });
    return waiter->future();
}

QFuture<AuthSession> AuthClient::session() {
    // The session and its timer belong to this object's thread, so a call from another one is
    // queued there and answered through a promise.
    if (QThread::currentThread() != thread()) {
        auto promise = makePromise<AuthSession>();
        QMetaObject::invokeMethod(
            this,
            [this, promise] {
                session()
                    .then([promise](const AuthSession& s) { resolve(promise, s); })
                    .onFailed([promise] { reject(promise, std::current_exception()); });
            },
            Qt::QueuedConnection);
        return promise->future();
    }
    if (!session_) return failedFuture<AuthSession>(BackendError::noSession());
    // Renewing ahead of expiry leaves the caller enough time to use the token in a request.
    if (session_->expiresAt - client_.now() < kExpiryMargin) return refresh();
    return readyFuture(*session_);
}

// Completes without a session when the answer has no access_token; the caller learns of an actual
// sign-in from the signedIn event.
QFuture<void> AuthClient::signUp(const QString& email, const QString& password, const Json& userMetadata) {
    const Json body{{"email", email.toStdString()}, {"password", password.toStdString()}, {"data", userMetadata}};
    return client_.call("POST", "/auth/v1/signup", jsonBody(body)).then(this, [this](const QByteArray& answer) {
        const Json j = Json::parse(answer.toStdString(), nullptr, false);
        // Without confirmation by mail the answer is a session.
        if (j.is_object() && j.contains("access_token"))
            adopt(AuthSession::fromTokenAnswer(answer, client_.now()), AuthChangeEvent::signedIn);
    });
}

// The current session is replaced only after a readable answer, so a wrong password leaves it as
// it was.
QFuture<void> AuthClient::signInWithPassword(const QString& email, const QString& password) {
    const Json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
    return client_.call("POST", "/auth/v1/token?grant_type=password", jsonBody(body))
        .then(this, [this](const QByteArray& answer) {
            adopt(AuthSession::fromTokenAnswer(answer, client_.now()), AuthChangeEvent::signedIn);
        });
}

QFuture<void> AuthClient::resetPasswordForEmail(const QString& email, const QString& redirectTo) {
    const QString verifier = makeCodeVerifier();
    // Kept in memory and in the store, because the mail's link may be opened after a restart. A
    // second request replaces the first verifier, so only the latest mail can be completed.
    recoveryVerifier_ = PendingVerifier{verifier, client_.now()};
    const Json stored{{"verifier", verifier.toStdString()}, {"kind", "recovery"}, {"created_at", client_.now()}};
    store_->write(kRecoveryKey, jsonBody(stored));
    const Json body{{"email", email.toStdString()},
                    {"code_challenge", codeChallenge(verifier).toStdString()},
                    {"code_challenge_method", "s256"}};
    const QString path = "/auth/v1/recover?redirect_to=" + QString::fromLatin1(QUrl::toPercentEncoding(redirectTo));
    return client_.call("POST", path, jsonBody(body)).then([](const QByteArray&) {});
}

QFuture<void> AuthClient::updatePassword(const QString& password) {
    const QByteArray body = jsonBody({{"password", password.toStdString()}});
    // session renews an expiring token first. The next step itself returns a future, which unwrap
    // flattens so that the last step sees the answer.
    return session()
        .then(this, [this, body](const AuthSession& s) { return client_.call("PUT", "/auth/v1/user", body, s.accessToken); })
        .unwrap()
        .then(this, [this](const QByteArray& answer) {
            const Json user = Json::parse(answer.toStdString(), nullptr, false);
            // The user may have signed out while the request ran; the answer must not bring the
            // session back.
            if (!session_ || !user.is_object()) return;
            // Starts from a copy, so tokens and expiry stay and only the user's data changes.
            AuthSession updated = *session_;
            updated.userJson = user;
            updated.user = userFromJson(user);
            adopt(updated, AuthChangeEvent::userUpdated);
        });
}

QFuture<void> AuthClient::signOut(const QString& scope) {
    if (!session_) {
        dropSession(true);
        return readyFuture();
    }
    // Remembered so that the answer can be matched with the session it was meant for, as another
    // sign-in may happen meanwhile.
    const QString token = session_->accessToken;
    return client_.send("POST", "/auth/v1/logout?scope=" + QString::fromLatin1(QUrl::toPercentEncoding(scope)), {}, token)
        .then(this, [this, scope, token](const HttpResult& r) {
            // 401, 403 and 404 count as ended too: the backend no longer accepts this session, so
            // keeping it here would serve nothing.
            const bool ended = (r.status >= 200 && r.status < 300) || r.status == 401 || r.status == 403 || r.status == 404;
            // Without a connection only the "local" scope can be finished here. Other scopes
            // report the network error and keep the session, so the user can try again.
            const bool offlineLocal = r.status == 0 && scope == "local";
            if (ended || offlineLocal) {
                // Only the session that was signed out: a newer one stays.
                if (session_ && session_->accessToken == token) dropSession(true);
                return;
            }
            if (r.status == 0) throw BackendError::network(r.networkError.toStdString());
            throw BackendError::fromResponse(r.status, r.body.toStdString());
        });
}

QFuture<QByteArray> AuthClient::invokeFunction(const QString& name, const QByteArray& body) {
    // Encoding the name keeps a slash or question mark in it from changing the path.
    const QString path = "/functions/v1/" + QString::fromLatin1(QUrl::toPercentEncoding(name));
    return session()
        .then(this, [this, path, body](const AuthSession& s) { return client_.call("POST", path, body, s.accessToken); })
        .unwrap();
}

QFuture<void> AuthClient::signInWithOAuth(const QString& provider, const QString& redirectTo) {
    // Only one browser sign-in can wait at a time, so a new one ends the old as cancelled.
    if (webSignIn_) {
        webSignIn_->setException(std::make_exception_ptr(WebSignInCancelled{}));
        webSignIn_->finish();
        webSignIn_.reset();
    }
    const QString verifier = makeCodeVerifier();
    // Held in memory only, so a browser sign-in does not survive a restart, unlike a password
    // reset.
    signInVerifier_ = PendingVerifier{verifier, client_.now()};
    QUrlQuery query;
    // QUrlQuery expects encoded values, so the redirect's own reserved characters are escaped
    // before it is added.
    query.addQueryItem("provider", QString::fromLatin1(QUrl::toPercentEncoding(provider)));
    query.addQueryItem("redirect_to", QString::fromLatin1(QUrl::toPercentEncoding(redirectTo)));
    query.addQueryItem("code_challenge", codeChallenge(verifier));
    query.addQueryItem("code_challenge_method", "s256");
    QUrl url(client_.config().baseText() + "/auth/v1/authorize");
    url.setQuery(query.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    webSignIn_ = makePromise<void>();
    // Taken before the browser is opened, because a failed launch clears webSignIn_ and the caller
    // still needs the future that reports it.
    QFuture<void> future = webSignIn_->future();
    if (!openUrl_(url)) {
        auto p = webSignIn_;
        webSignIn_.reset();
        reject(p, std::make_exception_ptr(BackendError(BackendError::Kind::invalidInput, 0, std::nullopt,
                                                       "Couldn't open the web browser for the sign-in.")));
    }
    return future;
}

void AuthClient::cancelWebSignIn() {
    if (!webSignIn_) return;
    // The member is cleared before the promise is rejected, so a handler that starts a new sign-in
    // at once does not find the old one still waiting.
    auto p = webSignIn_;
    webSignIn_.reset();
    reject(p, std::make_exception_ptr(WebSignInCancelled{}));
}

// A coarse test on scheme and host; exchangeCodeFromURL compares port and path as well.
bool AuthClient::isAuthCallbackURL(const QUrl& url) const {
    return url.scheme() == "dev.pruvo.zarid" && url.host() == "auth";
}

// Takes a link through a fixed series of checks: a known address, no tokens, no reported error, a
// well-formed code and a verifier that is still current. Only then is the code sent to the
// backend.
QFuture<void> AuthClient::exchangeCodeFromURL(const QUrl& url) {
    const QUrl callback(BackendConfig::kWebSignInRedirect);
    const QUrl reset(client_.config().passwordResetRedirect);
    // Query and fragment are left out of the comparison, since they differ from link to link.
    auto same = [&url](const QUrl& target) {
        return url.scheme() == target.scheme() && url.host() == target.host() && url.port() == target.port() &&
               url.path() == target.path();
    };
    const bool isCallback = same(callback);
    const bool isReset = same(reset);
    if (!url.isValid() || (!isCallback && !isReset)) return failedFuture<void>(invalidLink("not an authentication address"));
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    // Sessions are accepted only through a code matched with a verifier made here. Tokens taken
    // straight from a link would skip that and could sign the user in to an account they did not
    // choose.
    for (const char* token : {"access_token", "refresh_token", "provider_token"})
        if (query.hasQueryItem(token) || fragment.hasQueryItem(token))
            return failedFuture<void>(invalidLink("a link that carries tokens"));
    // Errors can arrive in the query or the fragment. The description is preferred as the text,
    // with the bare error code as a fallback.
    for (const QUrlQuery* part : {&query, &fragment}) {
        if (part->hasQueryItem("error") || part->hasQueryItem("error_description")) {
            QString text = part->queryItemValue("error_description", QUrl::FullyDecoded);
            if (text.isEmpty()) text = part->queryItemValue("error", QUrl::FullyDecoded);
            log::info(kAuthClientCategory, "An authentication link reported an error.");
            const BackendError error(BackendError::Kind::http, 0, std::string("link_error"), text.toStdString());
            // Only the sign-in address may fail the waiting browser sign-in; a bad reset link
            // leaves it waiting.
            if (isCallback && webSignIn_) {
                auto p = webSignIn_;
                webSignIn_.reset();
                reject(p, std::make_exception_ptr(error));
            }
            return failedFuture<void>(error);
        }
    }
    const QString code = query.queryItemValue("code", QUrl::FullyDecoded);
    // Tested for length and characters before it is sent on; the empty test is needed because
    // isUrlSafe accepts empty text.
    if (code.isEmpty() || code.size() > 512 || !isUrlSafe(code)) return failedFuture<void>(invalidLink("no usable code"));
    const bool recovery = query.queryItemValue("type") == "recovery";

    // A reference, so the resets below clear the member itself.
    std::optional<PendingVerifier>& pending = isCallback ? signInVerifier_ : recoveryVerifier_;
    const double maxAge = isCallback ? kWebSignInLifetime : 3600.0;
    // A reset asked for at 1000 still works at 4600, when its age is exactly 3600, and is dropped
    // at 4601.
    if (pending && client_.now() - pending->createdAt > maxAge) pending.reset();
    if (!pending) {
        if (isCallback) return failedFuture<void>(invalidLink("no web sign-in is waiting"));
        // After a restart the verifier is read back from the keyring.
        return store_->read(kRecoveryKey)
            .then(this,
                  [this, code, recovery](const std::optional<QByteArray>& bytes) {
                      // A missing entry becomes a null value, so it fails the same object test as
                      // a damaged one.
                      const Json j = bytes ? Json::parse(bytes->toStdString(), nullptr, false) : Json();
                      if (!j.is_object() || j.value("kind", "") != "recovery" || !j.contains("verifier") ||
                          !j["verifier"].is_string() || client_.now() - j.value("created_at", 0.0) > 3600.0)
                          return failedFuture<void>(invalidLink("no password reset is waiting"));
                      // Removed before the exchange, so opening the link again finds nothing to
                      // use.
                      store_->remove(kRecoveryKey);
                      return exchange(code, QString::fromStdString(j["verifier"].get<std::string>()), recovery);
                  })
            .unwrap();
    }
    // Copied out first, because pending refers to the member that is emptied next.
    const QString verifier = pending->verifier;
    pending.reset(); // a code is exchanged once
    if (!isCallback) store_->remove(kRecoveryKey);
    return exchange(code, verifier, recovery);
}

// Two callers may be waiting: the one who opened the link holds the returned future, and the one
// who began a browser sign-in holds webSignIn_. Both are settled from the single answer.
QFuture<void> AuthClient::exchange(const QString& code, const QString& verifier, bool recovery) {
    const Json body{{"auth_code", code.toStdString()}, {"code_verifier", verifier.toStdString()}};
    auto promise = makePromise<void>();
    client_.call("POST", "/auth/v1/token?grant_type=pkce", jsonBody(body))
        .then(this,
              [this, recovery, promise](const QByteArray& answer) {
                  adopt(AuthSession::fromTokenAnswer(answer, client_.now()),
                        recovery ? AuthChangeEvent::passwordRecovery : AuthChangeEvent::signedIn);
                  // A password recovery does not complete a browser sign-in that happens to be
                  // waiting.
                  if (webSignIn_ && !recovery) {
                      auto p = webSignIn_;
                      webSignIn_.reset();
                      resolve(p);
                  }
                  resolve(promise);
              })
        .onFailed(this, [this, promise] {
            // Covers a failed request as well as an answer that fromTokenAnswer rejects. Qt runs
            // this handler while the exception is being handled, so current_exception can pass it
            // on with its type intact.
            const auto error = std::current_exception();
            if (webSignIn_) {
                auto p = webSignIn_;
                webSignIn_.reset();
                reject(p, error);
            }
            reject(promise, error);
        });
    return promise->future();
}

} // namespace zarid
