import QtQuick
import Zarid.Ui
import Zarid.Editor

// Confirms writing the folder's pending edits and asks where to: into the
// export folder (preselected) or over the originals. Laid over the window;
// the host removes it on the model's `applied` or `cancelled`.
ModalOverlay {
    id: root

    required property ApplyEditsDialogViewModel viewModel
    // The window behind, blurred under the card.
    property Item blurSource: null

    dismissible: true
    accessibilityLabel: qsTr("Close Apply Edits")
    onDismiss: root.viewModel.cancel()

    ApplyDialogCard {
        objectName: "applyEditsCard"
        blurSource: root.blurSource
        width: 320
        title: qsTr("Apply Edits")
        accessibleName: root.viewModel.accessibilityLabel
        onCancelRequested: root.viewModel.cancel()
        onApplyRequested: root.viewModel.apply()

        subtitleContent: Text {
            objectName: "countText"
            text: root.viewModel.countText
            textFormat: Text.PlainText
            font.family: Theme.jetBrainsMono10.family
            font.pixelSize: Theme.jetBrainsMono10.pixelSize
            color: Theme.gray888888
        }

        ApplyOptionCard {
            objectName: "exportOption"
            width: parent.width
            selected: root.viewModel.selectedIndex === 0
            subtitle: qsTr("Originals stay untouched.")
            accessibleName: qsTr("Save to") + " " + root.viewModel.exportFolderName + " " + qsTr("folder")
            onChosen: root.viewModel.select(0)

            Text {
                text: qsTr("Save to")
                font: Theme.interRegular12
                color: Theme.white
                anchors.verticalCenter: parent.verticalCenter
            }
            FolderChip {
                objectName: "exportChip"
                label: root.viewModel.exportFolderName
                foreground: Theme.gray888888
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: qsTr("folder")
                font: Theme.interRegular12
                color: Theme.white
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        ApplyOptionCard {
            objectName: "overwriteOption"
            width: parent.width
            selected: root.viewModel.selectedIndex === 1
            subtitle: qsTr("Cannot be undone.")
            accessibleName: qsTr("Overwrite originals")
            onChosen: root.viewModel.select(1)

            Text {
                text: qsTr("Overwrite originals")
                font: Theme.interRegular12
                color: Theme.white
            }
        }
    }
}
