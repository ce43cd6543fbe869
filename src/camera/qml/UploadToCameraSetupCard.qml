import QtQuick
import Zarid.Ui

// Shown in the upload dialog in place of its form when the camera refuses
// slot access: what is wrong, the camera-menu steps, and "Open Help",
// "Cancel" (Escape) and "Try Again" (Return, only when `canRetry`).
Column {
    id: root

    property string cameraDisplayName
    property bool canRetry: false
    // What the refused upload left in the slot; empty when nothing.
    property string note
    signal retry()
    signal help()
    signal cancel()

    spacing: 20

    Column {
        width: root.width
        spacing: 10

        Row {
            spacing: 7
            ZaridIcon {
                name: "exclamationmark.triangle.fill"
                color: Theme.accent
                width: 13; height: 13
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "Camera setup needed"
                font.family: Theme.jetBrainsMono10.family
                font.pixelSize: Theme.jetBrainsMono10.pixelSize
                font.capitalization: Font.AllUppercase
                color: Theme.white
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            width: root.width
            text: "Your camera doesn't expose its custom-preset slots right now. This is a one-time setting in the camera menu."
            wrapMode: Text.Wrap
            font: Theme.interRegular12
            color: Theme.gray888888
        }
        Text {
            objectName: "setupNote"
            visible: root.note.length > 0
            width: root.width
            text: root.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.interRegular12
            color: Theme.white
        }
        Item {
            width: root.width
            height: steps.height + 20
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Theme.gray232323
                opacity: 0.5
            }
            CameraSetupSteps {
                id: steps
                x: 10; y: 10
                width: parent.width - 20
                cameraDisplayName: root.cameraDisplayName
            }
        }
        Row {
            width: root.width
            spacing: 7
            ZaridIcon {
                id: seal
                name: "checkmark.seal.fill"
                color: Theme.accent
                width: 13; height: 13
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                width: root.width - seal.width - 7
                text: "After you change the setting, the camera will reconnect and \"Try Again\" will work."
                wrapMode: Text.Wrap
                font: Theme.jetBrainsMono10
                color: Theme.gray888888
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Item {
        width: root.width
        height: 32
        ZaridButton {
            objectName: "openHelpButton"
            title: "Open Help"
            style: "secondary"
            onClicked: root.help()
        }
        Row {
            anchors.right: parent.right
            spacing: 7
            ZaridButton {
                objectName: "setupCancelButton"
                title: "Cancel"
                style: "secondary"
                keyboardShortcut: "escape"
                onClicked: root.cancel()
            }
            ZaridButton {
                objectName: "tryAgainButton"
                title: "Try Again"
                style: "primary"
                keyboardShortcut: "return"
                isDisabled: !root.canRetry
                onClicked: root.retry()
            }
        }
    }
}
