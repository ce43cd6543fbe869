import QtQuick
import Zarid.Ui

// One of a photo tile's actions as a keyboard- and screen-reader-reachable button.
Rectangle {
    id: action
    required property string label
    signal triggered()
    width: 92
    height: 22
    radius: 4
    color: activeFocus ? Theme.accent : Theme.gray232323
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    // An action that would not move the photo is not offered.
    Accessible.ignored: !enabled
    Accessible.onPressAction: if (action.enabled) action.triggered()
    // Space and Return press the focused action, not the sheet's Save.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }
    Keys.onSpacePressed: action.triggered()
    Keys.onReturnPressed: action.triggered()
    Keys.onEnterPressed: action.triggered()
    Text {
        anchors.centerIn: parent
        text: action.label
        textFormat: Text.PlainText
        font: Theme.interRegular10
        color: action.activeFocus ? Theme.black : Theme.white
        Accessible.ignored: true
    }
}
