import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zarid.Ui
import Zarid.Editor

// The inspector's vertical icon tab bar: one 46 x 40 tab per panel in tab
// order, 7 apart below a 7-point margin. The active tab carries the
// highlight and the accent tint. It keeps no state: a click reports the
// tab's panel through `selected` and the host writes it.
Column {
    id: root

    // An InspectorPanel value.
    property int activePanel: InspectorPanel.Info
    signal selected(int panel)

    width: 46
    height: 376
    topPadding: 7
    spacing: 7

    Repeater {
        model: InspectorPanels.tabOrder
        delegate: T.AbstractButton {
            id: tab
            required property int modelData
            readonly property bool isActive: modelData === root.activePanel
            objectName: "tab_" + InspectorPanels.rawValue(modelData)
            width: 46
            height: 40
            padding: 0
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.PageTab
            Accessible.name: InspectorPanels.title(modelData)
            Accessible.selected: isActive
            ToolTip.text: InspectorPanels.title(modelData)
            ToolTip.visible: hovered
            ToolTip.delay: 800
            onClicked: root.selected(modelData)

            background: Item {}
            contentItem: Item {
                // The highlight: rounded 4 at the leading corners and 12 at
                // the trailing ones, a horizontal gradient fill and outline.
                Canvas {
                    objectName: "highlight"
                    anchors.centerIn: parent
                    width: 38
                    height: 32
                    visible: tab.isActive
                    onVisibleChanged: if (visible) requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        const w = width, h = height, l = 4, r = 12, i = 0.5
                        ctx.beginPath()
                        ctx.moveTo(i + l, i)
                        ctx.lineTo(w - i - r, i)
                        ctx.arcTo(w - i, i, w - i, i + r, r)
                        ctx.lineTo(w - i, h - i - r)
                        ctx.arcTo(w - i, h - i, w - i - r, h - i, r)
                        ctx.lineTo(i + l, h - i)
                        ctx.arcTo(i, h - i, i, h - i - l, l)
                        ctx.lineTo(i, i + l)
                        ctx.arcTo(i, i, i + l, i, l)
                        ctx.closePath()
                        const fill = ctx.createLinearGradient(0, 0, w, 0)
                        fill.addColorStop(0, "#232323")
                        fill.addColorStop(1, "#3C2F1F")
                        ctx.fillStyle = fill
                        ctx.fill()
                        const stroke = ctx.createLinearGradient(0, 0, w, 0)
                        stroke.addColorStop(0, "#232323")
                        stroke.addColorStop(1, "#724E17")
                        ctx.strokeStyle = stroke
                        ctx.lineWidth = 1
                        ctx.stroke()
                    }
                }
                ZaridIcon {
                    objectName: "icon"
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    name: InspectorPanels.icon(tab.modelData)
                    color: tab.isActive ? Theme.accent : Theme.gray484848
                }
            }

            // Keyboard focus ring.
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 4
                color: "transparent"
                border.width: 2
                border.color: Theme.textInactive
                visible: tab.activeFocus && tab.focusReason === Qt.TabFocusReason
            }
        }
    }
}
