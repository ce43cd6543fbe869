import QtQuick
import Zarid.Ui
import Zarid.Library
import Zarid.Editor

// The one-row strip of the library's filtered photos under the editor: the
// open photo highlighted and kept centred, the others dimmed to 60 %, each
// with its pending-edit mark and rating badge, a cloud for files that are
// not on this machine. A click asks for that photo by its index in the
// unfiltered listing; the host decides what opens. Reads the library, never
// writes to it.
Rectangle {
    id: root

    property var library // PhotoLibrary
    // Raised by the host when every thumbnail must load again.
    property int thumbnailVersion: 0

    signal selectRequested(int actualIndex)

    readonly property string selectedPath: library ? library.selectedImagePath : ""
    readonly property ListView strip: list

    implicitHeight: 69
    color: Theme.gray232323

    // The strip's scroll range: the first and the last contentX.
    function firstX() { return list.originX - list.leftMargin }
    function lastX() { return Math.max(firstX(), list.originX + list.contentWidth + list.rightMargin - list.width) }

    function centreSelection() {
        if (selectedPath.length === 0 || !library) return
        const row = library.filteredRow(selectedPath)
        if (row < 0) return // filtered out: nothing moves
        list.forceLayout()
        const cell = 69 + list.spacing
        const centred = list.originX + row * cell + 69 / 2 - list.width / 2
        centring.stop()
        centring.to = Math.min(Math.max(firstX(), centred), lastX())
        centring.start()
    }

    // A listing that shrank (a filter, deletions) keeps the strip within its
    // ends instead of leaving it scrolled past the last photo.
    function keepWithinEnds() {
        if (centring.running || list.moving) return
        list.forceLayout()
        const x = Math.min(Math.max(firstX(), list.contentX), lastX())
        if (x !== list.contentX) list.contentX = x
    }

    onSelectedPathChanged: centreSelection()
    Component.onCompleted: Qt.callLater(centreSelection)

    NumberAnimation {
        id: centring
        objectName: "centring"
        target: list
        property: "contentX"
        duration: 200
        easing.type: Easing.InOutQuad
    }

    ListView {
        id: list
        objectName: "strip"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 2
        leftMargin: 4
        rightMargin: 4
        clip: true
        // Cells exist (and load) only while on screen.
        cacheBuffer: 0
        // Cells leaving the screen are kept for the ones coming on; each
        // loads its own photo (path, version) again.
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.library ? root.library.filteredModel : null
        onMovementStarted: centring.stop()
        onCountChanged: Qt.callLater(root.keepWithinEnds)
        onWidthChanged: Qt.callLater(root.keepWithinEnds)

        delegate: Item {
            id: cell

            required property int index
            required property string path
            required property int actualIndex
            required property int rating
            required property string flag
            required property bool hasPendingEdit

            readonly property bool isSelected: path === root.selectedPath
            readonly property alias thumbnail: picture

            objectName: "cell_" + index
            width: 69
            height: 69
            // A screen reader hears the photo's file name, and whether it is the open one.
            Accessible.role: Accessible.ListItem
            Accessible.name: picture.fileName
            Accessible.selectable: true
            Accessible.selected: cell.isSelected
            y: (list.height - height) / 2
            // Cells the strip keeps without showing them stay visible to Qt,
            // so a screen reader would hear their badges: one whose photo a
            // filter removed (index -1 until taken back) is hidden; pooled
            // ones while a screen reader listens.
            property bool pooled: false
            visible: index >= 0 && !(pooled && AccessibilityState.active)
            ListView.onPooled: cell.pooled = true
            ListView.onReused: cell.pooled = false

            Item {
                objectName: "square"
                anchors.fill: parent
                opacity: cell.isSelected ? 1 : 0.6

                Rectangle {
                    anchors.fill: parent
                    color: Theme.gray191919
                }
                ThumbnailItem {
                    id: picture
                    objectName: "thumbnail"
                    anchors.fill: parent
                    path: cell.path
                    version: root.thumbnailVersion
                    displaySize: 69
                    fillMode: ThumbnailItem.Fill
                    Accessible.ignored: true
                }
                Loader {
                    anchors.centerIn: parent
                    active: !picture.hasPicture && picture.isCloudOnly
                    sourceComponent: ZaridIcon {
                        objectName: "cloudIcon"
                        width: 14; height: 14
                        name: "zicon-cloud"
                        color: Theme.textSecondary
                    }
                }
                Rectangle {
                    objectName: "selectionBorder"
                    anchors.fill: parent
                    color: "transparent"
                    border.width: 2
                    border.color: cell.isSelected ? Theme.accent : "transparent"
                }
            }

            // Not dimmed.
            Loader {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 4
                active: cell.hasPendingEdit
                sourceComponent: PendingEditSparkle { objectName: "pendingMark"; size: 12 }
            }
            Loader {
                anchors.fill: parent
                active: cell.rating > 0 || cell.flag.length > 0
                sourceComponent: Item {
                    RatingBadgeOverlay {
                        objectName: "ratingBadge"
                        rating: cell.rating
                        flag: cell.flag
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.selectRequested(cell.actualIndex)
            }
        }
    }

    // Over the strip, taking only the wheel events it redirects.
    FilmstripWheelRedirect {
        objectName: "wheelRedirect"
        anchors.fill: parent
        target: list
        onScrolled: centring.stop()
    }
}
