import QtQuick
import QtQuick.Shapes
import Zarid.Ui

// A dashed rounded outline drawn inside the edge of its parent: `dash`
// points drawn and as many left open, flat caps.
Shape {
    id: root

    property real radius: 4
    property real strokeWidth: 2
    property real dash: 6
    property color color: Theme.gray2F2F2F

    anchors.fill: parent

    ShapePath {
        strokeColor: root.color
        strokeWidth: root.strokeWidth
        strokeStyle: ShapePath.DashLine
        // In units of the stroke's width.
        dashPattern: [root.dash / root.strokeWidth, root.dash / root.strokeWidth]
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        joinStyle: ShapePath.MiterJoin
        // A rounded rectangle inset by half the stroke.
        PathSvg {
            readonly property real l: root.strokeWidth / 2
            readonly property real t: root.strokeWidth / 2
            readonly property real r: root.width - root.strokeWidth / 2
            readonly property real b: root.height - root.strokeWidth / 2
            readonly property real k: Math.max(0, root.radius - root.strokeWidth / 2)
            path: "M %1 %2 H %3 A %9 %9 0 0 1 %4 %5 V %6 A %9 %9 0 0 1 %3 %7 H %1 A %9 %9 0 0 1 %8 %6 V %5 A %9 %9 0 0 1 %1 %2 Z"
                  .arg(l + k).arg(t).arg(r - k).arg(r).arg(t + k).arg(b - k).arg(b).arg(l).arg(k)
        }
    }
}
