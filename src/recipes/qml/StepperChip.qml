import QtQuick
import Zarid.Ui

// A number changed by fixed steps: minus, the value chip, plus. The owner
// gives the value's text and whether each way is open, and applies a step;
// a button at its bound is dimmed and takes no press.
Row {
    id: root

    property string text
    property bool canDecrease: true
    property bool canIncrease: true
    property real minChipWidth: 36
    signal step(int direction)

    spacing: 3

    component StepButton: Item {
        id: button
        property int direction: 1
        property bool open: true
        width: 18
        height: 18
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        Accessible.role: Accessible.Button
        Accessible.name: direction < 0 ? "Decrease" : "Increase"
        Accessible.onPressAction: if (open) root.step(direction)

        Text {
            anchors.centerIn: parent
            text: button.direction < 0 ? "\u2212" : "+"
            font.family: Theme.jetBrainsMono9.family
            font.pixelSize: Theme.jetBrainsMono9.pixelSize
            font.weight: Font.DemiBold
            color: Theme.gray888888
            opacity: button.open ? 1 : 0.4
        }
        Rectangle {
            anchors.fill: parent
            radius: 2
            color: "transparent"
            border.width: 1
            border.color: button.open && area.containsMouse ? Theme.gray484848 : Theme.gray2F2F2F
        }
        MouseArea {
            id: area
            anchors.fill: parent
            enabled: button.open
            hoverEnabled: true
            onClicked: root.step(button.direction)
        }
    }

    StepButton { objectName: "decrease"; direction: -1; open: root.canDecrease }

    Item {
        width: Math.max(root.minChipWidth, chipText.implicitWidth) + 10
        height: chipText.implicitHeight + 4
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text

        Text {
            id: chipText
            anchors.centerIn: parent
            text: root.text
            font.family: Theme.jetBrainsMono10.family
            font.pixelSize: Theme.jetBrainsMono10.pixelSize
            font.capitalization: Font.AllUppercase
            color: Theme.textPrimary
            textFormat: Text.PlainText
        }
        Rectangle {
            anchors.fill: parent
            radius: 2
            color: "transparent"
            border.width: 1
            border.color: Theme.gray2F2F2F
        }
    }

    StepButton { objectName: "increase"; direction: 1; open: root.canIncrease }
}
