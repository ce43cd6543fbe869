import QtQuick
import Zarid.Ui

// The background of popover content: the content padded by `padding` on
// every edge on #232323; with `fixedWidth` (≥ 0) exactly that wide, the
// content centred in it.
Rectangle {
    id: root

    property real fixedWidth: -1
    property real padding: 0
    default property alias content: holder.data

    color: Theme.gray232323
    implicitWidth: fixedWidth >= 0 ? fixedWidth : holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding

    Item {
        id: holder
        x: root.fixedWidth >= 0 ? Math.max(root.padding, (root.width - childrenRect.width) / 2) : root.padding
        y: root.padding
        width: root.fixedWidth >= 0 ? Math.min(childrenRect.width, root.width - 2 * root.padding) : childrenRect.width
        height: childrenRect.height
        clip: root.fixedWidth >= 0 && childrenRect.width > root.width - 2 * root.padding
    }
}
