import QtQuick
import Zarid.Ui
import Zarid.Recipes

// The inspector's Recipes panel: the header with Create when offered, then
// the recipes matching the open photo (best first, one expanded at a time)
// or the sentence saying why none are listed.
Column {
    id: root

    required property InspectorRecipesPanelModel panel
    signal selectRecipe(string recipeID)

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
            delegate: Rectangle {
                id: matchRow
                required property var modelData
                readonly property bool expanded: root.panel.expandedMatchID === modelData.recipeID
                width: parent.width
                height: expanded ? 64 : 32
                radius: 12
                color: Theme.gray191919
                border.width: 1
                border.color: Theme.gray2F2F2F
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                Text {
                    x: 10; y: 8
                    width: parent.width - 70
                    text: matchRow.modelData.name
                    font: Theme.interRegular12
                    color: Theme.white
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    y: 8
                    text: Math.round(matchRow.modelData.percentage * 100) + "%"
                    font: Theme.jetBrainsMono10
                    color: Theme.accent
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.panel.toggleExpanded(matchRow.modelData.recipeID)
                    onDoubleClicked: root.selectRecipe(matchRow.modelData.recipeID)
                }
            }
        }
    }
}
