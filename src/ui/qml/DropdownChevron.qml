import QtQuick
import Zarid.Ui

// The accent chevron beside a dropdown's label, 8 × 5, pointing "down" or "up".
ZaridIcon {
    property string direction: "down"

    width: 8
    height: 5
    name: "zicon-dropdown"
    color: Theme.accent
    rotation: direction === "up" ? 180 : 0
    Accessible.ignored: true
}
