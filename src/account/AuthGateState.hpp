#pragma once
// What fills the window for the account session, decided in this order:
// the loading view while the stored session is judged, the sign-in screen in
// reset mode while a password recovery is pending, the signed-in content, or
// the sign-in screen.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "backend/services/AuthService.hpp"

namespace zarid {

class AuthGateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the account view model")
    Q_PROPERTY(zarid::AuthService* authService READ authService WRITE setAuthService NOTIFY authServiceChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)

public:
    enum Screen { Loading, ResetPassword, SignedIn, SignIn };
    Q_ENUM(Screen)

    explicit AuthGateState(QObject* parent = nullptr);

    static Screen screenFor(bool isLoading, bool needsPasswordReset, bool isAuthenticated);

    AuthService* authService() const { return service_; }
    void setAuthService(AuthService* service);
    Screen screen() const { return screen_; }

signals:
    void authServiceChanged();
    void screenChanged();

private:
    void update();

    QPointer<AuthService> service_;
    QList<QMetaObject::Connection> connections_;
    Screen screen_ = Loading;
};

} // namespace zarid
