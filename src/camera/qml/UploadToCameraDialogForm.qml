pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Camera

// The upload dialog's form: slot picker, slot name, status and buttons.
Column {
    id: root

    required property UploadToCameraDialogViewModel viewModel

    spacing: 20

    UploadToCameraSlotPicker {
        objectName: "slotPicker"
        width: root.width
        selectedSlot: root.viewModel.selectedSlot
        slotLabels: root.viewModel.slotLabels
        isLoading: root.viewModel.isProbingSlots
        onSlotChosen: (slot) => root.viewModel.selectedSlot = slot
    }

    Column {
        width: root.width
        spacing: 7
        Text {
            text: root.viewModel.slotNameCaption
            font.family: Theme.jetBrainsMono10.family
            font.pixelSize: Theme.jetBrainsMono10.pixelSize
            font.capitalization: Font.AllUppercase
            color: Theme.whiteAlpha50
        }
        TextField {
            id: nameField
            objectName: "slotNameField"
            width: root.width
            height: 32
            leftPadding: 10
            rightPadding: 10
            font: Theme.interRegular12
            color: Theme.white
            placeholderText: ""
            selectByMouse: true
            text: root.viewModel.slotName
            onTextEdited: root.viewModel.slotName = text
            Accessible.name: "Slot name"
            background: Rectangle {
                radius: 12
                color: Theme.gray2F2F2F
                border.width: 1
                border.color: Theme.gray606060
            }
            // The view model cleans every edit; show its text even when the
            // cleaned name equals the one before.
            Connections {
                target: root.viewModel
                function onChanged() { if (nameField.text !== root.viewModel.slotName) nameField.text = root.viewModel.slotName }
            }
        }
    }

    // Status.
    Row {
        objectName: "writingStatus"
        visible: root.viewModel.isWriting
        spacing: 7
        BusyIndicator {
            running: parent.visible
            width: 14; height: 14
            padding: 0
            palette.dark: Theme.accent
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "Writing " + root.viewModel.statusText + "\u2026"
            textFormat: Text.PlainText
            font.family: Theme.jetBrainsMono10.family
            font.pixelSize: Theme.jetBrainsMono10.pixelSize
            font.capitalization: Font.AllUppercase
            color: Theme.gray888888
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Column {
        objectName: "doneStatus"
        visible: root.viewModel.isDone
        width: root.width
        spacing: 7
        Row {
            spacing: 7
            ZaridIcon {
                name: "checkmark.circle.fill"
                color: Theme.accent
                width: 13; height: 13
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "Done"
                font.family: Theme.jetBrainsMono10.family
                font.pixelSize: Theme.jetBrainsMono10.pixelSize
                font.capitalization: Font.AllUppercase
                color: Theme.white
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            visible: root.viewModel.warningCount > 0
            width: root.width
            text: root.viewModel.warningCountLine
            wrapMode: Text.Wrap
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
        }
        Repeater {
            model: root.viewModel.warningCount > 0 ? root.viewModel.warnings : []
            delegate: Column {
                id: entry
                required property var modelData
                width: root.width
                Text {
                    width: entry.width
                    text: entry.modelData.label
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.jetBrainsMono10
                    color: Theme.white
                }
                Text {
                    width: entry.width
                    text: entry.modelData.reason
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.jetBrainsMono10
                    color: Theme.gray888888
                }
            }
        }
    }
    Column {
        objectName: "failedStatus"
        visible: root.viewModel.isFailed
        width: root.width
        spacing: 3
        Text {
            text: "Upload failed"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.family: Theme.jetBrainsMono10.family
            font.pixelSize: Theme.jetBrainsMono10.pixelSize
            font.capitalization: Font.AllUppercase
            color: Theme.white
        }
        Text {
            objectName: "failedReason"
            width: root.width
            text: root.viewModel.statusText
            textFormat: Text.PlainText
            // A screen reader says why, as it shows.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
        }
    }

    Item {
        width: root.width
        height: 32
        Row {
            anchors.right: parent.right
            spacing: 7
            ZaridButton {
                objectName: "closeButton"
                title: root.viewModel.closeTitle
                style: "secondary"
                keyboardShortcut: "escape"
                isDisabled: !root.viewModel.closeEnabled
                onClicked: root.viewModel.dismiss()
            }
            ZaridButton {
                objectName: "uploadButton"
                title: "Upload"
                style: "primary"
                keyboardShortcut: "return"
                isDisabled: !root.viewModel.canUpload
                onClicked: root.viewModel.upload()
            }
        }
    }
}
