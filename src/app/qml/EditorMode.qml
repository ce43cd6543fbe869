import QtQuick
import Zarid.Ui
import Zarid.Library
import Zarid.Editor
import Zarid.Templates
import Zarid.App

// The interim shell's editor: the editor screen over the open photo, with
// the filmstrip under it, a small toolbar (Library, Crop, Heal, Border,
// Templates) and, while the crop, border or templates tool is on, its panel
// in the inspector's place. Ctrl+R / Ctrl+Shift+R turn the photo; Escape or
// "Library" goes back. The main window's editor mode replaces it.
FocusScope {
    id: root

    required property AppViewModel app
    // A dialog or alert is up: the editor's keys wait.
    property bool modalShown: false

    readonly property EditorSession session: app.session
    readonly property string panel: session.activePanel

    focus: true
    Keys.onEscapePressed: (event) => {
        if (root.modalShown) return
        root.app.closeEditor()
        event.accepted = true
    }

    // The Rotate commands.
    Shortcut {
        sequence: "Ctrl+R"
        enabled: !root.modalShown
        onActivated: root.app.editorCommands.rotate90CW()
    }
    Shortcut {
        sequence: "Ctrl+Shift+R"
        enabled: !root.modalShown
        onActivated: root.app.editorCommands.rotate90CCW()
    }

    EditorScreen {
        objectName: "editorScreen"
        anchors.fill: parent
        session: root.session
        commands: root.app.editorCommands
        hasSelection: root.app.library.selectedIndex >= 0
        templateState: root.app.templateState
        showBorderPreview: root.panel === "border"
        showTemplatesPreview: root.panel === "templates"
        inspectorWidth: 280
        inspector: root.panel === "crop" ? cropInspector
                 : root.panel === "border" ? borderInspector
                 : root.panel === "templates" ? templatesInspector : null
        toolbar: editorToolbar
        filmstrip: filmstripComponent
    }

    // Until the inspector exists, the panel of the tool that is on fills its
    // place.
    Component {
        id: cropInspector
        Rectangle {
            objectName: "cropInspector"
            color: Theme.gray232323
            CropPanel {
                objectName: "cropPanel"
                y: 20
                width: parent.width
                session: root.session
                commands: root.app.editorCommands
            }
        }
    }
    Component {
        id: borderInspector
        Rectangle {
            color: Theme.gray232323
            BorderSection { y: 20; width: parent.width; templateState: root.app.templateState }
        }
    }
    Component {
        id: templatesInspector
        Rectangle {
            color: Theme.gray232323
            TemplatesSection { y: 20; width: parent.width; templateState: root.app.templateState }
        }
    }
    Component {
        id: editorToolbar
        Row {
            spacing: 8
            ZaridButton {
                objectName: "backToLibrary"
                title: qsTr("Library")
                style: "secondary"
                size: "sm"
                onClicked: root.app.closeEditor()
            }
            Repeater {
                model: [{ key: "crop", title: qsTr("Crop") }, { key: "heal", title: qsTr("Heal") },
                        { key: "border", title: qsTr("Border") }, { key: "templates", title: qsTr("Templates") }]
                ZaridButton {
                    required property var modelData
                    objectName: modelData.key + "Tool"
                    title: modelData.title
                    style: root.panel === modelData.key ? "primary" : "secondary"
                    size: "sm"
                    onClicked: root.session.activePanel = root.panel === modelData.key ? "info" : modelData.key
                }
            }
        }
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
