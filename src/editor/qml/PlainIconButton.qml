import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zarid.Ui

// A plain icon button of the editor's panels: only its symbol, no border or
// background, with a tooltip and an accessibility label and hint.
T.AbstractButton {
    id: root

    // A symbol name of the icon table.
    property string symbol
    property color color: Theme.gray888888
    // The symbol's box: the size of the text it stands beside.
    property real symbolSize: 13
    property string tooltip
    property string accessibilityLabel
    property string accessibilityHint
    property bool isSelected: false

    implicitWidth: symbolSize + 8
    implicitHeight: symbolSize + 8
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel
    Accessible.description: accessibilityHint
    Accessible.selected: isSelected

    ToolTip.text: tooltip
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.delay: 800

    background: Item {}
    contentItem: Item {
        ZaridIcon {
            objectName: "symbol"
            anchors.centerIn: parent
            width: root.symbolSize
            height: root.symbolSize
            name: root.symbol
            color: root.color
        }
    }

    // Keyboard focus ring.
    Rectangle {
        anchors.fill: parent
        radius: 3
        color: "transparent"
        border.width: 2
        border.color: Theme.textInactive
        opacity: root.activeFocus && root.focusReason === Qt.TabFocusReason ? 1 : 0
    }
}
