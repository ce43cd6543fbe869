pragma ComponentBehavior: Bound

import QtQuick
import Zarid.Ui
import Zarid.Templates

// The inspector's Templates panel: the card size and theme pickers, then a
// two-column grid of live miniatures of every offered card (the selected one
// outlined in the accent colour), or a notice while no photo is open.
Column {
    id: root

    required property TemplateState templateState

    width: 280
    spacing: 10
    readonly property real rowWidth: width - 40

    Column {
        x: 20
        width: root.rowWidth
        spacing: 7
        Column {
            width: parent.width
            spacing: 7
            Text {
                text: qsTr("Size").toUpperCase()
                font: Theme.jetBrainsMono10
                color: Theme.gray888888
            }
            InlineSegmentedPicker {
                objectName: "sizePicker"
                width: parent.width
                options: ["post", "story"]
                labels: [qsTr("Post"), qsTr("Story")]
                selection: root.templateState.templateSize
                onActivated: (option) => root.templateState.setTemplateSize(option)
            }
        }
        Column {
            width: parent.width
            spacing: 7
            Text {
                text: qsTr("Theme").toUpperCase()
                font: Theme.jetBrainsMono10
                color: Theme.gray888888
            }
            InlineSegmentedPicker {
                objectName: "themePicker"
                width: parent.width
                options: ["white", "dark", "yellow"]
                labels: [qsTr("White"), qsTr("Black"), qsTr("Yellow")]
                selection: root.templateState.templateTheme
                onActivated: (option) => root.templateState.templateTheme = option
            }
        }
    }

    InspectorPlaceholderText {
        objectName: "placeholder"
        visible: !root.templateState.hasPhoto
        width: root.width
        notice: "Open a photo to preview a card"
    }

    Grid {
        objectName: "tileGrid"
        visible: root.templateState.hasPhoto
        x: 20
        columns: 2
        columnSpacing: 10
        rowSpacing: 10
        readonly property real tileWidth: (root.rowWidth - 10) / 2
        Repeater {
            model: root.templateState.hasPhoto ? root.templateState.cards : []
            delegate: Item {
                id: tile
                required property var modelData
                readonly property bool isSelected: modelData.index === root.templateState.selectedCardIndex
                objectName: "tile-" + modelData.id
                width: parent.tileWidth
                height: width / card.aspectRatio
                Accessible.role: Accessible.Button
                Accessible.name: modelData.accessibleName
                Accessible.selected: isSelected
                Accessible.onPressAction: root.templateState.selectCard(tile.modelData.index)

                TemplateCardItem {
                    id: card
                    anchors.fill: parent
                    templateState: root.templateState
                    templateId: tile.modelData.template
                    cameraColor: tile.modelData.cameraColor
                }
                Rectangle {
                    objectName: "outline"
                    anchors.fill: parent
                    color: "transparent"
                    border.width: tile.isSelected ? 2 : 1
                    border.color: tile.isSelected ? Theme.accent : Theme.gray2F2F2F
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.templateState.selectCard(tile.modelData.index)
                }
            }
        }
    }
}
