import QtQuick
import Zarid.Ui
import Zarid.Recipes

// The detail's previous / next photo arrow: the accent chevron in a 46 × 50
// rounded box with an accent border, darkened while hovered.
Item {
    id: root

    property string direction: "previous"
    signal clicked()

    width: 46
    height: 50
    Accessible.role: Accessible.Button
    Accessible.name: direction === "next" ? qsTr("Next photo") : qsTr("Previous photo")
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: area.containsMouse ? Qt.rgba(0x19 / 255, 0x19 / 255, 0x19 / 255, 0.2) : "transparent"
        border.width: 1.5
        border.color: Theme.accent
    }
    ZaridIcon {
        anchors.centerIn: parent
        width: 12; height: 18
        name: "zicon-chevron"
        color: Theme.accent
        transform: Scale { origin.x: 6; xScale: root.direction === "next" ? -1 : 1 }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
}
