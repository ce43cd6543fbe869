import QtQuick
import QtQuick.Templates as T
import Zarid.Ui

// The main window's rounded back control: a grey arrow on a dark rounded
// rectangle; hover lightens the border, pressing the fill.
T.AbstractButton {
    id: root

    implicitWidth: 56
    implicitHeight: 38
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: "Back"

    background: Rectangle {
        radius: 14
        color: root.pressed ? Theme.gray2F2F2F : Theme.gray232323
        border.width: 1
        border.color: root.hovered ? Theme.gray484848 : Theme.gray2F2F2F
        Behavior on color { ColorAnimation { duration: 100; easing: Theme.easeOutCurve } }
        Behavior on border.color { ColorAnimation { duration: 100; easing: Theme.easeOutCurve } }
    }
    contentItem: Item {
        ZaridIcon {
            anchors.centerIn: parent
            width: 10
            height: 16
            name: "zicon-back"
            color: Theme.gray484848
        }
    }
}
