import QtQuick
import Zarid.Ui

// A centred icon with a title and a subtitle, for a gallery with nothing to show.
Item {
    id: root
    property string icon
    property string title
    property string subtitle

    Column {
        anchors.centerIn: parent
        spacing: 12
        ZaridIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32; height: 32
            name: root.icon
            color: Theme.gray484848
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: Theme.gray484848
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.subtitle
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: Theme.gray606060
        }
    }
}
