import QtQuick
import QtQuick.Templates as T
import Zarid.Ui

// The on/off switch: an outlined 44 × 22 capsule whose 14-point knob sits at
// the right end, amber on amber, when on, and at the left, white on grey,
// when off. Activation flips `isOn`; the owner names it for assistive technology.
T.AbstractButton {
    id: root

    property bool isOn: false

    implicitWidth: 44
    implicitHeight: 22
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.description: isOn ? qsTr("On") : qsTr("Off")

    onClicked: isOn = !isOn

    background: Item {
        // Outline, centred on the capsule's edge; no fill.
        Rectangle {
            x: -0.5; y: -0.5
            width: parent.width + 1; height: parent.height + 1
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: root.isOn ? Theme.accent : Theme.gray484848
            Behavior on border.color { ColorAnimation { duration: 150; easing: Theme.easeInOutCurve } }
        }
        // Keyboard focus ring.
        Rectangle {
            x: -1; y: -1
            width: parent.width + 2; height: parent.height + 2
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.textInactive
            opacity: root.activeFocus ? 1 : 0
        }
    }

    contentItem: Item {
        Rectangle {
            objectName: "knob"
            width: 14
            height: 14
            radius: 7
            y: (root.height - height) / 2
            x: root.isOn ? root.width - 4 - width : 4
            color: root.isOn ? Theme.accent : Theme.white
            Behavior on x { NumberAnimation { duration: 150; easing: Theme.easeInOutCurve } }
            Behavior on color { ColorAnimation { duration: 150; easing: Theme.easeInOutCurve } }
        }
    }
}
