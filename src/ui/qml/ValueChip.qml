import QtQuick
import Zarid.Ui

// An outlined value tag: white monospace capitals padded 5 × 2, with a
// hairline #2F2F2F outline of radius 2 and no fill.
Item {
    id: root

    property alias text: label.text
    // When set, a longer text wraps inside this width (outline included).
    property real maxWidth: 0

    implicitWidth: label.width + 10
    implicitHeight: label.height + 4

    Text {
        id: label
        x: 5
        y: 2
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        font.capitalization: Font.AllUppercase
        color: Theme.textPrimary
        textFormat: Text.PlainText
        width: root.maxWidth > 0 ? Math.min(implicitWidth, root.maxWidth - 10) : implicitWidth
        wrapMode: root.maxWidth > 0 ? Text.Wrap : Text.NoWrap
    }
    Rectangle {
        x: -0.5; y: -0.5
        width: parent.width + 1; height: parent.height + 1
        radius: 2.5
        color: "transparent"
        border.width: 1
        border.color: Theme.gray2F2F2F
    }
}
