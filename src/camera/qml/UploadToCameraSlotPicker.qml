pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// The seven custom slots C1 to C7, each with the name the camera holds for
// it, as rows of which one is chosen.
Column {
    id: root

    // 1 to 7, or 0 while nothing is chosen.
    property int selectedSlot: 0
    property var slotLabels: []
    property bool isLoading: false
    signal slotChosen(int slot)

    spacing: 10

    Row {
        spacing: 7
        height: 14
        Text {
            text: "Custom slot"
            font.family: Theme.jetBrainsMono10.family
            font.pixelSize: Theme.jetBrainsMono10.pixelSize
            font.capitalization: Font.AllUppercase
            color: Theme.whiteAlpha50
            anchors.verticalCenter: parent.verticalCenter
        }
        BusyIndicator {
            objectName: "slotSpinner"
            visible: root.isLoading
            running: root.isLoading
            width: 14; height: 14
            padding: 0
            palette.dark: Theme.accent
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Column {
        width: root.width
        spacing: 7
        Repeater {
            model: 7
            delegate: Item {
                id: row
                required property int index
                readonly property int slot: index + 1
                readonly property bool selected: root.selectedSlot === slot
                readonly property string label: root.slotLabels.length > index ? root.slotLabels[index] : ""
                objectName: "slotRow" + slot
                width: root.width
                height: 32

                Accessible.role: Accessible.RadioButton
                Accessible.name: "Slot C" + slot
                Accessible.description: label
                Accessible.checked: selected
                Accessible.onPressAction: root.slotChosen(slot)

                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: row.selected ? Theme.selectionFill : Theme.gray2F2F2F
                    border.width: 1
                    border.color: row.selected ? Theme.selectionBorder : Theme.gray606060
                    Behavior on color { ColorAnimation { duration: 120; easing: Theme.easeInOutCurve } }
                }
                Row {
                    x: 10
                    width: parent.width - 20
                    height: parent.height
                    spacing: 10
                    Item {
                        objectName: "ring"
                        width: 14; height: 14
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            anchors.fill: parent
                            radius: 7
                            color: "transparent"
                            border.width: 1
                            border.color: row.selected ? Theme.accent : Theme.gray2F2F2F
                        }
                        Rectangle {
                            objectName: "dot"
                            anchors.centerIn: parent
                            width: 7; height: 7; radius: 3.5
                            color: Theme.accent
                            opacity: row.selected ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 120; easing: Theme.easeInOutCurve } }
                        }
                    }
                    Text {
                        width: 24
                        text: "C" + row.slot
                        font: Theme.interRegular12
                        color: Theme.white
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "slotLabel"
                        width: parent.width - 14 - 24 - 20
                        text: row.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.jetBrainsMono10.family
                        font.pixelSize: Theme.jetBrainsMono10.pixelSize
                        font.capitalization: Font.AllUppercase
                        color: Theme.gray888888
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.slotChosen(row.slot)
                }
            }
        }
    }
}
