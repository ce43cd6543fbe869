import QtQuick
import Zarid.Ui

// An outlined, rounded container: #232323 behind the content, both clipped
// to `radius`, with a hairline border centred on the edge.
Item {
    id: root

    property real radius: 8
    default property alias content: clipper.content

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Theme.gray232323
    }
    RoundedClip {
        id: clipper
        anchors.fill: parent
        radius: root.radius
    }
    Rectangle {
        x: -0.5; y: -0.5
        width: parent.width + 1; height: parent.height + 1
        radius: root.radius > 0 ? root.radius + 0.5 : 0
        color: "transparent"
        border.width: 1
        border.color: Theme.border
    }
}
