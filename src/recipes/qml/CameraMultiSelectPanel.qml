import QtQuick
import Zarid.Ui

// The panel look of the camera picker's brand tabs and list: #232323, a
// #2F2F2F outline, radius 14.
Rectangle {
    radius: 14
    color: Theme.gray232323
    border.width: 1
    border.color: Theme.gray2F2F2F
}
