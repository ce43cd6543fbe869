pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The square-cell grid: as many columns of 120·zoom … 180·zoom points as fit,
// 11 points apart and centred, each photo fitted into a 3:2 box. Keeps the selected photo
// in view and asks the thumbnail cache for the cells around each row that
// comes into view. A list of rows, not a GridView: the list reuses a row
// that scrolled away, cells and all, where Qt's GridView makes every cell
// that scrolls in anew.
Item {
    id: root

    required property GalleryViewModel viewModel
    readonly property real gap: 11
    readonly property alias view: list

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

        delegate: GalleryRow {
            id: rowItem
            width: list.width
            height: root.viewModel.standardCellWidth / 1.5
            viewModel: root.viewModel
            cellWidth: root.viewModel.standardCellWidth
            inset: root.viewModel.standardInset
            spacing: root.gap
            fillMode: ThumbnailItem.Fit
            displaySize: 180 * root.viewModel.settings.thumbnailScale
            onShown: root.viewModel.cellShown(rowItem.firstPosition)
            onMenuRequested: (p) => root.menuRequested(p)
        }
    }
}
