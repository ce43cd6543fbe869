import QtQuick
import Zarid.Ui

// Darkens what it is laid over (black at 0.45) while `presented`; with a
// corner radius (≥ 0) it takes that rounded shape, else it fills the area.
Rectangle {
    id: root

    property bool presented: false
    property real cornerRadius: -1
    property int fadeDuration: Theme.quickEaseOut.duration

    anchors.fill: parent
    color: Theme.scrim
    radius: cornerRadius > 0 ? cornerRadius : 0
    opacity: presented ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: root.fadeDuration; easing: Theme.quickEaseOut.easing } }
}
