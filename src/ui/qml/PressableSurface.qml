import QtQuick
import Zarid.Ui

// The rounded surface behind a pressable control: a fill and an outline whose
// colours follow the control's pressed and hovered flags, each change eased
// over 0.1 s. The outline's stroke is centred on the edge (half of it lies
// outside). Set as a button's background, or under a MouseArea:
//     background: PressableSurface {
//         pressed: root.pressed; hovered: root.hovered; radius: 14
//         fill: Theme.gray232323; pressedFill: Theme.gray2F2F2F
//         border: Theme.gray2F2F2F; hoveredBorder: Theme.gray484848
//     }
Item {
    id: root

    property bool pressed: false
    property bool hovered: false
    property real radius: 12
    property real borderWidth: 1
    property color fill: Theme.gray232323
    property color pressedFill: fill
    property color border: Theme.gray2F2F2F
    property color hoveredBorder: border
    property color pressedBorder: hoveredBorder
    readonly property color currentFill: pressed ? pressedFill : fill
    readonly property color currentBorder: pressed ? pressedBorder : hovered ? hoveredBorder : border

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.currentFill
        Behavior on color { ColorAnimation { duration: 100; easing: Theme.easeOutCurve } }
    }
    Rectangle {
        x: -root.borderWidth / 2
        y: -root.borderWidth / 2
        width: parent.width + root.borderWidth
        height: parent.height + root.borderWidth
        radius: root.radius + root.borderWidth / 2
        color: "transparent"
        border.width: root.borderWidth
        border.color: root.currentBorder
        visible: root.borderWidth > 0
        Behavior on border.color { ColorAnimation { duration: 100; easing: Theme.easeOutCurve } }
    }
}
