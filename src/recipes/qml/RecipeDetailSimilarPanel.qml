import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The detail's left column: the recipes of the same brand most like this
// one, best first, from a similarity of 0.45; one row open at a time. The
// header asks the owner to close the column.
SurfaceContainer {
    id: root

    // The column's list, made in C++ for the page's recipe and store.
    required property RecipeSimilarModel model
    readonly property var recipe: model.recipe
    signal collapse()
    signal recipeSelected(var recipe)

    radius: 14

    Item {
        id: header
        objectName: "similarHeader"
        x: 19; y: 18
        width: root.width - 38
        height: 16
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Collapse similar recipes")
        Accessible.onPressAction: root.collapse()
        ZaridIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16; height: 16
            name: "zicon-similiar"
            color: Theme.gray484848
        }
        Text {
            x: 23
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Similar Recipes")
            font: Theme.interRegular12
            color: Theme.gray888888
        }
        DropdownChevron {
            x: parent.width - width
            anchors.verticalCenter: parent.verticalCenter
            direction: "down"
        }
        MouseArea { anchors.fill: parent; onClicked: root.collapse() }
    }

    ListView {
        id: list
        objectName: "similarList"
        x: 19
        y: header.y + header.height + 18
        width: root.width - 38
        height: root.height - y
        clip: true
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        model: root.model.comparisons
        footer: Item { width: 1; height: 18 }
        ScrollBar.vertical: OverlayScrollBar { parent: list.parent; x: root.width - width; y: list.y; height: list.height }
        // A row opens and closes in 0.15 s (ease-in-out): the entry grows to
        // the open row, 10 more below it, and shrinks back with the
        // differences still drawn until it is closed.
        delegate: Item {
            id: entry
            required property var modelData
            readonly property bool expanded: root.model.expandedID === modelData.recipeID
            objectName: "similarEntry_" + modelData.recipeID
            width: list.width
            height: expanded ? row.height + 10 : row.collapsedHeight
            clip: true
            Behavior on height { NumberAnimation { id: resize; duration: 150; easing.type: Easing.InOutQuad } }
            RecipeComparisonRow {
                id: row
                width: entry.width
                comparison: entry.modelData
                covers: root.model.covers
                isExpanded: entry.expanded
                showsDifferences: entry.expanded || resize.running
                rightColumnWidth: 186
                onTapped: root.model.toggleExpanded(entry.modelData.recipeID)
                onSelected: root.recipeSelected(entry.modelData.recipe)
            }
        }
    }
    Text {
        objectName: "noSimilar"
        visible: root.model.count === 0
        x: 19
        y: list.y + 10
        text: qsTr("No similar recipes yet")
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        font.capitalization: Font.AllUppercase
        color: Theme.gray888888
    }
}
