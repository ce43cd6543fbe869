import QtQuick
import QtQuick.Dialogs
import Zarid.Ui
import Zarid.Templates

// The export's dialogs over the window, driven by an ExportController: the
// save dialog (JPEG only, the controller's folder and name; the dialog's own
// overwrite question is off because the controller asks itself), the
// replace confirmation and the "Couldn't save export" alert.
Item {
    id: root

    required property ExportController controller
    // What the alerts blur behind their card (where effects run).
    property Item blurSource: null
    anchors.fill: parent

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        fileMode: FileDialog.SaveFile
        title: qsTr("Export")
        acceptLabel: qsTr("Save")
        // Both cases: camera files are named in capitals, and the dialogs match case-sensitively.
        nameFilters: [qsTr("JPEG image (*.jpg *.jpeg *.JPG *.JPEG)")]
        defaultSuffix: "jpg"
        options: FileDialog.DontConfirmOverwrite
        // The window this layer lies in: a layer made by a Loader meets its
        // window only after the dialog was completed, and a dialog without
        // one never opens where no desktop dialog stands in.
        parentWindow: root.Window.window
        onAccepted: root.controller.fileChosen(selectedFile)
        onRejected: root.controller.dialogCancelled()
    }
    Connections {
        target: root.controller
        // The folder and the default name are set once the dialog saves (a
        // file that does not exist yet is taken as a selection only then),
        // each time it opens.
        function onDialogChanged() {
            if (!root.controller.dialogOpen) return
            saveDialog.currentFolder = root.controller.dialogFolder
            saveDialog.selectedFile = root.controller.dialogSelectedFile
            saveDialog.open()
        }
    }

    ZaridAlert {
        objectName: "replaceAlert"
        blurSource: root.blurSource
        visible: root.controller.replaceConfirmationOpen
        title: root.controller.replaceTitle
        message: qsTr("A file with the same name already exists in this folder. Replacing it will overwrite its contents.")
        buttons: [
            { label: qsTr("Replace"), style: "danger", keyboardShortcut: "return", action: function () { root.controller.confirmReplace() } },
            { label: qsTr("Cancel"), style: "secondary", keyboardShortcut: "escape", action: function () { root.controller.cancelReplace() } }
        ]
    }

    ZaridAlert {
        objectName: "errorAlert"
        blurSource: root.blurSource
        visible: root.controller.alertOpen
        title: root.controller.alertTitle
        message: root.controller.alertMessage
        buttons: [
            { label: qsTr("OK"), style: "primary", keyboardShortcut: "return", action: function () { root.controller.dismissAlert() } }
        ]
    }
}
