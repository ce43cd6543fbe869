import QtQuick
import Zarid.Ui

// The longer help on the camera's one-time USB setting: a dimmed backdrop
// (a click on it closes the sheet) under a 420-wide card. "Got it" and
// Return close it too.
Item {
    id: root

    property string cameraDisplayName
    signal dismiss()

    anchors.fill: parent
    z: 1100

    Rectangle {
        objectName: "helpBackdrop"
        anchors.fill: parent
        color: Theme.blackAlpha50
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onClicked: root.dismiss()
        }
    }

    Item {
        id: card
        objectName: "helpCard"
        anchors.centerIn: parent
        width: 420
        height: content.height + 40

        // Takes the clicks on the card, so they don't reach the backdrop.
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Qt.rgba(Theme.gray232323.r, Theme.gray232323.g, Theme.gray232323.b, 0.85)
            border.width: 1
            border.color: Theme.gray484848
        }

        Column {
            id: content
            x: 20; y: 20
            width: card.width - 40
            spacing: 20

            Column {
                spacing: 3
                Text {
                    text: "Camera Setup"
                    font: Theme.interRegular15
                    color: Theme.white
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    text: "One-time setup per camera"
                    font.family: Theme.jetBrainsMono10.family
                    font.pixelSize: Theme.jetBrainsMono10.pixelSize
                    font.capitalization: Font.AllUppercase
                    color: Theme.gray888888
                }
            }
            Text {
                width: content.width
                text: "Fujifilm cameras only expose their custom-preset slots to a connected computer when the camera is set to USB RAW CONV./BACKUP RESTORE mode. Without this, the camera firmware blocks recipe writes \u2014 there's no software workaround. Every application that sends recipes to a Fujifilm camera has the same requirement."
                wrapMode: Text.Wrap
                font: Theme.interRegular12
                color: Theme.gray888888
            }
            CameraSetupSteps {
                width: content.width
                cameraDisplayName: root.cameraDisplayName
            }
            Repeater {
                model: [
                    { icon: "checkmark.seal.fill", accent: true,
                      text: "The mode setting is saved on the camera. You only have to do this once \u2014 the next time you connect, recipes upload immediately." },
                    { icon: "info.circle.fill", accent: false,
                      text: "In this mode you can still import photos with your desktop's photo and camera import tools and shoot tethered from photo-editing software. The only thing you give up is opening the camera's memory card as a drive in the file manager, which most photographers don't use anyway." }
                ]
                delegate: Item {
                    id: note
                    required property var modelData
                    width: content.width
                    height: noteText.height + 20
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: Theme.gray232323
                        opacity: 0.5
                    }
                    ZaridIcon {
                        x: 10; y: 12
                        width: 16; height: 16
                        name: note.modelData.icon
                        color: note.modelData.accent ? Theme.accent : Theme.gray888888
                    }
                    Text {
                        id: noteText
                        x: 36; y: 10
                        width: note.width - 46
                        text: note.modelData.text
                        wrapMode: Text.Wrap
                        font: Theme.jetBrainsMono10
                        color: Theme.gray888888
                    }
                }
            }
            Item {
                width: content.width
                height: 32
                ZaridButton {
                    objectName: "gotItButton"
                    anchors.right: parent.right
                    title: "Got it"
                    style: "primary"
                    keyboardShortcut: "return"
                    onClicked: root.dismiss()
                }
            }
        }
    }
}
