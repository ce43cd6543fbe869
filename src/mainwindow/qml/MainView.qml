import QtQuick
import Qt5Compat.GraphicalEffects
import Zarid.Ui
import Zarid.Editor
import Zarid.Library
import Zarid.Account
import Zarid.Templates
import Zarid.MainWindow

// The signed-in main window: a 6-point strip, the toolbar and the one
// column of the current mode, on the window background. Keys that the
// focused controls leave go to the window's state. While a sheet is up,
// everything under it is blurred and dimmed.
FocusScope {
    id: root

    required property MainViewModel mainView
    property NavigatorViewModel navigator: null
    property GalleryViewModel gallery: null
    property PreviewPanelViewModel preview: null
    property EditorCommands editorCommands: null
    property bool audioEnabled: true
    // The account screens: the toolbar's avatar, the account sheet and the camera picker.
    required property AccountViewModel account
    // The recipes mode's camera workspace pill, from the window's host.
    property Component cameraPill: null
    // Where the signed-in content lays its overlay over the mode column.
    property alias contentOverlay: contentOverlay

    focus: true

    // A key a focused control left: the window's keyboard decides.
    Keys.onPressed: (event) => {
        const focusItem = root.Window.activeFocusItem
        const typing = focusItem !== null && (focusItem instanceof TextInput || focusItem instanceof TextEdit)
        if (root.mainView.handleKey(event.key, event.modifiers, event.isAutoRepeat, typing)) event.accepted = true
    }
    // The keys come back here when a sheet or dialog goes.
    Connections {
        target: root.mainView
        function onPresentationChanged() {
            if (!root.mainView.isModalPresented) root.forceActiveFocus()
        }
        function onViewModeChanged() { root.forceActiveFocus() }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.gray191919
    }

    Item {
        id: content
        objectName: "mainContent"
        anchors.fill: parent

        TopToolbar {
            id: toolbar
            objectName: "topToolbar"
            y: 6
            width: parent.width
            mainView: root.mainView
            account: root.account
            cameraPill: root.cameraPill
        }

        Item {
            id: modeArea
            objectName: "modeArea"
            anchors.top: toolbar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            Loader {
                anchors.fill: parent
                active: root.mainView.viewMode === "library" && root.navigator !== null
                sourceComponent: LibraryColumn {
                    objectName: "libraryColumn"
                    mainView: root.mainView
                    navigator: root.navigator
                    gallery: root.gallery
                    preview: root.preview
                    audioEnabled: root.audioEnabled
                }
            }
            Loader {
                anchors.fill: parent
                active: root.mainView.viewMode === "editor"
                sourceComponent: EditorColumn {
                    objectName: "editorColumn"
                    mainView: root.mainView
                    commands: root.editorCommands
                }
            }
            Loader {
                anchors.fill: parent
                active: root.mainView.viewMode === "recipes"
                sourceComponent: RecipesColumn {
                    objectName: "recipesColumn"
                    mainView: root.mainView
                    sheetHost: recipeSheetHost
                }
            }
        }

        // What the signed-in content lays over the mode column (the keyboard
        // shortcut overlay): part of the content, so blurred and covered by
        // the sheets, alerts and dialogs like the column.
        Item {
            id: contentOverlay
            objectName: "contentOverlay"
            anchors.fill: parent
        }
    }

    // The layers over the content, stacked by the window's layer order
    // (bottom to top: the sheet backdrop; the account sheet, the camera
    // picker, the template slot's picker, the recipe editor; the
    // confirmation alerts; the dialog layer; the export's prompts; the
    // add-to-recipe feedback).
    function layerZ(name) { return root.mainView.dialogs.host.layerZ(name) }

    // The backdrop of the sheets: the window blurred (where the scene graph
    // runs effects) under the scrim.
    Item {
        id: sheetBackdrop
        objectName: "sheetBackdrop"
        anchors.fill: parent
        z: root.layerZ("sheetBackdrop")
        // 8 points while a sheet is up, eased in and out with the scrim.
        property real blurRadius: root.mainView.isSheetPresented ? 8 : 0
        Behavior on blurRadius { NumberAnimation { duration: 140; easing.type: Easing.OutQuad } }
        Loader {
            objectName: "sheetBlur"
            anchors.fill: parent
            active: Theme.effectsAvailable && sheetBackdrop.blurRadius > 0
            sourceComponent: FastBlur {
                source: content
                radius: sheetBackdrop.blurRadius
            }
        }
        Rectangle {
            objectName: "sheetScrim"
            anchors.fill: parent
            color: Theme.scrim
            visible: opacity > 0
            opacity: root.mainView.isSheetPresented ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutQuad } }
        }
    }

    // The sheets. The recipes column lays the recipe editor into its host.
    Loader {
        id: accountSheet
        objectName: "accountSheetLayer"
        anchors.fill: parent
        z: root.layerZ("accountSheet")
        active: root.account.showProfile
        sourceComponent: AccountSettingsSheet {
            id: accountSheetItem
            objectName: "accountSheet"
            model: root.account.settings
            blurSource: content
            onShowCameraPickerChanged: root.account.showCameraPicker = showCameraPicker
            onDismiss: root.account.showProfile = false
            // "Add Camera" sets the sheet's flag itself, which would end a
            // plain binding: the window's flag reaches it through a Binding
            // that lasts, so the picker's closing uncovers the card.
            Binding {
                target: accountSheetItem
                property: "showCameraPicker"
                value: root.account.showCameraPicker
            }
        }
    }
    Loader {
        objectName: "cameraPickerLayer"
        anchors.fill: parent
        z: root.layerZ("cameraPicker")
        active: root.account.showCameraPicker
        sourceComponent: CameraPickerSheet {
            objectName: "cameraPicker"
            model: root.account.cameraPicker
            onSaved: root.account.showCameraPicker = false
            onCancel: root.account.showCameraPicker = false
        }
    }
    // The template slot's photo picker (editor mode): one sheet per opening,
    // handed its model once at creation.
    Loader {
        id: slotPickerLoader
        objectName: "slotPickerLoader"
        anchors.fill: parent
        z: root.layerZ("slotPicker")
        function follow() {
            source = ""
            if (root.mainView.templateSlots.slotPicker !== null)
                setSource("qrc:/Zarid/Recipes/LibraryPhotoPickerSheet.qml", { picker: root.mainView.templateSlots.slotPicker })
        }
        Component.onCompleted: follow()
        Connections {
            target: root.mainView.templateSlots
            function onSlotPickerChanged() { slotPickerLoader.follow() }
        }
        onLoaded: item.objectName = "slotPickerSheet"
    }
    Item {
        id: recipeSheetHost
        objectName: "recipeSheetHost"
        anchors.fill: parent
        z: root.layerZ("recipeEditor")
    }

    // The confirmation alerts (delete, non-editable file, reset).
    WindowAlertLayer {
        objectName: "windowAlertLayer"
        anchors.fill: parent
        z: root.layerZ("confirmationAlert")
        host: root.mainView.dialogs.host
        blurSource: content
        showsDialogAlerts: false
    }

    // The dialog layer: the dialog of the row that is due, or its alert.
    WindowDialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
        z: root.layerZ("dialog")
        dialogs: root.mainView.dialogs
        folders: root.mainView.folders
        blurSource: content
    }
    // The export's save dialog, its replace question and its failure alert.
    Loader {
        objectName: "exportDialogsLayer"
        anchors.fill: parent
        z: root.layerZ("exportDialogs")
        active: root.mainView.exports.controller !== null
        sourceComponent: ExportDialogs {
            objectName: "exportDialogs"
            controller: root.mainView.exports.controller
            blurSource: content
        }
    }

    // The add-to-recipe feedback, above everything.
    LibraryFeedbackLayer {
        objectName: "libraryFeedbackLayer"
        anchors.fill: parent
        z: root.layerZ("libraryFeedback")
        mainView: root.mainView
    }
}
