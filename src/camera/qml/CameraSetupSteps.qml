import QtQuick
import Zarid.Ui

// The camera-menu steps that switch a Fujifilm body to the USB mode in which
// its custom slots can be written, under "On <camera>:".
Column {
    id: root

    property string cameraDisplayName

    spacing: 10

    Text {
        width: root.width
        text: "On " + (root.cameraDisplayName.length > 0 ? root.cameraDisplayName : "your camera") + ":"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.interRegular12
        color: Theme.gray888888
    }

    Column {
        width: root.width
        spacing: 7
        Repeater {
            model: ["Unplug the USB cable from the camera (its buttons are locked while connected)",
                    "Press MENU/OK on the camera",
                    "Open SETUP MENU (wrench icon)",
                    "CONNECTION SETTING",
                    "PC CONNECTION MODE",
                    "Select USB RAW CONV./BACKUP RESTORE",
                    "Plug the USB cable back into the camera"]
            delegate: Row {
                id: step
                required property string modelData
                required property int index
                width: root.width
                spacing: 10
                Text {
                    width: 16
                    text: step.index + 1
                    font: Theme.jetBrainsMono10
                    color: Theme.white
                }
                Text {
                    width: step.width - 26
                    text: step.modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.interRegular12
                    color: Theme.white
                }
            }
        }
    }
}
