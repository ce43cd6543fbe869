import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// A thin scroll bar drawn over the content, shown only while the content
// scrolls or the pointer is on it, and never taking layout space.
ScrollBar {
    id: root

    policy: ScrollBar.AsNeeded
    minimumSize: 0.1
    padding: 2
    implicitWidth: orientation === Qt.Vertical ? 11 : 0
    implicitHeight: orientation === Qt.Horizontal ? 11 : 0

    background: Item {}
    contentItem: Rectangle {
        implicitWidth: root.hovered || root.pressed ? 7 : 5
        implicitHeight: root.hovered || root.pressed ? 7 : 5
        radius: width / 2
        color: root.pressed ? Theme.whiteAlpha50 : Theme.whiteAlpha40
        opacity: root.active && root.size < 1.0 ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300; easing: Theme.easeOutCurve } }
        Behavior on implicitWidth { NumberAnimation { duration: 100 } }
        Behavior on implicitHeight { NumberAnimation { duration: 100 } }
    }
}
