import QtQuick
import Zarid.Ui

// One text out of a list: the chip shows the selection in capitals with a
// chevron; a press opens the options below it, a pick reports the option
// and closes them. A selection outside the list is shown as it is, with no
// option marked.
Item {
    id: root

    property string selection
    property var options: []
    property real minChipWidth: 0
    property bool isOpen: false
    signal picked(string option)

    implicitWidth: chip.width
    implicitHeight: chip.height

    Item {
        id: chip
        width: Math.max(root.minChipWidth, chipRow.implicitWidth + 10)
        height: chipRow.implicitHeight + 4
        Accessible.role: Accessible.Button
        Accessible.name: root.selection
        Accessible.onPressAction: root.isOpen = !root.isOpen

        Row {
            id: chipRow
            x: 5
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                text: root.selection
                font.family: Theme.jetBrainsMono10.family
                font.pixelSize: Theme.jetBrainsMono10.pixelSize
                font.capitalization: Font.AllUppercase
                color: Theme.textPrimary
                textFormat: Text.PlainText
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            DropdownChevron {
                direction: root.isOpen ? "up" : "down"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 2
            color: "transparent"
            border.width: 1
            border.color: chipArea.containsMouse ? Theme.gray484848 : Theme.gray2F2F2F
        }
        MouseArea {
            id: chipArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.isOpen = !root.isOpen
        }
    }

    PopoverSurface {
        id: popover
        objectName: "options"
        visible: root.isOpen
        y: chip.height + 4
        z: 10
        fixedWidth: 220
        padding: 10

        Column {
            width: 200
            Repeater {
                model: root.options
                delegate: Item {
                    id: option
                    required property string modelData
                    readonly property bool selected: modelData === root.selection
                    width: 200
                    height: 32
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData
                    Accessible.selected: selected
                    Accessible.onPressAction: root.pick(modelData)

                    Row {
                        x: 7
                        spacing: 7
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            width: 16; height: 16; radius: 8
                            color: "transparent"
                            border.width: 1
                            border.color: option.selected ? Theme.accent : Theme.gray2F2F2F
                            Rectangle {
                                visible: option.selected
                                anchors.centerIn: parent
                                width: 8; height: 8; radius: 4
                                color: Theme.accent
                            }
                        }
                        Text {
                            text: option.modelData
                            font: Theme.interRegular12
                            color: Theme.gray888888
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.pick(option.modelData)
                    }
                }
            }
        }
    }

    function pick(option) {
        root.picked(option)
        root.isOpen = false
    }
}
