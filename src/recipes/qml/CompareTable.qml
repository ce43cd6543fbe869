import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The side-by-side comparison of the basket's recipes: three columns (four
// with four recipes) of photo, name and author, the settings under their
// section titles on striped rows (the row under the pointer highlighted),
// and the descriptions. It only shows; leaving it is the owner's.
Rectangle {
    id: root

    // The table's state, made in C++ over the basket.
    required property CompareViewModel model
    property RecipeCovers covers: null

    color: Theme.gray191919

    readonly property real labelWidth: 144
    readonly property real areaWidth: Math.max(0, page.width - 40 - labelWidth - 20)
    readonly property real cellWidth: (areaWidth - 10 * (root.model.columnCount - 1)) / root.model.columnCount
    // Where cell i starts, in the page column (the label cell, then 20 apart).
    function cellX(i) { return labelWidth + 20 + i * (cellWidth + 10) }

    Flickable {
        id: page
        objectName: "compareScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}

        Column {
            id: column
            x: 20; y: 20
            width: page.width - 40

            // Photos, 2:3.
            Item {
                width: parent.width
                height: root.cellWidth * 1.5
                Repeater {
                    model: root.model.recipes
                    delegate: Item {
                        required property int index
                        required property var modelData
                        objectName: "comparePhoto" + index
                        x: root.cellX(index)
                        width: root.cellWidth
                        height: root.cellWidth * 1.5
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("Photo for %1").arg(modelData.name)
                        RecipeCoverImage {
                            anchors.fill: parent
                            covers: root.covers
                            recipe: parent.modelData
                            pixelSize: Qt.size(1024, 1536)
                            accessibilityLabel: qsTr("Recipe photo")
                        }
                        CornerMask { cornerRadius: 2; surface: root.color }
                    }
                }
            }
            Item { width: 1; height: 10 }
            // Names.
            Item {
                width: parent.width
                height: 16
                Repeater {
                    model: root.model.recipes
                    delegate: Text {
                        required property int index
                        required property var modelData
                        objectName: "compareName" + index
                        x: root.cellX(index)
                        width: root.cellWidth
                        text: modelData.name
                        textFormat: Text.PlainText
                        font: Theme.interRegular12
                        color: Theme.white
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
            Item { width: 1; height: 10 }
            // Authors.
            Item {
                width: parent.width
                height: 18
                Repeater {
                    model: root.model.recipes
                    delegate: Item {
                        required property int index
                        required property var modelData
                        x: root.cellX(index)
                        width: root.cellWidth
                        height: 18
                        AvatarView {
                            size: 18
                            url: root.model.authorAvatarURLs[parent.index] || ""
                            fallbackName: parent.modelData.author
                            background: Theme.gray606060
                            textFont: Theme.jetBrainsMono7
                            textColor: Theme.white
                            accessibilityLabel: parent.modelData.author.length > 0
                                                ? qsTr("Recipe author: %1").arg(parent.modelData.author) : qsTr("Recipe author")
                        }
                        Text {
                            x: 25
                            width: parent.width - 25
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.author
                            textFormat: Text.PlainText
                            font.family: Theme.jetBrainsMono10.family
                            font.pixelSize: Theme.jetBrainsMono10.pixelSize
                            font.capitalization: Font.AllUppercase
                            color: Theme.gray888888
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            // Section titles and setting rows.
            Repeater {
                model: root.model.flatItems
                delegate: Loader {
                    required property var modelData
                    width: column.width
                    sourceComponent: modelData.isHeader ? headerEntry : settingEntry
                    onLoaded: item.entry = modelData
                }
            }

            Item { width: 1; height: 30 }
            SectionLabel { text: qsTr("RECIPE DESCRIPTION") }
            Item { width: 1; height: 10 }
            // As high as the longest description now shown: a Row's height
            // follows its tallest text, so it shrinks when that one leaves.
            Row {
                objectName: "compareDescriptions"
                x: root.cellX(0)
                spacing: 10
                Repeater {
                    model: root.model.recipeCount
                    delegate: Text {
                        required property int index
                        objectName: "compareDescription" + index
                        width: root.cellWidth
                        text: root.model.descriptions[index] || ""
                        textFormat: Text.PlainText
                        font: Theme.interRegular12
                        color: Theme.gray888888
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    Component {
        id: headerEntry
        Column {
            property var entry: ({})
            width: column.width
            Item { width: 1; height: 30 }
            SectionLabel { text: entry.title || "" }
            Item { width: 1; height: 10 }
        }
    }

    Component {
        id: settingEntry
        Item {
            id: rowItem
            property var entry: ({})
            readonly property bool hovered: root.model.hoveredRowID === entry.id && root.model.hoveredRowID.length > 0
            readonly property color rowColor: hovered ? Theme.selectionFill
                                              : (entry.zebraIndex % 2 === 0 ? Theme.gray232323 : "transparent")
            objectName: "compareRow_" + (entry.id || "")
            width: column.width
            height: Math.max(26, labelText.height)

            Row {
                width: root.labelWidth
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                ZaridIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16; height: 16
                    name: rowItem.entry.icon || ""
                    color: Theme.accent
                }
                Text {
                    id: labelText
                    width: root.labelWidth - 23
                    text: rowItem.entry.label || ""
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.gray888888
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Repeater {
                model: rowItem.entry.values || []
                delegate: Rectangle {
                    required property int index
                    required property string modelData
                    objectName: "compareCell" + index
                    x: root.cellX(index)
                    width: root.cellWidth
                    height: rowItem.height
                    radius: 7
                    color: rowItem.rowColor
                    ValueChip {
                        x: 7
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                onContainsMouseChanged: containsMouse ? root.model.rowEntered(rowItem.entry.id) : root.model.rowExited(rowItem.entry.id)
            }
        }
    }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        font.capitalization: Font.AllUppercase
        color: Theme.whiteAlpha50
    }
}
