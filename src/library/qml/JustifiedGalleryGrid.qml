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
            required property int firstPosition
            required property int photoCount
            required property real rowHeight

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
            Component.onCompleted: root.viewModel.rowShown(index)

            // The row's photos: a repack or a reused row moves the run, and
            // its cells take the new photos' roles in place (a row of
            // another length adds or removes cells at its end).
            PhotoRangeModel {
                id: range
                photos: root.viewModel.photos
                first: rowItem.firstPosition
                count: rowItem.photoCount
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                Repeater {
                    model: range
                    delegate: ThumbnailCell {
                        id: cell
                        required property int position
                        required property int actualIndex
                        required property real aspectRatio
                        required path
                        required kind
                        required rating
                        required flag
                        required hasPendingEdit
                        required isSelected

                        objectName: "cell" + position
                        width: rowItem.rowHeight * (aspectRatio > 0 ? aspectRatio : 0)
                        height: rowItem.rowHeight
                        version: root.viewModel.thumbnailVersion
                        fillMode: ThumbnailItem.Fill
                        displaySize: rowItem.rowHeight
                        active: rowItem.active
                        hovered: mouse.containsMouse
                        GalleryCellMouseArea {
                            id: mouse
                            anchors.fill: parent
                            actions: root.viewModel.actions
                            path: cell.path
                            actualIndex: cell.actualIndex
                            onMenuRequested: (p) => root.menuRequested(p)
                        }
                    }
                }
            }
        }
    }
}
