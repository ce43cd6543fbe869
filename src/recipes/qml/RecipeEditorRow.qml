import QtQuick
import Zarid.Ui

// One setting on one line: the accent icon, the label in a 120-point column
// and the control.
Row {
    id: root

    property string icon
    property string label
    property bool isSystemImage: false
    default property alias control: holder.data

    spacing: 7
    Accessible.role: Accessible.Grouping
    Accessible.name: label

    ZaridIcon {
        width: 16
        height: 16
        name: root.icon
        color: Theme.accent
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    Text {
        width: 120
        text: root.label
        font: Theme.interRegular12
        color: Theme.gray888888
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        anchors.verticalCenter: parent.verticalCenter
    }
    Item {
        id: holder
        width: childrenRect.width
        height: childrenRect.height
        anchors.verticalCenter: parent.verticalCenter
    }
}
