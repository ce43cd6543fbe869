import QtQuick
import Zarid.Ui

// The transparent layer under a dialog's card that takes every click outside
// it. With a dismiss action a single click calls it, and assistive
// technologies see a button named `accessibilityLabel`; without one the
// clicks go nowhere and the scrim is hidden from them.
Item {
    id: root

    property bool dismissible: false
    property string accessibilityLabel
    signal dismiss()

    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel
    Accessible.ignored: !dismissible
    Accessible.onPressAction: if (root.dismissible) root.dismiss()

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: (wheel) => { wheel.accepted = true }
        onClicked: (mouse) => {
            if (root.dismissible && mouse.button === Qt.LeftButton) root.dismiss()
        }
    }
}
