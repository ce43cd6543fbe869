import QtQuick
import Zarid.Ui

// The box of a camera picker's tab or row: active or picked in amber, otherwise plain.
Rectangle {
    property bool active
    radius: 12
    color: active ? Theme.selectionFill : Theme.gray232323
    border.width: 1
    border.color: active ? Theme.selectionBorder : Theme.gray232323
}
