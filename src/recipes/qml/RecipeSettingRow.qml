import QtQuick
import Zarid.Ui
import Zarid.Recipes

// One setting of a recipe: a 16-point accent icon, the name in a 120-point
// column and the value in a chip of at most 81 points; the whole row at 0.45
// when muted.
Item {
    id: root

    property string icon
    property string label
    property string value
    property bool isSystemImage: false
    property bool isMuted: false

    implicitWidth: 16 + 7 + 120 + 7 + chip.width
    implicitHeight: Math.max(16, chip.height)
    opacity: isMuted ? 0.45 : 1.0

    ZaridIcon {
        // A symbol keeps the size of the 10-point font, an asset fills the frame.
        readonly property real side: root.isSystemImage ? 11 : 16
        x: (16 - side) / 2
        y: (root.height - side) / 2
        width: side
        height: side
        name: root.icon
        color: Theme.accent
    }
    Text {
        x: 23
        width: 120
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        font: Theme.interRegular12
        color: Theme.gray888888
        elide: Text.ElideRight
    }
    ValueChip {
        id: chip
        objectName: "settingValue"
        x: 150
        anchors.verticalCenter: parent.verticalCenter
        text: root.value
        maxWidth: 81
    }
}
