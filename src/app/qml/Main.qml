import QtQuick
import QtQuick.Dialogs
import Zarid.Ui
import Zarid.Library
import Zarid.App
import Zarid.Backend
import Zarid.Account
import Zarid.Recipes
import Zarid.Platform
import Zarid.MainWindow

// The window: while someone is signed in the main window (toolbar, library,
// editor and recipes), Ctrl+O for the folder chooser, the folder dialogs and
// an alert on failure; else the account gate shows its loading view or the
// sign-in screen.
Window {
    id: root

    required property AppViewModel app

    title: "zarid"
    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 700
    visible: true
    color: Theme.background

    Shortcut {
        sequence: "Ctrl+O"
        enabled: gate.gate.screen === AuthGateState.SignedIn
        onActivated: root.app.chooseFolder()
    }

    Loader {
        anchors.fill: parent
        active: root.app.showDeleteFolder
        sourceComponent: DeleteFolderConfirmDialog {
            objectName: "deleteFolderDialog"
            folderName: root.app.deleteFolderName
            photoCount: root.app.deleteFolderPhotoCount
            onCancel: root.app.cancelDeleteFolder()
            onConfirm: root.app.confirmDeleteFolder()
        }
    }
    Loader {
        anchors.fill: parent
        active: root.app.showNewSubfolder
        sourceComponent: NewSubfolderDialog {
            objectName: "newSubfolderDialog"
            parentPath: root.app.newSubfolderParent
            onCancel: root.app.cancelNewSubfolder()
            onCreate: (name) => root.app.createSubfolder(name)
        }
    }
    // Split by date, its recovery and the cloud download: each while its model is set.
    Loader {
        anchors.fill: parent
        active: root.app.maintenance.recovery !== null
        sourceComponent: SplitRecoveryDialog {
            objectName: "splitRecoveryDialog"
            viewModel: root.app.maintenance.recovery
            blurSource: null
        }
    }
    Loader {
        anchors.fill: parent
        active: root.app.maintenance.split !== null
        sourceComponent: SplitByDateDialog {
            objectName: "splitByDateDialog"
            viewModel: root.app.maintenance.split
            blurSource: null
        }
    }
    Loader {
        anchors.fill: parent
        active: root.app.maintenance.download !== null
        sourceComponent: DownloadFromiCloudDialog {
            objectName: "downloadDialog"
            viewModel: root.app.maintenance.download
            blurSource: null
        }
    }
    Loader {
        anchors.fill: parent
        active: root.app.alertTitle.length > 0
        sourceComponent: ZaridAlert {
            objectName: "failureAlert"
            title: root.app.alertTitle
            message: root.app.alertMessage
            blurSource: null
            buttons: [{ label: qsTr("OK"), style: "primary", keyboardShortcut: "return", action: () => root.app.dismissAlert() }]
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

    // The account session: the gate, and once signed in the account button
    // (top right) and its sheet.
    AuthGate {
        id: gate
        anchors.fill: parent
        authService: AuthService
        // Signed in: the main window, with its state made for this session
        // and gone at sign-out.
        signedInContent: Component {
            Item {
                id: signedIn
                readonly property MainViewModel state: root.app.createMainView(signedIn, RecipeStore)

                MainView {
                    id: mainWindow
                    objectName: "mainWindow"
                    anchors.fill: parent
                    mainView: signedIn.state
                    navigator: root.app.navigator
                    gallery: root.app.gallery
                    preview: root.app.preview
                    editorCommands: root.app.editorCommands
                    audioEnabled: root.app.audioEnabled
                    authService: AuthService
                    profileService: ProfileService
                    reachability: NetworkReachability
                    recipeStore: RecipeStore
                    cameraPill: Component {
                        CameraSelectorPill {
                            objectName: "workspacePill"
                            profileSource: ProfileService
                            scope: signedIn.state.recipesMode.browsingScope
                            onScopeWritten: (scope) => signedIn.state.recipesMode.browsingScope = scope
                            onAddCameras: signedIn.state.showCameraPicker = true
                        }
                    }
                    Component.onCompleted: forceActiveFocus()
                }
                // The Rotate commands of the editor.
                Shortcut {
                    sequence: "Ctrl+R"
                    enabled: signedIn.state.viewMode === "editor" && !signedIn.state.isModalPresented
                    onActivated: root.app.editorCommands.rotate90CW()
                }
                Shortcut {
                    sequence: "Ctrl+Shift+R"
                    enabled: signedIn.state.viewMode === "editor" && !signedIn.state.isModalPresented
                    onActivated: root.app.editorCommands.rotate90CCW()
                }
                // The signed-in user's own public profile, over the library
                // until the recipe browser opens profiles from its cards.
                ZaridButton {
                    objectName: "profileButton"
                    x: 20
                    y: 6 + 8
                    visible: !profilePage.active && signedIn.state.viewMode === "library"
                    title: "My Profile"
                    style: "secondary"
                    size: "sm"
                    onClicked: profilePage.active = true
                }
                BackButton {
                    objectName: "profileBackButton"
                    x: 20
                    y: 6 + 1
                    visible: profilePage.active
                    onClicked: profilePage.active = false
                }
                Loader {
                    id: profilePage
                    anchors.fill: parent
                    anchors.topMargin: 46
                    active: false
                    sourceComponent: Rectangle {
                        color: Theme.background
                        PublicProfileView {
                            objectName: "publicProfile"
                            anchors.fill: parent
                            userID: AuthService.userID
                            authService: AuthService
                            profileService: ProfileService
                            recipeStore: RecipeStore
                        }
                    }
                }
            }
        }
    }
}
