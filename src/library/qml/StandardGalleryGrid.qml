pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The square-cell grid: as many columns of 120·zoom … 180·zoom points as fit,
// 11 points apart, each photo fitted into a 3:2 box. Keeps the selected photo
// in view and asks the thumbnail cache for the cells around each row that
// comes into view. A list of rows, not a GridView: the list reuses a row
// that scrolled away, cells and all, where Qt's GridView makes every cell
// that scrolls in anew.
Item {
    id: root

    required property GalleryViewModel viewModel
    readonly property real gap: 11
    readonly property alias view: list
    // The height of one row of cells with the gap below it.
    readonly property real rowPitch: viewModel.standardCellWidth / 1.5 + gap

    signal menuRequested(point scenePosition)

    onWidthChanged: viewModel.setStandardWidth(width)
    Component.onCompleted: {
        viewModel.setStandardWidth(width)
        viewModel.layoutShown()
    }

    Connections {
        target: root.viewModel
        function onScrollToPosition(position) {
            const row = root.viewModel.gridRows.rowOf(position)
            if (row >= 0) list.positionViewAtIndex(row, ListView.Contain)
        }
    }

    ListView {
        id: list
        objectName: "standardGrid"
        anchors.fill: parent
        topMargin: 3
        bottomMargin: 63
        spacing: root.gap
        model: root.viewModel.gridRows
        reuseItems: true
        currentIndex: -1 // a current item would be kept alive off screen
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}

        delegate: Item {
            id: rowItem
            required property int index
            required property int firstPosition
            required property int photoCount

            width: list.width
            height: root.viewModel.standardCellWidth / 1.5
            // As in the justified rows: a row the list keeps without showing
            // it holds no pictures, and is hidden while a screen reader
            // listens (or when its photos left the model).
            property bool pooled: false
            readonly property bool active: !pooled && index >= 0
            visible: index >= 0 && !(pooled && AccessibilityState.active)
            ListView.onPooled: rowItem.pooled = true
            ListView.onReused: { rowItem.pooled = false; root.viewModel.cellShown(firstPosition) }
            Component.onCompleted: root.viewModel.cellShown(firstPosition)

            // The row's photos: a reused row moves the run, and its cells
            // take the new photos' roles in place.
            PhotoRangeModel {
                id: range
                photos: root.viewModel.photos
                first: rowItem.firstPosition
                count: rowItem.photoCount
            }

            Row {
                spacing: root.gap
                Repeater {
                    model: range
                    // The cell itself is the delegate: the roles go straight
                    // into its properties, with no bindings to copy them.
                    delegate: ThumbnailCell {
                        id: cell
                        required property int position
                        required property int actualIndex
                        required path
                        required kind
                        required rating
                        required flag
                        required hasPendingEdit
                        required isSelected

                        objectName: "cell" + position
                        width: root.viewModel.standardCellWidth
                        height: rowItem.height
                        version: root.viewModel.thumbnailVersion
                        fillMode: ThumbnailItem.Fit
                        displaySize: 180 * root.viewModel.settings.thumbnailScale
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
