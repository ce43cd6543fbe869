import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The floating tray of the comparison basket: four slots (the basket's
// recipes from the left, "Compare Recipe" placeholders after them), the
// "Compare" button, enabled from two recipes on, and the close button that
// empties the basket. Hovering a recipe's photo shows only that slot's
// remove button; the keyboard reaches every remove button with Tab (the
// focused one shows), and a screen reader lists them all.
Item {
    id: root

    property CompareStore compareStore: null
    property RecipeCovers covers: null
    property string hoveredRecipeID
    signal compare()

    readonly property real labelColumnWidth: 80
    readonly property real labelColumnHeight: 30
    readonly property real labelTopGap: 6
    readonly property real trayWidth: 488
    readonly property real trayHeight: 135
    readonly property real trayTrailingInset: 5

    readonly property var recipes: compareStore ? compareStore.recipes : []

    width: trayWidth
    height: trayHeight

    // Shadow: black at 0.4, 12 down, softened by a few widening layers.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            x: -index * 3; y: 12 - index * 2
            width: root.width + index * 6; height: root.height + index * 4
            radius: 14 + index * 3
            color: "black"
            opacity: 0.1
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.gray232323
        border.width: 1
        border.color: Theme.gray2F2F2F
    }

    Row {
        id: content
        x: 10
        y: 10
        height: root.trayHeight - 20
        spacing: 0

        Row {
            id: slots
            spacing: 10
            Repeater {
                model: 4
                delegate: Column {
                    id: slot
                    required property int index
                    readonly property var recipe: index < root.recipes.length ? root.recipes[index] : null
                    readonly property bool filled: recipe !== null
                    readonly property string recipeID: recipe ? recipe.id : ""
                    readonly property string recipeName: recipe ? recipe.name : ""
                    objectName: "traySlot" + index
                    width: root.labelColumnWidth
                    spacing: root.labelTopGap
                    Accessible.role: Accessible.Grouping
                    Accessible.name: filled ? recipeName : qsTr("Compare Recipe")

                    Item {
                        id: picture
                        width: 54
                        height: 81
                        // Empty slot: an outlined dark rounded box.
                        Rectangle {
                            anchors.fill: parent
                            visible: !slot.filled
                            radius: 6
                            color: Theme.gray2F2F2F
                            border.width: 1
                            border.color: Theme.gray353535
                        }
                        Loader {
                            anchors.fill: parent
                            active: slot.filled
                            sourceComponent: Item {
                                RecipeCoverImage {
                                    objectName: "trayPhoto"
                                    anchors.fill: parent
                                    covers: root.covers
                                    recipe: slot.recipe
                                    pixelSize: Qt.size(128, 192)
                                    accessibilityLabel: slot.recipeName + qsTr(" thumbnail")
                                }
                                CornerMask { cornerRadius: 6; surface: Theme.gray232323 }
                            }
                        }
                        MouseArea {
                            objectName: "trayPhotoHover"
                            anchors.fill: parent
                            visible: slot.filled
                            hoverEnabled: true
                            acceptedButtons: Qt.NoButton
                            onContainsMouseChanged: {
                                if (containsMouse) root.hoveredRecipeID = slot.recipeID
                                else if (root.hoveredRecipeID === slot.recipeID) root.hoveredRecipeID = ""
                            }
                        }
                        // The remove button, 3 right and 3 up of the top trailing corner.
                        // Drawn while its photo is hovered or it has the keyboard,
                        // but always there for the keyboard (Tab, then Space,
                        // Return or Delete) and for a screen reader.
                        Item {
                            id: removeButton
                            objectName: "trayRemoveButton" + slot.index
                            readonly property bool shown: slot.filled && (root.hoveredRecipeID === slot.recipeID || activeFocus)
                            visible: slot.filled
                            x: picture.width - width + 3
                            y: -3
                            width: 16; height: 16
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: qsTr("Remove %1 from compare").arg(slot.recipeName)
                            Accessible.onPressAction: removeArea.remove()
                            Keys.onPressed: (event) => { if (root.isActivationKey(event.key)) { removeArea.remove(); event.accepted = true } }
                            Rectangle {
                                objectName: "trayRemove" + slot.index
                                anchors.fill: parent
                                radius: 8
                                color: Theme.accent
                                opacity: removeButton.shown ? 1 : 0
                                visible: opacity > 0
                                Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
                                ZaridIcon {
                                    anchors.centerIn: parent
                                    width: 7; height: 7
                                    name: "zicon-no"
                                    color: Theme.gray191919
                                }
                            }
                            FocusRing { radius: 9; shown: removeButton.activeFocus }
                            MouseArea {
                                id: removeArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onContainsMouseChanged: if (containsMouse && slot.filled) root.hoveredRecipeID = slot.recipeID
                                function remove() {
                                    const id = slot.recipeID
                                    root.hoveredRecipeID = ""
                                    root.compareStore.remove(id)
                                }
                                onClicked: remove()
                            }
                        }
                    }
                    Text {
                        objectName: "trayLabel" + slot.index
                        width: root.labelColumnWidth
                        height: root.labelColumnHeight
                        text: slot.filled ? slot.recipeName : qsTr("Compare Recipe")
                        textFormat: Text.PlainText
                        font: Theme.interRegular12
                        color: slot.filled ? Theme.white : Theme.gray888888
                        opacity: slot.filled ? 1 : 0.3
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }

        // "Compare", its foot on the row's foot.
        Item {
            width: root.trayWidth - 10 - root.trayTrailingInset - slots.width
            height: content.height
            Rectangle {
                id: compareButton
                objectName: "trayCompare"
                readonly property bool enabledNow: root.compareStore !== null && root.compareStore.canCompare
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                width: compareLabel.width + 40
                height: 32
                radius: 12
                color: Theme.selectionFill
                border.width: 1
                border.color: Theme.selectionBorder
                opacity: enabledNow ? 1.0 : 0.4
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Compare selected recipes")
                Accessible.onPressAction: if (compareButton.enabledNow) root.compare()
                activeFocusOnTab: enabledNow
                Keys.onPressed: (event) => { if (compareButton.enabledNow && root.isActivationKey(event.key)) { root.compare(); event.accepted = true } }
                FocusRing { radius: 13; shown: compareButton.activeFocus }
                Row {
                    id: compareLabel
                    anchors.centerIn: parent
                    spacing: 7
                    ZaridIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18; height: 18
                        name: "zicon-compare-arrows"
                        color: Theme.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Compare")
                        font: Theme.interRegular12
                        color: Theme.accent
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: compareButton.enabledNow
                    onClicked: root.compare()
                }
            }
        }
    }

    // Close: empties the basket.
    Item {
        id: closeButton
        objectName: "trayClose"
        x: root.width - 10 - width
        y: 10
        width: 24; height: 24
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Close compare tray")
        Accessible.onPressAction: closeArea.closeTray()
        activeFocusOnTab: true
        Keys.onPressed: (event) => { if (root.isActivationKey(event.key)) { closeArea.closeTray(); event.accepted = true } }
        FocusRing { radius: 7; shown: closeButton.activeFocus }
        ZaridIcon {
            anchors.centerIn: parent
            width: 12; height: 12
            name: "zicon-no"
            color: Theme.gray888888
        }
        MouseArea {
            id: closeArea
            anchors.fill: parent
            function closeTray() {
                root.hoveredRecipeID = ""
                root.compareStore.removeAll()
            }
            onClicked: closeTray()
        }
    }

    // The keys that use a focused tray button.
    function isActivationKey(key) {
        return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter
            || key === Qt.Key_Delete || key === Qt.Key_Backspace
    }

    // Keyboard focus: a 2-wide ring just outside the control.
    component FocusRing: Rectangle {
        property bool shown: false
        x: -2; y: -2
        width: parent.width + 4
        height: parent.height + 4
        color: "transparent"
        border.width: 2
        border.color: Theme.textInactive
        visible: shown
    }
}
