import QtQuick
import Zarid.Ui
import Zarid.Recipes

// The recipe editor sheet over the window: "New Recipe" or "Edit Recipe"
// with Cancel (Escape) and Save (Return), the form, and above it the brand
// switch question and the refused-photos dialog. Return and Escape reach
// only the topmost of these, an open chip menu included. The host removes
// the sheet on `finished`.
Item {
    id: root

    required property RecipeEditorModel editor
    signal finished()
    signal addPhotos()

    readonly property bool asking: editor.pendingSwitchBrand.length > 0
    readonly property bool showingRejections: editor.pendingRejections.length > 0
    // Set by the host while the photo picker stands above the sheet.
    property bool coveredByPicker: false
    // An open chip menu takes Return and Escape while it shows.
    readonly property bool overlayOpen: asking || showingRejections || coveredByPicker || chipMenus.hasOpenMenu

    ChipMenuGroup { id: chipMenus }

    anchors.fill: parent
    Component.onCompleted: editor.bootstrap()

    Connections {
        target: root.editor
        function onCloseRequested() { root.finished() }
    }

    ModalOverlay {
        accessibilityLabel: root.editor.title

        ZaridModal {
            id: modal
            title: root.editor.title
            size: Qt.size(880, 680)
            contentHorizontalPadding: 20
            leading: Component {
                ZaridButton {
                    objectName: "cancelButton"
                    title: "Cancel"
                    style: "secondary"
                    size: "md"
                    keyboardShortcut: root.overlayOpen ? "" : "escape"
                    onClicked: root.editor.cancel()
                }
            }
            trailing: Component {
                ZaridButton {
                    objectName: "saveButton"
                    title: "Save"
                    style: "primary"
                    size: "md"
                    isDisabled: root.editor.saveDisabled
                    keyboardShortcut: root.overlayOpen ? "" : "return"
                    onClicked: root.editor.save()
                }
            }
            bodyContent: Component {
                RecipeEditorContent {
                    editor: root.editor
                    menus: chipMenus
                    onAddPhotos: root.addPhotos()
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.asking
        // Above the sheet's own overlay (a ModalOverlay stands at z 1000).
        z: 1001
        sourceComponent: ZaridAlert {
            objectName: "brandSwitchAlert"
            title: root.editor.brandSwitchTitle
            message: "Your unsaved recipe details will be lost."
            buttons: [
                { label: "Switch", style: "danger", keyboardShortcut: "return", action: () => root.editor.confirmBrandSwitch() },
                { label: "Cancel", style: "secondary", keyboardShortcut: "escape", action: () => root.editor.cancelBrandSwitch() }
            ]
        }
    }

    // The refused-photos dialog has no Escape of its own: the press stays
    // here instead of reaching the window, whose Escape would drop the editor.
    Shortcut {
        sequences: ["Escape"]
        enabled: root.showingRejections && !root.asking && !root.coveredByPicker
        onActivated: {}
    }

    Loader {
        anchors.fill: parent
        active: root.showingRejections && !root.asking
        z: 1001
        sourceComponent: PhotoMismatchDialog {
            objectName: "mismatchDialog"
            rejections: root.editor.pendingRejections
            title: root.editor.rejectionsTitle
            onDismiss: root.editor.dismissRejections()
        }
    }
}
