import QtQuick
import Zarid.Ui
import Zarid.Account

// While a web sign-in waits for the browser's answer (a browser cannot
// report that the user gave up): the note and a Cancel link.
Row {
    id: waiting
    required property AuthForm model
    objectName: "waitingForBrowser"
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    visible: waiting.model.authService !== null && waiting.model.authService.isWaitingForBrowser
    spacing: 4
    Text { text: "Waiting for your browser…"; font: Theme.interRegular12; color: Theme.gray888888 }
    AuthLinkLabel { objectName: "cancelWebSignInLink"; text: "Cancel"; onActivated: waiting.model.cancelWebSignIn() }
}
