import QtQuick
import Zarid.Ui

// The accent mark of a photo with a pending edit, `size` wide and high.
Item {
    id: root

    property real size: 12

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Has pending edits")

    ZaridIcon {
        anchors.fill: parent
        name: "zicon-pending-overlay"
        color: Theme.accent
    }
}
