import QtQuick
import Zarid.Ui

// The translucent material of the modal cards, filling its parent: a blur of
// what lies under the card in `blurSource` (where the scene graph can draw
// one), the rounded #232323 fill at 0.85 over it and a 1-point #484848
// hairline, all of radius 14.
Item {
    id: root

    property Item blurSource: null

    anchors.fill: parent

    Loader {
        objectName: "cardBlur"
        anchors.fill: parent
        active: Theme.effectsAvailable && root.blurSource !== null
        sourceComponent: BackdropBlur { cornerRadius: 14; sourceItem: root.blurSource }
    }
    Rectangle {
        objectName: "cardFill"
        anchors.fill: parent
        radius: 14
        color: Theme.gray232323
        opacity: 0.85
    }
    Rectangle {
        objectName: "cardBorder"
        x: -0.5; y: -0.5
        width: parent.width + 1; height: parent.height + 1
        radius: 14.5
        color: "transparent"
        border.width: 1
        border.color: Theme.gray484848
    }
}
