import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Editor

// The inspector's body, 280 points wide: the active panel's title and
// content in a scrolling column and, for the panels that edit or export, a
// footer pinned over the bottom (Undo and Reset, or Export) behind a fade.
// One Loader per panel; only the active one is loaded. The Border,
// Templates and Recipes sections come from their own subsystems through
// the component slots.
Item {
    id: root

    required property EditorSession session
    // The Rotate commands, for the Crop panel.
    property EditorCommands commands: null
    // The selected photo (Info, the histogram) and the library's rating store.
    property url photoUrl
    property QtObject ratingStore: null
    property Component borderSection: null
    property Component templatesSection: null
    property Component recipesSection: null

    signal exportTemplate()
    signal exportBorderedPhoto()
    // An export is being written: the Export button waits for it.
    property bool exportBusy: false

    readonly property int activePanel: session.activePanel
    readonly property string panelTitle: InspectorPanels.panelTitle(activePanel)
    readonly property string footerKind: InspectorPanels.footer(activePanel)
    readonly property bool showsFooter: footerKind !== "none"
    readonly property bool lightShown: activePanel === InspectorPanel.Light

    width: 280

    // The histogram behind the tone curve: read while Light shows, kept
    // (not recomputed) while another panel shows.
    HistogramData { id: histogramData }
    function refreshHistogram() {
        if (root.lightShown) histogramData.load(root.photoUrl)
        else histogramData.cancel()
    }
    onLightShownChanged: refreshHistogram()
    onPhotoUrlChanged: if (root.lightShown) refreshHistogram()
    Component.onCompleted: refreshHistogram()

    component PanelLoader: Loader {
        required property int panel
        width: parent.width
        active: root.activePanel === panel
        visible: active
    }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + (root.showsFooter ? footer.height : 0)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: OverlayScrollBar {}

        Column {
            id: column
            width: scroller.width
            topPadding: 20
            bottomPadding: 20
            spacing: 20

            Text {
                objectName: "panelTitle"
                visible: root.panelTitle.length > 0
                x: 20
                width: parent.width - 40
                text: root.panelTitle
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.white
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            PanelLoader {
                panel: InspectorPanel.Info
                sourceComponent: InfoPanel {
                    session: root.session
                    photoUrl: root.photoUrl
                    ratingStore: root.ratingStore
                }
            }
            PanelLoader {
                panel: InspectorPanel.Recipes
                sourceComponent: root.recipesSection
            }
            PanelLoader {
                panel: InspectorPanel.Light
                sourceComponent: LightPanel {
                    session: root.session
                    histogram: histogramData
                }
            }
            PanelLoader {
                panel: InspectorPanel.Effects
                sourceComponent: EffectsPanel { session: root.session }
            }
            PanelLoader {
                panel: InspectorPanel.Crop
                sourceComponent: CropPanel {
                    objectName: "cropPanel"
                    session: root.session
                    commands: root.commands
                }
            }
            PanelLoader {
                panel: InspectorPanel.Heal
                sourceComponent: HealPanel { session: root.session }
            }
            PanelLoader {
                panel: InspectorPanel.Border
                sourceComponent: root.borderSection
            }
            PanelLoader {
                panel: InspectorPanel.Templates
                sourceComponent: root.templatesSection
            }
        }
    }

    Column {
        id: footer
        objectName: "footer"
        visible: root.showsFooter
        anchors.bottom: parent.bottom
        width: parent.width

        ScrollEdgeFade {
            width: parent.width
            surface: Theme.gray232323
        }
        Rectangle {
            width: parent.width
            height: 32 + 6
            color: Theme.gray232323
            Row {
                objectName: "undoResetRow"
                visible: root.footerKind === "undoReset"
                x: 3
                y: 3
                spacing: 3
                readonly property real half: (root.width - 6 - spacing) / 2
                ZaridButton {
                    objectName: "undoButton"
                    width: parent.half
                    title: qsTr("Undo")
                    style: "secondary"
                    size: "md"
                    image: "zicon-undo"
                    isDisabled: !root.session.undoHistory.canUndo
                    onClicked: root.session.undo()
                }
                ZaridButton {
                    objectName: "resetButton"
                    width: parent.half
                    title: qsTr("Reset")
                    style: "secondary"
                    size: "md"
                    image: "zicon-reset"
                    isDisabled: !root.session.activePanelHasChanges
                    onClicked: root.session.resetActivePanel()
                }
            }
            ZaridButton {
                objectName: "exportButton"
                visible: root.footerKind === "exportTemplate" || root.footerKind === "exportBordered"
                x: 3
                y: 3
                width: root.width - 6
                title: qsTr("Export")
                style: "primary"
                size: "md"
                image: "zicon-export"
                isDisabled: root.exportBusy
                onClicked: root.footerKind === "exportTemplate" ? root.exportTemplate() : root.exportBorderedPhoto()
            }
        }
    }
}
