import QtQuick
import Zarid.Ui
import Zarid.Recipes

// Rounds the corners of what lies under it by painting the page colour
// outside a rounded rectangle of `radius`: a cheap stand-in for a rounded
// clip where many items scroll (no layer, no mask).
Rectangle {
    property real cornerRadius: 12
    property color surface: Theme.gray191919
    readonly property real band: Math.ceil(cornerRadius / 2) + 1

    anchors.fill: parent
    anchors.margins: -band
    radius: cornerRadius + band
    color: "transparent"
    border.width: band
    border.color: surface
    antialiasing: true
}
