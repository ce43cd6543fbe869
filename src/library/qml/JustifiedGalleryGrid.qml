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
        // About a row made beyond each edge: a width change or a scroll that
        // shows one more row finds it built instead of building a row of
        // cells while the frame waits (rows a repack removes are destroyed,
        // not pooled).
        cacheBuffer: 300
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
            // Rows the list keeps without showing them stay visible to Qt,
            // only culled, so a screen reader would list their cells (and
            // badges) at their old places. A row a repack removed (a filter)
            // gets no pooled signal and waits at index -1 until the list
            // takes it back: it is hidden. Pooled rows come and go while
            // scrolling, where hiding costs frame time: they are hidden while
            // a screen reader listens. Neither holds pictures.
            property bool pooled: false
            readonly property bool active: !pooled && index >= 0
            visible: index >= 0 && !(pooled && AccessibilityState.active)
            ListView.onPooled: rowItem.pooled = true
            ListView.onReused: { rowItem.pooled = false; root.viewModel.rowShown(index) }
            Component.onCompleted: { fitCells(); root.viewModel.rowShown(index) }
            onItemsChanged: fitCells()

            // The photos of the row, read from the model once per change; the
            // cells index into it.
            property var cells: []
            // One slot per cell, added and removed at the end: a repack or a
            // reused row of another length keeps the cells it has and rebinds
            // them (a new count as the model would build every cell again).
            ListModel { id: slots }
            // What a removed slot's cell reads until it is destroyed.
            readonly property var noPhoto: ({ path: "", kind: "", rating: 0, flag: "", hasPendingEdit: false,
                                              isSelected: false, position: -1, actualIndex: -1, cellWidth: 0 })
            function fitCells() {
                const next = rowItem.items
                if (slots.count > next.length) slots.remove(next.length, slots.count - next.length)
                rowItem.cells = next
                while (slots.count < next.length) slots.append({})
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                Repeater {
                    model: slots
                    delegate: ThumbnailCell {
                        id: cell
                        required property int index
                        readonly property var modelData: index >= 0 && index < rowItem.cells.length ? rowItem.cells[index] : rowItem.noPhoto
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
                        fillMode: ThumbnailItem.Fill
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
