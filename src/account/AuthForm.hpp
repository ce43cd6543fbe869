#pragma once
// The sign-in screen's state: the mode shown, the five texts typed, which
// controls are enabled, and the requests handed to the account service.
// The messages and the busy flag belong to the service; the form only
// reads them (and writes the local mismatch message).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "backend/services/AuthService.hpp"

namespace zarid {

class AuthForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the account view model")
    Q_PROPERTY(zarid::AuthService* authService READ authService WRITE setAuthService NOTIFY authServiceChanged)
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY textsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY textsChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY textsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY textsChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY modeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY stateChanged)
    Q_PROPERTY(bool canSignUp READ canSignUp NOTIFY stateChanged)
    Q_PROPERTY(bool canSendReset READ canSendReset NOTIFY stateChanged)
    Q_PROPERTY(bool canUpdatePassword READ canUpdatePassword NOTIFY stateChanged)
    Q_PROPERTY(bool canUseProviders READ canUseProviders NOTIFY stateChanged)
    // The desktop's wish for less motion: the glow behind the card stands still.
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
    enum Mode { SignIn, SignUp, ForgotPassword, ResetPassword };
    Q_ENUM(Mode)

    static constexpr int kMinimumPasswordLength = 6;

    // `reduceMotion` starts from the desktop's setting.
    explicit AuthForm(QObject* parent = nullptr);

    AuthService* authService() const { return service_; }
    void setAuthService(AuthService* service);

    Mode mode() const { return mode_; }
    QString email() const { return email_; }
    QString password() const { return password_; }
    QString displayName() const { return displayName_; }
    QString newPassword() const { return newPassword_; }
    QString confirmPassword() const { return confirmPassword_; }
    void setEmail(const QString& text);
    void setPassword(const QString& text);
    void setDisplayName(const QString& text);
    void setNewPassword(const QString& text);
    void setConfirmPassword(const QString& text);

    QString subtitle() const { return subtitle(mode_); }
    static QString subtitle(Mode mode);

    bool busy() const;
    bool canSignIn() const;
    bool canSignUp() const;
    bool canSendReset() const;
    bool canUpdatePassword() const;
    bool canUseProviders() const { return !busy(); }

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);

    // User-perceived characters (extended grapheme clusters) of `text`.
    static int characterCount(const QString& text);
    // Whether two texts are the same Unicode text: canonically equivalent
    // forms (composed or decomposed accents) count as equal.
    static bool sameText(const QString& a, const QString& b);

    // The mode the gate asks for; set once when the screen appears.
    Q_INVOKABLE void start(Mode initialMode);
    Q_INVOKABLE void switchMode(Mode mode);
    Q_INVOKABLE void backToSignIn();

    // Each request reads the texts as typed (no trimming, no case change)
    // and does nothing while a request runs.
    Q_INVOKABLE void submitSignIn();
    Q_INVOKABLE void submitSignUp();
    Q_INVOKABLE void submitResetRequest();
    Q_INVOKABLE void submitNewPassword();
    Q_INVOKABLE void startAppleSignIn();
    Q_INVOKABLE void startGoogleSignIn();
    // Stops waiting for the browser as a cancelled web sign-in: no message.
    Q_INVOKABLE void cancelWebSignIn();

signals:
    void authServiceChanged();
    void modeChanged();
    void textsChanged();
    void stateChanged();
    void reduceMotionChanged();

private:
    void setText(QString& field, const QString& text);
    void onSubmittingChanged();

    QPointer<AuthService> service_;
    QMetaObject::Connection submittingConnection_;
    Mode mode_ = SignIn;
    QString email_;
    QString password_;
    QString displayName_;
    QString newPassword_;
    QString confirmPassword_;
    bool awaitingPasswordUpdate_ = false;
    bool reduceMotion_ = false;
};

} // namespace zarid
