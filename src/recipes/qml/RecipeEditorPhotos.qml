pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The recipe's photos in the editor: "Photos (n/10)", a grid of square tiles
// (as many columns of 90 to 120 points as fit, 7 apart, centred), the cover
// first, each with its remove button, then the dashed add tile while fewer
// than ten are attached; "Uploading…" beside a spinner while photos upload
// or go. Before the recipe has an id: "Preparing…" while the draft starts.
Column {
    id: root

    required property RecipeEditorModel editor
    signal addPhotos()

    readonly property bool hasID: editor.hasRecipeID
    readonly property int photoCount: editor.photoFilenames.length
    readonly property bool canAdd: !editor.isUpdatingPhotos && editor.isReachable
    // The adaptive columns: as many of at least 90 as fit, each at most 120.
    readonly property int columns: Math.max(1, Math.floor((width + 7) / (90 + 7)))
    readonly property real cell: Math.max(0, Math.min(120, (width - 7 * (columns - 1)) / columns))
    // The columns are centred as a whole; tiles fill them from the leading one.
    readonly property real gridWidth: columns * cell + 7 * (columns - 1)

    visible: hasID || editor.isBootstrapping
    spacing: 10

    Text {
        objectName: "photosHeading"
        text: root.hasID ? root.editor.photosHeading : "Photos"
        font: Theme.jetBrainsMono10
        color: Theme.gray888888
        textFormat: Text.PlainText
    }

    RecipeEditorProgressRow {
        objectName: "photosPreparing"
        visible: !root.hasID
        text: "Preparing\u2026"
    }

    Item {
        width: root.width
        height: grid.height
        visible: root.hasID

        Grid {
            id: grid
            objectName: "photoGrid"
            x: Math.max(0, (root.width - root.gridWidth) / 2)
            columns: root.columns
            columnSpacing: 7
            rowSpacing: 7

            Repeater {
                model: root.editor.photoFilenames
                delegate: Item {
                    id: tile
                    objectName: "photoTile_" + modelData
                    required property string modelData
                    required property int index
                    width: root.cell
                    height: root.cell
                    // The dragged tile's picture passes over the tiles after it.
                    z: dragHandler.active ? 1 : 0
                    Accessible.role: Accessible.Graphic
                    Accessible.name: root.editor.photoTileLabel(index)

                    Rectangle { anchors.fill: parent; radius: 4; color: Theme.gray232323 }
                    TilePicture {
                        anchors.fill: parent
                        source: root.editor.publicPhotoURL(tile.modelData)
                    }
                    Rectangle {
                        objectName: "coverBadge"
                        visible: tile.index === 0
                        x: 7; y: parent.height - height - 7
                        width: coverText.implicitWidth + 14; height: coverText.implicitHeight + 6
                        radius: 4
                        color: Theme.accent
                        Text { id: coverText; anchors.centerIn: parent; text: "COVER"; font: Theme.jetBrainsMono10; color: Theme.black }
                    }
                    // Dragging a tile onto another moves it there; the
                    // dragged photo is the one the editor was told of. Its
                    // picture follows the pointer; the tile under it is
                    // outlined in the accent colour.
                    Item {
                        id: dragProxy
                        objectName: "dragPicture"
                        width: parent.width; height: parent.height
                        visible: dragHandler.active
                        // Smaller than a tile, so the outline of the tile
                        // under it shows round it.
                        scale: 0.8
                        opacity: 0.85
                        TilePicture {
                            anchors.fill: parent
                            source: root.editor.publicPhotoURL(tile.modelData)
                        }
                        Drag.keys: ["recipe-photo"]
                        Drag.hotSpot.x: width / 2
                        Drag.hotSpot.y: height / 2
                        Drag.active: dragHandler.active
                    }
                    DragHandler {
                        id: dragHandler
                        target: dragProxy
                        onActiveChanged: {
                            if (active) {
                                root.editor.startDrag(tile.modelData)
                            } else {
                                dragProxy.Drag.drop()
                                dragProxy.x = 0
                                dragProxy.y = 0
                            }
                        }
                    }
                    DropArea {
                        id: photoDrop
                        objectName: "photoDrop"
                        anchors.fill: parent
                        keys: ["recipe-photo"]
                        onDropped: (drop) => {
                            drop.accept()
                            root.editor.dropOn(tile.modelData)
                        }
                    }
                    Rectangle {
                        objectName: "dropHighlight"
                        anchors.fill: parent
                        radius: 4
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.accent
                        visible: photoDrop.containsDrag && photoDrop.drag.source !== dragProxy
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: photoMenu.popup()
                    }
                    Menu {
                        id: photoMenu
                        MenuItem { text: "Move backward"; onTriggered: tile.moveBackward() }
                        MenuItem { text: "Move forward"; onTriggered: tile.moveForward() }
                        MenuItem { text: "Set as cover"; onTriggered: tile.setAsCover() }
                    }
                    function moveBackward() { root.editor.movePhoto(tile.modelData, tile.index - 1) }
                    function moveForward() { root.editor.movePhoto(tile.modelData, tile.index + 1) }
                    function setAsCover() { root.editor.movePhoto(tile.modelData, 0) }
                    // The same three actions as accessible buttons, reached
                    // with Tab (or by assistive technologies) and shown over
                    // the tile while one of them has the keyboard focus.
                    Rectangle {
                        objectName: "tileActions"
                        anchors.fill: parent
                        radius: 4
                        color: Theme.scrim
                        opacity: backwardAction.activeFocus || forwardAction.activeFocus || coverAction.activeFocus ? 1 : 0
                        Column {
                            anchors.centerIn: parent
                            spacing: 4
                            RecipeEditorTileAction {
                                id: backwardAction
                                objectName: "moveBackward"
                                label: "Move backward"
                                enabled: tile.index > 0
                                onTriggered: tile.moveBackward()
                            }
                            RecipeEditorTileAction {
                                id: forwardAction
                                objectName: "moveForward"
                                label: "Move forward"
                                enabled: tile.index < root.photoCount - 1
                                onTriggered: tile.moveForward()
                            }
                            RecipeEditorTileAction {
                                id: coverAction
                                objectName: "setAsCover"
                                label: "Set as cover"
                                enabled: tile.index > 0
                                onTriggered: tile.setAsCover()
                            }
                        }
                    }
                    // The remove button: a white cross on a dark disc, 4 in from the corner.
                    Item {
                        id: remove
                        objectName: "removePhoto"
                        readonly property bool canRemove: !root.editor.isUpdatingPhotos
                        x: parent.width - width - 4
                        y: 4
                        width: 20
                        height: 20
                        opacity: canRemove ? 1 : 0.45
                        Accessible.role: Accessible.Button
                        Accessible.name: root.editor.removePhotoLabel(tile.index)
                        Accessible.onPressAction: if (remove.canRemove) root.editor.deletePhoto(tile.modelData)
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: Theme.blackAlpha60
                        }
                        ZaridIcon {
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            name: "zicon-close"
                            color: Theme.white
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: remove.canRemove
                            onClicked: root.editor.deletePhoto(tile.modelData)
                        }
                    }
                }
            }

            // The add tile: a dashed square with the plus; off while photos
            // upload and while offline, when its tooltip says why.
            Item {
                id: addTile
                objectName: "addPhotos"
                readonly property string offlineHelp: "You're offline \u2014 photos can't upload right now."
                visible: root.photoCount < 10
                width: root.cell
                height: root.cell
                opacity: root.canAdd ? 1 : 0.45
                activeFocusOnTab: root.canAdd
                Accessible.role: Accessible.Button
                Accessible.name: "Add photos from Library"
                Accessible.description: root.editor.isReachable ? "" : offlineHelp
                Accessible.onPressAction: if (root.canAdd) root.addPhotos()
                Keys.onShortcutOverride: (event) => {
                    event.accepted = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                }
                Keys.onPressed: (event) => {
                    if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
                    event.accepted = true
                    if (root.canAdd) root.addPhotos()
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: Theme.whiteAlpha06
                }
                DashedOutline {
                    objectName: "addOutline"
                    radius: 4
                    strokeWidth: 2
                    dash: 6
                    color: addTile.activeFocus ? Theme.accent : Theme.gray2F2F2F
                }
                ZaridIcon {
                    objectName: "addPlus"
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    name: "zicon-plus"
                    color: Theme.gray888888
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: root.canAdd
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.addPhotos()
                }
                HoverHandler { id: addHover }
                ToolTip {
                    objectName: "offlineTip"
                    visible: addHover.hovered && !root.editor.isReachable
                    delay: 500
                    text: addTile.offlineHelp
                }
            }
        }
    }

    // A tile's photo, cropped to fill its rounded square.
    component TilePicture: RoundedClip {
        id: picture
        property url source
        radius: 4
        Image {
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            source: picture.source
            sourceSize: Qt.size(240, 240)
            asynchronous: true
            Accessible.ignored: true
        }
    }

    RecipeEditorProgressRow {
        objectName: "uploadingRow"
        visible: root.hasID && root.editor.isUpdatingPhotos
        text: "Uploading\u2026"
    }
}
