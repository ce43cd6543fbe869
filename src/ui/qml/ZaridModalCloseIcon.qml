import QtQuick
import QtQuick.Templates as T
import Zarid.Ui

// The close icon of the modal card's title bar: a 12 × 12 cross in a 24 × 24
// hit square, brighter while the pointer is over it.
T.AbstractButton {
    id: root

    implicitWidth: 24
    implicitHeight: 24
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Close")

    background: Item {}
    contentItem: Item {
        ZaridIcon {
            anchors.centerIn: parent
            width: 12
            height: 12
            name: "zicon-close"
            color: root.hovered ? Theme.textSecondary : Theme.gray484848
            Behavior on color { ColorAnimation { duration: 100; easing: Theme.easeOutCurve } }
        }
    }
}
