import QtQuick
import Zarid.Ui
import Zarid.Editor
import Zarid.MainWindow

// The window's confirmations and the apply flow, one at a time: the delete
// and reset-all alerts, the apply edits dialog and the apply result.
Item {
    id: root

    required property MainViewModel mainView

    Loader {
        anchors.fill: parent
        active: root.mainView.showDeleteAlert
        sourceComponent: ZaridAlert {
            objectName: "deleteAlert"
            title: "Delete Images"
            message: root.mainView.deleteAlertMessage
            buttons: [
                { label: "Move to Trash", style: "danger", keyboardShortcut: "return",
                  action: () => root.mainView.confirmDeleteAlert() },
                { label: "Cancel", style: "secondary", keyboardShortcut: "escape",
                  action: () => { root.mainView.showDeleteAlert = false } }
            ]
        }
    }
    Loader {
        anchors.fill: parent
        active: !root.mainView.showDeleteAlert && root.mainView.showResetAlert
        sourceComponent: ZaridAlert {
            objectName: "resetAlert"
            title: "Reset All Edits?"
            message: "Discard every adjustment in this image. Ctrl+Z can undo afterward."
            buttons: [
                { label: "Reset", style: "danger", keyboardShortcut: "return",
                  action: () => root.mainView.confirmResetAlert() },
                { label: "Cancel", style: "secondary", keyboardShortcut: "escape",
                  action: () => { root.mainView.showResetAlert = false } }
            ]
        }
    }
    // Loaded by address only while shown: with an inline component of it in
    // the tree the window stopped taking clicks and keys under X11 in the
    // end-to-end journeys (cause not found yet).
    Loader {
        id: applyDialog
        anchors.fill: parent
        readonly property bool shown: root.mainView.showApplyAlert
        onShownChanged: {
            if (shown) setSource("qrc:/Zarid/Editor/ApplyEditsDialog.qml",
                                 { objectName: "applyEditsDialog", viewModel: root.mainView.applyDialog })
            else source = ""
        }
    }
    Loader {
        anchors.fill: parent
        active: !root.mainView.showApplyAlert && root.mainView.showApplyCompleteAlert
        sourceComponent: ZaridAlert {
            objectName: "applyResultAlert"
            title: root.mainView.applyCompleteTitle
            message: root.mainView.applyCompleteMessage
            buttons: [{ label: "OK", style: "primary", keyboardShortcut: "return",
                        action: () => root.mainView.dismissApplyResult() }]
        }
    }
}
