import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// The badge shown while there is no network connection, in the colours of a
// primary button, with a tooltip on what does not work offline.
Item {
    id: root

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 38

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Offline. Creating and editing recipes is unavailable.")

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.buttonPrimaryFill
    }
    Rectangle {
        x: -0.5; y: -0.5
        width: parent.width + 1; height: parent.height + 1
        radius: 12.5
        color: "transparent"
        border.width: 1
        border.color: Theme.buttonPrimaryBorder
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        ZaridIcon {
            width: 13
            height: 13
            name: "wifi.slash"
            color: Theme.buttonPrimaryText
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: qsTr("Offline")
            font: Theme.interRegular12
            color: Theme.buttonPrimaryText
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 800
    ToolTip.text: qsTr("You're offline. Recipes you create or edit won't save until you reconnect.")
}
