import QtQuick
import Zarid.Ui

// A value with a 1-point #2F2F2F line `lineWidth` long under it, 1 point
// below; content and line aligned by `alignment` (Qt.AlignLeft, Qt.AlignHCenter, Qt.AlignRight).
Item {
    id: root

    property real lineWidth: 40
    property int alignment: Qt.AlignLeft
    default property alias content: holder.data

    implicitWidth: Math.max(holder.childrenRect.width, lineWidth)
    implicitHeight: holder.childrenRect.height + 1 + 1

    function alignedX(w) {
        if (alignment === Qt.AlignHCenter) return (width - w) / 2
        if (alignment === Qt.AlignRight) return width - w
        return 0
    }

    Item {
        id: holder
        x: root.alignedX(childrenRect.width)
        width: childrenRect.width
        height: childrenRect.height
    }
    Rectangle {
        objectName: "line"
        x: root.alignedX(width)
        y: holder.height + 1
        width: root.lineWidth
        height: 1
        color: Theme.border
    }
}
