import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// A single-line field on the card's dark fill, masked when `isSecure`.
TextField {
    id: field
    property bool isSecure: false
    width: parent ? parent.width : 300
    leftPadding: 10; rightPadding: 10; topPadding: 10; bottomPadding: 10
    font: Theme.interRegular12
    color: Theme.gray888888
    placeholderTextColor: Theme.gray484848
    selectByMouse: true
    echoMode: isSecure ? TextInput.Password : TextInput.Normal
    Accessible.name: placeholderText
    Accessible.description: placeholderText
    background: Rectangle {
        radius: 12
        color: Theme.gray232323
        border.width: 1
        border.color: Theme.gray2F2F2F
    }
}
