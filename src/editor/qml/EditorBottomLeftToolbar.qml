import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Editor

// The editor's floating toolbar in the bottom-leading corner of the photo
// area: Filters (the library's filter popover), the pan tool, zoom out and
// in, and the zoom as an editable percentage. Zoom and pan belong to the
// session, which the canvas shares; the steps keep 0.1 … 10 and a zoom of 1
// or less brings the photo back to the centre.
Item {
    id: root

    required property EditorSession session
    // The library (its isFilterActive lights Filters) and the popover's
    // content, from the library's views.
    property QtObject library: null
    property Component filterPopoverContent: null
    property bool showFilterPopover: false
    readonly property alias filterButton: filterButton

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 40

    onShowFilterPopoverChanged: showFilterPopover ? filterPopover.open() : filterPopover.close()

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.gray232323
        border.width: 1
        border.color: Theme.gray2F2F2F
    }

    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7

        BarIconButton {
            id: filterButton
            objectName: "filterButton"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "zicon-filter"
            isActive: (root.library !== null && root.library.isFilterActive === true) || root.showFilterPopover
            Accessible.name: qsTr("Filters")
            Accessible.description: isActive ? "active" : "inactive"
            ToolTip.text: qsTr("Filters"); ToolTip.visible: hovered; ToolTip.delay: 800
            onClicked: root.showFilterPopover = !root.showFilterPopover
        }
        BarIconButton {
            objectName: "panButton"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "zicon-drag"
            isActive: root.session.isHandActive
            Accessible.name: qsTr("Pan tool")
            Accessible.description: isActive ? qsTr("On") : qsTr("Off")
            ToolTip.text: qsTr("Pan (hold space)"); ToolTip.visible: hovered; ToolTip.delay: 800
            onClicked: root.session.isHandActive = !root.session.isHandActive
        }
        BarIconButton {
            objectName: "zoomOutButton"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "zicon-zoom-out"
            enabled: root.session.canZoomOut
            opacity: enabled ? 1 : 0.4
            Accessible.name: qsTr("Zoom out")
            ToolTip.text: qsTr("Zoom out"); ToolTip.visible: hovered; ToolTip.delay: 800
            onClicked: root.session.zoomOut()
        }
        BarIconButton {
            objectName: "zoomInButton"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "zicon-zoom-in"
            enabled: root.session.canZoomIn
            opacity: enabled ? 1 : 0.4
            Accessible.name: qsTr("Zoom in")
            ToolTip.text: qsTr("Zoom in"); ToolTip.visible: hovered; ToolTip.delay: 800
            onClicked: root.session.zoomIn()
        }
        ValueUnderline {
            anchors.verticalCenter: parent.verticalCenter
            lineWidth: 40
            alignment: Qt.AlignRight
            EditableValueLabel {
                objectName: "zoomLabel"
                value: root.session.zoomPercent
                from: 10
                to: 1000
                step: 1
                format: ValueLabelController.Percent
                accessibilityLabel: qsTr("Zoom level")
                Accessible.description: qsTr("%1 percent").arg(Math.sign(value) * Math.round(Math.abs(value)))
                onEdited: (v) => root.session.zoomPercent = v
            }
        }
    }

    CompatPopover {
        id: filterPopover
        objectName: "filterPopover"
        // Parented to the button so that a press on it is not "outside":
        // its click then closes the popover instead of reopening it.
        parent: filterButton
        anchorItem: filterButton
        arrowEdge: "bottom"
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: root.showFilterPopover = false
        // Built while open only.
        contentItem: Loader {
            active: filterPopover.visible
            sourceComponent: root.filterPopoverContent
        }
    }
}
