pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// One text out of a list: the chip shows the selection in capitals with a
// chevron; a press opens the options in a popover anchored to the chip,
// above everything else in the window (no form or scroll view clips it). A
// pick reports the option and closes the popover; so do a press outside it
// and Escape, which report nothing. With the keyboard: Space, Return or the
// arrows open it, the arrows, Home and End move through the options, Space
// or Return picks. A selection outside the list is shown as it is, with no
// option marked. Menus given one `group` are open one at a time.
Item {
    id: root

    property string selection
    property var options: []
    property real minChipWidth: 0
    property bool isOpen: false
    property ChipMenuGroup group: null
    signal picked(string option)

    readonly property real rowHeight: 32
    readonly property int selectedIndex: options.indexOf(selection)

    implicitWidth: Math.max(minChipWidth, chipRow.implicitWidth + 10)
    implicitHeight: chipRow.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.selection
    Accessible.onPressAction: root.isOpen = !root.isOpen

    // Return and Space open the menu rather than pressing the sheet's default button.
    Keys.onShortcutOverride: (event) => { event.accepted = root.isOpenKey(event.key) }
    Keys.onPressed: (event) => {
        if (!root.isOpenKey(event.key) && event.key !== Qt.Key_Up && event.key !== Qt.Key_Down) return
        event.accepted = true
        root.isOpen = true
    }

    onIsOpenChanged: {
        if (isOpen) {
            if (group) group.opened(root)
            popover.open()
        } else {
            if (group) group.closed(root)
            popover.close()
        }
    }
    Component.onDestruction: if (group) group.closed(root)

    function isOpenKey(key) {
        return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter
    }
    function pick(option) {
        root.picked(option)
        root.isOpen = false
    }

    Row {
        id: chipRow
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            objectName: "chipText"
            width: Math.min(implicitWidth, Math.max(0, root.width - 10 - 3 - chevron.width))
            text: root.selection
            font.family: Theme.jetBrainsMono10.family
            font.pixelSize: Theme.jetBrainsMono10.pixelSize
            font.capitalization: Font.AllUppercase
            color: Theme.textPrimary
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        DropdownChevron {
            id: chevron
            objectName: "chevron"
            direction: root.isOpen ? "up" : "down"
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 2
        color: "transparent"
        border.width: 1
        border.color: root.activeFocus ? Theme.accent
                    : chipArea.containsMouse ? Theme.gray484848 : Theme.gray2F2F2F
    }
    MouseArea {
        id: chipArea
        objectName: "chipArea"
        anchors.fill: parent
        hoverEnabled: true
        // A press on the chip is its own toggle, not a press outside the popover.
        onClicked: root.isOpen = !root.isOpen
    }

    CompatPopover {
        id: popover
        objectName: "chipPopover"
        anchorItem: root
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        // Room below the chip is taken when the options fit there or it is the
        // larger side; otherwise the popover stands above the chip. The list
        // scrolls when the window is too short for all of it.
        property real listHeight: root.rowHeight
        property bool showsHighlight: false

        onAboutToShow: {
            const window = root.Window.window
            const top = root.mapToItem(null, 0, 0).y
            const reserve = arrowSize + margins + 2 * 10
            const below = window ? window.height - top - root.height - reserve : 0
            const above = top - reserve
            const wanted = root.options.length * root.rowHeight
            const useBelow = below >= wanted || below >= above
            arrowEdge = useBelow ? "top" : "bottom"
            listHeight = Math.max(Math.min(wanted, root.rowHeight),
                                  Math.min(wanted, useBelow ? below : above))
            showsHighlight = false
            list.currentIndex = Math.max(0, root.selectedIndex)
            list.positionViewAtIndex(list.currentIndex, ListView.Contain)
        }
        // The keys go to the options while they show, then back to the chip.
        property bool returnsFocus: false
        onOpened: list.forceActiveFocus()
        onAboutToHide: returnsFocus = list.activeFocus
        onClosed: {
            root.isOpen = false
            if (returnsFocus) root.forceActiveFocus()
        }

        PopoverSurface {
            objectName: "chipMenuSurface"
            fixedWidth: 220
            padding: 10

            ListView {
                id: list
                objectName: "chipOptions"
                width: 200
                height: popover.listHeight
                clip: true
                focus: true
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                highlightFollowsCurrentItem: false
                model: root.options
                ScrollBar.vertical: OverlayScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: root.selection

                function step(to) {
                    currentIndex = Math.max(0, Math.min(count - 1, to))
                    positionViewAtIndex(currentIndex, ListView.Contain)
                    popover.showsHighlight = true
                }
                // Picking and closing keys stay in the menu: the sheet's
                // Return and Escape must not act while it is open.
                Keys.onShortcutOverride: (event) => {
                    event.accepted = root.isOpenKey(event.key) || event.key === Qt.Key_Escape
                }
                Keys.onPressed: (event) => {
                    event.accepted = true
                    if (event.key === Qt.Key_Down) list.step(list.currentIndex + 1)
                    else if (event.key === Qt.Key_Up) list.step(list.currentIndex - 1)
                    else if (event.key === Qt.Key_Home) list.step(0)
                    else if (event.key === Qt.Key_End) list.step(list.count - 1)
                    else if (event.key === Qt.Key_PageDown) list.step(list.currentIndex + Math.max(1, Math.floor(list.height / root.rowHeight) - 1))
                    else if (event.key === Qt.Key_PageUp) list.step(list.currentIndex - Math.max(1, Math.floor(list.height / root.rowHeight) - 1))
                    else if (root.isOpenKey(event.key)) {
                        if (list.currentIndex >= 0 && list.currentIndex < list.count) root.pick(root.options[list.currentIndex])
                    }
                    else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) root.isOpen = false
                    else event.accepted = false
                }

                delegate: Item {
                    id: option
                    required property string modelData
                    required property int index
                    readonly property bool selected: modelData === root.selection

                    objectName: "chipOption_" + index
                    width: 200
                    height: root.rowHeight
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData
                    Accessible.selectable: true
                    Accessible.selected: selected
                    Accessible.onPressAction: root.pick(modelData)

                    // The option the keys would pick, or the one under the pointer.
                    Rectangle {
                        objectName: "highlight"
                        anchors.fill: parent
                        radius: 6
                        color: Theme.gray2F2F2F
                        visible: popover.showsHighlight && list.currentIndex === option.index
                    }
                    Row {
                        x: 7
                        spacing: 7
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            objectName: "ring"
                            width: 16; height: 16; radius: 8
                            color: "transparent"
                            border.width: 1
                            border.color: option.selected ? Theme.accent : Theme.gray2F2F2F
                            Rectangle {
                                objectName: "dot"
                                visible: option.selected
                                anchors.centerIn: parent
                                width: 8; height: 8; radius: 4
                                color: Theme.accent
                            }
                        }
                        Text {
                            width: 200 - 7 - 16 - 7 - 7
                            text: option.modelData
                            font: Theme.interRegular12
                            color: Theme.gray888888
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            anchors.verticalCenter: parent.verticalCenter
                            Accessible.ignored: true
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: {
                            list.currentIndex = option.index
                            popover.showsHighlight = true
                        }
                        onClicked: root.pick(option.modelData)
                    }
                }
            }
        }
    }
}
