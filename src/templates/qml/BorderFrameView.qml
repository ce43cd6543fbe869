import QtQuick
import Zarid.Ui

// Shows its content inside the photo frame of a border state, fitted into
// the view's own size: side = shorter side × width ÷ 100 on the left, top
// and right, and 1 × (solid) or 5 × (polaroid) that at the bottom. Style
// "none" shows the content alone. An unparsable colour draws white.
Item {
    id: root

    property string borderStyle: "none"
    property color borderColor: "white"
    property real widthPercent: 5
    default property alias content: inner.data

    readonly property bool framed: borderStyle === "solidEven" || borderStyle === "polaroid"
    readonly property real side: framed ? Math.min(width, height) * widthPercent / 100 : 0
    readonly property real bottomDepth: side * (borderStyle === "polaroid" ? 5 : 1)

    Rectangle {
        anchors.fill: parent
        visible: root.framed
        color: root.borderColor
    }
    Item {
        id: inner
        objectName: "frameContent"
        x: root.side
        y: root.side
        width: root.width - 2 * root.side
        height: root.height - root.side - root.bottomDepth
    }
}
