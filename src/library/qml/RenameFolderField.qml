import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// A folder's name, editable in place in its sidebar row. Ends once, on the
// first of Return, Escape or loss of focus.
Column {
    id: root

    property alias parentPath: controller.parentPath
    property alias originalName: controller.originalName
    readonly property alias controller: controller
    readonly property alias field: field

    signal committed(string name)
    signal cancelled()

    spacing: 2

    RenameFieldController {
        id: controller
        onCommitted: (name) => root.committed(name)
        onCancelled: root.cancelled()
    }

    TextField {
        id: field
        objectName: "renameFolderField"
        width: Math.max(120, implicitWidth)
        text: controller.text
        font: Theme.interRegular12
        color: "white"
        leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
        selectByMouse: true
        Accessible.name: qsTr("Folder name")
        background: Rectangle {
            radius: 4
            color: Theme.gray2F2F2F
            border.width: 1
            border.color: controller.validationError.length > 0 ? Theme.error : Theme.accent
        }
        Component.onCompleted: { forceActiveFocus(); selectAll() }
        onTextEdited: controller.text = text
        onAccepted: controller.submit()
        Keys.onEscapePressed: (event) => { event.accepted = true; controller.escape() }
        onActiveFocusChanged: if (!activeFocus) controller.focusLost()
    }
    Text {
        objectName: "renameFolderReason"
        visible: controller.validationError.length > 0
        text: controller.validationError
        textFormat: Text.PlainText
        font: Theme.jetBrainsMono10
        color: Theme.error
        elide: Text.ElideRight
    }
}
