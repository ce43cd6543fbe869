import QtQuick
import Zarid.Ui

// A plain link in the accent colour.
Text {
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
