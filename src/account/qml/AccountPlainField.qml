import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui

// A text field without chrome of its own, inside a frame.
TextField {
    font: Theme.interRegular12
    color: Theme.gray888888
    placeholderTextColor: Theme.gray484848
    selectByMouse: true
    leftPadding: 0; rightPadding: 0; topPadding: 0; bottomPadding: 0
    background: null
    Accessible.name: placeholderText
}
