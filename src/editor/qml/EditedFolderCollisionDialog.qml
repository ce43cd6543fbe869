import QtQuick
import Zarid.Ui
import Zarid.Editor

// The export folder exists already: merge into it (preselected) or write into
// the next numbered folder. The host removes the card on the model's
// `applied` or `cancelled`; cancelling drops the whole apply.
ModalOverlay {
    id: root

    required property EditedFolderCollisionDialogViewModel viewModel
    // The window behind, blurred under the card.
    property Item blurSource: null

    dismissible: true
    accessibilityLabel: qsTr("Close folder choice")
    onDismiss: root.viewModel.cancel()

    ApplyDialogCard {
        objectName: "collisionCard"
        blurSource: root.blurSource
        width: 360
        title: qsTr("Folder exists")
        accessibleName: root.viewModel.accessibilityLabel
        onCancelRequested: root.viewModel.cancel()
        onApplyRequested: root.viewModel.apply()

        subtitleContent: [
            FolderChip {
                objectName: "existingChip"
                label: root.viewModel.existingFolderName
                foreground: Theme.gray888888
                anchors.verticalCenter: parent.verticalCenter
            },
            Text {
                text: qsTr("already has files from a previous apply.")
                font: Theme.interRegular12
                color: Theme.gray888888
                anchors.verticalCenter: parent.verticalCenter
            }
        ]

        ApplyOptionCard {
            objectName: "reuseOption"
            width: parent.width
            wrapSubtitle: true
            selected: root.viewModel.selectedIndex === 0
            subtitle: qsTr("New edits write alongside existing files. Same-named files are replaced.")
            accessibleName: qsTr("Merge into") + " " + root.viewModel.existingFolderName
            onChosen: root.viewModel.select(0)

            Text {
                text: qsTr("Merge into")
                font: Theme.interRegular12
                color: Theme.white
                anchors.verticalCenter: parent.verticalCenter
            }
            FolderChip {
                objectName: "reuseChip"
                label: root.viewModel.existingFolderName
                foreground: Theme.gray888888
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        ApplyOptionCard {
            objectName: "newFolderOption"
            width: parent.width
            wrapSubtitle: true
            selected: root.viewModel.selectedIndex === 1
            subtitle: qsTr("Existing folder stays untouched.")
            accessibleName: qsTr("Write to") + " " + root.viewModel.nextFolderName
            onChosen: root.viewModel.select(1)

            Text {
                text: qsTr("Write to")
                font: Theme.interRegular12
                color: Theme.white
                anchors.verticalCenter: parent.verticalCenter
            }
            FolderChip {
                objectName: "newFolderChip"
                label: root.viewModel.nextFolderName
                foreground: Theme.gray888888
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
