import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library
import Zarid.Recipes

// The library photo picker over the window: the library's folders on the
// left (opened and closed as in the library's sidebar), the chosen folder's
// photos on the right, numbered in pick order or highlighted. Cancel
// (Escape) and the confirm button (Return) close it; the host removes it
// on `finished`.
Item {
    id: root

    required property LibraryPhotoPickerModel picker
    signal finished()

    anchors.fill: parent
    Component.onCompleted: picker.appear()

    Connections {
        target: root.picker
        function onCloseRequested() { root.finished() }
    }

    // While the picks upload, Cancel is off and Escape stays here: it must
    // not reach the sheet below or the window, whose Escape would drop the editor.
    Shortcut {
        sequences: ["Escape"]
        enabled: root.picker.isSubmitting
        onActivated: {}
    }

    ModalOverlay {
        accessibilityLabel: root.picker.title

        ZaridModal {
            title: root.picker.title
            size: Qt.size(1000, 640)
            contentHorizontalPadding: 20
            leading: Component {
                ZaridButton {
                    objectName: "pickerCancel"
                    title: "Cancel"
                    style: "secondary"
                    size: "md"
                    isDisabled: root.picker.isSubmitting
                    keyboardShortcut: "escape"
                    onClicked: root.picker.cancel()
                }
            }
            trailing: Component {
                ZaridButton {
                    objectName: "pickerConfirm"
                    title: root.picker.confirmTitle
                    style: "primary"
                    size: "md"
                    isDisabled: !root.picker.canSubmit
                    keyboardShortcut: "return"
                    onClicked: root.picker.submit()
                }
            }
            bodyContent: Component {
                Item {
                    Column {
                        visible: !root.picker.hasSources
                        anchors.centerIn: parent
                        spacing: 10
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "No Library folders yet"
                            font: Theme.interRegular22
                            color: Theme.gray888888
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Add a folder to your Library before picking photos."
                            font: Theme.interRegular12
                            color: Theme.gray888888
                        }
                    }

                    SurfaceContainer {
                        id: folders
                        visible: root.picker.hasSources
                        x: 20
                        width: 240
                        height: parent.height - 20
                        radius: 14
                        ListView {
                            anchors.fill: parent
                            topMargin: 7
                            bottomMargin: 7
                            clip: true
                            model: root.picker.folderTree
                            delegate: Item {
                                id: folderRow
                                required property string path
                                required property string name
                                required property int depth
                                required property bool hasChildren
                                required property bool isExpanded
                                required property bool isSelected
                                required property int mediaCount
                                width: ListView.view.width
                                height: 32
                                Accessible.role: Accessible.Button
                                Accessible.name: root.picker.folderAccessibilityLabel(name, mediaCount)
                                Component.onCompleted: root.picker.folderShown(path)
                                // The highlight covers the indentation and ends with the content.
                                Rectangle {
                                    objectName: "folderSelection"
                                    visible: folderRow.isSelected
                                    x: 3
                                    width: rowContent.width + 20 + folderRow.depth * 20
                                    height: 32
                                    radius: 12
                                    color: Theme.selectionFill
                                    border.width: 1
                                    border.color: Theme.selectionBorder
                                }
                                Row {
                                    id: rowContent
                                    x: 13 + folderRow.depth * 20
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 7
                                    // The disclosure chevron; an empty slot for a folder without subfolders.
                                    Item {
                                        width: 7
                                        height: 16
                                        anchors.verticalCenter: parent.verticalCenter
                                        ZaridIcon {
                                            objectName: "folderChevron"
                                            anchors.centerIn: parent
                                            width: 8
                                            height: 8
                                            visible: folderRow.hasChildren
                                            name: folderRow.isExpanded ? "chevron.down" : "chevron.right"
                                            color: Theme.gray888888
                                        }
                                    }
                                    ZaridIcon {
                                        objectName: "folderIcon"
                                        width: 16; height: 16
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: folderRow.isSelected || folderRow.isExpanded ? "zicon-folder-open" : "zicon-folder"
                                        color: Theme.accent
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: folderRow.name
                                        font: Theme.interRegular12
                                        color: folderRow.isSelected ? Theme.accent : Theme.gray888888
                                        textFormat: Text.PlainText
                                        maximumLineCount: 1
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: folderRow.mediaCount > 0
                                        text: folderRow.mediaCount
                                        font: Theme.jetBrainsMono10
                                        color: folderRow.isSelected ? Theme.white : Theme.whiteAlpha50
                                    }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: root.picker.clickFolder(folderRow.path)
                                }
                            }
                        }
                    }

                    Item {
                        id: photoArea
                        objectName: "photoArea"
                        visible: root.picker.hasSources
                        x: folders.x + folders.width
                        width: parent.width - x
                        height: parent.height
                        Text {
                            objectName: "areaMessage"
                            visible: root.picker.areaState === "pickFolder" || root.picker.areaState === "empty"
                            anchors.centerIn: parent
                            text: root.picker.areaState === "pickFolder" ? "Pick a folder" : "No photos in this folder"
                            font: Theme.interRegular12
                            color: Theme.gray888888
                        }
                        // The spinner with "Loading photos…" under it.
                        Column {
                            objectName: "loadingPhotos"
                            visible: root.picker.areaState === "loading"
                            anchors.centerIn: parent
                            spacing: 7
                            Accessible.role: Accessible.Indicator
                            Accessible.name: "Loading photos"
                            BusyIndicator {
                                anchors.horizontalCenter: parent.horizontalCenter
                                running: parent.visible
                                width: 20; height: 20
                                Accessible.ignored: true
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "Loading photos\u2026"
                                font: Theme.interRegular12
                                color: Theme.gray888888
                                textFormat: Text.PlainText
                                Accessible.ignored: true
                            }
                        }
                        readonly property var photos: root.picker.photos
                        // Justified rows, each filling the width at most 160 high, built
                        // only while on screen (a folder can hold thousands of photos).
                        ListView {
                            id: gridList
                            objectName: "photoGrid"
                            visible: root.picker.areaState === "grid"
                            anchors.fill: parent
                            topMargin: 20
                            bottomMargin: 20
                            spacing: 3
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.vertical: OverlayScrollBar {}
                            model: root.picker.areaState === "grid" ? root.picker.justifiedRows(photoArea.width) : []
                            delegate: Row {
                                id: justifiedRow
                                required property var modelData
                                x: 20
                                height: justifiedRow.modelData.height
                                spacing: 3
                                Repeater {
                                    model: justifiedRow.modelData.photos
                                    delegate: Item {
                                        id: cell
                                        required property int modelData
                                        readonly property var photo: photoArea.photos[modelData]
                                        readonly property int number: {
                                            root.picker.pickOrder // re-read when the picks change
                                            return root.picker.pickNumber(photo.url)
                                        }
                                        objectName: "cell_" + photo.url.toString().split("/").pop()
                                        height: justifiedRow.modelData.height
                                        width: justifiedRow.modelData.height * photo.aspectRatio
                                        Accessible.role: Accessible.Button
                                        Accessible.name: {
                                            root.picker.pickOrder
                                            return root.picker.pickAccessibilityLabel(photo.url)
                                        }
                                        // The library's own cell over its thumbnails: the
                                        // ring of a picked photo, the kind label and
                                        // dimming of a photo that is not a JPEG.
                                        ThumbnailCell {
                                            objectName: "thumbnail"
                                            anchors.fill: parent
                                            path: cell.photo.id
                                            kind: cell.photo.kind
                                            isSelected: cell.number > 0
                                            displaySize: justifiedRow.modelData.height
                                            fillMode: ThumbnailItem.Fill
                                            hovered: pickArea.containsMouse
                                            Accessible.ignored: true
                                        }
                                        Rectangle {
                                            objectName: "highlight"
                                            visible: !root.picker.numbered && cell.number > 0
                                            anchors.fill: parent
                                            radius: 2
                                            color: "transparent"
                                            border.width: 3
                                            border.color: Theme.accent
                                        }
                                        Rectangle {
                                            objectName: "badge"
                                            visible: root.picker.numbered && cell.number > 0
                                            x: 7; y: 7
                                            width: 24; height: 24; radius: 12
                                            color: Theme.accent
                                            border.width: 1
                                            border.color: Theme.whiteAlpha40
                                            Text {
                                                anchors.centerIn: parent
                                                text: cell.number
                                                font: Theme.jetBrainsMono10
                                                color: Theme.black
                                            }
                                        }
                                        MouseArea {
                                            id: pickArea
                                            anchors.fill: parent
                                            hoverEnabled: true
                                            enabled: !root.picker.isSubmitting
                                            onClicked: root.picker.togglePick(cell.photo.url)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
