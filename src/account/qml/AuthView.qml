import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Zarid.Ui
import Zarid.Account

// The sign-in screen: the glowing background with a card in the middle that
// signs in, creates an account, asks for a reset mail or sets a new
// password. The texts and mode live in `form`; the busy flag and the
// messages are the account service's.
Item {
    id: root

    // Made by the account view model, started in its mode.
    required property AuthForm form
    // Time of the animated mode switch; tests set 0.
    property int switchDuration: 200

    implicitWidth: 900
    implicitHeight: 700


    // An SVG path of a rounded rectangle.
    function roundedRectPath(x, y, w, h, r) {
        return "M" + (x + r) + "," + y + " H" + (x + w - r) + " A" + r + "," + r + " 0 0 1 " + (x + w) + "," + (y + r)
             + " V" + (y + h - r) + " A" + r + "," + r + " 0 0 1 " + (x + w - r) + "," + (y + h)
             + " H" + (x + r) + " A" + r + "," + r + " 0 0 1 " + x + "," + (y + h - r)
             + " V" + (y + r) + " A" + r + "," + r + " 0 0 1 " + (x + r) + "," + y + " Z"
    }

    AuthBackgroundView {
        objectName: "background"
        anchors.fill: parent
        reduceMotion: root.form.reduceMotion
        mute: 0.4
        driftAmplitude: 0.08
        driftPeriod: 12
        statePeriod: 5
    }

    Item {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: 380
        height: content.implicitHeight + 80

        Loader {
            // Shadow: black at 0.55, 30 soft, 18 down.
            anchors.fill: cardShape
            active: Theme.effectsAvailable
            sourceComponent: Effects.DropShadow {
                source: cardShape
                verticalOffset: 18
                radius: 30
                samples: 61
                color: Theme.authCardShadow
            }
        }
        Rectangle {
            id: cardShape
            anchors.fill: parent
            radius: 14
            color: Theme.gray232323Alpha55
            visible: true
        }
        // The sheen: a 1-point ring inside the edge, white 0.22 at the top to 0.03 at the bottom.
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeWidth: -1
                fillRule: ShapePath.OddEvenFill
                fillGradient: LinearGradient {
                    x1: 0; y1: 0; x2: 0; y2: card.height
                    GradientStop { position: 0; color: Theme.whiteSheenGradient.top }
                    GradientStop { position: 1; color: Theme.whiteSheenGradient.bottom }
                }
                PathSvg { path: root.roundedRectPath(0, 0, card.width, card.height, 14) }
                PathSvg { path: root.roundedRectPath(1, 1, card.width - 2, card.height - 2, 13) }
            }
        }

        Column {
            id: content
            x: 40; y: 40
            width: 300
            spacing: 24

            ZaridIcon {
                objectName: "wordmark"
                anchors.horizontalCenter: parent.horizontalCenter
                name: "zlogo-wordmark"
                color: Theme.accent
                height: 28
                width: Math.round(28 * UiKit.iconAspectRatio("zlogo-wordmark"))
                Accessible.ignored: false
                Accessible.role: Accessible.Graphic
                Accessible.name: "Zarid"
            }
            Text {
                objectName: "subtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.form.subtitle
                font: Theme.interRegular12
                color: Theme.gray888888
            }

            Item {
                id: formHolder
                width: parent.width
                height: formLoader.item ? formLoader.item.implicitHeight : 0
                Loader {
                    id: formLoader
                    width: parent.width
                    sourceComponent: root.form.mode === AuthForm.SignUp ? signUpForm
                                   : root.form.mode === AuthForm.ForgotPassword ? forgotPasswordForm
                                   : root.form.mode === AuthForm.ResetPassword ? resetPasswordForm
                                   : signInForm
                    onLoaded: if (root.switchDuration > 0 && root.visible) fadeIn.restart()
                }
                NumberAnimation {
                    id: fadeIn
                    target: formLoader; property: "opacity"; from: 0; to: 1
                    duration: root.switchDuration; easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Component {
        id: signInForm
        Column {
            objectName: "signInForm"
            spacing: 16
            Column {
                width: parent.width
                spacing: 10
                AuthTextField { objectName: "emailField"; placeholderText: "Email"; text: root.form.email; onTextEdited: root.form.email = text }
                AuthTextField { objectName: "passwordField"; placeholderText: "Password"; isSecure: true; text: root.form.password; onTextEdited: root.form.password = text }
            }
            AuthMessageLine { objectName: "errorLine"; text: root.form.authService.errorMessage; color: Theme.error }
            ZaridButton {
                objectName: "signInButton"
                width: parent.width
                title: "Sign In"; style: "primary"; size: "xl"; fullWidth: true
                isDisabled: !root.form.canSignIn
                onClicked: root.form.submitSignIn()
            }
            AuthWaitingForBrowser { model: root.form }
            AuthOrDivider { }
            AuthProviderButtons { model: root.form }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                AuthLinkLabel {
                    objectName: "forgotPasswordLink"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Forgot password?"
                    onActivated: root.form.switchMode(AuthForm.ForgotPassword)
                }
                AuthPromptRow { objectName: "signUpPrompt"; prompt: "Don't have an account?"; link: "Sign Up"; onActivated: root.form.switchMode(AuthForm.SignUp) }
            }
        }
    }

    Component {
        id: signUpForm
        Column {
            objectName: "signUpForm"
            spacing: 16
            Column {
                width: parent.width
                spacing: 10
                AuthTextField { objectName: "displayNameField"; placeholderText: "Display name"; text: root.form.displayName; onTextEdited: root.form.displayName = text }
                AuthTextField { objectName: "emailField"; placeholderText: "Email"; text: root.form.email; onTextEdited: root.form.email = text }
                AuthTextField { objectName: "passwordField"; placeholderText: "Password"; isSecure: true; text: root.form.password; onTextEdited: root.form.password = text }
            }
            AuthMessageLine { objectName: "errorLine"; text: root.form.authService.errorMessage; color: Theme.error }
            ZaridButton {
                objectName: "createAccountButton"
                width: parent.width
                title: "Create Account"; style: "primary"; size: "xl"; fullWidth: true
                isDisabled: !root.form.canSignUp
                onClicked: root.form.submitSignUp()
            }
            AuthWaitingForBrowser { model: root.form }
            AuthOrDivider { }
            AuthProviderButtons { model: root.form }
            AuthPromptRow { objectName: "signInPrompt"; prompt: "Already have an account?"; link: "Sign In"; onActivated: root.form.switchMode(AuthForm.SignIn) }
        }
    }

    Component {
        id: forgotPasswordForm
        Column {
            objectName: "forgotPasswordForm"
            spacing: 16
            AuthTextField { objectName: "emailField"; placeholderText: "Email"; text: root.form.email; onTextEdited: root.form.email = text }
            AuthMessageLine { objectName: "successLine"; text: root.form.authService.successMessage; color: Theme.accent }
            AuthMessageLine { objectName: "errorLine"; text: root.form.authService.errorMessage; color: Theme.error }
            ZaridButton {
                objectName: "sendResetButton"
                width: parent.width
                title: "Send Reset Link"; style: "primary"; size: "xl"; fullWidth: true
                isDisabled: !root.form.canSendReset
                onClicked: root.form.submitResetRequest()
            }
            AuthLinkLabel {
                objectName: "backToSignInLink"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Back to Sign In"
                onActivated: root.form.backToSignIn()
            }
        }
    }

    Component {
        id: resetPasswordForm
        Column {
            objectName: "resetPasswordForm"
            spacing: 16
            Column {
                width: parent.width
                spacing: 10
                AuthTextField { objectName: "newPasswordField"; placeholderText: "New password"; isSecure: true; text: root.form.newPassword; onTextEdited: root.form.newPassword = text }
                AuthTextField { objectName: "confirmPasswordField"; placeholderText: "Confirm password"; isSecure: true; text: root.form.confirmPassword; onTextEdited: root.form.confirmPassword = text }
            }
            AuthMessageLine { objectName: "successLine"; text: root.form.authService.successMessage; color: Theme.accent }
            AuthMessageLine { objectName: "errorLine"; text: root.form.authService.errorMessage; color: Theme.error }
            ZaridButton {
                objectName: "updatePasswordButton"
                width: parent.width
                title: "Update Password"; style: "primary"; size: "xl"; fullWidth: true
                isDisabled: !root.form.canUpdatePassword
                onClicked: root.form.submitNewPassword()
            }
        }
    }
}
