import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// The photos refused for a recipe, each with its reason. `rejections` holds
// { fileName, reason } rows; "Got it", Return and a click outside the card
// call `dismiss` once; the caller removes the dialog.
ModalOverlay {
    id: root

    property var rejections: []
    property string title

    dismissible: true
    accessibilityLabel: "Close photo mismatch"

    FocusScope {
        width: 440
        height: column.implicitHeight + 40
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: root.title

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Qt.rgba(0x23 / 255, 0x23 / 255, 0x23 / 255, 0.85)
            border.width: 1
            border.color: Theme.gray484848
        }
        Column {
            id: column
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 20

            Column {
                width: parent.width
                spacing: 3
                Text {
                    text: root.title
                    font: Theme.interRegular15
                    color: Theme.white
                    textFormat: Text.PlainText
                }
                Text {
                    width: parent.width
                    text: "Only photos whose camera settings match this recipe exactly can be attached."
                    font: Theme.jetBrainsMono10
                    color: Theme.gray888888
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
            Flickable {
                width: parent.width
                height: Math.min(280, list.implicitHeight)
                contentHeight: list.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: OverlayScrollBar {}
                Column {
                    id: list
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: root.rejections
                        delegate: Rectangle {
                            required property var modelData
                            width: list.width
                            height: rowColumn.implicitHeight + 20
                            radius: 12
                            color: Qt.rgba(0, 0, 0, 0.25)
                            Column {
                                id: rowColumn
                                x: 10; y: 10
                                width: parent.width - 20
                                spacing: 3
                                // A screen reader reads each photo's name and its reason.
                                Text {
                                    width: parent.width
                                    text: modelData.fileName
                                    font: Theme.interRegular12
                                    color: Theme.white
                                    elide: Text.ElideMiddle
                                    textFormat: Text.PlainText
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                                Text {
                                    width: parent.width
                                    text: modelData.reason
                                    font: Theme.jetBrainsMono10
                                    color: Theme.gray888888
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }
                    }
                }
            }
            Row {
                anchors.right: parent.right
                ZaridButton {
                    objectName: "gotIt"
                    title: "Got it"
                    style: "primary"
                    size: "md"
                    keyboardShortcut: "return"
                    onClicked: root.dismiss()
                }
            }
        }
    }
}
