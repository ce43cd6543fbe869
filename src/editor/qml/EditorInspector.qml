import QtQuick
import Zarid.Ui
import Zarid.Editor

// The editor's inspector for the editor screen's trailing slot: the panel
// column and the icon tab bar side by side, 8 points from the top and 16
// from the trailing edge, over the outline whose bulge joins the active
// tab to the panel and slides with the panel spring when the tab changes.
// The active panel is the session's (which keeps it in the settings).
Item {
    id: root

    required property EditorSession session
    property EditorCommands commands: null
    property url photoUrl
    property QtObject ratingStore: null
    property Component borderSection: null
    property Component templatesSection: null
    property Component recipesSection: null
    readonly property alias content: content

    signal exportTemplate()
    signal exportBorderedPhoto()
    property bool exportBusy: false

    // The width the editor screen keeps clear of the photo.
    readonly property real inspectorWidth: 280 + 46 + 16

    implicitWidth: inspectorWidth

    InspectorOutlineItem {
        id: outline
        objectName: "outline"
        x: -margin
        y: -margin
        width: 280 + 46 + 2 * margin
        height: root.height + 2 * margin
        panelWidth: 280
        tabWidth: 46
        tabHeight: 40
        cornerRadius: 14
        tabCornerRadius: 16
        tabCenterY: outline.tabCenterYFor(root.session.activePanel)
        fillColor: Theme.gray232323
        strokeColor: Theme.gray2F2F2F
        Behavior on tabCenterY {
            NumberAnimation {
                duration: Theme.panelSpring.duration
                easing: Theme.panelSpring.easing
            }
        }
    }

    InspectorPanelContent {
        id: content
        objectName: "panelContent"
        y: 8
        height: root.height - 8
        session: root.session
        commands: root.commands
        photoUrl: root.photoUrl
        ratingStore: root.ratingStore
        borderSection: root.borderSection
        templatesSection: root.templatesSection
        recipesSection: root.recipesSection
        exportBusy: root.exportBusy
        onExportTemplate: root.exportTemplate()
        onExportBorderedPhoto: root.exportBorderedPhoto()
    }

    InspectorIconToolbar {
        objectName: "tabBar"
        x: 280
        y: 8
        activePanel: root.session.activePanel
        onSelected: (panel) => root.session.activePanel = panel
    }
}
