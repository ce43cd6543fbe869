import QtQuick
import Zarid.Ui

// The draggable strip between two library columns: transparent, 27 points
// wide, with a small grip that brightens under the pointer. A drag that has
// gone 10 points from the press reports, on every move, how far the pointer
// went horizontally since the last report, in window coordinates (the
// divider itself moves with the widths, so its own coordinates would count a
// move twice or not at all, depending on when the layout catches up); the
// owner adds it to the column, clamps and stores the width.
Item {
    id: root

    signal drag(real dx)

    readonly property bool isHovered: area.containsMouse

    implicitWidth: 27
    width: 27

    Item {
        id: grip
        anchors.centerIn: parent
        width: 7
        height: 32
        opacity: root.isHovered ? 1.0 : 0.6
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Theme.gray232323
            border.color: Theme.gray2F2F2F
            border.width: 1
        }
        Rectangle {
            anchors.centerIn: parent
            width: 1
            height: 12
            color: Theme.gray888888
        }
    }

    MouseArea {
        id: area
        objectName: "dividerArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeHorCursor
        property point pressPoint
        property real lastReportedX: 0
        property bool dragging: false
        onPressed: (mouse) => {
            pressPoint = mapToItem(null, mouse.x, mouse.y)
            lastReportedX = pressPoint.x
            dragging = false
        }
        onPositionChanged: (mouse) => {
            if (!pressed) return
            const p = mapToItem(null, mouse.x, mouse.y)
            const dx = p.x - pressPoint.x
            const dy = p.y - pressPoint.y
            if (!dragging && Math.sqrt(dx * dx + dy * dy) < 10) return
            dragging = true
            const step = p.x - lastReportedX
            lastReportedX = p.x
            if (step !== 0) root.drag(step)
        }
        onReleased: dragging = false
        onCanceled: dragging = false
    }
}
