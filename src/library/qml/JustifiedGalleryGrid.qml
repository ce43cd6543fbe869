pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// Rows of equal height, 3 points apart, in which every photo keeps its
// aspect ratio and each full row spans the width; the last row keeps the
// target height (200·zoom) and is centred.
Item {
    id: root

    required property GalleryViewModel viewModel
    readonly property alias view: list

    signal menuRequested(point scenePosition)

    onWidthChanged: viewModel.setJustifiedWidth(width)
    Component.onCompleted: {
        viewModel.setJustifiedWidth(width)
        viewModel.layoutShown()
    }

    Connections {
        target: root.viewModel
        function onScrollToRow(row) { list.positionViewAtIndex(row, ListView.Contain) }
    }

    ListView {
        id: list
        objectName: "justifiedList"
        anchors.fill: parent
        topMargin: 3
        bottomMargin: 63
        spacing: 3
        model: root.viewModel.rows
        reuseItems: true
        currentIndex: -1 // a current item would be kept alive off screen
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}

        delegate: Item {
            id: rowItem
            required property int index
            required property string rowId
            required property real rowHeight
            required property var items

            width: list.width
            height: rowHeight
            ListView.onPooled: rowItem.active = false
            ListView.onReused: { rowItem.active = true; root.viewModel.rowShown(index) }
            Component.onCompleted: root.viewModel.rowShown(index)
            property bool active: true

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                Repeater {
                    // By count: a repack that keeps a row's length rebinds its
                    // cells instead of building them again.
                    model: rowItem.items.length
                    delegate: ThumbnailCell {
                        id: cell
                        required property int index
                        readonly property var modelData: rowItem.items[index]
                        objectName: "cell" + modelData.position
                        width: modelData.cellWidth
                        height: rowItem.rowHeight
                        path: modelData.path
                        kind: modelData.kind
                        rating: modelData.rating
                        flag: modelData.flag
                        hasPendingEdit: modelData.hasPendingEdit
                        isSelected: modelData.isSelected
                        version: root.viewModel.thumbnailVersion
                        fillMode: true
                        displaySize: rowItem.rowHeight
                        active: rowItem.active
                        hovered: mouse.containsMouse
                        GalleryCellMouseArea {
                            id: mouse
                            anchors.fill: parent
                            actions: root.viewModel.actions
                            path: cell.modelData.path
                            actualIndex: cell.modelData.actualIndex
                            onMenuRequested: (p) => root.menuRequested(p)
                        }
                    }
                }
            }
        }
    }
}
