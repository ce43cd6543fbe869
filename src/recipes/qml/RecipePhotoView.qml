import QtQuick
import Zarid.Ui
import Zarid.Recipes

// A recipe photo at a server-resized address, decoded at `pixelSize`; while
// none is there, the #232323 placeholder with the portrait icon when
// `showsPlaceholder` is set, else nothing.
//
// With `fades`, a change of address cross-fades: what was drawn (the old
// picture, or the placeholder) lies over the item and fades out over
// `fadeDuration` (ease-in-out) once the new picture is there, or at once
// when there is none to wait for. `cut()` drops the fade and forgets what
// was drawn (a reused cell given another recipe): the next picture fades
// in from the placeholder, never from another recipe's picture.
RecipePhotoImage {
    id: root

    property size pixelSize: Qt.size(640, 960)
    property string accessibilityLabel
    property bool fades: false
    property int fadeDuration: 200
    // The address whose picture is drawn now; empty for the placeholder or nothing.
    property url shownURL
    readonly property bool isFading: veil.item !== null && veil.item.visible

    pixelWidth: pixelSize.width
    pixelHeight: pixelSize.height
    fillMode: RecipePhotoImage.PreserveAspectCrop
    Accessible.role: Accessible.Graphic
    Accessible.name: accessibilityLabel

    ZaridIcon {
        visible: root.showsPlaceholder && !root.hasImage
        anchors.centerIn: parent
        width: Math.min(96, root.width * 0.5)
        height: Math.min(128, root.height * 0.5)
        name: "zicon-photo-portrait"
        color: Qt.rgba(1, 1, 1, 0.18)
    }

    function cut() {
        if (veil.item) veil.item.drop()
        shownURL = ""
    }
    // The new picture arrived, or there is none coming: fade out what lies over it.
    function settle() {
        // While the new picture loads, the old one is still what shows.
        if (!hasImage && url.toString() !== "") return
        shownURL = hasImage ? url : ""
        if (veil.item && veil.item.visible) veil.item.fadeOut()
    }
    onUrlChanged: {
        if (!veil.item) return
        if (shownURL.toString() === "" && !showsPlaceholder) return // nothing was drawn
        veil.item.cover(shownURL, showsPlaceholder)
        Qt.callLater(settle) // the image itself follows the address after this handler
    }
    onHasImageChanged: if (veil.item) Qt.callLater(settle)
    // A load that ended without a picture ends the wait too.
    onLoadGenerationChanged: {
        if (!veil.item || hasImage) return
        shownURL = ""
        if (veil.item.visible) veil.item.fadeOut()
    }

    Loader {
        id: veil
        anchors.fill: parent
        active: root.fades
        sourceComponent: Item {
            id: veilContent
            visible: false
            function cover(from, placeholder) {
                fade.stop()
                previous.url = from
                placeholderFill.visible = from.toString() === "" && placeholder
                opacity = 1
                visible = true
            }
            function fadeOut() { if (!fade.running) fade.start() }
            function drop() {
                fade.stop()
                visible = false
                previous.url = ""
            }
            Rectangle {
                id: placeholderFill
                anchors.fill: parent
                color: Theme.gray232323
                ZaridIcon {
                    anchors.centerIn: parent
                    width: Math.min(96, root.width * 0.5)
                    height: Math.min(128, root.height * 0.5)
                    name: "zicon-photo-portrait"
                    color: Qt.rgba(1, 1, 1, 0.18)
                }
            }
            RecipePhotoImage {
                id: previous
                objectName: "fadingFrom"
                anchors.fill: parent
                pixelWidth: root.pixelWidth
                pixelHeight: root.pixelHeight
                fillMode: root.fillMode
                showsPlaceholder: false
            }
            NumberAnimation {
                id: fade
                target: veilContent
                property: "opacity"
                from: 1
                to: 0
                duration: root.fadeDuration
                easing.type: Easing.InOutQuad
                onFinished: veilContent.drop()
            }
        }
    }
}
