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

    required property AccountViewModel account
    property Component signedInContent: null
    readonly property AuthGateState gate: root.account.gate
    readonly property Item currentItem: loader.item

    Loader {
        id: loader
        objectName: "gateLoader"
        anchors.fill: parent
        sourceComponent: root.gate.screen === AuthGateState.Loading ? loadingView
                       : root.gate.screen === AuthGateState.ResetPassword ? resetScreen
                       : root.gate.screen === AuthGateState.SignedIn ? root.signedInContent
                       : signInScreen
    }

    Component {
        id: loadingView
        // A small turning arc in the accent colour, no text.
        Rectangle {
            objectName: "loadingView"
            color: Theme.background
            Item {
                id: spinner
                objectName: "loadingSpinner"
                anchors.centerIn: parent
                width: 16
                height: 16
                Accessible.role: Accessible.Indicator
                Accessible.name: "Loading"
                Canvas {
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.lineWidth = 2
                        ctx.lineCap = "round"
                        ctx.strokeStyle = Theme.accent
                        ctx.beginPath()
                        ctx.arc(width / 2, height / 2, width / 2 - 1.5, 0, Math.PI * 1.5)
                        ctx.stroke()
                    }
                }
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                    running: spinner.visible
                }
            }
        }
    }
    Component {
        id: signInScreen
        AuthView { form: root.account.authForm }
    }
    Component {
        id: resetScreen
        AuthView { form: root.account.authForm }
    }
}
