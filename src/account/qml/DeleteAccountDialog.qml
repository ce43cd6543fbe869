import QtQuick
import Zarid.Ui

// The confirmation laid over the account sheet before the account is
// deleted. It only shows: the presenter says whether the deletion runs and
// which failure to show, and runs the deletion on `confirm`. While it runs
// nothing cancels (buttons, Escape and the backdrop do nothing); Return
// never deletes. Fill the presenter with it.
ModalOverlay {
    id: root

    property bool isDeleting: false
    property string errorMessage
    // Behind the card, for the translucent material where effects are available.
    property Item blurSource: null
    signal cancel()
    signal confirm()

    dismissible: !isDeleting
    accessibilityLabel: "Close delete account"
    onDismiss: if (!root.isDeleting) root.cancel()

    Item {
        objectName: "deleteAccountCard"
        width: 360
        height: column.implicitHeight + 40
        Accessible.role: Accessible.Dialog
        Accessible.name: "Delete account confirmation"

        CardMaterial { blurSource: root.blurSource }
        // Clicks on the card never reach the backdrop.
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            x: 20; y: 20
            width: 320
            spacing: 20

            Column {
                width: parent.width
                spacing: 3
                Text {
                    text: "Delete account?"
                    font: Theme.interRegular15
                    color: Theme.white
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    text: "This can't be undone."
                    font: Theme.jetBrainsMono10
                    color: Theme.gray888888
                }
            }
            Text {
                objectName: "deleteAccountBody"
                width: parent.width
                text: "Your profile, recipes, photos, and favorites will be permanently deleted."
                font: Theme.interRegular12
                color: Theme.white
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "deleteAccountError"
                width: parent.width
                visible: root.errorMessage.length > 0
                text: root.errorMessage
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono10
                color: Theme.error
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                spacing: 7
                ZaridButton {
                    objectName: "deleteAccountCancel"
                    title: "Cancel"
                    style: "secondary"
                    size: "md"
                    isDisabled: root.isDeleting
                    keyboardShortcut: "escape"
                    onClicked: root.cancel()
                }
                ZaridButton {
                    objectName: "deleteAccountConfirm"
                    title: root.isDeleting ? "Deleting…" : "Delete Account"
                    style: "primary"
                    size: "md"
                    isDisabled: root.isDeleting
                    onClicked: root.confirm()
                }
            }
        }
    }
}
