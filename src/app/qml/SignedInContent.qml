import QtQuick
import Zarid.Ui
import Zarid.Library
import Zarid.App
import Zarid.Backend
import Zarid.Account
import Zarid.Recipes
import Zarid.Shell

// What the window shows while someone is signed in (the sign-in gate
// creates it anew at each sign-in): for now the interim screens, the
// library's sidebar, gallery and preview side by side, the editor over them
// while a photo is open, the folder dialogs, and above them a strip with the
// account button and "My Profile"; ? shows the keyboard shortcut overlay.
// The main window takes this place.
FocusScope {
    id: root

    required property AppViewModel app

    readonly property bool modalShown: root.app.alertTitle.length > 0 || root.app.showDeleteFolder
                                       || root.app.showNewSubfolder || root.app.showShortcutOverlay

    focus: true
    // Signing out closes the overlay with the content.
    Component.onDestruction: root.app.showShortcutOverlay = false

    // The shortcut overlay: ? shows and hides it, Escape hides it.
    Shortcut {
        sequence: "?"
        enabled: root.app.showShortcutOverlay || !root.modalShown
        onActivated: root.app.showShortcutOverlay = !root.app.showShortcutOverlay
    }
    Shortcut {
        sequence: "Escape"
        enabled: root.app.showShortcutOverlay
        onActivated: root.app.showShortcutOverlay = false
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.topMargin: 40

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
        // Shown (signed in, or back from the editor): the keys come here,
        // not to a field of the sign-in screen that has gone.
        onVisibleChanged: if (visible) forceActiveFocus()
        Component.onCompleted: if (visible) forceActiveFocus()
        Keys.onReturnPressed: (event) => openSelected(event)
        Keys.onEnterPressed: (event) => openSelected(event)
        function openSelected(event) {
            if (root.modalShown || root.app.library.selectedIndex < 0) return
            root.app.openImage(root.app.library.selectedIndex)
            event.accepted = true
        }
    }

    // The editor, over the library while a photo is open in it, below the
    // account strip.
    Loader {
        id: editorLoader
        objectName: "editorLoader"
        anchors.fill: parent
        anchors.topMargin: 40
        active: root.app.editorOpen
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

    // The account strip: the account button (top right) and its sheet, and
    // "My Profile".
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
        visible: !profilePage.active
        title: "My Profile"
        style: "secondary"
        size: "sm"
        onClicked: profilePage.active = true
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

    KeyboardShortcutOverlay {
        objectName: "shortcutOverlay"
        isPresented: root.app.showShortcutOverlay
        onDismiss: root.app.showShortcutOverlay = false
    }
}
