import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The recipe editor's form: the error and offline lines, then "Preparing…"
// until the recipe has a brand, or the preview and photos on the left and
// the name, brand, visibility, settings and description on the right.
Item {
    id: root

    // One of a photo tile's actions as a keyboard- and screen-reader-reachable button.
    component TileAction: Rectangle {
        id: action
        required property string label
        signal triggered()
        width: 92
        height: 22
        radius: 4
        color: activeFocus ? Theme.accent : Theme.gray232323
        opacity: enabled ? 1 : 0.45
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        // An action that would not move the photo is not offered.
        Accessible.ignored: !enabled
        Accessible.onPressAction: if (action.enabled) action.triggered()
        // Space and Return press the focused action, not the sheet's Save.
        Keys.onShortcutOverride: (event) => {
            event.accepted = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        }
        Keys.onSpacePressed: action.triggered()
        Keys.onReturnPressed: action.triggered()
        Keys.onEnterPressed: action.triggered()
        Text {
            anchors.centerIn: parent
            text: action.label
            textFormat: Text.PlainText
            font: Theme.interRegular10
            color: action.activeFocus ? Theme.black : Theme.white
            Accessible.ignored: true
        }
    }

    required property RecipeEditorModel editor
    signal addPhotos()

    Column {
        id: lines
        width: parent.width
        Text {
            objectName: "errorLine"
            visible: root.editor.errorMessage.length > 0
            x: 19; width: parent.width - 38
            topPadding: 7
            text: root.editor.errorMessage
            font: Theme.jetBrainsMono10
            color: Theme.error
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            objectName: "offlineLine"
            visible: !root.editor.isReachable
            x: 19; width: parent.width - 38
            topPadding: 7
            text: "You're offline \u2014 changes can't be saved right now."
            font: Theme.jetBrainsMono10
            color: Theme.gray606060
            textFormat: Text.PlainText
        }
    }

    Column {
        objectName: "preparing"
        visible: root.editor.selectedBrand.length === 0
        anchors.centerIn: parent
        spacing: 7
        BusyIndicator { width: 16; height: 16; running: parent.visible; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            text: "Preparing\u2026"
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
            textFormat: Text.PlainText
        }
    }

    Row {
        objectName: "columns"
        visible: root.editor.selectedBrand.length > 0
        anchors.top: lines.bottom
        anchors.bottom: parent.bottom
        x: 20
        width: parent.width - 40
        topPadding: 20
        bottomPadding: 20
        spacing: 20

        SurfaceContainer {
            width: parent.width - 360
            height: parent.height - 40
            radius: 14
            Flickable {
                anchors.fill: parent
                contentHeight: left.implicitHeight + 36
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: OverlayScrollBar {}
                Column {
                    id: left
                    x: 19; y: 18
                    width: parent.width - 38
                    spacing: 30

                    Column {
                        spacing: 10
                        SectionHeader { text: "Preview" }
                        Rectangle {
                            objectName: "cardPreview"
                            width: 240
                            height: 360
                            radius: 12
                            color: Theme.gray232323
                            border.width: root.editor.photoFilenames.length === 0 ? 1 : 0
                            border.color: Theme.gray2F2F2F
                            clip: true
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Recipe card preview"
                            // The cover, with the card's rounded corners.
                            RoundedClip {
                                anchors.fill: parent
                                radius: 12
                                Image {
                                    objectName: "coverImage"
                                    anchors.fill: parent
                                    fillMode: Image.PreserveAspectCrop
                                    // Follows the photos (the cover is the first one); the list is
                                    // used in the expression so the binding depends on it.
                                    source: root.editor.photoFilenames.length > 0 ? root.editor.coverURL() : ""
                                    asynchronous: true
                                    Accessible.ignored: true
                                }
                            }
                            ValueChip {
                                x: 20; y: 20
                                text: root.editor.selectedBrand
                            }
                            Column {
                                x: 20
                                width: parent.width - 40
                                anchors.bottom: parent.bottom
                                anchors.bottomMargin: 20
                                spacing: 10
                                Text {
                                    objectName: "previewName"
                                    width: parent.width
                                    text: root.editor.name.length > 0 ? root.editor.name : "Untitled"
                                    font: Theme.interRegular12
                                    color: root.editor.name.length > 0 ? Theme.white : Theme.whiteAlpha50
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                }
                                Text {
                                    text: root.editor.authorName
                                    font.family: Theme.jetBrainsMono10.family
                                    font.pixelSize: Theme.jetBrainsMono10.pixelSize
                                    font.capitalization: Font.AllUppercase
                                    color: Theme.whiteAlpha50
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                    }

                    Column {
                        visible: root.editor.hasRecipeID
                        width: parent.width
                        spacing: 10
                        Text {
                            text: root.editor.photosHeading
                            font: Theme.jetBrainsMono10
                            color: Theme.gray888888
                            textFormat: Text.PlainText
                        }
                        Flow {
                            width: parent.width
                            spacing: 7
                            Repeater {
                                model: root.editor.photoFilenames
                                delegate: Item {
                                    id: tile
                                    objectName: "photoTile_" + modelData
                                    required property string modelData
                                    required property int index
                                    width: 100; height: 100
                                    Accessible.role: Accessible.Graphic
                                    Accessible.name: root.editor.photoTileLabel(index)
                                    Rectangle { anchors.fill: parent; radius: 4; color: Theme.gray232323 }
                                    Image {
                                        anchors.fill: parent
                                        fillMode: Image.PreserveAspectCrop
                                        source: root.editor.publicPhotoURL(tile.modelData)
                                        asynchronous: true
                                    }
                                    Rectangle {
                                        visible: tile.index === 0
                                        x: 7; y: parent.height - height - 7
                                        width: coverText.implicitWidth + 14; height: coverText.implicitHeight + 6
                                        radius: 4
                                        color: Theme.accent
                                        Text { id: coverText; anchors.centerIn: parent; text: "COVER"; font: Theme.jetBrainsMono10; color: Theme.black }
                                    }
                                    MouseArea {
                                        objectName: "removePhoto"
                                        x: parent.width - 24; y: 4
                                        width: 20; height: 20
                                        enabled: !root.editor.isUpdatingPhotos
                                        Accessible.role: Accessible.Button
                                        Accessible.name: root.editor.removePhotoLabel(tile.index)
                                        onClicked: root.editor.deletePhoto(tile.modelData)
                                        Text { anchors.centerIn: parent; text: "\u00D7"; color: Theme.white; font: Theme.interRegular12 }
                                    }
                                    // Dragging a tile onto another moves it there; the
                                    // dragged photo is the one the editor was told of.
                                    Item {
                                        id: dragProxy
                                        width: parent.width; height: parent.height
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
                                        objectName: "photoDrop"
                                        anchors.fill: parent
                                        keys: ["recipe-photo"]
                                        onDropped: (drop) => {
                                            drop.accept()
                                            root.editor.dropOn(tile.modelData)
                                        }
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
                                            TileAction {
                                                id: backwardAction
                                                objectName: "moveBackward"
                                                label: "Move backward"
                                                enabled: tile.index > 0
                                                onTriggered: tile.moveBackward()
                                            }
                                            TileAction {
                                                id: forwardAction
                                                objectName: "moveForward"
                                                label: "Move forward"
                                                enabled: tile.index < root.editor.photoFilenames.length - 1
                                                onTriggered: tile.moveForward()
                                            }
                                            TileAction {
                                                id: coverAction
                                                objectName: "setAsCover"
                                                label: "Set as cover"
                                                enabled: tile.index > 0
                                                onTriggered: tile.setAsCover()
                                            }
                                        }
                                    }
                                }
                            }
                            Rectangle {
                                objectName: "addPhotos"
                                visible: root.editor.photoFilenames.length < 10
                                width: 100; height: 100
                                radius: 4
                                color: Theme.whiteAlpha06
                                border.width: 2
                                border.color: Theme.gray2F2F2F
                                opacity: addArea.enabled ? 1 : 0.45
                                Accessible.role: Accessible.Button
                                Accessible.name: "Add photos from Library"
                                Text { anchors.centerIn: parent; text: "+"; color: Theme.gray888888; font: Theme.interRegular18 }
                                MouseArea {
                                    id: addArea
                                    anchors.fill: parent
                                    enabled: !root.editor.isUpdatingPhotos && root.editor.isReachable
                                    onClicked: root.addPhotos()
                                }
                            }
                        }
                        Text {
                            visible: root.editor.isUpdatingPhotos
                            text: "Uploading\u2026"
                            font: Theme.jetBrainsMono10
                            color: Theme.gray888888
                        }
                    }
                }
            }
        }

        SurfaceContainer {
            width: 340
            height: parent.height - 40
            radius: 14
            Flickable {
                anchors.fill: parent
                contentHeight: right.implicitHeight + 36
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: OverlayScrollBar {}
                Column {
                    id: right
                    x: 19; y: 18
                    width: parent.width - 38
                    spacing: 30

                    Column {
                        width: parent.width
                        spacing: 10
                        SectionHeader { text: "Recipe" }
                        Rectangle {
                            width: parent.width
                            height: 32
                            radius: 12
                            color: Theme.gray191919
                            border.width: 1
                            border.color: Theme.gray2F2F2F
                            TextField {
                                objectName: "nameField"
                                x: 10
                                width: parent.width - 20 - status.width - 7
                                anchors.verticalCenter: parent.verticalCenter
                                placeholderText: "Recipe name"
                                text: root.editor.name
                                font: Theme.interRegular12
                                color: Theme.gray888888
                                background: null
                                Accessible.name: "Recipe name"
                                onTextEdited: root.editor.name = text
                            }
                            Text {
                                id: status
                                objectName: "nameStatus"
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.editor.nameState === "taken" ? "Taken"
                                    : root.editor.nameState === "available" ? "\u2713"
                                    : root.editor.nameState === "checking" ? "\u2026" : ""
                                font: Theme.jetBrainsMono10
                                color: root.editor.nameState === "taken" ? Theme.error : Theme.gray888888
                                Accessible.name: root.editor.nameState === "taken" ? "Name already taken"
                                               : root.editor.nameState === "available" ? "Name available"
                                               : root.editor.nameState === "checking" ? "Checking name availability" : ""
                            }
                        }
                        Row {
                            spacing: 7
                            Text {
                                text: "Brand"
                                font: Theme.interRegular12
                                color: Theme.gray888888
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            ChipMenu {
                                objectName: "brandChip"
                                visible: root.editor.canChooseBrand
                                minChipWidth: 90
                                options: ["Fujifilm", "Ricoh"]
                                selection: root.editor.selectedBrand === "ricoh" ? "Ricoh" : "Fujifilm"
                                onPicked: (option) => root.editor.requestBrand(option)
                            }
                            ValueChip {
                                visible: !root.editor.canChooseBrand && root.editor.selectedBrand.length > 0
                                text: root.editor.selectedBrand
                            }
                        }
                    }

                    Column {
                        spacing: 10
                        SectionHeader { text: "Visibility" }
                        InlineSegmentedPicker {
                            width: 200
                            height: 32
                            options: ["published", "personal"]
                            labels: ["Public", "Private"]
                            selection: root.editor.isPublic ? "published" : "personal"
                            onActivated: (option) => root.editor.isPublic = option === "published"
                            Accessible.name: "Visibility"
                        }
                    }

                    Column {
                        objectName: "settings"
                        width: parent.width
                        spacing: 7
                        Repeater {
                            model: root.editor.settingRows
                            delegate: Column {
                                id: settingRow
                                required property var modelData
                                required property int index
                                width: right.width
                                spacing: 10
                                SectionHeader {
                                    visible: settingRow.index === 0
                                             || root.editor.settingRows[settingRow.index - 1].section !== settingRow.modelData.section
                                    topPadding: settingRow.index === 0 ? 0 : 23
                                    text: settingRow.modelData.section
                                }
                                RecipeEditorRow {
                                    icon: settingRow.modelData.icon
                                    label: settingRow.modelData.label
                                    ChipMenu {
                                        visible: settingRow.modelData.control === "chip"
                                        selection: settingRow.modelData.text
                                        options: settingRow.modelData.options || []
                                        minChipWidth: settingRow.modelData.minChipWidth
                                        onPicked: (option) => root.editor.chooseOption(settingRow.modelData.field, option)
                                    }
                                    Row {
                                        spacing: 7
                                        visible: settingRow.modelData.control !== "chip"
                                        StepperChip {
                                            objectName: "stepper_" + settingRow.modelData.field
                                            visible: settingRow.modelData.present === true
                                            text: settingRow.modelData.text || ""
                                            canDecrease: settingRow.modelData.canDecrease === true
                                            canIncrease: settingRow.modelData.canIncrease === true
                                            minChipWidth: settingRow.modelData.minChipWidth
                                            onStep: (direction) => root.editor.stepField(settingRow.modelData.field, direction)
                                        }
                                        ZaridButton {
                                            visible: settingRow.modelData.control === "optional"
                                            title: settingRow.modelData.present === true ? "\u2212" : "ADD"
                                            accessibilityLabel: settingRow.modelData.present === true ? "Clear value" : "Add value"
                                            style: "secondary"
                                            size: "sm"
                                            onClicked: root.editor.setOptionalValue(settingRow.modelData.field,
                                                                                    settingRow.modelData.present !== true)
                                        }
                                    }
                                }
                            }
                        }
                    }

                    // The camera generations the settings need; none without a brand.
                    RecipeCompatibilityRow {
                        objectName: "compatibility"
                        width: parent.width
                        visible: label.length > 0
                        label: root.editor.compatibilityText
                    }

                    Column {
                        width: parent.width
                        spacing: 10
                        SectionHeader { text: "Recipe description" }
                        Rectangle {
                            width: parent.width
                            height: Math.max(80, description.implicitHeight + 6)
                            radius: 12
                            color: Theme.gray232323
                            border.width: 1
                            border.color: Theme.gray2F2F2F
                            TextArea {
                                id: description
                                anchors.fill: parent
                                leftPadding: 7; rightPadding: 7; topPadding: 3; bottomPadding: 3
                                text: root.editor.recipeDescription
                                font: Theme.interRegular12
                                color: Theme.gray888888
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                background: null
                                Accessible.name: "Recipe description"
                                onTextChanged: if (text !== root.editor.recipeDescription) root.editor.recipeDescription = text
                            }
                        }
                    }
                }
            }
        }
    }
}
