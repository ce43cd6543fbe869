import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// One photo of the gallery: its thumbnail (by path, version and the tier of
// `displaySize`), a placeholder while loading, while the file is only in
// the cloud or when it cannot be read (with the photo symbol, still), and over it the selection ring, hover feedback, dimming, the
// kind label, the pending-edit mark and the rating badge. `fillMode` fills
// the frame (justified rows); otherwise the photo is fitted into a 3:2 box.
// Clicks belong to the gallery.
Item {
    id: root

    property string path
    property string kind
    property int rating: 0
    property string flag
    property bool hasPendingEdit: false
    property bool isSelected: false
    property int version: 0
    property bool fillMode: false
    property real displaySize: 180
    property bool hovered: false
    // False while the cell is pooled or scrolled away: no picture is held.
    property bool active: true

    readonly property alias thumbnail: picture

    // A screen reader hears the photo's file name, and whether it is selected.
    Accessible.role: Accessible.ListItem
    Accessible.name: path.substring(path.lastIndexOf("/") + 1)
    Accessible.selectable: true
    Accessible.selected: isSelected
    readonly property real dimOpacity: (kind.length > 0 && kind !== "jpeg") || flag === "reject" ? 0.4 : 1
    readonly property string kindLabel: kind === "heic" ? "HEIC" : kind === "raw" ? "RAW" : kind === "png" ? "PNG"
                                      : kind === "tiff" ? "TIFF" : kind === "video" ? "VIDEO" : ""
    readonly property bool hoverEffects: hovered && !isSelected

    // The picture area: the whole cell, or a 3:2 box fitted into it.
    Item {
        id: frame
        anchors.centerIn: parent
        width: root.fillMode ? root.width : Math.min(root.width, root.height * 1.5)
        height: root.fillMode ? root.height : width / 1.5
        scale: !root.fillMode && root.hoverEffects ? 1.015 : 1
        opacity: root.dimOpacity
        Behavior on scale { NumberAnimation { duration: Theme.quickEaseOut.duration; easing: Theme.quickEaseOut.easing } }

        // The placeholder, drawn only where the picture leaves it showing.
        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Theme.gray191919
            visible: !picture.hasPicture
                     || !root.fillMode && Math.abs(picture.pictureSize.width / picture.pictureSize.height - 1.5) > 0.01
        }
        ThumbnailItem {
            id: picture
            objectName: "thumbnail"
            anchors.fill: parent
            path: root.path
            version: root.version
            displaySize: root.displaySize
            active: root.active
            fillMode: root.fillMode ? ThumbnailItem.Fill : ThumbnailItem.Fit
        }
        // Placeholders are made only when needed: a screen of cells is built
        // at once, and most cells show a picture from memory straight away.
        // A file only in the cloud shows the cloud; a file that yields no
        // picture keeps the placeholder with the photo symbol, without a
        // spinner that would run for ever.
        Loader {
            anchors.centerIn: parent
            active: !picture.hasPicture && (picture.isCloudOnly || picture.loadFailed)
            sourceComponent: ZaridIcon {
                objectName: picture.isCloudOnly ? "cloudIcon" : "failedIcon"
                width: 20; height: 20
                name: picture.isCloudOnly ? "zicon-cloud" : "photo"
                color: picture.isCloudOnly ? Theme.gray888888 : Theme.gray484848
            }
        }
        // The spinner shows for a load that takes a moment, so cells passing
        // by in a fast scroll and pictures coming from memory build none.
        readonly property bool loading: !picture.hasPicture && !picture.isCloudOnly && !picture.loadFailed && root.active
        Timer {
            id: spinnerDelay
            interval: 150
            running: frame.loading
        }
        Loader {
            objectName: "spinnerLoader"
            anchors.centerIn: parent
            active: frame.loading && !spinnerDelay.running
            asynchronous: true
            sourceComponent: BusyIndicator { running: true; scale: 0.5 }
        }
        // A white veil of 0.06 while hovered: the brightness raised in box
        // mode, the veil of the fill mode.
        Rectangle {
            anchors.fill: parent
            color: Theme.whiteAlpha06
            opacity: root.hoverEffects ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Theme.quickEaseOut.duration; easing: Theme.quickEaseOut.easing } }
        }
        // Selection ring, 2.5 wide, centred on the edge.
        Rectangle {
            objectName: "selectionRing"
            x: -1.25; y: -1.25
            width: parent.width + 2.5; height: parent.height + 2.5
            radius: 3.25
            color: "transparent"
            border.width: 2.5
            border.color: Theme.accent
            visible: root.isSelected
        }
    }

    // Corner items: neither dimmed nor scaled; made only for photos that
    // show one (most cells show none and build nothing here).
    Loader {
        anchors.fill: frame
        active: root.kindLabel.length > 0 || root.hasPendingEdit || root.rating > 0 || root.flag.length > 0
        sourceComponent: Item {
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
