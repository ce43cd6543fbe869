import QtQuick
import Zarid.Ui
import Zarid.Library

// Asks before a folder goes to the Trash. Escape or a click beside the card
// cancels; Return confirms.
ModalOverlay {
    id: root

    property string folderName
    property int photoCount: 0

    signal cancel()
    signal confirm()

    dismissible: true
    accessibilityLabel: qsTr("Close delete folder")
    onDismiss: root.cancel()

    FolderDialogCard {
        title: qsTr("Move folder to Trash?")
        subtitle: LibraryTexts.deleteFolderSubtitle(root.folderName, root.photoCount)
        confirmTitle: qsTr("Move to Trash")
        Accessible.name: qsTr("Move folder to Trash dialog: ") + root.folderName
        onCancel: root.cancel()
        onConfirm: root.confirm()
        Text {
            text: qsTr("You can restore from Trash.")
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
        }
    }
}
