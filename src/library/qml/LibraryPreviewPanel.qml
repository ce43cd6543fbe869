import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The selected file large: its name (or the rename field) with a Move to
// Trash button, the picture, the video player, a placeholder or a spinner,
// and the stars with the reject and pick buttons.
Rectangle {
    id: root

    required property PreviewPanelViewModel viewModel
    // Sound for the video player; off where no sound server runs.
    property bool audioEnabled: true

    color: Theme.gray191919
    Component.onCompleted: viewModel.active = true
    Component.onDestruction: viewModel.active = false

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: 20
        height: 40
        Text {
            objectName: "previewFileName"
            anchors.left: parent.left
            anchors.right: trash.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: root.viewModel.hasSelection && !root.viewModel.isRenamingSelected
            text: root.viewModel.fileName
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono10
            color: Theme.gray484848
            elide: Text.ElideMiddle
        }
        Loader {
            id: renameLoader
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            active: root.viewModel.hasSelection && root.viewModel.isRenamingSelected
            sourceComponent: RenamePhotoField {
                photoPath: root.viewModel.selectedPath
                onCommitted: (originalPath, stem) => root.viewModel.commitRename(originalPath, stem)
                onCancelled: root.viewModel.cancelRename()
            }
        }
        AbstractButton {
            id: trash
            objectName: "previewTrash"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 24; height: 24
            visible: root.viewModel.hasSelection && root.viewModel.renamingFile.length === 0
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Move to Trash")
            ToolTip.text: qsTr("Move to Trash"); ToolTip.visible: hovered; ToolTip.delay: 500
            contentItem: Item {
                ZaridIcon { anchors.centerIn: parent; width: 14; height: 14; name: "zicon-delete"; color: Theme.gray484848 }
            }
            background: Item {}
            onClicked: root.viewModel.requestDelete()
        }
    }

    Item {
        id: area
        objectName: "previewArea"
        anchors.top: header.bottom
        anchors.bottom: ratingRow.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: 20

        Loader {
            id: videoLoader
            objectName: "videoLoader"
            anchors.fill: parent
            active: false
            // One player per selected video: every new selection drops the
            // player and builds a new one.
            Connections {
                target: root.viewModel
                function onPreviewChanged() {
                    if (videoLoader.active && videoLoader.item && videoLoader.item.source === root.viewModel.videoUrl) return
                    videoLoader.active = false
                    videoLoader.active = root.viewModel.isVideo
                }
            }
            Component.onCompleted: active = root.viewModel.isVideo
            sourceComponent: VideoPreviewPlayer {
                source: root.viewModel.videoUrl
                audioEnabled: root.audioEnabled
            }
        }
        ThumbnailItem {
            id: picture
            objectName: "previewImage"
            anchors.fill: parent
            visible: !root.viewModel.isVideo && root.viewModel.hasPreviewImage
            image: root.viewModel.previewImage
            fillMode: ThumbnailItem.Fit
        }
        ZaridIcon {
            objectName: "previewPlaceholder"
            anchors.centerIn: parent
            width: 32; height: 32
            visible: !root.viewModel.isVideo && !root.viewModel.hasPreviewImage
                     && (!root.viewModel.hasSelection || root.viewModel.previewLoadFailed)
            name: "photo"
            color: Theme.gray484848
        }
        BusyIndicator {
            objectName: "previewSpinner"
            anchors.centerIn: parent
            visible: root.viewModel.hasSelection && !root.viewModel.isVideo && !root.viewModel.hasPreviewImage
                     && !root.viewModel.previewLoadFailed
            running: visible
        }
    }

    Item {
        id: ratingRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        height: 40
        visible: root.viewModel.hasSelection
        Row {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Repeater {
                model: 5
                AbstractButton {
                    id: star
                    required property int index
                    readonly property int n: index + 1
                    readonly property bool lit: root.viewModel.currentRating >= n
                    objectName: "previewStar" + n
                    width: 18; height: 24
                    Accessible.role: Accessible.Button
                    Accessible.name: LibraryTexts.starRatingLabel(n)
                    Accessible.description: lit ? "selected" : "not selected"
                    Accessible.selected: lit
                    contentItem: Item {
                        ZaridIcon { anchors.centerIn: parent; width: 12; height: 12; name: "zicon-star"
                                    color: star.lit ? Theme.accent : Theme.gray484848 }
                    }
                    background: Item {}
                    onClicked: root.viewModel.tapStar(n)
                }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            Repeater {
                model: ["reject", "pick"]
                AbstractButton {
                    id: flagButton
                    required property string modelData
                    readonly property bool lit: root.viewModel.currentFlag === modelData
                    objectName: "preview_" + modelData
                    width: 18; height: 24
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData === "pick" ? qsTr("Pick") : qsTr("Reject")
                    Accessible.description: lit ? "selected" : "not selected"
                    Accessible.selected: lit
                    ToolTip.text: Accessible.name; ToolTip.visible: hovered; ToolTip.delay: 500
                    contentItem: Item {
                        ZaridIcon { anchors.centerIn: parent; width: 12; height: 12
                                    name: flagButton.modelData === "pick" ? "zicon-yes" : "zicon-no"
                                    color: flagButton.lit ? Theme.accent : Theme.gray484848 }
                    }
                    background: Item {}
                    onClicked: root.viewModel.tapFlag(modelData)
                }
            }
        }
    }
}
