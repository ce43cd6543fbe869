pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Library

// Asks what to do with an interrupted split: resume it, roll it back, or
// keep the files where they are. The window behind ignores clicks and Escape
// does nothing; Return resumes.
ModalOverlay {
    id: root

    required property SplitRecoveryViewModel viewModel
    property Item blurSource: null

    dismissible: false
    accessibilityLabel: ""

    MaintenanceDialogCard {
        objectName: "card"
        title: "Resume interrupted split?"
        subtitle: root.viewModel.folderName
        wrapSubtitle: true
        accessibleName: root.viewModel.accessibilityLabel
        blurSource: root.blurSource

        Column {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "progressLine"
                width: parent.width
                text: root.viewModel.progressLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.interRegular12
                color: Theme.white
            }
            Text {
                width: parent.width
                text: "Roll back puts everything back in this folder. Keep as-is leaves files where they are now."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.jetBrainsMono10
                color: Theme.gray888888
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 7
            ZaridButton {
                objectName: "rollBackButton"
                title: "Roll back"
                style: "secondary"
                onClicked: root.viewModel.rollBack()
            }
            ZaridButton {
                objectName: "keepButton"
                title: "Keep as-is"
                style: "secondary"
                onClicked: root.viewModel.keepAsIs()
            }
            Item {
                Layout.fillWidth: true
            }
            ZaridButton {
                objectName: "resumeButton"
                title: "Resume"
                style: "primary"
                keyboardShortcut: "return"
                onClicked: root.viewModel.resume()
            }
        }
    }
}
