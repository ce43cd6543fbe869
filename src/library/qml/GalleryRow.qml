pragma ComponentBehavior: Bound
import QtQuick
import Zarid.Ui
import Zarid.Library

// One row of a gallery list, the standard grid's or the justified layout's:
// its run of the listing's photos as cells side by side, `spacing` apart.
// The list reuses a row that scrolled away; moving the run rebinds the cells
// in place (a run of another length adds or removes cells at its end). A
// cell is `cellWidth` wide, or, while that is 0, as wide as its photo's
// aspect ratio at the row's height. The cells start `inset` from the left,
// or are centred as a run (`centred`). `shown` comes when the row is made or
// reused.
Item {
    id: row

    required property int index
    required property int firstPosition
    required property int photoCount
    required property real rowHeight
    required property GalleryViewModel viewModel

    property real cellWidth: 0
    property real spacing: 0
    property real inset: 0
    property bool centred: false
    property int fillMode: ThumbnailItem.Fit
    property real displaySize: height

    signal shown()
    signal menuRequested(point scenePosition)

    height: rowHeight
    // Rows the list keeps without showing them stay visible to Qt, only
    // culled, so a screen reader would list their cells (and badges) at
    // their old places. A row a repack removed (a filter) gets no pooled
    // signal and waits at index -1 until the list takes it back: it is
    // hidden. Pooled rows come and go while scrolling, where hiding costs
    // frame time: they are hidden while a screen reader listens. Neither
    // holds pictures.
    property bool pooled: false
    readonly property bool active: !pooled && index >= 0
    visible: index >= 0 && !(pooled && AccessibilityState.active)
    ListView.onPooled: row.pooled = true
    ListView.onReused: { row.pooled = false; row.shown() }
    Component.onCompleted: row.shown()

    PhotoRangeModel {
        id: range
        photos: row.viewModel.photos
        first: row.firstPosition
        count: row.photoCount
    }

    Row {
        id: cells
        x: row.centred ? (row.width - width) / 2 : row.inset
        spacing: row.spacing
        Repeater {
            model: range
            // The cell itself is the delegate: the roles go straight into
            // its properties, with no bindings to copy them.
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
                width: row.cellWidth > 0 ? row.cellWidth : row.height * (aspectRatio > 0 ? aspectRatio : 0)
                height: row.height
                version: row.viewModel.thumbnailVersion
                fillMode: row.fillMode
                displaySize: row.displaySize
                active: row.active
                hovered: mouse.containsMouse
                GalleryCellMouseArea {
                    id: mouse
                    anchors.fill: parent
                    actions: row.viewModel.actions
                    path: cell.path
                    actualIndex: cell.actualIndex
                    onMenuRequested: (p) => row.menuRequested(p)
                }
            }
        }
    }
}
