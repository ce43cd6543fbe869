import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Zarid.Ui
import Zarid.App
import Zarid.Account
import Zarid.Shell

// The application's one main window. The menu bar shows in every state; under
// it the sign-in gate shows the loading view, the sign-in screen or, while
// someone is signed in, `SignedInContent`. The folder chooser, failures,
// the update check's answer and About show over any of them; the help
// window is the process's only other window.
ApplicationWindow {
    id: root

    required property AppViewModel app
    required property ZaridApp shell
    required property AccountViewModel account
    readonly property bool editorShown: root.app.editorOpen && gate.gate.screen === AuthGateState.SignedIn

    title: "zarid"
    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 700
    visible: true
    color: Theme.background
    palette.highlight: Theme.accent

    menuBar: AppMenuBar {
        objectName: "menuBar"
        canCheckForUpdates: root.shell.updater.canCheckForUpdates
        onOpenFolder: root.app.chooseFolder()
        // Only a shown editor turns its photo; elsewhere the commands do nothing.
        onRotateClockwise: if (root.editorShown) root.app.editorCommands.rotate90CW()
        onRotateCounterClockwise: if (root.editorShown) root.app.editorCommands.rotate90CCW()
        onQuit: Qt.quit()
        onOpenHelp: helpWindow.present()
        onCheckForUpdates: root.shell.updater.checkForUpdates()
        onAbout: root.shell.showAbout()
    }

    // The account session: loading view, sign-in screen or the signed-in content.
    AuthGate {
        id: gate
        objectName: "authGate"
        anchors.fill: parent
        account: root.account
        signedInContent: Component {
            SignedInContent { app: root.app; account: root.account }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.app.alertTitle.length > 0
        sourceComponent: ZaridAlert {
            objectName: "failureAlert"
            title: root.app.alertTitle
            message: root.app.alertMessage
            blurSource: gate
            buttons: [{ label: qsTr("OK"), style: "primary", keyboardShortcut: "return", action: () => root.app.dismissAlert() }]
        }
    }

    // The answer of "Check for Updates…".
    Loader {
        anchors.fill: parent
        active: root.shell.updater.outcome !== SoftwareUpdateService.None
        sourceComponent: ZaridAlert {
            objectName: "updateAlert"
            title: root.shell.updater.alertTitle
            message: root.shell.updater.alertMessage
            blurSource: gate
            buttons: root.shell.updater.outcome === SoftwareUpdateService.NewerVersion
                ? [{ label: qsTr("Open Download Page"), style: "primary", keyboardShortcut: "return",
                     action: () => { root.shell.updater.openDownloadPage(); root.shell.updater.dismissResult() } },
                   { label: qsTr("Later"), style: "secondary", keyboardShortcut: "escape",
                     action: () => root.shell.updater.dismissResult() }]
                : [{ label: qsTr("OK"), style: "primary", keyboardShortcut: "return",
                     action: () => root.shell.updater.dismissResult() }]
        }
    }

    Loader {
        anchors.fill: parent
        active: root.shell.aboutShown
        sourceComponent: ZaridAlert {
            objectName: "aboutAlert"
            title: qsTr("About zarid")
            message: qsTr("zarid %1\nPhotos and film-simulation recipes for Fujifilm and Ricoh cameras.").arg(root.shell.version)
            blurSource: gate
            buttons: [{ label: qsTr("OK"), style: "primary", keyboardShortcut: "return", action: () => root.shell.dismissAbout() }]
        }
    }

    FolderDialog {
        id: folderDialog
        property string purpose
        onAccepted: root.app.folderChosen(purpose, decodeURIComponent(selectedFolder.toString().replace(/^file:\/\//, "")))
        onRejected: root.app.folderChosen(purpose, "")
    }
    Connections {
        target: root.app
        function onFolderChoiceRequested(message, prompt, startFolder, purpose) {
            folderDialog.purpose = purpose
            folderDialog.title = message
            folderDialog.acceptLabel = prompt
            if (startFolder.length > 0) folderDialog.currentFolder = "file://" + startFolder
            folderDialog.open()
        }
    }

    HelpWindow {
        id: helpWindow
        objectName: "helpWindow"
        transientParent: null
    }
}
