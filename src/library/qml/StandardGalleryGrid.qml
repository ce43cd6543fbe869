pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The square-cell grid: as many columns of 120·zoom … 180·zoom points as fit,
// 11 points apart, each photo fitted into a 3:2 box. Keeps the selected photo
// in view and asks the thumbnail cache for the cells around each cell that
// comes into view.
Item {
    id: root

    required property GalleryViewModel viewModel
    readonly property real gap: 11
    readonly property alias view: grid

    signal menuRequested(point scenePosition)

    onWidthChanged: viewModel.setStandardWidth(width)
    Component.onCompleted: {
        viewModel.setStandardWidth(width)
        viewModel.layoutShown()
    }

    Connections {
        target: root.viewModel
        function onScrollToPosition(position) { grid.positionViewAtIndex(position, GridView.Contain) }
    }

    GridView {
        id: grid
        objectName: "standardGrid"
        // One gap wider than the gallery: each column owns the gap on its right.
        width: root.width + root.gap
        height: root.height
        topMargin: 3
        bottomMargin: 63
        cellWidth: root.viewModel.standardCellWidth + root.gap
        cellHeight: root.viewModel.standardCellWidth / 1.5 + root.gap
        model: root.viewModel.photos
        reuseItems: true
        currentIndex: -1 // a current item would be kept alive off screen
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar { parent: root; x: root.width - width; height: root.height }

        // The cell itself is the delegate: the model's roles go straight into
        // its properties, with no wrapper item and no bindings to copy them.
        // Placed at the grid cell's origin, it leaves the gap on its right and
        // below.
        delegate: ThumbnailCell {
            id: cell
            required property int index
            required property int actualIndex
            required path
            required kind
            required rating
            required flag
            required hasPendingEdit
            required isSelected

            objectName: "cell" + index
            width: root.viewModel.standardCellWidth
            height: width / 1.5
            version: root.viewModel.thumbnailVersion
            fillMode: ThumbnailItem.Fit
            displaySize: 180 * root.viewModel.settings.thumbnailScale
            hovered: mouse.containsMouse
            // Cells the grid keeps without showing them stay visible to Qt,
            // only culled, so a screen reader would list them (and their
            // badges) at their old places. A cell whose photo left the model
            // (a filter hid it) gets no pooled signal and waits at index -1
            // until the grid takes it back: it is hidden. Pooled cells come
            // and go on every scroll, where hiding costs frame time: they are
            // hidden while a screen reader listens. Neither holds a picture.
            property bool pooled: false
            active: !pooled && index >= 0
            visible: index >= 0 && !(pooled && AccessibilityState.active)
            GridView.onPooled: cell.pooled = true
            GridView.onReused: { cell.pooled = false; root.viewModel.cellShown(index) }
            Component.onCompleted: root.viewModel.cellShown(index)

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
