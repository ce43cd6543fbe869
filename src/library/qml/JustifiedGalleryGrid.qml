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

        delegate: GalleryRow {
            id: rowItem
            width: list.width
            viewModel: root.viewModel
            spacing: 3
            centred: true
            fillMode: ThumbnailItem.Fill
            onShown: root.viewModel.rowShown(rowItem.index)
            onMenuRequested: (p) => root.menuRequested(p)
        }
    }
}
