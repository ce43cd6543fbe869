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
    // The recipe store the Recipes panel's rows take their covers from.
    property var recipeStore: null

    readonly property EditorSession session: mainView.session

    // The window the held keys are watched in, once the column is in one.
    readonly property var hostWindow: root.Window.window
    onHostWindowChanged: if (hostWindow) root.mainView.attachHeldKeys(hostWindow)
    Component.onCompleted: if (hostWindow) root.mainView.attachHeldKeys(hostWindow)
    Component.onDestruction: root.mainView.detachHeldKeys()

    EditorScreen {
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
            panel: root.mainView.recipesPanel
            store: root.recipeStore
            onSelectRecipe: (recipe) => root.mainView.openRecipeDetail(recipe)
        }
    }
    Component {
        id: filmstripComponent
        Filmstrip {
            objectName: "filmstrip"
            library: root.mainView.library
            thumbnailVersion: root.mainView.thumbnailVersion
            onSelectRequested: (actualIndex) => root.mainView.navigateEditor(actualIndex)
        }
    }
}
