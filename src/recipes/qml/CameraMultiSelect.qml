pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// Picks any number of camera bodies, and the body colour of each picked one
// that comes in several finishes: brand tabs on the left, a searchable list of
// the active brand's models on the right, the host's footer underneath. The
// host owns the picks:
//     CameraMultiSelect {
//         selected: sheet.selected; selectedColors: sheet.colours
//         onEdited: (ids, colours) => { sheet.selected = ids; sheet.colours = colours }
//         actionFooter: Component { ZaridButton { title: "Save" } }
//     }
// A picker whose host does not store the values shows them all the same
// (its model keeps them).
Item {
    id: root

    property var selected: []
    property var selectedColors: ({})
    property int visibleRowCount: 5
    property Component actionFooter
    readonly property alias picker: picker
    signal edited(var selected, var selectedColors)

    implicitWidth: 560
    implicitHeight: top.height + 10 + footer.height

    CameraMultiSelectModel {
        id: picker
        selected: root.selected
        selectedColors: root.selectedColors
        visibleRowCount: root.visibleRowCount
        onEdited: (ids, colours) => root.edited(ids, colours)
    }

    Item {
        id: top
        width: root.width
        height: Math.max(listPanel.height, root.height - 10 - footer.height)

        // Left column: brand tabs, then the hint at the bottom.
        Item {
            width: 150
            height: top.height

            CameraMultiSelectPanel {
                id: brandPanel
                width: 150
                height: tabs.height + 6
                Column {
                    id: tabs
                    x: 3
                    y: 3
                    width: parent.width - 6
                    spacing: 3
                    Repeater {
                        model: picker.tabs
                        delegate: CameraMultiSelectBox {
                            id: tab
                            required property var modelData
                            objectName: "tab_" + modelData.brand
                            width: tabs.width
                            height: 32
                            active: modelData.active

                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData.accessibilityLabel
                            Accessible.selectable: true
                            Accessible.selected: modelData.active
                            Accessible.onPressAction: picker.activeBrand = modelData.brand

                            Text {
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.modelData.name
                                textFormat: Text.PlainText
                                font: Theme.interRegular12
                                color: tab.modelData.active ? Theme.accent : Theme.gray888888
                                Accessible.ignored: true
                            }
                            Text {
                                x: tab.width - 10 - width
                                anchors.verticalCenter: parent.verticalCenter
                                text: String(tab.modelData.count)
                                textFormat: Text.PlainText
                                font: Theme.jetBrainsMono10
                                color: tab.modelData.active ? Theme.accent : Theme.gray888888
                                Accessible.ignored: true
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: picker.activeBrand = tab.modelData.brand
                            }
                        }
                    }
                }
            }

            Text {
                width: 150
                y: Math.max(brandPanel.height + 10, parent.height - height)
                text: "Add your cameras to browse only recipes matching your gear"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.interRegular12
                color: Theme.gray484848
            }
        }

        // The list panel: search, divider, models.
        CameraMultiSelectPanel {
            id: listPanel
            x: 160
            width: top.width - 160
            height: listColumn.height + 6

            Column {
                id: listColumn
                x: 3
                y: 3
                width: parent.width - 6
                spacing: 3

                CameraMultiSelectBox {
                    width: listColumn.width
                    height: 32
                    active: false
                    ZaridIcon {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        name: "zicon-search"
                        color: Theme.gray484848
                    }
                    TextField {
                        id: search
                        objectName: "search"
                        x: 10 + 18 + 7
                        width: parent.width - x - 10
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 0
                        placeholderText: "Search…"
                        placeholderTextColor: Theme.gray484848
                        font: Theme.interRegular12
                        color: Theme.gray888888
                        background: Item {}
                        text: picker.searchText
                        onTextEdited: picker.searchText = text
                    }
                }

                Rectangle {
                    x: 10
                    width: listColumn.width - 20
                    height: 0.5
                    color: Theme.gray2F2F2F
                }

                ListView {
                    id: list
                    objectName: "modelList"
                    width: listColumn.width
                    height: picker.listHeight
                    clip: true
                    spacing: 3
                    boundsBehavior: Flickable.StopAtBounds
                    model: picker.rows
                    ScrollBar.vertical: OverlayScrollBar { policy: ScrollBar.AsNeeded }

                    delegate: CameraMultiSelectBox {
                        id: row
                        required property var modelData
                        objectName: "row_" + modelData.id
                        width: ListView.view.width
                        height: 32
                        active: modelData.picked

                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.accessibilityLabel
                        Accessible.selectable: true
                        Accessible.selected: modelData.picked
                        Accessible.onPressAction: picker.toggle(modelData.id)

                        MouseArea {
                            anchors.fill: parent
                            onClicked: picker.toggle(row.modelData.id)
                        }
                        Text {
                            x: 10
                            width: colours.visible ? colours.x - 10 - x : check.x - 10 - x
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            font: Theme.interRegular12
                            color: row.modelData.picked ? Theme.accent : Theme.gray888888
                            elide: Text.ElideRight
                            Accessible.ignored: true
                        }
                        Row {
                            id: colours
                            visible: row.modelData.showsColors
                            x: check.x - 10 - width
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 7
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "BODY COLOR"
                                textFormat: Text.PlainText
                                font: Theme.jetBrainsMono10
                                color: Theme.accent
                                Accessible.ignored: true
                            }
                            Row {
                                spacing: 3
                                Repeater {
                                    model: row.modelData.showsColors ? row.modelData.swatches : []
                                    delegate: Item {
                                        id: swatch
                                        required property var modelData
                                        objectName: "swatch_" + modelData.id
                                        width: 20
                                        height: 20

                                        Accessible.role: Accessible.Button
                                        Accessible.name: modelData.name
                                        Accessible.selectable: true
                                        Accessible.selected: modelData.current
                                        Accessible.onPressAction: picker.setColor(row.modelData.id, modelData.id)

                                        Rectangle {
                                            anchors.centerIn: parent
                                            width: 14
                                            height: 14
                                            radius: 7
                                            gradient: Gradient {
                                                GradientStop { position: 0; color: swatch.modelData.light }
                                                GradientStop { position: 1; color: swatch.modelData.dark }
                                            }
                                        }
                                        Rectangle {
                                            anchors.fill: parent
                                            radius: 10
                                            color: "transparent"
                                            border.width: swatch.modelData.current ? 2 : 1
                                            border.color: swatch.modelData.current ? Theme.accent : Theme.selectionBorder
                                        }
                                        MouseArea {
                                            anchors.fill: parent
                                            onClicked: picker.setColor(row.modelData.id, swatch.modelData.id)
                                        }
                                    }
                                }
                            }
                        }
                        // The check box (not announced: the row carries the state).
                        Rectangle {
                            id: check
                            x: row.width - 10 - width
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            radius: 5
                            color: "transparent"
                            border.width: 1
                            border.color: row.modelData.picked ? Theme.accent : Theme.gray484848
                            Accessible.ignored: true
                            Rectangle {
                                visible: row.modelData.picked
                                anchors.centerIn: parent
                                width: 12
                                height: 12
                                radius: 2
                                color: Theme.accent
                            }
                        }
                    }
                }
            }
        }
    }

    // The host's footer at the trailing edge.
    Loader {
        id: footer
        objectName: "footer"
        x: root.width - width
        y: top.height + 10
        sourceComponent: root.actionFooter
    }
}
