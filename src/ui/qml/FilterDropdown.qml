pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// A single choice among labelled values: an outlined field showing the
// current choice (or the placeholder) with a chevron, and a popover of the
// options with radio marks. The caller owns `selection`; a click on an option
// emits `select(value)` (also for the option already chosen) and closes the
// popover; the control never changes `selection` itself.
//     FilterDropdown {
//         placeholder: "Sort by"; popoverWidth: 164
//         options: [{label: "Newest", value: "newest"}, {label: "Name", value: "name"}]
//         selection: model.sort
//         onSelect: (value) => model.sort = value
//     }
Item {
    id: root

    property string placeholder
    property var selection
    // [{label, value}], in display order, with distinct values.
    property var options: []
    property string accessibilityLabel
    property real popoverWidth: 164
    property bool isOpen: false
    readonly property string displayLabel: logic.displayLabel
    signal select(var value)

    implicitWidth: 10 + label.implicitWidth + 7 + chevron.width + 10
    implicitHeight: 32

    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel
    Accessible.description: displayLabel
    Accessible.onPressAction: root.isOpen = !root.isOpen

    onIsOpenChanged: isOpen ? popover.open() : popover.close()

    FilterDropdownLogic {
        id: logic
        options: root.options
        selection: root.selection
        placeholder: root.placeholder
    }

    Text {
        id: label
        objectName: "label"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        // The chevron keeps at least 7 of room after the text.
        width: Math.max(0, Math.min(implicitWidth, root.width - 20 - 7 - chevron.width))
        text: root.displayLabel
        textFormat: Text.PlainText
        font: Theme.interRegular12
        color: Theme.gray888888
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.ignored: true
    }

    DropdownChevron {
        id: chevron
        objectName: "chevron"
        x: root.width - 10 - width
        anchors.verticalCenter: parent.verticalCenter
        direction: root.isOpen ? "up" : "down"
    }

    // Outline only: the field has no fill.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Theme.gray2F2F2F
    }

    MouseArea {
        objectName: "field"
        anchors.fill: parent
        onClicked: root.isOpen = !root.isOpen
    }

    CompatPopover {
        id: popover
        objectName: "popover"
        anchorItem: root
        arrowEdge: "top"
        // A press on the field itself is the field's toggle, not a dismissal.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: root.isOpen = false

        PopoverSurface {
            objectName: "surface"
            fixedWidth: root.popoverWidth
            padding: 10

            Column {
                width: root.popoverWidth - 20
                Repeater {
                    model: logic.rows
                    delegate: Item {
                        id: row
                        required property int index
                        required property var modelData
                        readonly property bool selected: modelData.selected
                        readonly property string text: modelData.label

                        objectName: "option" + index
                        width: parent.width
                        height: 32

                        Accessible.role: Accessible.RadioButton
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: selected
                        Accessible.selectable: true
                        Accessible.selected: selected
                        Accessible.onPressAction: row.choose()

                        function choose() {
                            root.select(logic.valueAt(index))
                            root.isOpen = false
                        }

                        Rectangle {
                            id: ring
                            x: 7
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            radius: 8
                            color: "transparent"
                            border.width: 1
                            border.color: row.selected ? Theme.accent : Theme.gray2F2F2F
                            Rectangle {
                                objectName: "dot"
                                visible: row.selected
                                anchors.centerIn: parent
                                width: 8
                                height: 8
                                radius: 4
                                color: Theme.accent
                            }
                        }
                        Text {
                            x: ring.x + ring.width + 7
                            width: row.width - x - 7
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.text
                            textFormat: Text.PlainText
                            font: Theme.interRegular12
                            color: Theme.gray888888
                            elide: Text.ElideRight
                            Accessible.ignored: true
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: row.choose()
                        }
                    }
                }
            }
        }
    }
}
