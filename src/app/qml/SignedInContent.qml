import QtQuick
import Zarid.App
import Zarid.Account
import Zarid.Recipes
import Zarid.MainWindow
import Zarid.Shell

// What the window shows while someone is signed in (the sign-in gate
// creates it anew at each sign-in, and the main window's state with it):
// the main window (with its sheets, alerts and dialogs), and over its
// content the keyboard shortcut overlay.
Item {
    id: signedIn

    required property AppViewModel app
    required property AccountViewModel account
    readonly property MainViewModel state: signedIn.app.createMainView(signedIn)

    MainView {
        id: mainWindow
        objectName: "mainWindow"
        anchors.fill: parent
        mainView: signedIn.state
        navigator: signedIn.app.navigator
        gallery: signedIn.app.gallery
        preview: signedIn.app.preview
        editorCommands: signedIn.app.editorCommands
        audioEnabled: signedIn.app.audioEnabled
        account: signedIn.account
        cameraPill: Component {
            CameraSelectorPill {
                id: pill
                objectName: "workspacePill"
                selector: signedIn.state.recipes.makeCameraSelector(pill)
                scope: signedIn.state.recipesMode.browsingScope
                onScopeWritten: (scope) => signedIn.state.recipesMode.browsingScope = scope
                onAddCameras: signedIn.account.showCameraPicker = true
            }
        }
        Component.onCompleted: forceActiveFocus()
    }
    // ? shows and hides it, Escape hides it (the main window's keys). Over
    // the column, under the sheets, alerts and dialogs
    // (a result that comes in while it is up lies above it).
    KeyboardShortcutOverlay {
        objectName: "shortcutOverlay"
        parent: mainWindow.contentOverlay
        isPresented: signedIn.state.dialogs.showShortcutOverlay
        onDismiss: signedIn.state.dialogs.dismissShortcutOverlay()
    }
}
