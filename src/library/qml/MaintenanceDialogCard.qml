import QtQuick
import QtQuick.Layouts
import Zarid.Ui

// The card of the folder maintenance dialogs (split by date, split recovery,
// cloud download): 360 wide with 20 of padding, a rounded #232323 fill at
// 0.85 (over a blur of the window where the scene graph can draw one) and a
// 1-point #484848 border. Inside, a leading-aligned column with 20 between
// the header (title over subtitle) and the content that follows it.
FocusScope {
    id: root

    property string title
    property string subtitle
    // Wrap a long subtitle onto more lines instead of cutting its middle out.
    property bool wrapSubtitle: false
    property string accessibleName
    property Item blurSource: null
    default property alias content: column.data

    width: 360
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 40
    height: implicitHeight

    Accessible.role: Accessible.Dialog
    Accessible.name: accessibleName

    CardMaterial { blurSource: root.blurSource }
    // Clicks on the card stay on the card.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 20

        Column {
            objectName: "header"
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "title"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                font: Theme.interRegular15
                color: Theme.white
            }
            Text {
                objectName: "subtitle"
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono10
                color: Theme.gray888888
                elide: root.wrapSubtitle ? Text.ElideNone : Text.ElideMiddle
                wrapMode: root.wrapSubtitle ? Text.WrapAnywhere : Text.NoWrap
                maximumLineCount: root.wrapSubtitle ? 100 : 1
            }
        }
    }
}
