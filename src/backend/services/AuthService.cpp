/*
 * Turns the account client's events and the outcome of each account action into properties that
 * QML can bind to. The state comes in by two paths: apply() receives session events and sets who
 * is signed in, while the actions start a call on the client and report its progress, error and
 * success texts. An action such as signIn() therefore never marks the user as signed in itself;
 * that waits for the event. Continuations take this object as context, so they run on its thread
 * and are dropped once it is destroyed.
 */
#include "backend/services/AuthService.hpp"

#include <QJsonDocument>

#include "backend/BackendError.hpp"
#include "backend/services/BackendClient.hpp"
#include "backend/services/FutureSupport.hpp"

namespace zarid {

AuthService::AuthService(BackendClient& client, QObject* parent) : QObject(parent), client_(client) {
    // Passing this as the context ends the subscription with the object, so the captured pointer
    // is not used afterwards.
    client_.auth().addListener(this, [this](AuthChangeEvent event, const std::optional<AuthSession>& session) {
        apply(event, session);
    });
}

QString AuthService::userID() const { return currentUser_ ? QString::fromStdString(currentUser_->id.toString()) : QString(); }
QString AuthService::userEmail() const {
    return currentUser_ && currentUser_->email ? QString::fromStdString(*currentUser_->email) : QString();
}
// Crosses from nlohmann to Qt types by way of JSON text; metadata that is not a JSON object comes
// out as an empty map.
QVariantMap AuthService::userMetadata() const {
    if (!currentUser_) return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(currentUser_->userMetadata.dump())).toVariant().toMap();
}

// This setter and those below return early on an equal value, which keeps bindings quiet, and
// store before they emit, so a handler that reads the property gets the new value.
void AuthService::setSubmitting(bool value) {
    if (value == isSubmitting_) return;
    isSubmitting_ = value;
    emit isSubmittingChanged();
}
void AuthService::setNeedsPasswordReset(bool value) {
    if (value == needsPasswordReset_) return;
    needsPasswordReset_ = value;
    emit needsPasswordResetChanged();
}
void AuthService::setErrorMessage(const QString& text) {
    if (text == errorMessage_) return;
    errorMessage_ = text;
    emit errorMessageChanged();
}
void AuthService::setSuccessMessage(const QString& text) {
    if (text == successMessage_) return;
    successMessage_ = text;
    emit successMessageChanged();
}
void AuthService::setAuthenticated(bool value) {
    if (value == isAuthenticated_) return;
    isAuthenticated_ = value;
    emit isAuthenticatedChanged();
}
void AuthService::setLoading(bool value) {
    if (value == isLoading_) return;
    isLoading_ = value;
    emit isLoadingChanged();
}
// One signal covers userID, userEmail and userMetadata, since all three are computed from
// currentUser_.
void AuthService::setUser(std::optional<AuthUser> user) {
    if (user == currentUser_) return;
    currentUser_ = std::move(user);
    emit currentUserChanged();
}
void AuthService::setWaiting(bool value) {
    if (value == waitingForBrowser_) return;
    waitingForBrowser_ = value;
    emit isWaitingForBrowserChanged();
}

void AuthService::fail(const std::exception& error) {
    setErrorMessage(QString::fromStdString(boundedDisplayText(error.what())));
}

void AuthService::apply(AuthChangeEvent event, const std::optional<AuthSession>& session) {
    auto user = session ? std::optional<AuthUser>(session->user) : std::nullopt;
    switch (event) {
    case AuthChangeEvent::initialSession: {
        // A session too close to expiry counts as signed out here: with expiresAt 1000, a clock at
        // 970 leaves 30 seconds and passes, while 975 leaves 25 and clears the user too.
        const bool valid = session && session->expiresAt - client_.now() >= AuthClient::kExpiryMargin;
        setAuthenticated(valid);
        setUser(valid ? user : std::nullopt);
        // isLoading_ starts true and is lowered only here, so the loading state lasts until the
        // initial event arrives.
        setLoading(false);
        break;
    }
    case AuthChangeEvent::signedIn:
        setAuthenticated(true);
        setUser(user);
        break;
    case AuthChangeEvent::signedOut:
        setAuthenticated(false);
        setUser(std::nullopt);
        break;
    case AuthChangeEvent::passwordRecovery:
        setAuthenticated(true);
        setUser(user);
        setNeedsPasswordReset(true);
        break;
    // A new token or changed profile replaces the user but leaves isAuthenticated as it was.
    case AuthChangeEvent::tokenRefreshed:
    case AuthChangeEvent::userUpdated:
        setUser(user);
        break;
    default:
        break;
    }
}

// Shared frame of the form actions: isSubmitting is raised before the handlers are attached and
// lowered on both outcomes. The success step or the error text is set first, so whoever sees
// isSubmitting fall already finds the message in place.
template <typename F>
void AuthService::submit(QFuture<void> future, F onSuccess) {
    setSubmitting(true);
    future
        .then(this,
              [this, onSuccess] {
                  onSuccess();
                  setSubmitting(false);
              })
        .onFailed(this, [this](const std::exception& e) {
            fail(e);
            setSubmitting(false);
        });
}

void AuthService::signUp(const QString& email, const QString& password, const QString& displayName) {
    // Clearing first also makes a repeated failure visible: the same text set twice in a row would
    // emit no signal.
    setErrorMessage({});
    submit(client_.auth().signUp(email, password, {{"display_name", displayName.toStdString()}}), [] {});
}

void AuthService::signIn(const QString& email, const QString& password) {
    setErrorMessage({});
    submit(client_.auth().signInWithPassword(email, password), [] {});
}

void AuthService::sendPasswordReset(const QString& email) {
    setErrorMessage({});
    setSuccessMessage({});
    submit(client_.auth().resetPasswordForEmail(email, client_.config().passwordResetRedirect),
           [this] { setSuccessMessage("Check your email for the reset link"); });
}

void AuthService::updatePassword(const QString& password) {
    setErrorMessage({});
    submit(client_.auth().updatePassword(password), [this] { setSuccessMessage("Password updated successfully"); });
}

// Does not raise isSubmitting; on success the properties change when apply() receives the
// signedOut event.
void AuthService::signOut() {
    setErrorMessage({});
    client_.auth().signOut("global").onFailed(this, [this](const std::exception& e) { fail(e); });
}

// Deletes at the backend first, then ends the session locally. The promise is needed because the
// inner sign-out finishes on its own chain, which the outer one does not wait for.
QFuture<bool> AuthService::deleteAccount() {
    setErrorMessage({});
    setSubmitting(true);
    auto promise = makePromise<bool>();
    client_.auth()
        .invokeFunction("delete-account")
        .then(this,
              [this, promise](const QByteArray&) {
                  client_.auth().signOut("local").then(this, [this, promise] {
                      setSubmitting(false);
                      resolve(promise, true);
                  }).onFailed(this, [this, promise] {
                      setAuthenticated(false);
                      setUser(std::nullopt);
                      setSubmitting(false);
                      resolve(promise, true);
                  });
              })
        .onFailed(this, [this, promise](const std::exception& e) {
            fail(e);
            setSubmitting(false);
            resolve(promise, false);
        });
    return promise->future();
}

void AuthService::webSignIn(const QString& provider) {
    setErrorMessage({});
    setSubmitting(true);
    setWaiting(true);
    client_.auth()
        .signInWithOAuth(provider, BackendConfig::kWebSignInRedirect)
        .then(this,
              [this] {
                  setWaiting(false);
                  setSubmitting(false);
              })
        .onFailed(this, [this](const WebSignInCancelled&) {
            setWaiting(false);
            setSubmitting(false);
        })
        .onFailed(this, [this](const std::exception& e) {
            setWaiting(false);
            fail(e);
            setSubmitting(false);
        });
}

void AuthService::signInWithApple() { webSignIn("apple"); }
void AuthService::signInWithGoogle() { webSignIn("google"); }
// The waiting and submitting flags fall when the pending future fails with WebSignInCancelled and
// webSignIn() handles it.
void AuthService::cancelWebSignIn() { client_.auth().cancelWebSignIn(); }

// Only failures are handled here; a successful exchange shows up through apply().
void AuthService::handleIncomingURL(const QUrl& url) {
    client_.auth().exchangeCodeFromURL(url).onFailed(this, [this](const std::exception& e) { fail(e); });
}

} // namespace zarid
