import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// A photo's base name, editable in place in the preview panel, with its
// extension beside it. Ends once, on the first of Return, Escape or loss of
// focus; `committed` carries the photo it was opened on.
Row {
    id: root

    property alias photoPath: controller.photoPath
    readonly property alias controller: controller
    readonly property alias field: field

    signal committed(string originalPath, string stem)
    signal cancelled()

    spacing: 4

    RenameFieldController {
        id: controller
        onCommitted: (name) => root.committed(controller.photoPath, name)
        onCancelled: root.cancelled()
    }

    TextField {
        id: field
        objectName: "renamePhotoField"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(140, implicitWidth)
        text: controller.text
        font: Theme.jetBrainsMono10
        color: "white"
        leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
        selectByMouse: true
        Accessible.name: qsTr("Photo name")
        Accessible.description: controller.fileName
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
        anchors.verticalCenter: parent.verticalCenter
        visible: controller.extensionLabel.length > 0
        text: controller.extensionLabel
        textFormat: Text.PlainText
        font: Theme.jetBrainsMono10
        color: Theme.gray484848
    }
    Text {
        objectName: "renamePhotoReason"
        anchors.verticalCenter: parent.verticalCenter
        visible: controller.validationError.length > 0
        text: controller.validationError
        textFormat: Text.PlainText
        font: Theme.jetBrainsMono10
        color: Theme.error
    }
}
