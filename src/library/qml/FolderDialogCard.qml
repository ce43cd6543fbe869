import QtQuick
import Zarid.Ui

// The card of the folder dialogs: title and subtitle, the dialog's middle
// block, and Cancel (Escape) with the confirm button (Return) at the right.
FocusScope {
    id: root

    property string title
    property string subtitle
    property string confirmTitle: qsTr("OK")
    property bool confirmDisabled: false
    default property alias middle: middleHolder.data

    signal cancel()
    signal confirm()

    width: 320
    height: column.implicitHeight + 40
    focus: true
    Accessible.role: Accessible.Dialog

    CardMaterial {}
    Column {
        id: column
        x: 20; y: 20
        width: 280
        spacing: 20
        Column {
            spacing: 3
            width: parent.width
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                font: Theme.interRegular15
                color: "#ffffff"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "dialogSubtitle"
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono10
                color: Theme.gray888888
                elide: Text.ElideMiddle
            }
        }
        Column {
            id: middleHolder
            width: parent.width
        }
        Row {
            width: parent.width
            layoutDirection: Qt.RightToLeft
            spacing: 7
            ZaridButton {
                objectName: "confirmButton"
                title: root.confirmTitle
                style: "primary"
                size: "md"
                isDisabled: root.confirmDisabled
                keyboardShortcut: "return"
                onClicked: root.confirm()
            }
            ZaridButton {
                objectName: "cancelButton"
                title: qsTr("Cancel")
                style: "secondary"
                size: "md"
                keyboardShortcut: "escape"
                onClicked: root.cancel()
            }
        }
    }
}
