import QtQuick
import Zarid.Ui
import Zarid.Recipes

// One recipe compared with another: its cover, its name and similarity with
// a one-point bar, and the count of differing settings, which opens the
// list of differences in place. The owner keeps which row is open, and
// animates opening and closing: it may keep the differences drawn while a
// closing row shrinks (`showsDifferences`), and can size the row from
// `collapsedHeight`.
Item {
    id: root

    // A comparison entry: {recipe, recipeID, name, similarity, percentText,
    // barIsAccent, differenceCount, countText, differences, expandLabel,
    // collapseLabel, openLabel}.
    property var comparison: ({})
    property RecipeCovers covers: null
    property bool isExpanded: false
    property real rightColumnWidth: 186
    property bool showsDifferences: isExpanded
    signal tapped()
    signal selected()

    readonly property bool hasDifferences: (comparison.differenceCount || 0) > 0

    implicitWidth: 54 + 10 + rightColumnWidth
    implicitHeight: Math.max(81, textColumn.height)
    // Without the list of differences.
    readonly property real collapsedHeight: Math.max(81, headerBlock.height + 10 + countLine.height)

    Item {
        id: cover
        objectName: "comparisonCover"
        width: 54; height: 81
        Accessible.role: Accessible.Button
        Accessible.name: root.comparison.openLabel || ""
        Accessible.onPressAction: root.selected()
        RecipeCoverImage {
            anchors.fill: parent
            covers: root.covers
            recipe: root.comparison.recipe
            pixelSize: Qt.size(128, 192)
            accessibilityLabel: root.comparison.name || ""
        }
        CornerMask { cornerRadius: 12; surface: Theme.gray232323 }
        MouseArea { anchors.fill: parent; onClicked: root.selected() }
    }

    Column {
        id: textColumn
        x: 64
        width: root.rightColumnWidth
        spacing: 10

        Column {
            id: headerBlock
            width: parent.width
            spacing: 7
            Item {
                width: parent.width
                height: nameText.height
                Text {
                    id: nameText
                    objectName: "comparisonName"
                    width: Math.min(implicitWidth, parent.width - percent.width - 7)
                    text: root.comparison.name || ""
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.white
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.Button
                    Accessible.name: root.comparison.openLabel || ""
                    MouseArea { anchors.fill: parent; onClicked: root.selected() }
                }
                Text {
                    id: percent
                    objectName: "comparisonPercent"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.comparison.percentText || ""
                    font: Theme.jetBrainsMono10
                    color: Theme.gray888888
                }
            }
            Rectangle {
                objectName: "similarityTrack"
                width: parent.width
                height: 1
                color: Theme.gray2F2F2F
                Rectangle {
                    objectName: "similarityFill"
                    width: parent.width * Math.max(0, Math.min(1, root.comparison.similarity || 0))
                    height: 1
                    color: root.comparison.barIsAccent ? Theme.accent : Theme.gray484848
                }
            }
        }

        // The count line; with differences it opens and closes the list.
        Item {
            id: countLine
            objectName: "countLine"
            width: parent.width
            height: countText.height
            Accessible.role: root.hasDifferences ? Accessible.Button : Accessible.StaticText
            Accessible.name: root.hasDifferences ? (root.isExpanded ? root.comparison.collapseLabel : root.comparison.expandLabel)
                                                 : countText.text
            Row {
                spacing: 7
                Text {
                    id: countText
                    text: root.comparison.countText || ""
                    font.family: Theme.jetBrainsMono10.family
                    font.pixelSize: Theme.jetBrainsMono10.pixelSize
                    font.capitalization: Font.AllUppercase
                    color: Theme.gray888888
                }
                DropdownChevron {
                    visible: root.hasDifferences
                    anchors.verticalCenter: parent.verticalCenter
                    direction: root.isExpanded ? "up" : "down"
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: root.hasDifferences
                onClicked: root.tapped()
            }
        }

        Column {
            objectName: "differences"
            visible: root.showsDifferences && root.hasDifferences
            width: parent.width
            spacing: 10
            Repeater {
                model: root.showsDifferences ? (root.comparison.differences || []) : []
                delegate: Column {
                    required property var modelData
                    width: textColumn.width
                    spacing: 3
                    Text {
                        text: modelData.label
                        textFormat: Text.PlainText
                        font: Theme.interRegular12
                        color: Theme.gray888888
                    }
                    Item {
                        width: parent.width
                        height: Math.max(leftChip.height, rightChip.height)
                        readonly property real half: (width - 2 * 14 - 3 * 7) / 2
                        Text { id: larrow; text: "\u2190"; font: Theme.jetBrainsMono10; color: Theme.gray888888 }
                        ValueChip {
                            id: leftChip
                            x: 14 + 7 + (parent.half - width) / 2
                            text: modelData.leftValue
                            maxWidth: parent.half
                        }
                        ValueChip {
                            id: rightChip
                            x: 14 + 7 + parent.half + 7 + (parent.half - width) / 2
                            text: modelData.rightValue
                            maxWidth: parent.half
                        }
                        Text { x: parent.width - width; text: "\u2192"; font: Theme.jetBrainsMono10; color: Theme.gray888888 }
                    }
                }
            }
        }
    }
}
