import QtQuick
import QtQuick.Dialogs
import Zarid.Ui
import Zarid.Library
import Zarid.App
import Zarid.Backend
import Zarid.Account
import Zarid.Recipes
import Zarid.Platform

// The interim window: the library's sidebar, gallery and preview side by
// side, Ctrl+O for the folder chooser, the folder dialogs and an alert on
// failure. It shows while someone is signed in, under a strip with the
// account button; else the account gate shows its loading view or the
// sign-in screen. The main window replaces it.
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

    readonly property bool modalShown: root.app.alertTitle.length > 0 || root.app.showDeleteFolder
                                       || root.app.showNewSubfolder

    // The recipes mode beside the library (chosen in the strip), and the
    // values of that mode that outlive its browser.
    property bool recipesShown: false
    RecipesModeState { id: recipesMode }
    function showRecipes(shown) {
        if (shown && !root.recipesShown) recipesMode.enterMode()
        root.recipesShown = shown
    }

    Shortcut {
        sequence: "Ctrl+O"
        enabled: content.visible
        onActivated: root.app.chooseFolder()
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.topMargin: 40
        visible: gate.gate.screen === AuthGateState.SignedIn && !root.recipesShown

        NavigatorView {
            id: navigator
            objectName: "navigatorView"
            navigator: root.app.navigator
            visible: root.app.layoutSettings.showNavigator
            width: visible ? 260 : 0
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.topMargin: 20
        }
        GalleryView {
            id: gallery
            objectName: "galleryView"
            viewModel: root.app.gallery
            anchors.left: navigator.right
            anchors.right: previewLoader.left
            anchors.rightMargin: previewLoader.active ? 16 : 0
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }
        Loader {
            id: previewLoader
            objectName: "previewLoader"
            active: root.app.layoutSettings.showLibraryPreview
            width: active ? 340 : 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.topMargin: 10
            sourceComponent: LibraryPreviewPanel {
                viewModel: root.app.preview
                audioEnabled: root.app.audioEnabled
            }
        }

        // Hidden under the editor; Return opens the selected photo in it.
        Binding on visible { when: root.app.editorOpen; value: false }
        focus: !root.app.editorOpen
        // Shown again (signed in, or back from the editor): the keys come
        // here, not to a field of the sign-in screen that has gone.
        onVisibleChanged: if (visible) forceActiveFocus()
        Keys.onReturnPressed: (event) => openSelected(event)
        Keys.onEnterPressed: (event) => openSelected(event)
        function openSelected(event) {
            if (root.modalShown || root.app.library.selectedIndex < 0) return
            root.app.openImage(root.app.library.selectedIndex)
            event.accepted = true
        }
    }

    // The recipes mode, in place of the library while chosen.
    Loader {
        id: recipesLoader
        objectName: "recipesLoader"
        anchors.fill: parent
        anchors.topMargin: 40
        active: root.recipesShown && gate.gate.screen === AuthGateState.SignedIn && !root.app.editorOpen
        sourceComponent: RecipesView {
            objectName: "recipesView"
            modeState: recipesMode
            store: RecipeStore
            authService: AuthService
            profileService: ProfileService
            reachability: NetworkReachability
        }
    }

    // The editor, over the library while a photo is open in it, below the
    // account strip; a photo opened while signed out waits for the sign-in.
    Loader {
        id: editorLoader
        objectName: "editorLoader"
        anchors.fill: parent
        anchors.topMargin: 40
        active: root.app.editorOpen && gate.gate.screen === AuthGateState.SignedIn
        focus: active
        sourceComponent: EditorMode {
            app: root.app
            modalShown: root.modalShown
        }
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
            blurSource: content
        }
    }
    Loader {
        anchors.fill: parent
        active: root.app.maintenance.split !== null
        sourceComponent: SplitByDateDialog {
            objectName: "splitByDateDialog"
            viewModel: root.app.maintenance.split
            blurSource: content
        }
    }
    Loader {
        anchors.fill: parent
        active: root.app.maintenance.download !== null
        sourceComponent: DownloadFromiCloudDialog {
            objectName: "downloadDialog"
            viewModel: root.app.maintenance.download
            blurSource: content
        }
    }
    Loader {
        anchors.fill: parent
        active: root.app.alertTitle.length > 0
        sourceComponent: ZaridAlert {
            objectName: "failureAlert"
            title: root.app.alertTitle
            message: root.app.alertMessage
            blurSource: root.app.editorOpen ? editorLoader : content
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
        signedInContent: Component {
            Item {
                AccountButton {
                    objectName: "accountButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    y: 1
                    authService: AuthService
                    profileService: ProfileService
                    onClicked: accountSheet.active = true
                }
                // The signed-in user's own public profile, over the library
                // until the recipe browser opens profiles from its cards.
                ZaridButton {
                    objectName: "profileButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 10 + 38 + 10
                    y: 8
                    visible: !profilePage.active && !root.recipesShown
                    title: "My Profile"
                    style: "secondary"
                    size: "sm"
                    onClicked: profilePage.active = true
                }
                // Library or recipes; in the recipes mode the back control
                // (while there is a page to leave) and the workspace.
                InlineSegmentedPicker {
                    objectName: "modePicker"
                    x: recipesBack.visible ? recipesBack.x + recipesBack.width + 10 : 10
                    y: 6
                    width: 180
                    height: 28
                    visible: !profilePage.active
                    options: ["library", "recipes"]
                    labels: [qsTr("Library"), qsTr("Recipes")]
                    selection: root.recipesShown ? "recipes" : "library"
                    onActivated: (option) => root.showRecipes(option === "recipes")
                }
                BackButton {
                    id: recipesBack
                    objectName: "recipesBackButton"
                    x: 10
                    y: 1
                    visible: root.recipesShown && !profilePage.active && recipesMode.backCount > 0
                    onClicked: recipesMode.back()
                }
                CameraSelectorPill {
                    objectName: "workspacePill"
                    anchors.right: parent.right
                    anchors.rightMargin: 10 + 38 + 10
                    y: 1
                    visible: root.recipesShown && !profilePage.active
                    profileSource: ProfileService
                    scope: recipesMode.browsingScope
                    onScopeWritten: (scope) => recipesMode.browsingScope = scope
                }
                BackButton {
                    objectName: "profileBackButton"
                    x: 10
                    y: 1
                    visible: profilePage.active
                    onClicked: profilePage.active = false
                }
                Loader {
                    id: profilePage
                    anchors.fill: parent
                    anchors.topMargin: 40
                    active: false
                    sourceComponent: PublicProfileView {
                        objectName: "publicProfile"
                        userID: AuthService.userID
                        authService: AuthService
                        profileService: ProfileService
                        recipeStore: RecipeStore
                    }
                }
                Loader {
                    id: accountSheet
                    anchors.fill: parent
                    active: false
                    sourceComponent: AccountSettingsSheet {
                        objectName: "accountSheet"
                        authService: AuthService
                        profileService: ProfileService
                        blurSource: root.app.editorOpen ? editorLoader : content
                        onDismiss: accountSheet.active = false
                    }
                }
                Loader {
                    anchors.fill: parent
                    active: accountSheet.item !== null && accountSheet.item.showCameraPicker
                    sourceComponent: CameraPickerSheet {
                        objectName: "cameraPicker"
                        profileService: ProfileService
                        initialSelection: ProfileService.cameras
                        initialColors: ProfileService.cameraColors
                        onSaved: accountSheet.item.showCameraPicker = false
                        onCancel: accountSheet.item.showCameraPicker = false
                    }
                }
            }
        }
    }
}
