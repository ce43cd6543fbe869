import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The gallery's floating toolbar: navigator toggle, the two layouts and the
// filter button on the left, the zoom slider and the preview toggle on the
// right, the selection count in the middle.
Item {
    id: root

    required property GalleryViewModel viewModel
    property bool filterOpen: false
    readonly property alias filterButton: filterButton

    signal filterClicked()

    height: 40

    SurfaceContainer {
        anchors.fill: parent
        radius: 14

        Item {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10

            Row {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                BarIconButton {
                    objectName: "navigatorToggle"
                    iconName: "zicon-bar-left"
                    isActive: root.viewModel.settings.showNavigator
                    Accessible.name: qsTr("Toggle navigator")
                    Accessible.description: root.viewModel.settings.showNavigator ? "shown" : "hidden"
                    ToolTip.text: qsTr("Toggle Navigator"); ToolTip.visible: hovered; ToolTip.delay: 500
                    onClicked: root.viewModel.settings.showNavigator = !root.viewModel.settings.showNavigator
                }
                ToolbarSeparator {}
                BarIconButton {
                    objectName: "justifiedButton"
                    iconName: "zicon-grid"
                    isActive: root.viewModel.settings.gridMode === "justified"
                    Accessible.name: qsTr("Justified view")
                    Accessible.description: isActive ? "selected" : "not selected"
                    ToolTip.text: qsTr("Justified View"); ToolTip.visible: hovered; ToolTip.delay: 500
                    onClicked: root.viewModel.settings.gridMode = "justified"
                }
                BarIconButton {
                    objectName: "gridButton"
                    iconName: "zicon-grid-standard"
                    isActive: root.viewModel.settings.gridMode === "grid"
                    Accessible.name: qsTr("Grid view")
                    Accessible.description: isActive ? "selected" : "not selected"
                    ToolTip.text: qsTr("Grid View"); ToolTip.visible: hovered; ToolTip.delay: 500
                    onClicked: root.viewModel.settings.gridMode = "grid"
                }
                ToolbarSeparator {}
                BarIconButton {
                    id: filterButton
                    objectName: "filterButton"
                    iconName: "zicon-filter"
                    isActive: root.viewModel.library.isFilterActive || root.filterOpen
                    Accessible.name: qsTr("Filters")
                    Accessible.description: root.viewModel.library.isFilterActive ? "active" : "inactive"
                    ToolTip.text: qsTr("Filters"); ToolTip.visible: hovered; ToolTip.delay: 500
                    onClicked: root.filterClicked()
                }
            }

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                ZaridIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12
                    name: "zicon-zoom-out"
                    color: Theme.gray484848
                    Accessible.ignored: true
                }
                SingleTrackSlider {
                    id: zoom
                    objectName: "zoomSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 80
                    from: 0.5
                    to: 2.0
                    step: 0.25
                    resetValue: 1.0
                    onValueChanged: root.viewModel.settings.thumbnailScale = value
                    Binding on value { value: root.viewModel.settings.thumbnailScale }
                }
                ZaridIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12
                    name: "zicon-zoom-in"
                    color: Theme.gray484848
                    Accessible.ignored: true
                }
                ToolbarSeparator {}
                BarIconButton {
                    objectName: "previewToggle"
                    iconName: "zicon-bar-right"
                    isActive: root.viewModel.settings.showLibraryPreview
                    Accessible.name: qsTr("Toggle preview panel")
                    Accessible.description: root.viewModel.settings.showLibraryPreview ? "shown" : "hidden"
                    ToolTip.text: qsTr("Toggle Preview Panel"); ToolTip.visible: hovered; ToolTip.delay: 500
                    onClicked: root.viewModel.settings.showLibraryPreview = !root.viewModel.settings.showLibraryPreview
                }
            }
        }
    }

    Text {
        objectName: "selectionCount"
        anchors.centerIn: parent
        text: root.viewModel.countText
        textFormat: Text.PlainText
        font: Theme.jetBrainsMono10
        color: Theme.whiteAlpha50
    }
}
