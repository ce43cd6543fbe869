/*
 * Ties the account screens' models to one set of services. Session signals lead to updateAuthForm,
 * which makes a new form when the gate's screen changes to one that needs it. The two sheet
 * setters build a model on opening and leave it in place on closing. A replaced model is released
 * through deleteLater.
 */
#include "account/AccountViewModel.hpp"

namespace zarid {

AccountViewModel::AccountViewModel(Services services, QObject* parent)
    : QObject(parent), services_(services), gate_(new AuthGateState(this)), summary_(new AccountSettingsModel(this)) {
    // The form follows the session before the gate does: connected first,
    // so a screen that appears finds its form made (QML follows the gate).
    if (services_.auth) {
        for (auto signal : {&AuthService::isLoadingChanged, &AuthService::needsPasswordResetChanged,
                            &AuthService::isAuthenticatedChanged})
            connect(services_.auth, signal, this, &AccountViewModel::updateAuthForm);
    }
    gate_->setAuthService(services_.auth);
    summary_->setAuthService(services_.auth);
    summary_->setProfileService(services_.profiles);
    if (services_.reachability)
        connect(services_.reachability, &NetworkReachability::isReachableChanged, this, &AccountViewModel::isOfflineChanged);
    updateAuthForm();
}

void AccountViewModel::updateAuthForm() {
    const AuthService* auth = services_.auth;
    // Worked out from the service, since gate_->screen() can still hold the old screen while this
    // slot runs ahead of the gate's.
    const AuthGateState::Screen screen =
        auth ? AuthGateState::screenFor(auth->isLoading(), auth->needsPasswordReset(), auth->isAuthenticated())
             : gate_->screen();
    if (screen == formScreen_) return;
    // Screens without a form are recorded too, so leaving SignIn and coming back makes a new form,
    // while a repeated signal on the same screen keeps the typed text.
    formScreen_ = screen;
    if (screen != AuthGateState::SignIn && screen != AuthGateState::ResetPassword) return;
    AuthForm* previous = authForm_;
    authForm_ = new AuthForm(this);
    authForm_->setAuthService(services_.auth);
    authForm_->start(screen == AuthGateState::ResetPassword ? AuthForm::ResetPassword : AuthForm::SignIn);
    emit authFormChanged();
    // Released after the signal, once bindings have moved to the new form.
    if (previous) previous->deleteLater();
}

void AccountViewModel::setShowProfile(bool on) {
    if (on == showProfile_) return;
    if (on) {
        if (settings_) settings_->deleteLater();
        settings_ = new AccountSettingsModel(this);
        settings_->setAuthService(services_.auth);
        settings_->setProfileService(services_.profiles);
    }
    showProfile_ = on;
    emit sheetsChanged();
}

void AccountViewModel::setShowCameraPicker(bool on) {
    if (on == showCameraPicker_) return;
    if (on) {
        // The old picker stays alive until control returns to the event loop, past the
        // sheetsChanged below that moves bindings off it.
        if (cameraPicker_) cameraPicker_->deleteLater();
        cameraPicker_ = new CameraPickerModel(this);
        cameraPicker_->setProfileService(services_.profiles);
        // Copied once: a profile update while the picker is up keeps the picks.
        if (services_.profiles) {
            cameraPicker_->setInitialSelection(services_.profiles->cameras());
            cameraPicker_->setInitialColors(services_.profiles->cameraColors());
        }
    }
    showCameraPicker_ = on;
    emit sheetsChanged();
}

} // namespace zarid
