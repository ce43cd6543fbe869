import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// Asks for a new subfolder's name, checked as it is typed; Create reports
// only a name that passes.
ModalOverlay {
    id: root

    property alias parentPath: controller.parentPath
    property alias name: controller.name
    readonly property alias controller: controller

    signal cancel()
    signal create(string name)

    dismissible: true
    accessibilityLabel: qsTr("Close new subfolder")
    onDismiss: root.cancel()

    SubfolderNameController {
        id: controller
        onCreated: (name) => root.create(name)
    }

    FolderDialogCard {
        title: qsTr("New Subfolder")
        subtitle: qsTr("In ") + controller.parentName
        confirmTitle: qsTr("Create")
        confirmDisabled: controller.validationError.length > 0
        Accessible.name: qsTr("New Subfolder dialog in ") + controller.parentName
        onCancel: root.cancel()
        onConfirm: controller.submit()
        Column {
            width: parent.width
            spacing: 4
            TextField {
                id: field
                objectName: "subfolderName"
                width: parent.width
                text: controller.name
                font: Theme.interRegular12
                color: "white"
                leftPadding: 7; rightPadding: 7; topPadding: 6; bottomPadding: 6
                selectByMouse: true
                Accessible.name: qsTr("Subfolder name")
                background: Rectangle {
                    radius: 4
                    color: Theme.gray2F2F2F
                    border.width: 1
                    border.color: controller.validationError.length > 0 ? Theme.error : Theme.accent
                }
                Component.onCompleted: { forceActiveFocus(); selectAll(); controller.check() }
                onTextEdited: controller.name = text
                onAccepted: controller.submit()
                Keys.onEscapePressed: (event) => { event.accepted = true; root.cancel() }
            }
            Text {
                objectName: "subfolderReason"
                visible: controller.validationError.length > 0
                text: controller.validationError
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono10
                color: Theme.error
                elide: Text.ElideRight
                width: parent.width
            }
        }
    }
}
