import QtQuick
import Zarid.Ui
import Zarid.Recipes

// A camera body illustration in a given colour from the backend's public
// storage, scaled to fit or fill its frame and clipped to it; the camera
// symbol in `fallbackTint`, inset by 15 % of the shorter side, while it loads,
// when it fails and when there is no slug (then nothing is requested).
Item {
    id: root

    property string bodySlug
    property string color: "black"
    // "sm" or "lg".
    property string size: "sm"
    // "fit" or "fill".
    property string contentMode: "fit"
    property color fallbackTint: Theme.accent
    property string accessibilityLabel
    readonly property alias picture: picture

    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: accessibilityLabel

    CameraBodyPictureModel {
        id: picture
        bodySlug: root.bodySlug
        color: root.color
        size: root.size
        trims: false
    }

    CameraBodyImage {
        objectName: "bodyImage"
        anchors.fill: parent
        source: picture
        fillMode: root.contentMode === "fill" ? CameraBodyImage.Fill : CameraBodyImage.Fit
        visible: picture.status === CameraBodyPictureModel.Status.Loaded
        Accessible.ignored: true
    }

    ZaridIcon {
        objectName: "fallback"
        readonly property real inset: 0.15 * Math.min(root.width, root.height)
        x: inset
        y: inset
        width: Math.max(0, root.width - 2 * inset)
        height: Math.max(0, root.height - 2 * inset)
        name: "camera.fill"
        color: root.fallbackTint
        visible: picture.status !== CameraBodyPictureModel.Status.Loaded
    }
}
