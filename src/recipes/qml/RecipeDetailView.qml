import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// A recipe's detail page: the similar-recipes column on the left while it is
// open, the photos in the middle (the large photo with hover arrows and the
// shot-on box, thumbnails under it from two photos on) and the settings
// column on the right. Left and right arrow keys step the photos while the
// page is in its window and nothing covers it. The state is `model`'s.
Rectangle {
    id: root

    // The page's state, made in C++ for its recipe (the store's, with the heart).
    required property RecipeDetailModel model
    readonly property var recipe: model.recipe
    // Something (a dialog, a sheet) covers the page: the arrow keys pass on.
    property bool covered: false

    signal authorTapped(string userID)
    signal recipeSelected(var recipe)

    color: Theme.gray191919

    RecipeArrowKeyMonitor {
        objectName: "arrowKeys"
        enabled: root.visible
        blocked: root.covered || settings.uploadDialogOpen
        onLeftPressed: root.model.step(-1)
        onRightPressed: root.model.step(1)
    }

    Item {
        id: columns
        anchors.fill: parent
        anchors.margins: 20

        Loader {
            id: similarLoader
            objectName: "similarColumn"
            active: root.model.showSimilar || opacity > 0
            width: 290
            height: parent.height
            opacity: root.model.showSimilar ? 1 : 0
            y: root.model.showSimilar ? 0 : 40
            Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            sourceComponent: RecipeDetailSimilarPanel {
                id: similarPanel
                model: root.model.makeSimilar(similarPanel)
                onCollapse: root.model.showSimilar = false
                onRecipeSelected: (recipe) => root.recipeSelected(recipe)
            }
        }

        // ---- Photos ----
        Item {
            id: photoColumn
            readonly property real leftEdge: root.model.showSimilar ? 290 + 20 : 0
            x: leftEdge
            width: columns.width - leftEdge - 280 - 20
            height: columns.height
            Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

            Item {
                id: photoArea
                width: parent.width
                height: parent.height - (root.model.showsThumbnails ? 69 + 10 : 0)

                RecipePhotoView {
                    id: large
                    objectName: "largePhoto"
                    anchors.fill: parent
                    fillMode: RecipePhotoImage.PreserveAspectFit
                    url: root.model.largeURL
                    pixelSize: Qt.size(1600, 1600)
                    accessibilityLabel: root.model.largeAccessibilityLabel
                    showsPlaceholder: root.model.showsLargePlaceholder
                    // Another photo chosen cross-fades in over 0.2 s.
                    fades: true
                }
                // Hover zones: the arrows show in the left and right 30 %.
                // An arrow under the pointer takes the hover from the zones,
                // and still counts as the pointer being on the photo (else
                // the arrow would vanish as the pointer reached it).
                function hoverChanged() {
                    const inside = zones.containsMouse || previousArrow.hovered || nextArrow.hovered
                    root.model.isHoveringPhoto = inside
                    if (!inside) root.model.hoverLeft()
                }
                MouseArea {
                    id: zones
                    objectName: "hoverZones"
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                    onContainsMouseChanged: photoArea.hoverChanged()
                    onPositionChanged: (mouse) => root.model.hoverMoved(mouse.x, mouse.y, width, height)
                }
                PhotoNavArrow {
                    id: previousArrow
                    objectName: "previousArrow"
                    visible: root.model.showsPreviousArrow
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    direction: "previous"
                    onClicked: root.model.step(-1)
                    onHoveredChanged: Qt.callLater(photoArea.hoverChanged) // not inside its own visibility change
                }
                PhotoNavArrow {
                    id: nextArrow
                    objectName: "nextArrow"
                    visible: root.model.showsNextArrow
                    x: parent.width - 20 - width
                    anchors.verticalCenter: parent.verticalCenter
                    direction: "next"
                    onClicked: root.model.step(1)
                    onHoveredChanged: Qt.callLater(photoArea.hoverChanged) // not inside its own visibility change
                }
                GearOverlay {
                    objectName: "gearOverlay"
                    x: 10; y: 10
                    lines: root.model.gearLines
                    accessibilityLabel: root.model.gearAccessibilityLabel
                    shown: root.model.isHoveringPhoto
                }
            }

            Row {
                objectName: "thumbnails"
                visible: root.model.showsThumbnails
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                spacing: 7
                Repeater {
                    model: root.model.photos
                    delegate: Item {
                        id: thumb
                        required property int index
                        required property var modelData
                        readonly property bool selected: root.model.selected === index
                        objectName: "thumbnail" + index
                        width: 69; height: 69
                        // The choice moves in 0.2 s (ease-in-out), with the large photo's cross-fade.
                        opacity: selected ? 1 : 0.6
                        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.accessibilityLabel
                        Accessible.selected: selected
                        Accessible.onPressAction: root.model.selected = index
                        RecipePhotoView {
                            anchors.fill: parent
                            url: thumb.modelData.thumbURL
                            pixelSize: Qt.size(128, 128)
                            accessibilityLabel: thumb.modelData.accessibilityLabel
                            showsPlaceholder: true
                        }
                        CornerMask { cornerRadius: 4; surface: root.color }
                        Rectangle {
                            anchors.fill: parent
                            radius: 4
                            color: "transparent"
                            border.width: 1
                            border.color: thumb.selected ? Theme.accent : "transparent"
                            Behavior on border.color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.model.selected = thumb.index
                        }
                    }
                }
            }
        }

        // ---- Settings ----
        // Made once the page has its model, which the column's model is part of.
        Loader {
            id: settings
            readonly property bool uploadDialogOpen: item !== null && item.uploadDialogOpen
            x: columns.width - 280
            width: 280
            height: columns.height
            sourceComponent: RecipeDetailSettingsPanel {
                objectName: "settingsPanel"
                model: root.model.settingsPanel
                isFavourite: root.model.isFavourite
                onToggleFavourite: root.model.toggleFavourite()
                onAuthorTapped: (userID) => root.authorTapped(userID)
            }
        }
    }

    // "Similar Recipes", bottom left, while the column is closed.
    Rectangle {
        id: similarButton
        objectName: "showSimilarButton"
        x: 20
        y: root.height - 20 - height
        width: similarLabel.width + 20
        height: 32
        radius: 12
        color: Theme.gray232323
        border.width: 1
        border.color: Theme.gray2F2F2F
        opacity: root.model.showSimilar ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Show similar recipes")
        Accessible.onPressAction: root.model.showSimilar = true
        Row {
            id: similarLabel
            anchors.centerIn: parent
            spacing: 7
            ZaridIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16
                name: "zicon-similiar"
                color: Theme.gray484848
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Similar Recipes")
                font: Theme.interRegular12
                color: Theme.gray888888
            }
            DropdownChevron {
                anchors.verticalCenter: parent.verticalCenter
                direction: "up"
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.model.showSimilar = true
        }
    }
}
