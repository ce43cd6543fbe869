import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// One entry of a library menu: a symbol, the title (plain text), and the
// shortcut shown beside it. Shortcuts are only shown: the window's key layer
// owns them. A destructive entry is drawn in red; `helpText` is its tooltip.
// An entry that is not `available` is drawn greyed and does nothing, yet
// still tracks the pointer so that its help shows (a disabled item would get
// no hover). `isHeader` makes it a section's heading; `badge` is set after
// the title on the accent colour.
MenuItem {
    id: root

    property string symbol
    property string shortcutText
    property string helpText
    property bool destructive: false
    property bool collapsed: false // hidden entries take no room
    property bool available: true
    property bool isHeader: false
    property string badge

    signal chosen()
    onTriggered: if (available && !isHeader) chosen()

    visible: !collapsed
    height: collapsed ? 0 : implicitHeight
    implicitWidth: Math.max(220, row.implicitWidth + 20)
    implicitHeight: collapsed ? 0 : isHeader ? 22 : 26
    Accessible.name: text
    Accessible.role: isHeader ? Accessible.StaticText : Accessible.MenuItem
    hoverEnabled: true

    ToolTip.visible: helpText.length > 0 && helpHover.hovered
    ToolTip.text: helpText
    ToolTip.delay: 500
    HoverHandler { id: helpHover }

    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 4
            spacing: 8
            ZaridIcon {
                objectName: "symbol"
                anchors.verticalCenter: parent.verticalCenter
                width: 13; height: 13
                name: root.symbol
                color: label.color
                visible: root.symbol.length > 0
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: root.isHeader ? root.text.toUpperCase() : root.text
                textFormat: Text.PlainText
                font: root.isHeader ? Theme.jetBrainsMono10 : Theme.interRegular12
                color: root.isHeader ? Theme.gray888888 : !root.enabled || !root.available ? Theme.gray606060
                     : root.destructive ? Theme.error : "#ffffff"
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.badge.length > 0
                width: badgeText.implicitWidth
                height: badgeText.implicitHeight + 2
                color: Theme.accent
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: root.badge
                    textFormat: Text.PlainText
                    font: Theme.jetBrainsMono10
                    color: Theme.gray191919
                }
            }
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: root.subMenu ? 14 : 6
            anchors.verticalCenter: parent.verticalCenter
            text: root.shortcutText
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: Theme.gray888888
        }
    }
    arrow: ZaridIcon {
        x: root.width - width - 8
        y: (root.height - height) / 2
        width: 9; height: 9
        visible: root.subMenu !== null
        name: "chevron.right"
        color: Theme.gray888888
    }
    background: Rectangle {
        radius: 4
        color: root.highlighted && root.enabled && root.available && !root.isHeader ? Theme.selectionFill : "transparent"
    }
}
