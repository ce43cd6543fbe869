import QtQuick
import QtQuick.Layouts
import Zarid.Ui

// The card of the apply dialogs: padding 20, a fixed width, the cards'
// translucent material (the blurred window under #232323 at 0.85, a #484848
// hairline, radius 14). A title
// over a subtitle row (`subtitleContent`), the options (`options`), then
// Cancel (Escape) and Apply (Return) at the right, 20 apart.
FocusScope {
    id: root

    property string title
    property string accessibleName
    default property alias options: optionColumn.data
    property alias subtitleContent: subtitleRow.data
    // The window behind the card, blurred under it like the other maintenance cards.
    property Item blurSource: null
    signal cancelRequested()
    signal applyRequested()

    implicitHeight: content.implicitHeight + 40
    height: implicitHeight
    focus: true

    Accessible.role: Accessible.Dialog
    Accessible.name: accessibleName

    CardMaterial { blurSource: root.blurSource }

    ColumnLayout {
        id: content
        x: 20
        y: 20
        width: root.width - 40
        spacing: 20

        ColumnLayout {
            spacing: 3
            Text {
                objectName: "dialogTitle"
                text: root.title
                textFormat: Text.PlainText
                font: Theme.interRegular15
                color: Theme.white
            }
            Row {
                id: subtitleRow
                spacing: 6
            }
        }

        Column {
            id: optionColumn
            Layout.fillWidth: true
            spacing: 7
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 7
            Item { Layout.fillWidth: true }
            ZaridButton {
                objectName: "cancelButton"
                title: qsTr("Cancel")
                style: "secondary"
                size: "md"
                keyboardShortcut: "escape"
                onClicked: root.cancelRequested()
            }
            ZaridButton {
                objectName: "applyButton"
                title: qsTr("Apply")
                style: "primary"
                size: "md"
                keyboardShortcut: "return"
                onClicked: root.applyRequested()
            }
        }
    }
}
