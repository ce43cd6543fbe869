import QtQuick
import Zarid.Ui
import Zarid.Recipes

// The inspector's Recipes panel: the header with Create when offered, then
// the recipes matching the open photo as comparison rows (best first, one
// expanded at a time) or the sentence saying why none are listed.
Column {
    id: root

    required property InspectorRecipesPanelModel panel
    // Where the rows' covers come from.
    property RecipeCovers covers: null
    // A row's cover or name: the match's recipe (recipeValue).
    signal selectRecipe(var recipe)

    spacing: 0

    Item {
        width: root.width
        height: Math.max(32, header.implicitHeight)
        Row {
            id: header
            x: 20
            width: parent.width - 40
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                text: "Recipes"
                font: Theme.interRegular12
                color: Theme.white
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        ZaridButton {
            objectName: "createButton"
            visible: root.panel.showsCreate
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            title: "Create"
            accessibilityLabel: "Create new recipe"
            style: "primary"
            size: "md"
            image: "zicon-sparkle-plus"
            isDisabled: root.panel.isCreating
            onClicked: root.panel.createRecipe()
        }
    }

    Text {
        objectName: "panelMessage"
        visible: text.length > 0
        width: root.width
        topPadding: 20
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.panel.message
        font: Theme.interRegular12
        color: Theme.gray484848
        textFormat: Text.PlainText
    }

    Column {
        x: 20
        width: root.width - 40
        spacing: 10
        Repeater {
            model: root.panel.rows
            delegate: RecipeComparisonRow {
                required property var modelData
                objectName: "matchRow_" + modelData.name
                comparison: modelData
                covers: root.covers
                rightColumnWidth: 176
                isExpanded: root.panel.expandedMatchID === modelData.recipeID
                onTapped: root.panel.toggleExpanded(modelData.recipeID)
                onSelected: root.selectRecipe(modelData.recipe)
            }
        }
    }
}
