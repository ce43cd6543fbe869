import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Library

// The cloud download dialog over the window: how many files of what size a
// download would bring, its progress, and its outcome.
ModalOverlay {
    id: root

    required property DownloadFromiCloudViewModel viewModel
    property Item blurSource: null

    dismissible: viewModel.dismissible
    accessibilityLabel: "Close Download from iCloud"
    onDismiss: viewModel.dismiss()

    Component.onCompleted: viewModel.appeared()
    Component.onDestruction: viewModel.disappeared()

    MaintenanceDialogCard {
        objectName: "card"
        title: root.viewModel.title
        subtitle: root.viewModel.subtitle
        accessibleName: "Download from iCloud dialog"
        blurSource: root.blurSource

        Loader {
            objectName: "face"
            Layout.fillWidth: true
            sourceComponent: root.viewModel.face === "idle" ? idleFace
                           : root.viewModel.face === "running" ? runningFace : finishedFace
        }
    }

    Component {
        id: idleFace
        ColumnLayout {
            spacing: 20
            Item {
                objectName: "spinnerRow"
                visible: root.viewModel.preview === "counting"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                BusyIndicator {
                    anchors.centerIn: parent
                    implicitWidth: 20
                    implicitHeight: 20
                    running: parent.visible
                    Accessible.name: "Counting"
                }
            }
            Text {
                objectName: "nothingToDownload"
                visible: root.viewModel.preview === "nothing"
                Layout.fillWidth: true
                text: "All files in this folder are already downloaded."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.interRegular12
                color: Theme.white
            }
            Column {
                objectName: "preview"
                visible: root.viewModel.preview === "files"
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "previewLine"
                    text: root.viewModel.previewLine
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.white
                }
                Text {
                    width: parent.width
                    text: "iCloud will download them in the background \u2014 you can keep working."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.jetBrainsMono10
                    color: Theme.gray888888
                }
            }
            MaintenanceButtonRow {
                ZaridButton {
                    objectName: "cancelButton"
                    title: "Cancel"
                    style: "secondary"
                    keyboardShortcut: "escape"
                    onClicked: root.viewModel.cancel()
                }
                ZaridButton {
                    objectName: "startButton"
                    title: "Start"
                    style: "primary"
                    keyboardShortcut: "return"
                    isDisabled: !root.viewModel.canStart
                    onClicked: root.viewModel.start()
                }
            }
        }
    }

    Component {
        id: runningFace
        ColumnLayout {
            spacing: 20
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: "Files"
                        textFormat: Text.PlainText
                        font: Theme.jetBrainsMono10
                        color: Theme.gray888888
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "countLine"
                        text: root.viewModel.countLine
                        textFormat: Text.PlainText
                        font: Theme.jetBrainsMono10
                        color: Theme.gray888888
                    }
                }
                MaintenanceProgressBar {
                    objectName: "progressBar"
                    Layout.fillWidth: true
                    value: root.viewModel.progressFraction
                }
                Text {
                    objectName: "currentFilename"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: root.viewModel.currentFilename
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font: Theme.jetBrainsMono10
                    color: Theme.white
                }
            }
            MaintenanceButtonRow {
                ZaridButton {
                    objectName: "stopButton"
                    title: root.viewModel.stopTitle
                    style: "secondary"
                    isDisabled: !root.viewModel.stopEnabled
                    onClicked: root.viewModel.stop()
                }
            }
        }
    }

    Component {
        id: finishedFace
        ColumnLayout {
            spacing: 20
            Column {
                objectName: "outcome"
                visible: root.viewModel.summaryText.length > 0
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "summaryText"
                    width: parent.width
                    text: root.viewModel.summaryText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.interRegular12
                    color: Theme.white
                }
                Text {
                    objectName: "failureLine"
                    visible: text.length > 0
                    text: root.viewModel.failureLine
                    textFormat: Text.PlainText
                    font: Theme.jetBrainsMono10
                    color: Theme.error
                }
            }
            MaintenanceButtonRow {
                ZaridButton {
                    objectName: "okButton"
                    title: "OK"
                    style: "primary"
                    keyboardShortcut: "return"
                    onClicked: root.viewModel.done()
                }
            }
        }
    }
}
