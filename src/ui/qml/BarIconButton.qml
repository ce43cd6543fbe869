import QtQuick
import QtQuick.Templates as T
import Zarid.Ui

// The icon button of the application's bars: a 16-point icon in a 24 × 24
// target, coloured by whether its choice is current (`isActive`) and whether
// the pointer is over it.
T.AbstractButton {
    id: root

    // A "zicon-" asset (fitted into 16 × 16) or a symbol name (drawn at the body font's size).
    property string iconName
    property bool isActive: false
    property color activeColor: Theme.accent

    readonly property color iconColor: {
        if (isActive) return hovered && Qt.colorEqual(activeColor, Theme.accent) ? Theme.amberDim : activeColor
        return hovered ? Theme.gray888888 : Theme.gray484848
    }

    implicitWidth: 24
    implicitHeight: 24
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.selected: isActive

    background: Item {}
    contentItem: Item {
        ZaridIcon {
            anchors.centerIn: parent
            width: root.iconName.startsWith("zicon-") ? 16 : 13
            height: width
            name: root.iconName
            color: root.iconColor
            Behavior on color { ColorAnimation { duration: Theme.quickEaseOut.duration; easing: Theme.quickEaseOut.easing } }
        }
    }

    // Keyboard focus ring: the square's outline, 2 wide, centred on it.
    Rectangle {
        x: -1; y: -1
        width: root.width + 2; height: root.height + 2
        radius: 3
        color: "transparent"
        border.width: 2
        border.color: Theme.textInactive
        opacity: root.activeFocus ? 1 : 0
    }
}
