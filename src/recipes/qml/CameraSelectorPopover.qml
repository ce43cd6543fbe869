pragma ComponentBehavior: Bound

import QtQuick
import Zarid.Ui
import Zarid.Recipes

// The content of the workspace popover: the user's cameras (or an invitation
// to add some), "All" and the two brands with the marked brand's model menu,
// and the add button. Every choice writes the scope through `model` at once;
// the popover stays open. The add button emits `addCameras()`.
PopoverSurface {
    id: root

    property CameraSelectorModel model
    signal addCameras()

    fixedWidth: 300
    padding: 20

    component RadioRow: Item {
        id: row
        property string text
        property bool selected
        readonly property real naturalWidth: mark.width + 10 + rowText.implicitWidth
        signal chosen()

        width: 260
        height: 32
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.selectable: true
        Accessible.selected: selected
        Accessible.onPressAction: row.chosen()

        WorkspaceRadioMark {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            selected: row.selected
        }
        Text {
            id: rowText
            x: mark.width + 10
            width: row.width - x
            anchors.verticalCenter: parent.verticalCenter
            text: row.text
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: Theme.gray888888
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.chosen()
        }
    }

    Column {
        width: 260
        spacing: 32

        Text {
            text: "Recipes Workspace"
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: Theme.white
        }

        // My cameras.
        Column {
            width: 260
            spacing: 10

            Column {
                width: 260
                spacing: 3
                SectionHeader { text: "My cameras" }
                Column {
                    visible: root.model && root.model.hasCameras
                    Repeater {
                        model: root.model ? root.model.cameraRows : []
                        delegate: RadioRow {
                            required property var modelData
                            objectName: "camera_" + modelData.id
                            text: modelData.name
                            selected: modelData.selected
                            onChosen: root.model.chooseCamera(modelData.id)
                        }
                    }
                }
            }
            Text {
                objectName: "invitation"
                visible: root.model && !root.model.hasCameras
                width: 260
                text: "Add your cameras to browse only recipes matching your gear — switch workspaces on the go."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.interRegular12
                color: Theme.gray888888
            }
            ZaridButton {
                objectName: "addButton"
                title: root.model ? root.model.addButtonTitle : "Add Camera"
                style: "primary"
                size: "md"
                image: "zicon-add-camera"
                onClicked: root.addCameras()
            }
        }

        // Other.
        Column {
            width: 260
            spacing: 3
            SectionHeader { text: "Other" }
            Column {
                RadioRow {
                    objectName: "allRow"
                    text: "All"
                    selected: root.model ? root.model.allSelected : false
                    onChosen: root.model.chooseAll()
                }
                Repeater {
                    model: root.model ? root.model.brandRows : []
                    delegate: Item {
                        id: brandRow
                        required property var modelData
                        objectName: "brand_" + modelData.brand
                        width: 260
                        height: 32

                        // Only the mark and the name react; the rest of the row does not.
                        RadioRow {
                            objectName: "button"
                            width: naturalWidth
                            text: brandRow.modelData.name
                            selected: brandRow.modelData.selected
                            onChosen: root.model.chooseBrand(brandRow.modelData.brand)
                        }
                        BrandModelDropdown {
                            objectName: "modelMenu"
                            visible: brandRow.modelData.selected
                            x: brandRow.width - width
                            anchors.verticalCenter: parent.verticalCenter
                            entries: brandRow.modelData.models
                            givenIndex: brandRow.modelData.currentModelIndex
                            onPicked: (index) => root.model.chooseModel(brandRow.modelData.brand, index)
                        }
                    }
                }
            }
        }
    }
}
