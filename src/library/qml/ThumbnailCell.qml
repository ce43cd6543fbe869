import QtQuick
import Zarid.Ui
import Zarid.Library

// One photo of the gallery: its thumbnail (by path, version and the tier of
// `displaySize`) with the placeholder, hover veil and scale, selection ring
// and dimming drawn by the item itself (`fillMode` Fill fills the frame, as
// in justified rows; Fit fits the photo into a 3:2 box); here only what is
// made when shown: the spinner of a slow load, the cloud or photo symbol of
// a file only in the cloud or that cannot be read, and the corner items
// (the kind label, the pending-edit mark and the rating badge). Clicks
// belong to the gallery. `active` is false while the cell is pooled or
// scrolled away: no picture is held.
ThumbnailCellItem {
    id: root

    property int rating: 0
    property bool hasPendingEdit: false

    readonly property Item thumbnail: root

    // A screen reader hears the photo's file name, and whether it is selected.
    Accessible.role: Accessible.ListItem
    Accessible.name: fileName
    Accessible.selectable: true
    Accessible.selected: isSelected

    // Placeholders are made only when needed: a screen of cells is built
    // at once, and most cells show a picture from memory straight away.
    // A file only in the cloud shows the cloud; a file that yields no
    // picture keeps the placeholder with the photo symbol, without a
    // spinner that would run for ever.
    Loader {
        anchors.centerIn: parent
        active: !root.hasPicture && (root.isCloudOnly || root.loadFailed)
        sourceComponent: ZaridIcon {
            objectName: root.isCloudOnly ? "cloudIcon" : "failedIcon"
            width: 20; height: 20
            name: root.isCloudOnly ? "zicon-cloud" : "photo"
            color: root.isCloudOnly ? Theme.gray888888 : Theme.gray484848
            opacity: root.dimmed ? 0.4 : 1
        }
    }
    Loader {
        objectName: "spinnerLoader"
        anchors.centerIn: parent
        active: root.spinnerDue
        asynchronous: true
        // A screen of cells may spin at once while a scroll outruns the
        // decodes: each is one picture turned on the render thread (all
        // share one texture), where a BusyIndicator redraws its dots on
        // every frame.
        sourceComponent: ZaridIcon {
            id: progress
            objectName: "progressIndicator"
            width: 22; height: 22
            name: "zicon-progress"
            color: Theme.gray484848
            opacity: root.dimmed ? 0.4 : 1
            RotationAnimator on rotation {
                from: 0; to: 360
                duration: 1000
                loops: Animation.Infinite
                running: progress.visible
            }
        }
    }

    // Corner items: neither dimmed nor scaled; made only for photos that
    // show one (most cells show none and build nothing here).
    Loader {
        active: root.kindLabel.length > 0 || root.hasPendingEdit || root.rating > 0 || root.flag.length > 0
        sourceComponent: Item {
            x: root.frameRect.x
            y: root.frameRect.y
            width: root.frameRect.width
            height: root.frameRect.height
            Loader {
                x: 4; y: 4
                active: root.kindLabel.length > 0
                sourceComponent: Rectangle {
                    objectName: "kindLabel"
                    width: kindText.implicitWidth + 10
                    height: kindText.implicitHeight + 6
                    radius: 2
                    color: Theme.whiteAlpha15
                    Text {
                        id: kindText
                        anchors.centerIn: parent
                        text: root.kindLabel
                        textFormat: Text.PlainText
                        font: Theme.jetBrainsMono9
                        color: Theme.whiteAlpha85
                    }
                }
            }
            Loader {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 6
                active: root.hasPendingEdit
                sourceComponent: PendingEditSparkle { objectName: "pendingMark"; size: 12 }
            }
            Loader {
                anchors.fill: parent
                active: root.rating > 0 || root.flag.length > 0
                sourceComponent: Item {
                    RatingBadgeOverlay {
                        objectName: "ratingBadge"
                        rating: root.rating
                        flag: root.flag
                    }
                }
            }
        }
    }
}
