import QtQuick
import Zarid.Ui

// A determinate progress bar in the accent colour, `value` from 0 to 1.
Item {
    id: root

    property real value: 0

    implicitHeight: 4
    Accessible.role: Accessible.ProgressBar
    Accessible.name: Math.round(root.value * 100) + "%"

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.gray2F2F2F
    }
    Rectangle {
        objectName: "fill"
        height: parent.height
        width: parent.width * Math.max(0, Math.min(1, root.value))
        radius: height / 2
        color: Theme.accent
    }
}
