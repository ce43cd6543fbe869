import QtQuick
import Zarid.Ui
import Zarid.Editor
import Zarid.Templates
import Zarid.Recipes
import Zarid.MainWindow

// The editor mode: the canvas of the open photo with the inspector floating
// over its trailing side and the bottom-left toolbar, the filmstrip under
// it. While it shows, the held keys (Space, backslash, M) are watched.
Item {
    id: root

    required property MainViewModel mainView
    property EditorCommands commands: null

    readonly property EditorSession session: mainView.session
    // The inspector's Export: the card or the framed photo (its dialogs are the window's).
    readonly property ExportController exporter: mainView.exports.controller

    // The window the held keys are watched in, once the column is in one.
    readonly property var hostWindow: root.Window.window
    onHostWindowChanged: if (hostWindow) root.mainView.heldKeys.attach(hostWindow)
    Component.onCompleted: if (hostWindow) root.mainView.heldKeys.attach(hostWindow)
    Component.onDestruction: root.mainView.heldKeys.detach()

    EditorScreen {
        id: editorScreen
        objectName: "editorScreen"
        anchors.fill: parent
        anchors.topMargin: 20
        session: root.session
        commands: root.commands
        hasSelection: root.mainView.library.selectedIndex >= 0
        templateState: root.mainView.templateState
        showBorderPreview: root.session.activePanel === InspectorPanel.Border
        showTemplatesPreview: root.session.activePanel === InspectorPanel.Templates
        panelLeadingInset: sourcePanel.active ? 320 : 0
        photoUrl: root.session.document ? root.session.document.fileURL : ""
        ratingStore: root.mainView.library.ratingStore
        library: root.mainView.library
        borderSection: root.mainView.templateState ? borderComponent : null
        templatesSection: root.mainView.templateState ? templatesComponent : null
        recipesSection: recipesComponent
        filmstrip: filmstripComponent
        exportBusy: root.exporter !== null && root.exporter.isExporting
        onExportTemplate: if (root.exporter) root.exporter.exportTemplate()
        onExportBorderedPhoto: if (root.exporter) root.exporter.exportBorderedPhoto()
    }

    // The toast of the last export, over the bottom centre of the canvas,
    // 20 points above its bottom edge. It moves in from the bottom edge
    // with a fade; a newer export replaces it (a fresh toast, a fresh wait),
    // and a cleared export moves it out.
    Item {
        id: toastLayer
        objectName: "exportToastLayer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: editorScreen.filmstripItem ? editorScreen.filmstripItem.height : 0
        clip: true

        readonly property TemplateState templateState: root.mainView.templateState
        readonly property url url: templateState ? templateState.lastSavedExportURL : ""
        property Item current: null
        function follow() {
            if (current) current.leave()
            current = null
            if (url.toString() !== "")
                current = toastComponent.createObject(toastLayer, { url: url, fileName: templateState.lastSavedExportName })
        }
        onUrlChanged: follow()
        Component.onCompleted: follow()

        Component {
            id: toastComponent
            Item {
                id: slot
                property url url
                property string fileName
                property real offset: height + 20
                width: toast.width
                height: toast.height
                x: (toastLayer.width - width) / 2
                y: toastLayer.height - 20 - height + offset
                opacity: 0
                function leave() {
                    toast.handedOver = true
                    enter.stop()
                    exit.start()
                }
                ExportSuccessToast {
                    id: toast
                    objectName: "exportToast"
                    url: slot.url
                    fileName: slot.fileName
                    onShowInLibrary: root.mainView.exports.revealExportInLibrary(slot.url)
                    onAutoDismiss: root.mainView.exports.dismissExportToast()
                }
                ParallelAnimation {
                    id: enter
                    running: true
                    NumberAnimation { target: slot; property: "offset"; to: 0; duration: Theme.panelSpring.duration; easing: Theme.panelSpring.easing }
                    NumberAnimation { target: slot; property: "opacity"; to: 1; duration: Theme.panelSpring.duration; easing: Theme.panelSpring.easing }
                }
                SequentialAnimation {
                    id: exit
                    ParallelAnimation {
                        NumberAnimation { target: slot; property: "offset"; to: slot.height + 20; duration: Theme.panelSpring.duration; easing: Theme.panelSpring.easing }
                        NumberAnimation { target: slot; property: "opacity"; to: 0; duration: Theme.panelSpring.duration; easing: Theme.panelSpring.easing }
                    }
                    ScriptAction { script: slot.destroy() }
                }
            }
        }
    }

    // The photos of the selected template's slots, top-leading over the
    // canvas while the templates panel is active; a slot's press opens its
    // photo picker.
    Loader {
        id: sourcePanel
        objectName: "templateSourcePanelLoader"
        x: 20
        y: 20
        active: root.mainView.templateState !== null && root.session.activePanel === InspectorPanel.Templates
        sourceComponent: TemplateSourcePanel {
            objectName: "templateSourcePanel"
            templateState: root.mainView.templateState
        }
    }

    Component {
        id: borderComponent
        BorderSection { templateState: root.mainView.templateState }
    }
    Component {
        id: templatesComponent
        TemplatesSection { templateState: root.mainView.templateState }
    }
    Component {
        id: recipesComponent
        InspectorRecipesPanel {
            objectName: "recipesPanel"
            panel: root.mainView.recipes.recipesPanel
            covers: root.mainView.recipes.covers
            onSelectRecipe: (recipe) => root.mainView.recipes.openRecipeDetail(recipe)
        }
    }
    Component {
        id: filmstripComponent
        Filmstrip {
            objectName: "filmstrip"
            library: root.mainView.library
            thumbnailVersion: root.mainView.libraryRow.thumbnailVersion
            onSelectRequested: (actualIndex) => root.mainView.navigateEditor(actualIndex)
        }
    }
}
