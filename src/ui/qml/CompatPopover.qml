import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// A popover with an arrow pointing at its anchor. `arrowEdge` is the edge of
// the popover that carries the arrow ("top", "bottom", "leading",
// "trailing"); empty lets the popover choose the edge with the most room.
// It always stays inside the window (it cannot be torn off).
Popup {
    id: root

    property Item anchorItem: parent
    // The anchor rectangle in anchorItem's coordinates; empty means its whole bounds.
    property rect anchorRect: Qt.rect(0, 0, 0, 0)
    property string arrowEdge: "top"
    property real arrowSize: 8

    readonly property rect anchorBounds: {
        if (!anchorItem || !parent) return Qt.rect(0, 0, 0, 0)
        const r = anchorRect.width > 0 || anchorRect.height > 0 ? anchorRect
                : Qt.rect(0, 0, anchorItem.width, anchorItem.height)
        return anchorItem.mapToItem(parent, r.x, r.y, r.width, r.height)
    }
    readonly property string resolvedEdge: {
        if (arrowEdge.length > 0) return arrowEdge
        const win = parent ? parent.Window.window : null
        if (!win) return "top"
        const top = anchorBounds.y, below = win.height - (anchorBounds.y + anchorBounds.height)
        return below >= top ? "top" : "bottom"
    }

    padding: 0
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    margins: 4

    x: {
        const b = anchorBounds
        if (resolvedEdge === "leading") return b.x + b.width + arrowSize
        if (resolvedEdge === "trailing") return b.x - width - arrowSize
        return b.x + (b.width - width) / 2
    }
    y: {
        const b = anchorBounds
        if (resolvedEdge === "top") return b.y + b.height + arrowSize
        if (resolvedEdge === "bottom") return b.y - height - arrowSize
        return b.y + (b.height - height) / 2
    }

    background: Rectangle {
        color: Theme.gray232323
        radius: 6
        Rectangle {
            objectName: "arrow"
            width: root.arrowSize * 1.42
            height: width
            rotation: 45
            color: Theme.gray232323
            x: root.resolvedEdge === "leading" ? -width / 2
             : root.resolvedEdge === "trailing" ? parent.width - width / 2
             : Math.max(6, Math.min(parent.width - width - 6,
                   root.anchorBounds.x + root.anchorBounds.width / 2 - root.x - width / 2))
            y: root.resolvedEdge === "top" ? -height / 2
             : root.resolvedEdge === "bottom" ? parent.height - height / 2
             : Math.max(6, Math.min(parent.height - height - 6,
                   root.anchorBounds.y + root.anchorBounds.height / 2 - root.y - height / 2))
            z: -1
        }
    }
}
