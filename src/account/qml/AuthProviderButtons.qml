import QtQuick
import Zarid.Ui
import Zarid.Account

// The sign-in card's "Sign in with Apple" and "Sign in with Google" buttons.
Column {
    id: providers
    required property AuthForm model
    width: parent ? parent.width : 300
    spacing: 10
    ZaridButton {
        objectName: "appleButton"
        width: parent.width
        title: "Sign in with Apple"
        style: "secondary"; size: "xl"; fullWidth: true
        image: "apple-logo"
        isDisabled: !providers.model.canUseProviders
        onClicked: providers.model.startAppleSignIn()
    }
    ZaridButton {
        objectName: "googleButton"
        width: parent.width
        title: "Sign in with Google"
        style: "secondary"; size: "xl"; fullWidth: true
        image: "google-logo"
        isDisabled: !providers.model.canUseProviders
        onClicked: providers.model.startGoogleSignIn()
    }
}
