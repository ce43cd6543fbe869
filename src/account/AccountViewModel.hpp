#pragma once
// The account screens' view model, made by the application with its
// services: the sign-in gate and the sign-in form over the account session,
// the account button's name and picture, the account settings sheet and the
// camera picker while they show.
// The account sheets are part of the window's keyboard gate: the main
// window asks `isSheetPresented`, and its Escape closes the top one unless
// the account deletion runs (`isDeletingAccount`).
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "account/AccountSettingsModel.hpp"
#include "account/AuthForm.hpp"
#include "account/AuthGateState.hpp"
#include "account/CameraPickerModel.hpp"
#include "backend/services/AuthService.hpp"
#include "backend/services/ProfileService.hpp"
#include "platform/NetworkReachability.hpp"

namespace zarid {

class AccountViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application with its account services")
    Q_PROPERTY(zarid::AuthService* authService READ authService CONSTANT)
    Q_PROPERTY(zarid::ProfileService* profileService READ profileService CONSTANT)
    Q_PROPERTY(zarid::NetworkReachability* reachability READ reachability CONSTANT)
    // No network path: the toolbar's offline pill.
    Q_PROPERTY(bool isOffline READ isOffline NOTIFY isOfflineChanged)
    // What fills the window: loading, the sign-in screen, reset or signed in.
    Q_PROPERTY(zarid::AuthGateState* gate READ gate CONSTANT)
    // The sign-in screen's form: a fresh one, with empty fields, at each
    // appearance of the screen (kept until the next, so a leaving screen
    // never sees null).
    Q_PROPERTY(zarid::AuthForm* authForm READ authForm NOTIFY authFormChanged)
    // The account button's name and picture.
    Q_PROPERTY(zarid::AccountSettingsModel* summary READ summary CONSTANT)
    // The account settings sheet, and its model: a fresh one at each opening,
    // kept until the next (null before the first).
    Q_PROPERTY(bool showProfile READ showProfile WRITE setShowProfile NOTIFY sheetsChanged)
    Q_PROPERTY(zarid::AccountSettingsModel* settings READ settings NOTIFY sheetsChanged)
    // The camera picker, and its model: a fresh one at each opening, starting
    // from the profile's cameras (kept until the next).
    Q_PROPERTY(bool showCameraPicker READ showCameraPicker WRITE setShowCameraPicker NOTIFY sheetsChanged)
    Q_PROPERTY(zarid::CameraPickerModel* cameraPicker READ cameraPicker NOTIFY sheetsChanged)

public:
    struct Services {
        AuthService* auth = nullptr;
        ProfileService* profiles = nullptr;
        NetworkReachability* reachability = nullptr; // null counts as reachable
    };

    explicit AccountViewModel(Services services, QObject* parent = nullptr);

    AuthService* authService() const { return services_.auth; }
    ProfileService* profileService() const { return services_.profiles; }
    NetworkReachability* reachability() const { return services_.reachability; }
    bool isOffline() const { return services_.reachability && !services_.reachability->isReachable(); }
    AuthGateState* gate() const { return gate_; }
    AuthForm* authForm() const { return authForm_; }
    AccountSettingsModel* summary() const { return summary_; }

    bool showProfile() const { return showProfile_; }
    void setShowProfile(bool on);
    AccountSettingsModel* settings() const { return settings_; }
    bool showCameraPicker() const { return showCameraPicker_; }
    void setShowCameraPicker(bool on);
    CameraPickerModel* cameraPicker() const { return cameraPicker_; }

    // An account sheet is up (the settings or the camera picker).
    bool isSheetPresented() const { return showProfile() || showCameraPicker(); }
    // The settings sheet is up and deleting the account: its confirmation
    // is locked, and Escape must not take the sheet (and the answer) away.
    bool isDeletingAccount() const { return showProfile_ && settings_ && settings_->isDeletingAccount(); }

signals:
    void isOfflineChanged();
    void authFormChanged();
    void sheetsChanged();

private:
    void updateAuthForm();

    Services services_;
    AuthGateState* gate_ = nullptr;
    AccountSettingsModel* summary_ = nullptr;
    QPointer<AuthForm> authForm_;
    QPointer<AccountSettingsModel> settings_;
    QPointer<CameraPickerModel> cameraPicker_;
    bool showProfile_ = false;
    // The gate's screen the form was last made for.
    std::optional<AuthGateState::Screen> formScreen_;
    bool showCameraPicker_ = false;
};

} // namespace zarid
