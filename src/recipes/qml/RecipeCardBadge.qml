import QtQuick
import Zarid.Ui

// A badge on a recipe card (the brand, "PUBLIC", "PRIVATE"): monospace
// capitals at 0.85 white, padded 7 × 3 on black at 0.4 with a 0.2 white
// outline, corners of radius 4. Always as wide as its text.
Rectangle {
    id: root

    property alias text: label.text

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6
    width: implicitWidth
    height: implicitHeight
    radius: 4
    color: Theme.onPhotoScrim
    border.width: 1
    border.color: Theme.whiteAlpha20

    Text {
        id: label
        x: 7
        y: 3
        textFormat: Text.PlainText
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        font.capitalization: Font.AllUppercase
        color: Theme.whiteAlpha85
        Accessible.ignored: true
    }
}
