import QtQuick
import Zarid.Ui
import Zarid.Recipes
import Zarid.Account

// The camera picker over the window: the user's camera bodies and their
// colours chosen in the shared multi-select, saved to the profile with
// "Save" (Return while it is enabled). Its model starts from the profile's
// cameras; the host closes it on `saved` or `cancel` (the close icon and
// Escape).
ModalOverlay {
    id: root

    // Made by the account view model at the picker's opening.
    required property CameraPickerModel model
    signal saved(var selection)
    signal cancel()

    accessibilityLabel: "Add Camera"
    // The window blurs and dims itself behind its sheets.
    dimsBackdrop: false

    Connections {
        target: root.model
        function onSaved(selection) { root.saved(selection) }
    }

    Shortcut {
        sequences: ["Escape"]
        enabled: root.visible
        onActivated: root.cancel()
    }

    ZaridModal {
        objectName: "cameraPickerModal"
        title: "Add Camera"
        size: Qt.size(560, 317)
        closeAction: function() { root.cancel() }
        contentHorizontalPadding: 20
        bodyContent: Component {
            Item {
                id: body
                // Sized from the body once the modal's layout has settled: set
                // from inside the layout pass, the control's height loops.
                function fit() { multiSelect.height = Math.max(0, body.height - 10) }
                onHeightChanged: Qt.callLater(fit)
                CameraMultiSelect {
                    id: multiSelect
                    height: 0
                    objectName: "cameraMultiSelect"
                    // The modal's 20 and the control's own 10 on each side, 10 below.
                    x: 30
                    width: parent.width - 60
                    visibleRowCount: 5
                    selected: root.model.selected
                    selectedColors: root.model.selectedColors
                    onEdited: (ids, colours) => root.model.setPicks(ids, colours)
                    // The failure above "Save", both at the trailing edge.
                    actionFooter: Component {
                        Item {
                            implicitWidth: Math.max(saveError.visible ? saveError.implicitWidth : 0, saveButton.implicitWidth)
                            implicitHeight: (saveError.visible ? saveError.implicitHeight + 7 : 0) + saveButton.implicitHeight
                            Text {
                                id: saveError
                                objectName: "cameraSaveError"
                                x: parent.width - width
                                visible: text.length > 0
                                text: root.model.saveError
                                textFormat: Text.PlainText
                                font: Theme.jetBrainsMono10
                                color: Theme.error
                            }
                            ZaridButton {
                                id: saveButton
                                objectName: "cameraSaveButton"
                                x: parent.width - width
                                y: parent.height - height
                                title: "Save"
                                style: "primary"
                                size: "md"
                                image: "zicon-save"
                                isDisabled: !root.model.canSave
                                keyboardShortcut: "return"
                                onClicked: root.model.save()
                            }
                        }
                    }
                }
            }
        }
    }
}
