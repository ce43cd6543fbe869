/*
 * Reduces three flags of the account service to one screen value. A change signal from any of the
 * flags runs the same update, which reads all three again, so the order in which the signals
 * arrive does not matter.
 */
#include "account/AuthGateState.hpp"

namespace zarid {

AuthGateState::AuthGateState(QObject* parent) : QObject(parent) {}

AuthGateState::Screen AuthGateState::screenFor(bool isLoading, bool needsPasswordReset, bool isAuthenticated) {
    if (isLoading) return Loading;
    if (needsPasswordReset) return ResetPassword;
    if (isAuthenticated) return SignedIn;
    return SignIn;
}

void AuthGateState::setAuthService(AuthService* service) {
    if (service == service_) return;
    // Without this, a replaced service that is still alive would keep triggering updates here.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    service_ = service;
    if (service_) {
        connections_ << connect(service_, &AuthService::isLoadingChanged, this, &AuthGateState::update)
                     << connect(service_, &AuthService::needsPasswordResetChanged, this, &AuthGateState::update)
                     << connect(service_, &AuthService::isAuthenticatedChanged, this, &AuthGateState::update);
    }
    emit authServiceChanged();
    update();
}

void AuthGateState::update() {
    // With no service set the screen stays at Loading, so the sign-in form does not appear before
    // a service has been judged.
    const Screen next = service_ ? screenFor(service_->isLoading(), service_->needsPasswordReset(),
                                             service_->isAuthenticated())
                                 : Loading;
    if (next == screen_) return;
    screen_ = next;
    emit screenChanged();
}

} // namespace zarid
