import QtQuick
import Zarid.Ui

// The main window's own alerts, from its DialogHostModel: the confirmation
// alert (delete, non-editable file, reset) and, above it, the dialog layer's
// alerts (the error alert, the apply result, the interrupted apply); the
// window shows each part in its own layer. The
// other dialogs of the layer are the dialog views of their own areas; the
// window shows them by `host.dialogRow`. A button's press goes back to the
// host, which runs its action.
Item {
    id: root

    required property QtObject host
    // The window content behind the alerts, blurred under their cards.
    property Item blurSource: null
    // The window lays the two in their own layers (the dialogs lie between).
    property bool showsConfirmation: true
    property bool showsDialogAlerts: true

    readonly property bool dialogAlertDue: root.host.dialogRow === "applyError"
                                           || root.host.dialogRow === "applyResult"
                                           || root.host.dialogRow === "resumeApply"

    function withActions(buttons, press) {
        const list = []
        for (let i = 0; i < buttons.length; ++i) {
            const index = i
            list.push({ label: buttons[i].label, style: buttons[i].style,
                        keyboardShortcut: buttons[i].keyboardShortcut, action: () => press(index) })
        }
        return list
    }

    Loader {
        objectName: "confirmationAlert"
        anchors.fill: parent
        active: root.showsConfirmation && root.host.alertKind !== ""
        sourceComponent: ZaridAlert {
            title: root.host.alertTitle
            message: root.host.alertMessage
            buttons: root.withActions(root.host.alertButtons, (index) => root.host.pressAlertButton(index))
            blurSource: root.blurSource
        }
    }

    Loader {
        objectName: "dialogAlert"
        anchors.fill: parent
        active: root.showsDialogAlerts && root.dialogAlertDue
        sourceComponent: ZaridAlert {
            title: root.host.dialogTitle
            message: root.host.dialogMessage
            buttons: root.withActions(root.host.dialogButtons, (index) => root.host.pressDialogButton(index))
            blurSource: root.blurSource
        }
    }
}
