import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Library

// The split by date dialog over the window: choose the granularity and look
// at the plan, follow the run, read its outcome. Everything it shows and
// decides comes from the view model; its choices go back through it.
ModalOverlay {
    id: root

    required property SplitByDateViewModel viewModel
    property Item blurSource: null

    dismissible: viewModel.dismissible
    accessibilityLabel: "Close Split by Date"
    onDismiss: viewModel.dismiss()

    Component.onCompleted: viewModel.appeared()
    Component.onDestruction: viewModel.disappeared()

    MaintenanceDialogCard {
        objectName: "card"
        title: root.viewModel.title
        subtitle: root.viewModel.folderName
        accessibleName: root.viewModel.accessibilityLabel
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

            InlineSegmentedPicker {
                objectName: "granularityPicker"
                Layout.fillWidth: true
                options: ["day", "month", "year"]
                labels: ["Day", "Month", "Year"]
                selection: root.viewModel.granularity
                onActivated: (option) => root.viewModel.granularity = option
            }

            Text {
                objectName: "planError"
                visible: root.viewModel.preview === "error"
                Layout.fillWidth: true
                text: root.viewModel.planError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.jetBrainsMono10
                color: Theme.error
            }

            Column {
                objectName: "blockers"
                visible: root.viewModel.preview === "blockers"
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "blockerLine"
                    text: root.viewModel.blockerLine
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.white
                }
                Text {
                    width: parent.width
                    text: "Download iCloud-only files in Finder before splitting."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.jetBrainsMono10
                    color: Theme.gray888888
                }
            }

            Item {
                objectName: "spinnerRow"
                visible: root.viewModel.preview === "planning"
                Layout.fillWidth: true
                Layout.preferredHeight: 60
                BusyIndicator {
                    anchors.centerIn: parent
                    implicitWidth: 20
                    implicitHeight: 20
                    running: parent.visible
                    Accessible.name: "Planning"
                }
            }

            ColumnLayout {
                objectName: "plan"
                visible: root.viewModel.preview === "plan"
                Layout.fillWidth: true
                spacing: 7
                Text {
                    objectName: "summaryLine"
                    text: root.viewModel.summaryLine
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.white
                }
                ListView {
                    objectName: "bucketList"
                    visible: count > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(contentHeight, 160)
                    clip: true
                    spacing: 2
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.viewModel.bucketRows
                    ScrollBar.vertical: ScrollBar {
                        policy: parent.contentHeight > parent.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                    delegate: RowLayout {
                        id: bucketRow
                        required property string name
                        required property string detail
                        width: ListView.view.width - 8
                        spacing: 3
                        Text {
                            text: bucketRow.name
                            textFormat: Text.PlainText
                            font: Theme.jetBrainsMono10
                            color: Theme.white
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 7
                        }
                        Text {
                            text: bucketRow.detail
                            textFormat: Text.PlainText
                            font: Theme.jetBrainsMono10
                            color: Theme.gray888888
                        }
                    }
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
        SplitByDateRunningFace {
            viewModel: root.viewModel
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
            Text {
                objectName: "startupFailure"
                visible: root.viewModel.startupFailureText.length > 0
                Layout.fillWidth: true
                text: root.viewModel.startupFailureText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.jetBrainsMono10
                color: Theme.error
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
