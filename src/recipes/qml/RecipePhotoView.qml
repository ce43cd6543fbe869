import QtQuick
import Zarid.Ui
import Zarid.Recipes

// A recipe photo at a server-resized address, decoded at `pixelSize`; while
// none is there, the #232323 placeholder with the portrait icon when
// `showsPlaceholder` is set, else nothing.
RecipePhotoImage {
    id: root

    property size pixelSize: Qt.size(640, 960)
    property string accessibilityLabel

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
}
