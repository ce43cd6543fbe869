#pragma once
// The account session the windows follow: loading while the stored session
// is judged, reset mode while a password recovery is pending, signed in, or
// signed out; and the account actions of the sign-in screen and the account
// sheet. Failures end in errorMessage (plain text, at most 500 characters).
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "backend/AuthUser.hpp"
#include "backend/services/AuthClient.hpp"

namespace zarid {

class BackendClient;

class AuthService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application's account session")
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting WRITE setSubmitting NOTIFY isSubmittingChanged)
    Q_PROPERTY(bool needsPasswordReset READ needsPasswordReset WRITE setNeedsPasswordReset NOTIFY needsPasswordResetChanged)
    Q_PROPERTY(bool isWaitingForBrowser READ isWaitingForBrowser NOTIFY isWaitingForBrowserChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString successMessage READ successMessage WRITE setSuccessMessage NOTIFY successMessageChanged)
    Q_PROPERTY(QString userID READ userID NOTIFY currentUserChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY currentUserChanged)
    Q_PROPERTY(QVariantMap userMetadata READ userMetadata NOTIFY currentUserChanged)

public:
    explicit AuthService(BackendClient& client, QObject* parent = nullptr);

    bool isAuthenticated() const { return isAuthenticated_; }
    bool isLoading() const { return isLoading_; }
    bool isSubmitting() const { return isSubmitting_; }
    bool needsPasswordReset() const { return needsPasswordReset_; }
    bool isWaitingForBrowser() const { return waitingForBrowser_; }
    QString errorMessage() const { return errorMessage_; }
    QString successMessage() const { return successMessage_; }
    const std::optional<AuthUser>& currentUser() const { return currentUser_; }
    QString userID() const;
    QString userEmail() const;
    QVariantMap userMetadata() const;

    void setSubmitting(bool value);
    void setNeedsPasswordReset(bool value);
    void setErrorMessage(const QString& text);
    void setSuccessMessage(const QString& text);

    Q_INVOKABLE void signUp(const QString& email, const QString& password, const QString& displayName);
    Q_INVOKABLE void signIn(const QString& email, const QString& password);
    Q_INVOKABLE void sendPasswordReset(const QString& email);
    Q_INVOKABLE void updatePassword(const QString& password);
    Q_INVOKABLE void signOut();
    // Resolves true when the backend deleted the account.
    QFuture<bool> deleteAccount();
    Q_INVOKABLE void signInWithApple();
    Q_INVOKABLE void signInWithGoogle();
    // Ends the wait for the browser as a user's cancel: no message; a late
    // callback still signs in until a new sign-in starts or ten minutes pass.
    Q_INVOKABLE void cancelWebSignIn();
    Q_INVOKABLE void handleIncomingURL(const QUrl& url);

    // For tests: applies an account event as if the client had sent it.
    void applyEventForTest(AuthChangeEvent event, const std::optional<AuthSession>& session) { apply(event, session); }

signals:
    void isAuthenticatedChanged();
    void isLoadingChanged();
    void isSubmittingChanged();
    void needsPasswordResetChanged();
    void isWaitingForBrowserChanged();
    void errorMessageChanged();
    void successMessageChanged();
    void currentUserChanged();

private:
    void apply(AuthChangeEvent event, const std::optional<AuthSession>& session);
    void setAuthenticated(bool value);
    void setLoading(bool value);
    void setUser(std::optional<AuthUser> user);
    void setWaiting(bool value);
    void fail(const std::exception& error);
    void webSignIn(const QString& provider);
    template <typename F>
    void submit(QFuture<void> future, F onSuccess);

    BackendClient& client_;
    bool isAuthenticated_ = false;
    bool isLoading_ = true;
    bool isSubmitting_ = false;
    bool needsPasswordReset_ = false;
    bool waitingForBrowser_ = false;
    QString errorMessage_;
    QString successMessage_;
    std::optional<AuthUser> currentUser_;
};

} // namespace zarid
