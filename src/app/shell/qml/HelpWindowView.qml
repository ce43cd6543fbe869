import QtQuick
import QtQuick.Controls
import Zarid.Ui
import Zarid.Shell

// The help window's content: a sidebar of the eight sections and, beside
// it, the selected section's title and text (or the keyboard shortcut list),
// scrolling when long.
Rectangle {
    id: root

    // The section shown, by id; the sidebar writes it.
    property string selectedSection: "library"
    readonly property var section: {
        const list = HelpContent.sections
        for (let i = 0; i < list.length; ++i)
            if (list[i].id === root.selectedSection) return list[i]
        return list[0]
    }

    color: Theme.gray191919
    implicitWidth: 750
    implicitHeight: 550

    ListView {
        id: sidebar
        objectName: "helpSidebar"
        width: 180
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 12
        model: HelpContent.sections
        spacing: 2
        interactive: contentHeight > height
        Accessible.role: Accessible.List
        Accessible.name: "Help sections"

        delegate: Rectangle {
            id: row
            required property var modelData
            readonly property bool selected: root.selectedSection === modelData.id
            objectName: "helpSection_" + modelData.id
            x: 8
            width: sidebar.width - 16
            height: 28
            radius: 6
            color: selected ? Theme.gray2F2F2F : "transparent"
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData.title
            Accessible.selected: selected
            Accessible.onPressAction: root.selectedSection = modelData.id

            ZaridIcon {
                id: icon
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                name: row.modelData.icon
                color: row.selected ? Theme.accent : Theme.gray888888
            }
            Text {
                anchors.left: icon.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.interRegular12
                color: row.selected ? Theme.grayEEEEEE : Theme.gray888888
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.selectedSection = row.modelData.id
            }
        }
    }
    Rectangle {
        id: divider
        anchors.left: sidebar.right
        width: 1
        height: parent.height
        color: Theme.gray2F2F2F
    }

    Flickable {
        id: detail
        objectName: "helpDetail"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: detail.contentHeight > detail.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

        Column {
            id: column
            x: 24
            y: 24
            width: detail.width - 48
            spacing: 16

            Text {
                objectName: "helpTitle"
                width: parent.width
                text: root.section.title
                textFormat: Text.PlainText
                font: Theme.interRegular22
                color: Theme.gray888888
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "helpText"
                visible: root.section.id !== "shortcuts"
                width: parent.width
                text: root.section.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.interRegular12
                color: Theme.gray888888
                lineHeightMode: Text.FixedHeight
                lineHeight: Theme.interRegular12.pixelSize > 0 ? Theme.interRegular12.pixelSize + 4
                                                              : Theme.interRegular12.pointSize * 4 / 3 + 4
            }
            Column {
                objectName: "helpShortcuts"
                visible: root.section.id === "shortcuts"
                width: parent.width
                spacing: 6
                Repeater {
                    model: HelpContent.shortcuts
                    delegate: Row {
                        required property var modelData
                        spacing: 12
                        Text {
                            width: 180
                            horizontalAlignment: Text.AlignRight
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.key
                            textFormat: Text.PlainText
                            font: Theme.jetBrainsMono12
                            color: Theme.gray888888
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.description
                            textFormat: Text.PlainText
                            font: Theme.interRegular12
                            color: Theme.gray888888
                        }
                    }
                }
            }
        }
    }
}
