import QtQuick
import QtQuick.Templates as T
import Zarid.Ui
import Zarid.Recipes

// The add or clear button of an optional number in the recipe editor: while
// the value is absent, "ADD" inside a dashed outline; while it is set, a
// minus in an outlined 18-point square. Keyboard focus turns the outline
// to the accent colour.
T.AbstractButton {
    id: root

    property bool present: false

    readonly property color outline: visualFocus ? Theme.accent : Theme.gray2F2F2F

    focusPolicy: Qt.TabFocus
    padding: 0
    implicitWidth: present ? 18 : addText.implicitWidth + 10
    implicitHeight: present ? 18 : addText.implicitHeight + 4

    Accessible.role: Accessible.Button
    Accessible.name: present ? "Clear value" : "Add value"

    background: Item {
        DashedOutline {
            objectName: "addOutline"
            visible: !root.present
            radius: 2
            strokeWidth: 1
            dash: 3
            color: root.outline
        }
        Rectangle {
            objectName: "clearOutline"
            visible: root.present
            anchors.fill: parent
            radius: 2
            color: "transparent"
            border.width: 1
            border.color: root.outline
        }
    }
    contentItem: Item {
        Text {
            id: addText
            objectName: "addText"
            visible: !root.present
            anchors.centerIn: parent
            text: "ADD"
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
        }
        ZaridIcon {
            objectName: "clearMark"
            visible: root.present
            anchors.centerIn: parent
            width: 10
            height: 10
            name: "minus"
            color: Theme.gray888888
        }
    }
}
