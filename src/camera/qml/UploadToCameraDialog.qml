import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Camera

// The modal card that sends one recipe to the connected camera: the slot
// picker, the slot name, where the upload stands and its buttons; the setup
// card in place of all that when the camera refuses slot access. It fills
// its parent (put it over the window's content).
Item {
    id: root

    required property UploadToCameraDialogViewModel viewModel

    anchors.fill: parent
    z: 1000

    Component.onCompleted: root.viewModel.probeSlots()

    ModalOverlay {
        id: overlay
        dismissible: root.viewModel.scrimDismissible
        accessibilityLabel: "Close Upload to Camera"
        onDismiss: root.viewModel.dismiss()

        Item {
            id: card
            objectName: "uploadCard"
            width: 380
            height: body.height + 40
            enabled: !root.viewModel.isHelpSheetPresented

            Accessible.role: Accessible.Dialog
            Accessible.name: root.viewModel.accessibilityLabel

            // Clicks on the card stay on it.
            MouseArea { anchors.fill: parent }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Qt.rgba(Theme.gray232323.r, Theme.gray232323.g, Theme.gray232323.b, 0.85)
                border.width: 1
                border.color: Theme.gray484848
            }

            Column {
                id: body
                x: 20; y: 20
                width: card.width - 40
                spacing: 20

                // Header.
                Item {
                    width: body.width
                    height: Math.max(titles.height, 18)
                    Column {
                        id: titles
                        width: parent.width - 28
                        spacing: 3
                        Text {
                            text: root.viewModel.title
                            font: Theme.interRegular15
                            color: Theme.white
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            objectName: "subtitle"
                            width: titles.width
                            text: root.viewModel.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.jetBrainsMono10.family
                            font.pixelSize: Theme.jetBrainsMono10.pixelSize
                            font.capitalization: Font.AllUppercase
                            color: Theme.gray888888
                        }
                    }
                    ZaridIcon {
                        id: helpIcon
                        objectName: "helpButton"
                        anchors.right: parent.right
                        width: 18; height: 18
                        name: "questionmark.circle"
                        color: Theme.gray888888
                        Accessible.ignored: false
                        Accessible.role: Accessible.Button
                        Accessible.name: "Camera setup help"
                        Accessible.onPressAction: root.viewModel.isHelpSheetPresented = true
                        ToolTip.visible: helpArea.containsMouse
                        ToolTip.text: Accessible.name
                        MouseArea {
                            id: helpArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.viewModel.isHelpSheetPresented = true
                        }
                    }
                }

                Loader {
                    objectName: "setupCardLoader"
                    active: root.viewModel.needsSetup
                    visible: active
                    width: body.width
                    sourceComponent: UploadToCameraSetupCard {
                        width: body.width
                        cameraDisplayName: root.viewModel.cameraName
                        canRetry: root.viewModel.canRetry
                        note: root.viewModel.setupNote
                        onRetry: root.viewModel.retry()
                        onHelp: root.viewModel.isHelpSheetPresented = true
                        onCancel: root.viewModel.dismiss()
                    }
                }

                Loader {
                    objectName: "formLoader"
                    active: !root.viewModel.needsSetup
                    visible: active
                    width: body.width
                    sourceComponent: UploadToCameraDialogForm {
                        width: body.width
                        viewModel: root.viewModel
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.viewModel.isHelpSheetPresented
        z: 1100
        sourceComponent: CameraSetupHelpSheet {
            cameraDisplayName: root.viewModel.cameraName
            onDismiss: root.viewModel.isHelpSheetPresented = false
        }
    }
}
