pragma ComponentBehavior: Bound

import QtQuick
import Zarid.Ui
import Zarid.Templates

// The floating card over the editor that lists the photo slots of the
// selected template: each slot shows its photo whole (or a grey placeholder)
// and a press records the slot for the photo picker.
Item {
    id: root

    required property TemplateState templateState
    // The slot under the pointer, -1 when none.
    property int hoveredSlot: -1

    width: 280
    implicitHeight: column.implicitHeight + 40

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.gray232323
        border.width: 1
        border.color: Theme.gray2F2F2F
    }

    Column {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 20
        Text {
            text: qsTr("USED IMAGES IN THIS TEMPLATE")
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
        }
        Repeater {
            model: root.templateState.slotCount
            delegate: Item {
                id: slot
                required property int index
                readonly property bool hovered: root.hoveredSlot === index
                objectName: "slot-" + index
                width: column.width
                height: 140
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Change template image ") + (index + 1)
                Accessible.description: photo.hasImage ? qsTr("In use") : qsTr("Empty")
                Accessible.onPressAction: root.templateState.pressSlot(slot.index)

                Item {
                    id: label
                    anchors.fill: parent
                    scale: slot.hovered ? 1.015 : 1.0
                    Behavior on scale {
                        NumberAnimation { duration: Theme.quickEaseOut.duration; easing: Theme.quickEaseOut.easing }
                    }
                    Rectangle {
                        objectName: "placeholder"
                        anchors.fill: parent
                        visible: !photo.hasImage
                        radius: 2
                        color: Theme.gray2F2F2F
                        ZaridIcon {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            name: "photo"
                            color: Theme.gray484848
                        }
                    }
                    TemplateSlotImage {
                        id: photo
                        anchors.fill: parent
                        templateState: root.templateState
                        slotIndex: slot.index
                    }
                    Rectangle {
                        objectName: "hoverLift"
                        anchors.fill: parent
                        radius: 2
                        color: "white"
                        opacity: slot.hovered ? 0.06 : 0
                        Behavior on opacity {
                            NumberAnimation { duration: Theme.quickEaseOut.duration; easing: Theme.quickEaseOut.easing }
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: root.hoveredSlot = slot.index
                    onExited: if (root.hoveredSlot === slot.index) root.hoveredSlot = -1
                    onClicked: root.templateState.pressSlot(slot.index)
                }
            }
        }
    }
}
