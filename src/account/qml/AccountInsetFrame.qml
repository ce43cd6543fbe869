import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui

// A framed text field of the sheet: accent outline while focused.
Rectangle {
    property bool isFocused: false
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: isFocused ? Theme.accent : Theme.gray2F2F2F
    Behavior on border.color {
        ColorAnimation { duration: Theme.quickEaseOut.duration; easing: Theme.quickEaseOut.easing }
    }
}
