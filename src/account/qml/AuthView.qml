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

    required property var authService
    property int initialMode: AuthForm.SignIn
    readonly property AuthForm form: authForm
    // Time of the animated mode switch; tests set 0.
    property int switchDuration: 200

    implicitWidth: 900
    implicitHeight: 700

    AuthForm {
        id: authForm
        authService: root.authService
    }
    Component.onCompleted: authForm.start(root.initialMode)

    // An SVG path of a rounded rectangle.
    function roundedRectPath(x, y, w, h, r) {
        return "M" + (x + r) + "," + y + " H" + (x + w - r) + " A" + r + "," + r + " 0 0 1 " + (x + w) + "," + (y + r)
             + " V" + (y + h - r) + " A" + r + "," + r + " 0 0 1 " + (x + w - r) + "," + (y + h)
             + " H" + (x + r) + " A" + r + "," + r + " 0 0 1 " + x + "," + (y + h - r)
             + " V" + (y + r) + " A" + r + "," + r + " 0 0 1 " + (x + r) + "," + y + " Z"
    }

    // A single-line field on the card's dark fill, masked when `isSecure`.
    component AuthTextField: TextField {
        id: field
        property bool isSecure: false
        width: parent ? parent.width : 300
        leftPadding: 10; rightPadding: 10; topPadding: 10; bottomPadding: 10
        font: Theme.interRegular12
        color: Theme.gray888888
        placeholderTextColor: Theme.gray484848
        selectByMouse: true
        echoMode: isSecure ? TextInput.Password : TextInput.Normal
        Accessible.name: placeholderText
        Accessible.description: placeholderText
        background: Rectangle {
            radius: 12
            color: Theme.gray232323
            border.width: 1
            border.color: Theme.gray2F2F2F
        }
    }

    // A plain link in the accent colour.
    component LinkLabel: Text {
        id: link
        signal activated()
        font: Theme.interRegular12
        color: Theme.accent
        textFormat: Text.PlainText
        Accessible.role: Accessible.Link
        Accessible.name: text
        Accessible.onPressAction: link.activated()
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: link.activated()
        }
    }

    component MessageLine: Text {
        width: parent ? parent.width : 300
        visible: text.length > 0
        font: Theme.interRegular10
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    component PromptRow: Row {
        id: prompt
        property string prompt
        property string link
        signal activated()
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        spacing: 4
        Text { text: prompt.prompt; font: Theme.interRegular12; color: Theme.gray888888; textFormat: Text.PlainText }
        LinkLabel { objectName: prompt.objectName + "Link"; text: prompt.link; onActivated: prompt.activated() }
    }

    component OrDivider: Row {
        width: parent ? parent.width : 300
        spacing: 12
        Rectangle { width: (parent.width - orText.width - 24) / 2; height: 1; color: Theme.gray2F2F2F; anchors.verticalCenter: parent.verticalCenter }
        Text { id: orText; text: "or"; font: Theme.interRegular10; color: Theme.gray888888 }
        Rectangle { width: (parent.width - orText.width - 24) / 2; height: 1; color: Theme.gray2F2F2F; anchors.verticalCenter: parent.verticalCenter }
    }

    component ProviderButtons: Column {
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

    AuthBackgroundView {
        anchors.fill: parent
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
                text: authForm.subtitle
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
                    sourceComponent: authForm.mode === AuthForm.SignUp ? signUpForm
                                   : authForm.mode === AuthForm.ForgotPassword ? forgotPasswordForm
                                   : authForm.mode === AuthForm.ResetPassword ? resetPasswordForm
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
                AuthTextField { objectName: "emailField"; placeholderText: "Email"; text: authForm.email; onTextEdited: authForm.email = text }
                AuthTextField { objectName: "passwordField"; placeholderText: "Password"; isSecure: true; text: authForm.password; onTextEdited: authForm.password = text }
            }
            MessageLine { objectName: "errorLine"; text: root.authService.errorMessage; color: Theme.error }
            ZaridButton {
                objectName: "signInButton"
                width: parent.width
                title: "Sign In"; style: "primary"; size: "xl"; fullWidth: true
                isDisabled: !authForm.canSignIn
                onClicked: authForm.submitSignIn()
            }
            WaitingForBrowser { model: authForm }
            OrDivider { }
            ProviderButtons { model: authForm }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                LinkLabel {
                    objectName: "forgotPasswordLink"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Forgot password?"
                    onActivated: authForm.switchMode(AuthForm.ForgotPassword)
                }
                PromptRow { objectName: "signUpPrompt"; prompt: "Don't have an account?"; link: "Sign Up"; onActivated: authForm.switchMode(AuthForm.SignUp) }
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
                AuthTextField { objectName: "displayNameField"; placeholderText: "Display name"; text: authForm.displayName; onTextEdited: authForm.displayName = text }
                AuthTextField { objectName: "emailField"; placeholderText: "Email"; text: authForm.email; onTextEdited: authForm.email = text }
                AuthTextField { objectName: "passwordField"; placeholderText: "Password"; isSecure: true; text: authForm.password; onTextEdited: authForm.password = text }
            }
            MessageLine { objectName: "errorLine"; text: root.authService.errorMessage; color: Theme.error }
            ZaridButton {
                objectName: "createAccountButton"
                width: parent.width
                title: "Create Account"; style: "primary"; size: "xl"; fullWidth: true
                isDisabled: !authForm.canSignUp
                onClicked: authForm.submitSignUp()
            }
            WaitingForBrowser { model: authForm }
            OrDivider { }
            ProviderButtons { model: authForm }
            PromptRow { objectName: "signInPrompt"; prompt: "Already have an account?"; link: "Sign In"; onActivated: authForm.switchMode(AuthForm.SignIn) }
        }
    }

    Component {
        id: forgotPasswordForm
        Column {
            objectName: "forgotPasswordForm"
            spacing: 16
            AuthTextField { objectName: "emailField"; placeholderText: "Email"; text: authForm.email; onTextEdited: authForm.email = text }
            MessageLine { objectName: "successLine"; text: root.authService.successMessage; color: Theme.accent }
            MessageLine { objectName: "errorLine"; text: root.authService.errorMessage; color: Theme.error }
            ZaridButton {
                objectName: "sendResetButton"
                width: parent.width
                title: "Send Reset Link"; style: "primary"; size: "xl"; fullWidth: true
                isDisabled: !authForm.canSendReset
                onClicked: authForm.submitResetRequest()
            }
            LinkLabel {
                objectName: "backToSignInLink"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Back to Sign In"
                onActivated: authForm.backToSignIn()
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
                AuthTextField { objectName: "newPasswordField"; placeholderText: "New password"; isSecure: true; text: authForm.newPassword; onTextEdited: authForm.newPassword = text }
                AuthTextField { objectName: "confirmPasswordField"; placeholderText: "Confirm password"; isSecure: true; text: authForm.confirmPassword; onTextEdited: authForm.confirmPassword = text }
            }
            MessageLine { objectName: "successLine"; text: root.authService.successMessage; color: Theme.accent }
            MessageLine { objectName: "errorLine"; text: root.authService.errorMessage; color: Theme.error }
            ZaridButton {
                objectName: "updatePasswordButton"
                width: parent.width
                title: "Update Password"; style: "primary"; size: "xl"; fullWidth: true
                isDisabled: !authForm.canUpdatePassword
                onClicked: authForm.submitNewPassword()
            }
        }
    }

    // While a web sign-in waits for the browser's answer (a browser cannot
    // report that the user gave up): the note and a Cancel link.
    component WaitingForBrowser: Row {
        id: waiting
        required property AuthForm model
        objectName: "waitingForBrowser"
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        visible: waiting.model.authService !== null && waiting.model.authService.isWaitingForBrowser
        spacing: 4
        Text { text: "Waiting for your browser…"; font: Theme.interRegular12; color: Theme.gray888888 }
        LinkLabel { objectName: "cancelWebSignInLink"; text: "Cancel"; onActivated: waiting.model.cancelWebSignIn() }
    }
}
