import QtQuick
import Zarid.Ui
import Zarid.Account

// What fills the window for the account session: a loading view while the
// stored session is judged, the sign-in screen in reset mode while a
// password recovery is pending, `signedInContent` when someone is signed in,
// else the sign-in screen. Each appearance of the sign-in screen is a fresh
// one with empty fields.
Item {
    id: root

    required property var authService
    property Component signedInContent: null
    readonly property AuthGateState gate: gateState
    readonly property Item currentItem: loader.item

    AuthGateState {
        id: gateState
        authService: root.authService
    }

    Loader {
        id: loader
        objectName: "gateLoader"
        anchors.fill: parent
        sourceComponent: gateState.screen === AuthGateState.Loading ? loadingView
                       : gateState.screen === AuthGateState.ResetPassword ? resetScreen
                       : gateState.screen === AuthGateState.SignedIn ? root.signedInContent
                       : signInScreen
    }

    Component {
        id: loadingView
        Rectangle {
            objectName: "loadingView"
            color: Theme.background
            Text {
                anchors.centerIn: parent
                text: "Loading…"
                font: Theme.interRegular12
                color: Theme.gray888888
            }
        }
    }
    Component {
        id: signInScreen
        AuthView { authService: root.authService; initialMode: AuthForm.SignIn }
    }
    Component {
        id: resetScreen
        AuthView { authService: root.authService; initialMode: AuthForm.ResetPassword }
    }
}
