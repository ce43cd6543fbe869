pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Library

// The split dialog during a run: the folders as they are made, the groups
// moved so far, the file being moved, and Stop.
ColumnLayout {
    id: root

    required property SplitByDateViewModel viewModel

    spacing: 20

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        Text {
            objectName: "folderProgressLine"
            text: root.viewModel.folderProgressLine
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
        }
        ListView {
            objectName: "createdFolderList"
            visible: count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 100)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: root.viewModel.createdFolderRows
            ScrollBar.vertical: ScrollBar {
                policy: parent.contentHeight > parent.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            delegate: RowLayout {
                id: folderRow
                required property string name
                required property bool merged
                width: ListView.view.width - 8
                spacing: 3
                ZaridIcon {
                    objectName: "check"
                    name: "checkmark.circle.fill"
                    color: folderRow.merged ? Theme.gray888888 : Theme.accent
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                }
                Text {
                    text: folderRow.name
                    textFormat: Text.PlainText
                    font: Theme.jetBrainsMono10
                    color: Theme.white
                }
                Text {
                    visible: folderRow.merged
                    text: "(merging)"
                    textFormat: Text.PlainText
                    font: Theme.jetBrainsMono10
                    color: Theme.gray888888
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Moving photos"
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono10
                color: Theme.gray888888
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "groupCountLine"
                text: root.viewModel.groupCountLine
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
