import QtQuick
import Zarid.Ui
import Zarid.Library
import Zarid.Editor
import Zarid.Templates

// The editor mode of the main window: the photo area, with the floating
// toolbar in its bottom-leading corner and the inspector over its trailing
// side, and the filmstrip under it. The toolbar, the inspector and the
// filmstrip are slots the main window fills with components; an empty slot
// takes no room. The inspector covers `inspectorWidth` points of the photo
// area, which the canvas keeps clear of the photo.
Rectangle {
    id: root

    property EditorSession session
    // The Rotate commands, handed to the panels that announce turns.
    property EditorCommands commands
    // A photo is selected in the library (the area shows "Loading…" until it decodes).
    property bool hasSelection: false
    // The frame and template choices, and whether the area previews them.
    property TemplateState templateState: null
    property bool showBorderPreview: false
    property bool showTemplatesPreview: false

    // The selected photo (Info, the histogram), the library's rating store
    // (Info's flag and stars) and the library (the toolbar's filter popover),
    // for the inspector and the toolbar this screen builds when the slots
    // are left as they are.
    property url photoUrl
    property QtObject ratingStore: null
    property QtObject library: null
    // The inspector's sections from other subsystems, and its two exports.
    property Component borderSection: null
    property Component templatesSection: null
    property Component recipesSection: null
    signal exportTemplate()
    signal exportBorderedPhoto()
    // An export is being written (the Export button waits).
    property bool exportBusy: false

    // Slot: the inspector (panel switcher and tab bar), over the trailing side.
    property Component inspector: defaultInspector
    property real inspectorWidth: 280 + 46 + 16
    // Slot: the bottom-left toolbar, 20 points in from the leading edge.
    property Component toolbar: defaultToolbar
    // Slot: the filmstrip, as tall as its implicit height, under the photo area.
    property Component filmstrip: null

    readonly property Item inspectorItem: inspectorSlot.item
    readonly property Item toolbarItem: toolbarSlot.item
    readonly property Item filmstripItem: filmstripSlot.item
    readonly property real panelTrailingInset: inspectorSlot.item ? root.inspectorWidth : 0
    // Points of the photo area's leading side that the host's floating views cover.
    property real panelLeadingInset: 0

    color: Theme.background

    Item {
        id: photoArea
        objectName: "photoArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: filmstripSlot.top

        EditorCanvas {
            objectName: "canvasArea"
            anchors.fill: parent
            session: root.session
            hasSelection: root.hasSelection
            panelTrailingInset: root.panelTrailingInset
            panelLeadingInset: root.panelLeadingInset
            templateState: root.templateState
            showBorderPreview: root.showBorderPreview
            showTemplatesPreview: root.showTemplatesPreview
        }

        Loader {
            id: toolbarSlot
            objectName: "toolbarSlot"
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            sourceComponent: root.toolbar
            active: root.toolbar !== null && root.session !== null
        }

        Loader {
            id: inspectorSlot
            objectName: "inspectorSlot"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: root.inspectorWidth
            sourceComponent: root.inspector
            active: root.inspector !== null && root.session !== null
        }
    }

    Loader {
        id: filmstripSlot
        objectName: "filmstripSlot"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: item ? item.implicitHeight : 0
        sourceComponent: root.filmstrip
        active: root.filmstrip !== null
    }

    Component {
        id: defaultInspector
        EditorInspector {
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
    }
    Component {
        id: defaultToolbar
        EditorBottomLeftToolbar {
            session: root.session
            library: root.library
            filterPopoverContent: root.library ? filterContent : null
        }
    }
    Component {
        id: filterContent
        FilterPopoverContent { library: root.library }
    }
}
