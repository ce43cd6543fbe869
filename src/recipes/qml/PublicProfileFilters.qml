import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Recipes

// The profile column's filter card: "Filters" opens a panel with the sort
// and the black-and-white switch.
SurfaceContainer {
    id: root

    required property PublicProfileModel model

    component FilterGroupTitle: Text {
        textFormat: Text.PlainText
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.875
        color: Theme.whiteAlpha50
    }

    objectName: "filtersCard"
    radius: 12
    Layout.fillWidth: true
    Layout.minimumHeight: implicitHeight
    implicitHeight: filtersColumn.implicitHeight
    clip: true
    Column {
        id: filtersColumn
        width: parent.width
        Item {
            id: filtersButton
            objectName: "filtersButton"
            width: parent.width
            height: 32
            Accessible.role: Accessible.Button
            Accessible.name: "Filters"
            Accessible.description: root.model.showFilters ? "expanded" : "collapsed"
            Accessible.onPressAction: root.model.showFilters = !root.model.showFilters
            Row {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                ZaridIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    name: "zicon-filter"
                    color: Theme.gray484848
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Filters"
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.gray888888
                }
            }
            DropdownChevron {
                objectName: "filtersChevron"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                direction: root.model.showFilters ? "up" : "down"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.model.showFilters = !root.model.showFilters
            }
        }
        // The panel slides open and shut in 0.15 s.
        Item {
            width: parent.width
            height: root.model.showFilters ? panel.implicitHeight : 0
            visible: height > 0
            clip: true
            Behavior on height { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            Column {
                id: panel
                objectName: "filtersPanel"
                visible: root.model.showFilters
                x: 10
                width: parent.width - 20
                topPadding: 20
                bottomPadding: 20
                spacing: 30
                Column {
                    spacing: 7
                    FilterGroupTitle { text: "Sort by" }
                    FilterDropdown {
                        objectName: "sortDropdown"
                        width: parent.parent.width
                        placeholder: root.model.selectedSortLabel
                        selection: root.model.selectedSort
                        options: root.model.sortOptions
                        accessibilityLabel: "Sort by"
                        popoverWidth: 164
                        onSelect: (value) => root.model.selectedSort = value
                    }
                }
                Column {
                    spacing: 7
                    FilterGroupTitle { text: "Black and White Only" }
                    ZaridToggle {
                        objectName: "bwToggle"
                        isOn: root.model.bwOnly
                        Accessible.name: "Black and white only"
                        // The switch follows the page, which a change of user resets.
                        onClicked: {
                            const wanted = !root.model.bwOnly
                            isOn = Qt.binding(() => root.model.bwOnly)
                            root.model.bwOnly = wanted
                        }
                    }
                }
            }
        }
    }
}
