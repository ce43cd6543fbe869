import QtQuick
import Zarid.Ui
import Zarid.Library
import Zarid.Editor
import Zarid.Templates
import Zarid.App

// The interim shell's editor: the editor screen over the open photo with
// its inspector (tab bar and panels; Border and Templates from their own
// module) and bottom-left toolbar, the filmstrip under it and a "Library"
// button at the top-leading corner. The menu's Rotate commands (Ctrl+R,
// Ctrl+Shift+R) turn the photo; Escape or "Library" goes back. The main
// window's editor mode replaces it.
FocusScope {
    id: root

    required property AppViewModel app
    // A dialog or alert is up: the editor's keys wait.
    property bool modalShown: false

    readonly property EditorSession session: app.session

    focus: true
    Keys.onEscapePressed: (event) => {
        if (root.modalShown) return
        root.app.closeEditor()
        event.accepted = true
    }

    EditorScreen {
        objectName: "editorScreen"
        anchors.fill: parent
        session: root.session
        commands: root.app.editorCommands
        hasSelection: root.app.library.selectedIndex >= 0
        templateState: root.app.templateState
        showBorderPreview: root.session.activePanel === InspectorPanel.Border
        showTemplatesPreview: root.session.activePanel === InspectorPanel.Templates
        photoUrl: root.session.document ? root.session.document.fileURL : ""
        ratingStore: root.app.library.ratingStore
        library: root.app.library
        borderSection: Component {
            BorderSection { templateState: root.app.templateState }
        }
        templatesSection: Component {
            TemplatesSection { templateState: root.app.templateState }
        }
        filmstrip: filmstripComponent
    }

    ZaridButton {
        objectName: "backToLibrary"
        x: 20
        y: 20
        title: qsTr("Library")
        style: "secondary"
        size: "sm"
        onClicked: root.app.closeEditor()
    }

    Component {
        id: filmstripComponent
        Filmstrip {
            objectName: "filmstrip"
            library: root.app.library
            onSelectRequested: (actualIndex) => root.app.navigateEditor(actualIndex)
        }
    }
}
