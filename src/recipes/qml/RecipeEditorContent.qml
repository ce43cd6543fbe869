import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The recipe editor's form: the error and offline lines, then "Preparing…"
// until the recipe has a brand, or the preview and photos on the left and
// the name, brand, visibility, settings and description on the right.
Item {
    id: root

    required property RecipeEditorModel editor
    // The form's chip menus, open one at a time (the sheet reads whether one is).
    property ChipMenuGroup menus: ChipMenuGroup {}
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
                objectName: "leftColumn"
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
                        RecipeCardPreview {
                            objectName: "cardPreview"
                            width: 240
                            coverURL: root.editor.coverURL
                            name: root.editor.name
                            brand: root.editor.previewBrand
                            authorName: root.editor.authorName
                            authorAvatarURL: root.editor.authorAvatarURL
                            favouriteCount: root.editor.favouriteCount
                            visibility: root.editor.visibility
                        }
                    }

                    RecipeEditorPhotos {
                        objectName: "photos"
                        width: parent.width
                        editor: root.editor
                        onAddPhotos: root.addPhotos()
                    }
                }
            }
        }

        SurfaceContainer {
            width: 340
            height: parent.height - 40
            radius: 14
            Flickable {
                objectName: "rightColumn"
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
                                width: parent.width - 20 - (status.width > 0 ? status.width + 7 : 0)
                                anchors.verticalCenter: parent.verticalCenter
                                placeholderText: "Recipe name"
                                text: root.editor.name
                                font: Theme.interRegular12
                                color: Theme.gray888888
                                background: null
                                Accessible.name: "Recipe name"
                                onTextEdited: root.editor.name = text
                            }
                            RecipeEditorNameStatus {
                                id: status
                                objectName: "nameStatus"
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                nameState: root.editor.nameState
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
                                group: root.menus
                                minChipWidth: 90
                                options: ["Fujifilm", "Ricoh"]
                                selection: root.editor.previewBrand === "ricoh" ? "Ricoh" : "Fujifilm"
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
                                        objectName: "chip_" + settingRow.modelData.field
                                        visible: settingRow.modelData.control === "chip"
                                        group: root.menus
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
                                        OptionalValueButton {
                                            objectName: "optional_" + settingRow.modelData.field
                                            anchors.verticalCenter: parent.verticalCenter
                                            visible: settingRow.modelData.control === "optional"
                                            present: settingRow.modelData.present === true
                                            onClicked: root.editor.setOptionalValue(settingRow.modelData.field, !present)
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
