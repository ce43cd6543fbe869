import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// A small spinner and a grey label.
Row {
    id: progressRow
    property alias text: progressLabel.text
    spacing: 7
    BusyIndicator {
        width: 16
        height: 16
        running: progressRow.visible
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    Text {
        id: progressLabel
        font: Theme.jetBrainsMono10
        color: Theme.gray888888
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
    }
}
